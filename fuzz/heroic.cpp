// Heroic's store caches (titles and art) and the percent-encoding of its launch links.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nucleo/json.h"
#include "tiendas/heroic.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view bytes(reinterpret_cast<const char*>(datos), tam);
  if (auto v = json::parsear(bytes)) {
    (void)tiendas::titulos_de_cache(*v);
    for (const auto& a : tiendas::arte_de_cache(*v))
      if (a.app_name.empty() || a.titulo.empty() || a.app_name == "gog-redist")
        __builtin_trap();
  }
  const auto uri = tiendas::codificar_uri(bytes);
  for (const char c : uri)
    if (c == '&' || c == '#' || c == '?' || c == '/')
      __builtin_trap();
  return 0;
}
