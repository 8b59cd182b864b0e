// Counter-Strike 2's convars file as the crosshair's import reads it, from its raw bytes (either mark):
// never a crash; every setting found is a crosshair one, and the answer writes as JSON.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mirilla/convars.h"
#include "nucleo/ajenos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view bytes(reinterpret_cast<const char*>(datos), tam);
  const auto r = mirilla::leer_convars_cs2(ajenos::texto_con_marca(bytes));
  for (const auto& [nombre, valor] : r.items())
    if (!std::string_view(nombre).starts_with("cl_crosshair") || !valor.is_string())
      __builtin_trap();
  (void)json::compacto(r);
  return 0;
}
