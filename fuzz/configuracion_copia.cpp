// The full copy file the user opens for import: any bytes at all. The reader answers an object marked as
// a copy of ours, or its one message; what it takes is written and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/configuracion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view bytes(reinterpret_cast<const char*>(datos), tam);
  const auto copia = app::leer_copia_zidivur(bytes);
  if (!copia) {
    if (copia.error() != "Ese archivo no es una copia de ZidiVur")
      __builtin_trap();
    return 0;
  }
  if (!copia->is_object() || copia->value("tipo", json::Valor()) != "copia_zidivur")
    __builtin_trap();
  const auto vuelta = app::leer_copia_zidivur(json::compacto(*copia));
  if (!vuelta || !json::iguales(*vuelta, *copia))
    __builtin_trap();
  return 0;
}
