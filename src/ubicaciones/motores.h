// Engines and names: the six engines recognised from an install folder and the save folders each implies
// (kept ten minutes per game), a game's title variants, the generic project and executable names, and the
// configuration that belongs to a save folder.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nucleo/texto.h"
#include "tiendas/ejecutable.h"  // es_game_exe
#include "tiendas/juego.h"

namespace zidivur::ubicaciones {

struct RutaMotor {
  std::filesystem::path ruta;
  std::string motor;  // "unity", "unreal", "renpy", "rpgmaker", "gamemaker" or "godot"
  bool operator==(const RutaMotor&) const = default;
};

struct DeteccionMotor {
  std::vector<RutaMotor> rutas;                // in the order found, no two equal
  std::optional<std::string> clave_registro;  // "HKCU\Software\<company>\<product>" of a Unity game
  bool operator==(const DeteccionMotor&) const = default;
};

// How long rutas_por_motor trusts what it found for a game.
inline constexpr std::chrono::seconds vigencia_motores{600};

// --- Names -------------------------------------------------------------------------------------------

// The game's title variants: its title's name key (clave_de_nombre), without edition endings, with the series' short forms and
// "goty" spelt out; sorted, without repeats, each at least 3 characters long.
std::vector<std::string> normalizar_titulo_guardado(const tiendas::Juego& juego);

// The name key is shorter than 3 characters or one of the 30 words that engines and build tools give
// every project ("game", "client", "win64", "newunityproject", …): such a folder names no game.
bool es_nombre_de_proyecto(std::string_view nombre);

// The token's value, or nothing when it is missing or empty.
std::optional<std::string> buscar_variable_no_vacia(const texto::Variables& variables, std::string_view token);

// --- Engines -----------------------------------------------------------------------------------------

// Any thread; blocks on the disk unless cached. The engine folders of the game for these variables;
// empty for a game without an existing install folder. Reuses a result younger than vigencia_motores
// (on reloj::monotono, which tests replace), even if the disk changed since.
DeteccionMotor rutas_por_motor(const tiendas::Juego& juego, const texto::Variables& variables);

// Any thread; blocks on the disk. The detection itself, without the cache.
DeteccionMotor detectar_motor(const tiendas::Juego& juego, const std::filesystem::path& instalacion,
                              const texto::Variables& variables);

// The company and product of a Unity "app.info" (its first two lines, trimmed), when both are usable
// folder names: 1 to 119 bytes, none of \ / : * ? " < > |, not "." or "..".
std::optional<std::pair<std::string, std::string>> leer_app_info(std::string_view texto);

// What a Ren'Py script sets config.save_directory to: nothing when no line sets it; else the value of the
// first line that does (after "=", trimmed, quotes stripped), which may be refused ("").
std::optional<std::string> save_directory_de_renpy(std::string_view script);
// A value that names one folder: not empty, not None, no separator, colon or "..".
bool save_directory_valido(std::string_view valor);

// --- Configuration of a save folder ------------------------------------------------------------------

// Any thread; blocks on the disk. Unreal's "Saved/Config" beside "Saved/SaveGames"; for any other folder
// the configuration folders and files found by buscar_configuracion.
std::vector<std::filesystem::path> config_de_partidas(const std::filesystem::path& carpeta);

// Configuration folders (not entered) and, in the first two levels, ".ini", ".cfg" and ".conf" files
// under the folder, down to depth 3, leaving out noise, known save paths and what is already there.
void buscar_configuracion(const std::filesystem::path& carpeta, const std::vector<std::filesystem::path>& conocidas,
                          int profundidad, std::vector<std::filesystem::path>& acumulado);

// The configuration paths of several save folders, one at a time, without those inside an excluded
// folder. Each save folder is scanned only when its turn comes.
class CarpetasConfigDePartidas {
 public:
  CarpetasConfigDePartidas(std::vector<std::filesystem::path> partidas, std::vector<std::filesystem::path> excluidas);
  std::optional<std::filesystem::path> siguiente();

 private:
  std::vector<std::filesystem::path> partidas_;
  std::vector<std::filesystem::path> excluidas_;
  std::size_t partida_ = 0;
  std::vector<std::filesystem::path> actuales_;
  std::size_t actual_ = 0;
};

}  // namespace zidivur::ubicaciones
