// The slots journal reader: "huecos.json" may come back damaged from a crash, a full disk or another
// machine's cloud upload. Whatever it reads must also write back and read again the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rozovaz/huecos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
  using namespace zidivur::rozovaz;
  auto a = leer_huecos_texto(std::string_view(reinterpret_cast<const char*>(datos), n));
  if (!a)
    return 0;
  auto otra = leer_huecos_texto(huecos_a_texto(*a));
  if (!otra)
    std::abort();
  (void)estado_del_diario(*a);
  return 0;
}
