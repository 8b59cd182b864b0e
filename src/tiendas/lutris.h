// Lutris: its installed games that do not run through Steam, from "pga.db", launched through its own URI;
// and one key of a game's YAML file, which finds the Ankama launcher installed through Lutris.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tiendas/juego.h"

namespace zidivur::sqlite {
class Fila;
}

namespace zidivur::tiendas {

struct FilaLutris {
  std::int64_t id = 0;
  std::string slug;
  std::string nombre;
  std::optional<std::string> directorio;
  std::optional<std::string> configpath;
  std::optional<std::int64_t> ultima_partida;  // Unix seconds
  std::optional<double> horas;
};

// The native data folder (under XDG_DATA_HOME or ~/.local/share) before the Flatpak one: the first whose
// "pga.db" is a regular file. Nothing without HOME.
std::optional<std::filesystem::path> carpeta_datos_lutris();

// Installed rows not run through Steam, in the database's order; a row of another type than expected, or
// without a name, is skipped.
std::vector<FilaLutris> leer_juegos_lutris();
std::optional<FilaLutris> fila_lutris(const sqlite::Fila& fila);

std::vector<Juego> juegos_lutris();
// Nothing for the Ankama launcher's own row: it is not a game.
std::optional<Juego> juego_lutris(const FilaLutris& fila);
bool es_launcher_ankama(const FilaLutris& fila);

// The game's YAML file: "games/<configpath>.yml" of the data folder, else of ~/.config/lutris.
std::optional<std::string> leer_yml_lutris(const FilaLutris& fila);

// The value of `clave` (with its colon, "exe:") in the top-level "game:" section, quotes removed; a line
// scan, not a YAML parser. Nothing when absent or empty.
std::optional<std::string> leer_seccion_game_yml(std::string_view yml, std::string_view clave);

// Hours to whole minutes, halves away from zero; beyond the 64-bit range, its maximum. Nothing for 0,
// negative or not a number.
std::optional<std::uint64_t> minutos_de_horas(double horas);

}  // namespace zidivur::tiendas
