// Which Wine prefix a Windows game started through umu uses: Heroic's for its side-loaded apps, else a
// folder of its own under ~/Games/umu. Also the two path helpers the launch code shares.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tiendas/juego.h"

namespace zidivur::tiendas {

struct PrefijoSideload {
  std::string prefijo_wine;                             // as Heroic wrote it
  std::optional<std::filesystem::path> carpeta_proton;  // the Proton build's folder, when it holds "proton"
  bool operator==(const PrefijoSideload&) const = default;
};

// The prefix Heroic configured for a side-loaded app ("sinlauncher:" ids); the Flatpak folder first.
std::optional<PrefijoSideload> prefijo_sideload_heroic(const Juego& juego);

// The side-load prefix, else ~/Games/umu/<name made safe>. Nothing without HOME, or when neither the name
// nor the id leaves a usable folder name.
std::optional<std::filesystem::path> resolver_prefijo_umu(const Juego& juego);

// A folder name from a name or id: "/" and control characters to "_", white space and dots trimmed at
// both ends. Empty when nothing is left.
std::string nombre_carpeta_prefijo(std::string_view nombre);

// True when the last extension is "exe" in any ASCII letter case.
bool es_exe(const std::filesystem::path& ruta);

// "~/x" to $HOME/x; other paths unchanged; nothing when HOME is unset.
std::optional<std::filesystem::path> expandir_home(std::string_view ruta);

}  // namespace zidivur::tiendas
