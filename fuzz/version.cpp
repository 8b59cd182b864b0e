// The own update check's readers: a version text, the maker's version document and the code host's release
// description. Whatever they read, an address they hand on is https and an accepted version is newer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/version_nueva.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view bytes(reinterpret_cast<const char*>(datos), tam);
  // The first line is a version text, compared with the running one both ways; the rest is a document.
  const auto salto = bytes.find('\n');
  const auto version = bytes.substr(0, salto);
  (void)app::leer_version(version);
  if (app::version_mas_nueva(version, "26.11.0-beta.6") && app::version_mas_nueva("26.11.0-beta.6", version))
    __builtin_trap();
  if (app::version_mas_nueva(version, version))
    __builtin_trap();
  if (salto == std::string_view::npos)
    return 0;
  const auto doc = json::parsear(bytes.substr(salto + 1));
  if (!doc)
    return 0;
  for (const bool estables : {false, true})
    if (const auto aceptada = app::leer_documento_version(*doc, "26.11.0-beta.6", estables))
      if (!aceptada->second.starts_with("https://") || !app::version_mas_nueva(aceptada->first, "26.11.0-beta.6") ||
          (estables && aceptada->first.find("-beta") != std::string::npos))
        __builtin_trap();
  if (const auto url = app::descarga_de_release(*doc); url && !url->starts_with("https://"))
    __builtin_trap();
  return 0;
}
