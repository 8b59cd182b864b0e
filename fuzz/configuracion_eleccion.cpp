// A settings or play-history file of the cloud drive as another computer (or a broken one) may have left it:
// the reader answers a value or a reason, never more than its limits allow, and what it reads is written
// back and reads again as the same value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/eleccion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view bytes(reinterpret_cast<const char*>(datos), tam);
  const auto valor = app::interpretar_configuracion_nube(bytes);
  if (!valor)
    return 0;
  if (bytes.size() > app::limite_configuracion_nube || json::anida_mas_de(bytes, app::profundidad_configuracion_nube))
    __builtin_trap();
  const auto escrito = json::compacto(*valor);
  const auto releido = app::interpretar_configuracion_nube(escrito);
  if (!releido || !json::iguales(*releido, *valor))
    __builtin_trap();
  return 0;
}
