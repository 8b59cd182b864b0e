// The user's marks on library games ("clasificados.json", sole owner): which entries were taken out of the
// library, whether the user said each is a game, and whether the mark was already shared.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::comunidad {

struct Marca {
  bool es_juego = false;
  std::string nombre;
  std::string tienda;
  std::string id_tienda;  // empty for games without a launcher
  bool enviada = false;
  bool operator==(const Marca&) const = default;
};
void to_json(json::Valor& j, const Marca& m);
void from_json(const json::Valor& j, Marca& m);  // enviada alone may be missing

// A game's id to its mark; the file lists them in this map's order.
using Marcas = std::map<std::string, Marca>;

// A file of marks is small; anything bigger is not ours.
inline constexpr std::size_t tamano_maximo_marcas = 16u << 20;

// The text of the file ("marcas" may be missing: no marks; an id written twice keeps its later mark); a
// mark without one of its four required keys fails.
Resultado<Marcas> leer_marcas(std::string_view texto);
// The file's exact text: pretty, two spaces, the five keys of every mark in their order.
std::string escribir_marcas(const Marcas& marcas);

std::optional<std::filesystem::path> ruta_clasificados();
// The file's marks; nothing when it is missing, and when it cannot be read or parsed (then moved aside as
// ".dañado").
std::optional<Marcas> leer_clasificados(const std::filesystem::path& ruta);

// Any thread; blocks. Read, change and write under the marks' one lock, loading them on first use. When the
// write fails, the change is undone and the translated message returned, so what the user was told and what
// the next start reads agree. Without a data folder the change lives in memory only.
Resultado<void> modificar_marcas(const std::function<void(Marcas&)>& cambio);

// Any thread; blocks. A copy of the marks (loading them on first use).
Marcas copiar_marcas();
// The ids of every marked game: the scan leaves them out.
std::unordered_set<std::string> ids_marcados();

// Tests: forget the loaded marks, so the next user reads the file.
void olvidar_marcas();

}  // namespace zidivur::comunidad
