// The library scan: every store's reader in a fixed order, merged so that each game appears once, with
// the games found without a launcher and without what is known not to be a game.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tiendas/galaxia.h"
#include "tiendas/juego.h"

namespace zidivur::tiendas {

// "/" to "\", trailing "\" removed, Unicode lower case: one key for every spelling of a folder.
std::string normalizar_carpeta(std::string_view carpeta);
std::vector<std::string> carpetas_conocidas(const std::vector<Juego>& juegos);
bool dentro_de_carpetas(std::string_view carpeta, const std::vector<std::string>& claves);

// A store reader: never fails, an empty list when it finds nothing.
using Lector = std::function<std::vector<Juego>()>;

// The store readers in their order (those of stores this build reads).
std::vector<Lector> lectores_de_tiendas();

// Merges the readers' results: installed first, one game per id, one installed game per folder, no
// not-installed copy of a listed game; sorted by name.
std::vector<Juego> fusionar(std::vector<std::vector<Juego>> por_lector);

// Galaxy's releases after the readers': a GOG release always (the id rule settles it later), any other only
// when no game found so far has its duplicate key. The keys are taken once, before any is appended.
void agregar_galaxia(std::vector<Juego>& r, std::vector<Juego> galaxia);
// Epic games take Galaxy's minutes and last play ("epic_<id>") only where they have none.
void completar_tiempos_epic(std::vector<Juego>& r, const TiemposGalaxy& tiempos);

// What the scan asks of other modules.
struct VecinosEscaneo {
  std::function<std::vector<Juego>()> sin_lanzador;                   // games found without a launcher
  std::function<void(const std::vector<std::pair<std::string, std::string>>&)> mover_horas;  // (from, to)
  std::function<std::unordered_set<std::string>()> ids_no_juegos;     // marked "not a game" publicly
  std::function<std::unordered_set<std::string>()> marcados;          // ids the user marked either way
};

// Forgets what earlier scans kept of files and folders that did not change (Steam and Epic manifests, the
// library cache's lookups, the parsed Heroic caches and Steam settings), as a restart does; the next scan reads them all again. For benchmarks of a
// first scan.
void olvidar_lecturas_anteriores();

// The whole scan, sorted by name. Never fails.
std::vector<Juego> escanear_biblioteca(const VecinosEscaneo& vecinos);
std::vector<Juego> detectar_juegos_instalados();

}  // namespace zidivur::tiendas
