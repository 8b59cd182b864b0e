#include "sensores/datos.h"

namespace zidivur::sensores {

std::optional<Datos> leer_datos(std::string_view texto) {
  // Both limits are checked on the bytes, before the parser builds anything.
  if (texto.size() > tamano_maximo_datos || json::anida_mas_de(texto, profundidad_maxima_datos))
    return std::nullopt;
  auto r = json::leer_registro<Datos>(texto);
  if (!r)
    return std::nullopt;
  return std::move(*r);
}

}  // namespace zidivur::sensores
