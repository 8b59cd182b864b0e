// "rozovaz_resumen.json": the copies summary cache; its reader must refuse, never crash, on any text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rozovaz/resumen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  auto r = rozovaz::resumen_de_texto(std::string_view(reinterpret_cast<const char*>(datos), tam));
  if (!r)
    return 0;
  // What is read is written back and reads back equal.
  auto vuelta = rozovaz::resumen_de_texto(rozovaz::resumen_a_texto(*r));
  if (!vuelta || *vuelta != *r)
    __builtin_trap();
  return 0;
}
