/*
 * Reads values out of a parsed probe document so that a missing member or a wrong kind ends as
 * nullptr, empty or 0. The pointers handed out point into the document, which must outlive them.
 */
#include "hw/documento.h"

#include "nucleo/texto.h"

namespace zidivur::hw::documento {

const json::Valor* miembro(const json::Valor& v, std::string_view clave) {
  if (!v.is_object())
    return nullptr;
  const auto it = v.find(clave);
  return it == v.end() ? nullptr : &*it;
}

std::string texto(const json::Valor& v, std::string_view clave) {
  const auto* m = miembro(v, clave);
  if (!m || !m->is_string())
    return {};
  return std::string(texto::recortar(m->get_ref<const std::string&>()));
}

std::uint32_t contar(const json::Valor* v) {
  if (!v || !v->is_number())
    return 0;
  const double d = v->get<double>();
  // The negated comparison sends NaN to 0 as well.
  if (!(d > 0))
    return 0;
  // Converting a double beyond the 32-bit range is undefined behaviour, so the limit is tested
  // before the cast.
  if (d >= 4294967295.0)
    return 4294967295u;
  return static_cast<std::uint32_t>(d);
}

std::uint32_t contar(const json::Valor& v, std::string_view clave) {
  return contar(miembro(v, clave));
}

std::vector<const json::Valor*> lista_de(const json::Valor* v) {
  std::vector<const json::Valor*> r;
  if (!v || v->is_null())
    return r;
  if (!v->is_array()) {
    r.push_back(v);
    return r;
  }
  for (const auto& e : *v)
    r.push_back(&e);
  return r;
}

}  // namespace zidivur::hw::documento
