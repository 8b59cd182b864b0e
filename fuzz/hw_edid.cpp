// A screen's EDID as the kernel hands it over: any bytes, up to the read's cap. The decoder must never read
// past them, and what it gives must hold together.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hw/linux/decodificadores.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  if (tam > hw::limite_edid)
    return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(datos), tam);
  const auto e = hw::leer_edid(bytes);
  if (!e)
    return 0;
  if (tam < 128 || e->fabricante.size() != 3 || e->producto.size() != 7 || !e->producto.starts_with(e->fabricante) ||
      e->ancho_cm > 255 || e->alto_cm > 255)
    __builtin_trap();
  return 0;
}
