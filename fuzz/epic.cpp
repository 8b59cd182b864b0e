// The Epic catalogue readers: Heroic's legendary_library.json and the launcher's Base64 catcache.bin,
// and one manifest's filters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tiendas/epic.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A manifest looks up its art in the catalogue: keep that away from the machine's own files.
  ::unsetenv("HOME");
  ::unsetenv("ProgramData");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view bytes(reinterpret_cast<const char*>(datos), tam);
  for (const auto& e : tiendas::leer_biblioteca_heroic(bytes))
    if (e.app_name.empty() || e.titulo.empty())
      __builtin_trap();
  for (const auto& e : tiendas::leer_catalogo_epic(bytes))
    if (e.app_name.empty() || e.titulo.empty())
      __builtin_trap();
  if (auto v = json::parsear(bytes))
    (void)tiendas::juego_de_manifiesto(*v);
  (void)tiendas::normalizar_titulo_epic(bytes);
  return 0;
}
