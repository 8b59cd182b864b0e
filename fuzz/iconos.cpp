// The icon reader over an executable's bytes: PE headers, the resource tree, the icon group and the
// bitmap conversion.
#include <cstddef>
#include <cstdint>
#include <string>

#include "iconos/iconos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
  const std::string archivo(reinterpret_cast<const char*>(datos), n);
  (void)zidivur::iconos::icono_de([&](std::uint64_t desde, std::size_t k) -> std::optional<std::string> {
    if (desde >= archivo.size())
      return std::string();
    return archivo.substr(desde, k);
  });
  (void)zidivur::iconos::convertir_icono(archivo);
  (void)zidivur::iconos::elegir_icono(archivo);
  return 0;
}
