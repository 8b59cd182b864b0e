// Steam's text key-value files (manifests, library folders, local settings) are written by others.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tiendas/vdf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur::tiendas;
  const auto arbol = parsear_vdf(std::string_view(reinterpret_cast<const char*>(datos), tam));
  if (arbol.es_texto())
    __builtin_trap();  // the root is always an object
  (void)buscar_vdf(arbol, {"AppState", "installdir"});
  (void)texto_vdf(arbol, {"libraryfolders", "0", "path"});
  const ValorVdf copia = arbol;
  (void)copia;
  return 0;
}
