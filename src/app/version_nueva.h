// The application's own version check: the maker's "linux.json" first, then the release feed of the
// channel with the code host's release description. It only reads; it never downloads or installs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::app {

// What the page is told about an available update. `descarga` is set only when the own check found it:
// the page then offers a browser download instead of an in-place install.
struct InfoActualizacion {
  std::string version;
  std::string actual;
  std::string notas;
  std::optional<std::string> descarga;
};
// The object with its keys in the page's order: version, actual, notas, then descarga when present.
json::Valor a_json(const InfoActualizacion& info);

// major, minor, patch and beta rank; a release's rank is the largest u64, so it sorts after its betas.
using VersionLeida = std::array<std::uint64_t, 4>;

// Any thread. "1.2.3", "+1.2.3", "1.2.3.9" (pieces after the third ignored), "1.2.3-beta.4"; nothing for
// anything else ("1.2", "1.2.3-rc.1", "1.2.3-beta.", an overflowing number).
std::optional<VersionLeida> leer_version(std::string_view texto);

// True when both texts are versions and `candidata` is strictly greater than `referencia`.
bool version_mas_nueva(std::string_view candidata, std::string_view referencia);

// Blocking. A GET with a 30 s limit and no headers of its own; the body read as one JSON value. An error
// status, a transport error or a body that is not JSON is the failure's text.
Resultado<json::Valor> obtener_json(const std::string& url);

// Blocking. The running version as text, the channel (true: stable releases only) and the channel's
// feed list, in order. Nothing when there is no newer version (or no download for it).
Resultado<std::optional<InfoActualizacion>> buscar_version_nueva(std::string_view actual, bool solo_estables,
                                                                  const std::vector<std::string>& feeds);

}  // namespace zidivur::app
