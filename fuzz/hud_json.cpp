// "hud.json" as the HUD reads it: refused or read, never a crash, on any bytes; what is read writes back and
// reads back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hud/ajustes/ajustes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  auto a = hud::leer_hud(texto);
  if (!a)
    return 0;
  (void)hud::completar_elementos(a->hud);
  auto vuelta = hud::leer_hud(hud::texto_hud(*a));
  if (!vuelta || !(*vuelta == *a))
    __builtin_trap();
  return 0;
}
