// Which installed Proton build runs a Windows game that the program starts itself: the builds that Steam
// and Heroic keep, newest first. Read from the disk at every call, so a build installed or removed since
// is seen at the next launch.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tiendas/juego.h"

namespace zidivur::lanzar {

struct RaizHerramientas {
  std::filesystem::path carpeta;
  std::string origen;  // "steam", "heroic" or "steam-oficial"
};

struct Proton {
  std::string nombre;
  std::filesystem::path ruta;
  bool operator==(const Proton&) const = default;
};

// Steam's and Heroic's tool folders under the home folder, then "steamapps/common" of every Steam library;
// listed whether or not they exist. Empty without a home folder.
std::vector<RaizHerramientas> raices_herramientas();

// A folder holding a regular file "proton" is a build; its name is the second word of its "version" file,
// else the folder's own name.
std::optional<Proton> carpeta_proton(const std::filesystem::path& carpeta);

bool es_proton_ge(std::string_view nombre);
// Negative when `a` is the newer build: GE first, then "experimental", then the larger version numbers.
int comparar_versiones(std::string_view a, std::string_view b);

// One build per name (the first root that has it), newest first.
std::vector<Proton> protones_instalados();

// The build a game runs with: the one Heroic set up for a game it side-loaded, else the newest installed
// one. Nothing when no build is installed.
std::optional<Proton> buscar_proton(const tiendas::Juego& juego);

}  // namespace zidivur::lanzar
