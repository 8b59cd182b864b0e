// Which installed Proton build runs a Windows game that the program starts itself: the builds that Steam
// and Heroic keep, newest first, and the user's per-game choice ("proton.json"). Builds and prefixes are read
// from the disk at every call, so a build installed or removed since is seen at the next launch.
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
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

// A build as found under its root: the path as listed there (not resolved) and the root's tag.
struct ProtonEncontrado {
  std::string nombre;
  std::filesystem::path ruta;
  std::string origen;
  bool operator==(const ProtonEncontrado&) const = default;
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

// Equal bytes, or equal components ("a//b/./" is "a/b"; ".." is a plain component, not resolved).
bool misma_ruta(const std::filesystem::path& a, const std::filesystem::path& b);

// Every build under every root in the roots' order, each root's entries sorted by path; one reached again
// through another root (a link between Steam's folders) is listed once, under the first.
std::vector<ProtonEncontrado> escanear_herramientas();

// Stable sorts: newest build first; prefixes by their lower-case name.
template <class T>
void ordenar_por_version(std::vector<T>& v) {
  std::stable_sort(v.begin(), v.end(), [](const T& a, const T& b) { return comparar_versiones(a.nombre, b.nombre) < 0; });
}

// One build per name (the first root that has it), newest first.
std::vector<Proton> protones_instalados();

// The build Heroic set up for a game it side-loaded, else the newest installed one.
std::optional<Proton> proton_automatico(const tiendas::Juego& juego);

// The build a game runs with: the user's choice while it is installed, else the automatic one. Nothing when
// no build is installed.
std::optional<Proton> buscar_proton(const tiendas::Juego& juego);

// --- The user's choices ("proton.json": game id -> build name) ------------------------------------------

using EleccionesProton = std::map<std::string, std::string>;

// Guards the process's copy of the choices and the file's first read; never held across a read-change-write.
std::mutex& bloqueo_estado_proton();

std::optional<std::filesystem::path> ruta_estado_proton();
// Any thread; blocks on the first call. A copy of the choices, read once per run: a missing file is empty; one
// that cannot be read or parsed is moved aside and reads as empty.
EleccionesProton leer_estado_proton();
// Writes the whole map and makes it the process's copy. False, the copy unchanged, when the write failed or
// there is no data folder.
bool guardar_estado_proton(const EleccionesProton& elecciones);
// Tests: forget the copy, so the next read goes to the file.
void olvidar_estado_proton();

// --- Folders of this machine -------------------------------------------------------------------------

// Where new builds go: Steam's "compatibilitytools.d" (its usual place when Steam is not found); none
// without a home folder.
std::optional<std::filesystem::path> carpeta_destino_proton();
// The prefixes of the games started through umu: ~/Games/umu.
std::optional<std::filesystem::path> raiz_umu();

// One prefix folder under raiz_umu, with the library game that uses it when one does.
struct PrefijoUmu {
  std::string nombre;
  std::string ruta;
  std::optional<std::string> juego_id;
  std::optional<std::string> juego_nombre;
  std::optional<std::string> proton;
  bool operator==(const PrefijoUmu&) const = default;
};
ZIDIVUR_REGISTRO(PrefijoUmu, nombre, ruta, juego_id, juego_nombre, proton)

// The real folders under raiz_umu (a link is left out), in the listing's order, each matched with the first
// of these games started through a Windows executable whose prefix it is.
std::vector<PrefijoUmu> prefijos_umu(const std::vector<tiendas::Juego>& juegos);
void ordenar_prefijos(std::vector<PrefijoUmu>& prefijos);

// Whether the game starts through a Windows executable (and so through Proton).
bool arranca_con_proton(const tiendas::Juego& juego);

}  // namespace zidivur::lanzar
