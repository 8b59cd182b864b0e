// The application's own version check: the maker's "linux.json" first, then the release feed of the
// channel with the code host's release description. It only reads; it never downloads or installs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// --- Reading the documents (any thread; version_leida.cpp, which the fuzz target builds alone) ---

// The text without its leading "v"s: "vv26.12.0" is "26.12.0".
std::string sin_uves(std::string v);
// The member's text; nothing when `doc` is not an object or the member is missing or not text.
std::optional<std::string> texto_de(const json::Valor& doc, const char* clave);
// The maker's "linux.json": its version without leading "v"s and its https `url`, when that version is newer
// than `actual` (and no beta on the stable channel); otherwise nothing, and the check goes on to the feed.
std::optional<std::pair<std::string, std::string>> leer_documento_version(const json::Valor& doc,
                                                                          std::string_view actual,
                                                                          bool solo_estables);
// The code host's release description: the first asset named "….AppImage"; its `browser_download_url` when
// that is text beginning with "https://", else nothing.
std::optional<std::string> descarga_de_release(const json::Valor& release);

// Blocking. A GET with a 30 s limit and no headers of its own, https only, following redirects only over https
// to the release hosts (direcciones::anfitriones_versiones); the body, at most 1 MiB, read as one JSON value.
// An error status, a transport error, a longer body or one that is not JSON is the failure's text.
Resultado<json::Valor> obtener_json(const std::string& url);

// Blocking. The running version as text, the channel (true: stable releases only) and the channel's
// feed list, in order. Nothing when there is no newer version (or no download for it).
Resultado<std::optional<InfoActualizacion>> buscar_version_nueva(std::string_view actual, bool solo_estables,
                                                                  const std::vector<std::string>& feeds);

}  // namespace zidivur::app
