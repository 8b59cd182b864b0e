// A DDR5 module's SPD image read from its sensor's "eeprom": any bytes, up to the read's cap. A part number is
// given only as printable ASCII, and then never empty.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hw/linux/decodificadores.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  if (tam > hw::limite_spd)
    return 0;
  const auto m = hw::leer_spd_ddr5(std::string_view(reinterpret_cast<const char*>(datos), tam));
  if (!m.marca.empty() && m.modelo.empty())
    __builtin_trap();
  if (std::any_of(m.modelo.begin(), m.modelo.end(), [](char c) { return c < 32 || c > 126; }) || m.modelo.size() > 30)
    __builtin_trap();
  return 0;
}
