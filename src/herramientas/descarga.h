// GE-Proton's published releases and the download of one into Steam's tool folder, checked before use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::herramientas {

// The project's repository on the code host's releases interface.
inline constexpr std::string_view repositorio_ge = "GloriousEggroll/proton-ge-custom";

struct VersionGe {
  std::string tag;
  std::string fecha;  // year-month-day of publication, or empty
  std::uint64_t bytes = 0;
  bool operator==(const VersionGe&) const = default;
};
ZIDIVUR_REGISTRO(VersionGe, tag, fecha, bytes)

// The asset whose name ends with `sufijo` and is not for aarch64, an x86_64 one first; none.
const json::Valor* elegir_archivo_release(const json::Valor& release, std::string_view sufijo);
// A release that is offered: not a prerelease or draft, with a tag and an archive.
std::optional<VersionGe> version_ge(const json::Valor& release);

// Blocks (network). The 40 newest releases that are offered, newest first.
Resultado<std::vector<VersionGe>> listar_releases_ge();

// Blocks (network, disk); one at a time. Installs the release with that tag, or the latest, and answers the
// installed build's name. Refused when the release publishes no checksum file, or its archive does not match
// it, or an entry of the archive is not safe; nothing of a failed attempt stays.
Resultado<std::string> descargar_proton(std::optional<std::string> tag);
// Any thread: the running download stops at its next piece (or within a second while none arrives).
void cancelar_descarga();

// The progress event "protonqor_descarga" (tag, fase, hecho, total) through the installed hook.
void emitir_descarga(const json::Valor& avance);

}  // namespace zidivur::herramientas
