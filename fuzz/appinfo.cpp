// Steam's binary app info cache, in its three layouts: read byte by byte from a file others write.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tiendas/appinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur::tiendas;
  const auto mapa = datos_de_appinfo(std::string_view(reinterpret_cast<const char*>(datos), tam));
  std::size_t total = 0;
  if (mapa)
    for (const auto& [app, d] : *mapa)
      total += d.nombre.size() + d.exes.size() + d.reglas.size();
  return total == SIZE_MAX ? -1 : 0;
}
