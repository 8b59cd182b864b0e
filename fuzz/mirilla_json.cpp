// "mirilla.json" as the crosshair reads it: refused or read, never a crash, on any bytes; what is read
// writes back and reads back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mirilla/ajustes/ajustes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  auto a = mirilla::leer_mirilla(texto);
  if (!a)
    return 0;
  auto vuelta = mirilla::leer_mirilla(mirilla::texto_mirilla(*a));
  if (!vuelta || !(*vuelta == *a))
    __builtin_trap();
  return 0;
}
