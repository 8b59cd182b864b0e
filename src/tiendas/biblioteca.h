// The library in memory and on disk: the shared state Biblioteca, the saved library "biblioteca.json"
// (sole owner) and the lookup of one game.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/protegido.h"
#include "nucleo/resultado.h"
#include "tiendas/juego.h"

namespace zidivur::tiendas {

// A game's id to the game (with its launcher); refilled by every listing.
class Biblioteca : public Protegido<std::unordered_map<std::string, Juego>> {};

// Sorts by the name in Unicode lower case, comparing bytes; equal names keep their order.
void ordenar_por_nombre(std::vector<Juego>& juegos);

// Writes the list as one compact array of {"juego", "lanzador"} entries. Each write goes through its own
// temporary file, so scans that save at the same time never mix their lists. Silent on failure.
void guardar_biblioteca(const std::filesystem::path& datos, const std::vector<Juego>& juegos);

// The text guardar_biblioteca writes: the same bytes as json::compacto of the array of {"juego": a_json,
// "lanzador": lanzador_a_json}; nothing when a launcher cannot be written (a path that is not UTF-8).
std::optional<std::string> texto_biblioteca(const std::vector<Juego>& juegos);

// The saved list sorted by name; nothing when the file is missing or any entry is not valid.
std::optional<std::vector<Juego>> leer_biblioteca(const std::filesystem::path& datos);

// The saved library's answer for the page: the map when it holds games, else the file (which then fills
// the map). Null when neither has anything to give.
json::Valor listar_juegos_guardados(Biblioteca& b);
// The same games as records (sorted by name); nothing when neither has any, or the lock is poisoned.
std::optional<std::vector<Juego>> juegos_guardados(Biblioteca& b);

// The games' JSON forms, in list order (what the page and the contributions receive).
std::vector<json::Valor> juegos_a_json(const std::vector<Juego>& juegos);

// The games of the map, as JSON, in the map's order; the poisoned-lock text when it failed.
Resultado<std::vector<json::Valor>> copiar_juegos_json(Biblioteca& b);

// A copy of the game with this exact id.
Resultado<Juego> buscar_juego(Biblioteca& b, std::string_view id);

}  // namespace zidivur::tiendas
