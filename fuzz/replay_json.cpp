// "vividirov.json" as the recorder's settings are read: refused or read, never a crash, on any bytes; what
// is read writes back and reads back the same, and its estimate is computed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "replay/ajustes/ajustes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  auto a = replay::leer_texto_ajustes_replay(texto);
  if (!a)
    return 0;
  (void)replay::estimar_tamano_clip(*a, a->segundos);
  (void)replay::limitar_ajustes_replay(*a);
  auto vuelta = replay::leer_texto_ajustes_replay(replay::texto_ajustes_replay(*a));
  if (!vuelta || !(*vuelta == *a))
    __builtin_trap();
  return 0;
}
