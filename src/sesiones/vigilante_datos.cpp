/*
 * Turns the watcher's crash record and the core-dump query's answer from text into values, and the
 * record back into text. The record is accepted whole or not at all, while the answer loses just
 * its unusable entries.
 */
#include "sesiones/vigilante_datos.h"

#include "nucleo/json.h"

namespace zidivur::sesiones {

Resultado<EnCurso> en_curso_de_texto(std::string_view texto) {
  auto valor = json::parsear_estricto(texto);
  if (!valor)
    return std::unexpected(valor.error());
  if (!valor->is_object())
    return fallo("se esperaba un objeto");
  for (const char* requerido : {"latido", "juegos"})
    if (!valor->contains(requerido))
      return fallo(std::string("falta ") + requerido);
  EnCurso e;
  // Conversion errors arrive as exceptions and leave as a failed result, so the caller handles one
  // kind of failure.
  try {
    json::leer_campo(*valor, "latido", e.latido);
    json::leer_campo(*valor, "juegos", e.juegos);
  } catch (const std::exception& x) {
    return fallo(x.what());
  }
  return e;
}

std::string en_curso_a_texto(const EnCurso& e) {
  json::Valor v = json::Valor::object();
  v["latido"] = e.latido;
  // Set even when there are no games, because the reader rejects a record without this key.
  v["juegos"] = json::Valor::object();
  for (const auto& [id, inicio] : e.juegos)
    v["juegos"][id] = inicio;
  return json::compacto(v);
}

std::vector<Volcado> volcados_de_salida(std::string_view salida) {
  if (salida.size() > limite_volcados)
    return {};
  auto valor = json::parsear(salida);
  if (!valor || !valor->is_array())
    return {};
  std::vector<Volcado> r;
  for (const auto& e : *valor) {
    if (!e.is_object())
      continue;
    const auto uid = e.find("uid");
    const auto exe = e.find("exe");
    if (uid == e.end() || exe == e.end() || !exe->is_string() || !uid->is_number_integer())
      continue;
    // Converted to unsigned, -1 would become 18446744073709551615, so negative ids are dropped
    // first.
    if (!uid->is_number_unsigned() && uid->get<std::int64_t>() < 0)
      continue;
    r.push_back({uid->get<std::uint64_t>(), exe->get<std::string>()});
  }
  return r;
}

}  // namespace zidivur::sesiones
