// "configuracion_nube.json": the settings' cloud state. Whatever it holds, the strict reader answers a record
// or a message, and a record written back in its compact form reads as the same record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "general/configuracion_nube.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view bytes(reinterpret_cast<const char*>(datos), tam);
  const auto estado = general::interpretar_estado_config_nube(bytes);
  if (!estado) {
    if (estado.error().empty())
      __builtin_trap();
    return 0;
  }
  const auto vuelta = general::interpretar_estado_config_nube(json::compacto(json::Valor(*estado)));
  if (!vuelta || vuelta->pendiente != estado->pendiente)
    __builtin_trap();
  const auto misma = [](const std::optional<json::Valor>& a, const std::optional<json::Valor>& b) {
    return a.has_value() == b.has_value() && (!a || json::iguales(*a, *b));
  };
  if (!misma(vuelta->base_comun, estado->base_comun) || !misma(vuelta->base_sistema, estado->base_sistema))
    __builtin_trap();
  return 0;
}
