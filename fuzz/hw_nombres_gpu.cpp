// The two name lists of the system (the AMD list and pci.ids) are files of other packages: any text. The
// input is cut in two at its first NUL (AMD list, PCI list); its first eight bytes are the vendor, device and
// revision looked up.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "hw/linux/decodificadores.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  if (tam < 8 || tam > (std::size_t{1} << 20))
    return 0;
  std::uint16_t vendedor, dispositivo;
  std::uint32_t revision;
  std::memcpy(&vendedor, datos, 2);
  std::memcpy(&dispositivo, datos + 2, 2);
  std::memcpy(&revision, datos + 4, 4);
  // Vendors the lists name often, so the searches get past the vendor's line.
  static constexpr std::uint16_t vendedores[] = {0x1002, 0x10de, 0x8086};
  if (vendedor % 4 != 3)
    vendedor = vendedores[vendedor % 4];
  const std::string_view resto(reinterpret_cast<const char*>(datos) + 8, tam - 8);
  const auto corte = resto.find('\0');
  const auto amd = resto.substr(0, corte);
  const auto pci = corte == std::string_view::npos ? std::string_view{} : resto.substr(corte + 1);
  const auto nombre = hw::buscar_nombre_gpu(vendedor, dispositivo, revision & 0xff, amd, pci);
  if (nombre.size() > tam + 16)
    __builtin_trap();
  return 0;
}
