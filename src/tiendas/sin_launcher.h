// Games without a launcher: sole owner of "sin_launcher.json" (games added by their executable, the
// user's game folders, the drive folders taken off the list), their ids and the search that turns them
// into library games.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "tiendas/juego.h"
#include "tiendas/prefijos.h"  // es_exe, shared with the umu prefixes

namespace zidivur::tiendas {

// One game added by its executable.
struct Manual {
  std::string id;
  std::string nombre;
  std::string exe;
  std::string tienda;  // empty for games the user added; left out of the file when empty
  bool operator==(const Manual&) const = default;
};
void to_json(json::Valor& j, const Manual& m);
void from_json(const json::Valor& j, Manual& m);  // "id", "nombre" and "exe" are required

struct SinLauncher {
  std::vector<Manual> juegos;
  std::vector<std::string> carpetas;  // each holds one sub-folder per game
  std::vector<std::string> quitadas;  // drive folders the user took off the list
  bool operator==(const SinLauncher&) const = default;
};
ZIDIVUR_REGISTRO(SinLauncher, juegos, carpetas, quitadas)

std::optional<std::filesystem::path> ruta_sin_launcher();

// Any thread; blocks on the first read. A copy of the record; the file is read once per process (missing:
// empty; unreadable or damaged: moved aside and empty).
SinLauncher leer_sin_launcher();

// Any thread; blocks. Read, change and write under the file's one lock, so that two changes at the same
// moment both survive. A failed write fails with the translated message and leaves the cached copy as the
// file is. Without a data folder the change lives in memory only.
Resultado<SinLauncher> sueltos_modificar(const std::function<void(SinLauncher&)>& cambio);

// Tests: forget the cached copy, so the next read goes to the file.
void sueltos_olvidar_cache();

// "sinlauncher:" and the first 6 bytes of the SHA-256 of the path in Unicode lower case, in hex.
std::string id_sin_launcher(std::string_view exe);
// The library game of a launcher-less game, started by its executable.
Juego juego_sin_launcher(std::string id, std::string nombre, const std::filesystem::path& exe,
                         std::string_view tienda = {});

// The game's root folder above its executable: the named folder when given and found, else the
// executable's folder with build folders (bin, Win64, …) climbed past, and past an Unreal "Engine" sibling.
std::filesystem::path carpeta_raiz_juego(const std::filesystem::path& exe,
                                         std::optional<std::string_view> nombre = std::nullopt);
std::string nombre_desde_carpeta(const std::filesystem::path& exe);

// The folders named "games" or "juegos" at the top of the drives of a mount table (the text of
// /proc/self/mounts) whose mount point begins with one of the prefixes.
std::vector<std::string> carpetas_de_montajes(std::string_view tabla, const std::vector<std::string>& prefijos);
// The same for this machine's mounts under /run/media/, /media/ and /mnt/.
std::vector<std::string> leer_montajes();
// The record with the drive folders added to "carpetas" (not those already there or taken off).
SinLauncher anadir_montajes(SinLauncher s, const std::vector<std::string>& montajes);

// Picks a folder's main executable (none when it holds none).
using ExePrincipal = std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>;

// Manual games whose executable exists, then the games of the folders of the record. Never fails.
std::vector<Juego> juegos_sueltos(const SinLauncher& s, const ExePrincipal& exe_principal);
// The same for the saved record with this machine's drive folders.
std::vector<Juego> detectar_juegos_sueltos(const ExePrincipal& exe_principal);

// What the page's commands do with the record. Each fails only when the change cannot be written.
enum class Anadido { anadido, ya_estaba };
Resultado<Anadido> anadir_juego_suelto(const std::filesystem::path& exe);
Resultado<Anadido> anadir_carpeta_suelta(const std::filesystem::path& carpeta);
Resultado<void> sueltos_quitar_carpeta(std::string ruta);
// The record with this machine's drive folders, as the page shows it.
json::Valor sueltos_estado();

}  // namespace zidivur::tiendas
