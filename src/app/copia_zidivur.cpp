// The full copy file's reader: whatever the user opens is taken only when it is a copy of ours.
#include "app/configuracion.h"

#include "nucleo/tr.h"

namespace zidivur::app {

Resultado<json::Valor> leer_copia_zidivur(std::string_view texto) {
  const auto no_es_copia = [] { return fallo(std::string(tr("Ese archivo no es una copia de ZidiVur"))); };
  // Size and depth before the parser builds anything: the file is whatever the user picked.
  if (texto.size() > limite_copia || json::anida_mas_de(texto, profundidad_copia))
    return no_es_copia();
  auto valor = json::parsear(texto);
  if (!valor || !valor->is_object())
    return no_es_copia();
  const auto tipo = valor->find("tipo");
  if (tipo == valor->end() || !tipo->is_string() || tipo->get_ref<const std::string&>() != "copia_zidivur")
    return no_es_copia();
  return std::move(*valor);
}

}  // namespace zidivur::app
