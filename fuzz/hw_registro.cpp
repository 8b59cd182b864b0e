// "hw.json" and "paneles.json" are the user's files: any bytes. The strict readers must refuse, never crash;
// what they accept is written back and reads back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hw/hw.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  if (const auto h = hw::leer_hw(texto)) {
    const auto vuelta = hw::leer_hw(hw::texto_indentado(*h));
    if (!vuelta || !(*vuelta == *h) || hw::texto_compacto(*vuelta) != hw::texto_compacto(*h))
      __builtin_trap();
  }
  if (const auto p = hw::leer_texto_paneles(texto)) {
    const auto vuelta = hw::leer_texto_paneles(hw::texto_paneles(*p));
    if (!vuelta || *vuelta != *p)
      __builtin_trap();
  }
  return 0;
}
