// The copies summary of the installed games (save bytes, copies, newest copy) and its cache
// "rozovaz_resumen.json", refreshed in the background and announced with "rozovaz_resumen".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "nucleo/tareas.h"
#include "tiendas/juego.h"

namespace zidivur::tiendas {
class Biblioteca;
}  // namespace zidivur::tiendas

namespace zidivur::rozovaz {

struct Resumen {
  std::uint64_t tamano = 0;
  std::uint64_t copias = 0;  // not counting the safety copies made before a restore
  std::optional<std::uint64_t> ultima;
  bool operator==(const Resumen&) const = default;
};
using MapaResumen = std::map<std::string, Resumen>;

// {"<id>":{"tamano":…,"copias":…,"ultima":…},…}, compact.
std::string resumen_a_texto(const MapaResumen& mapa);
// Strict: a repeated key anywhere, a value without "tamano" or "copias", or anything but such objects
// refuses the whole text. Texts over 32 MiB are refused unread.
Resultado<MapaResumen> resumen_de_texto(std::string_view texto);

// Any thread; blocks on every save location of every game. May move a game's folder of copies to follow
// its name (never records a new name).
MapaResumen resumen_copias(const std::vector<tiendas::Juego>& juegos);
// Any thread; blocks. Writes the cache atomically; a failure only means computing again next time.
void guardar_resumen(const MapaResumen& mapa);
// The body of the background refresh: computes, writes, announces; then again, with the games of the last call
// that came meanwhile, until none came. The refresh flag is cleared on every way out, a failure inside included.
void refrescar_resumen(std::vector<tiendas::Juego> juegos);
// Whether a background refresh runs now.
bool resumen_en_curso();

tareas::Tarea<Resultado<json::Valor>> rozovaz_resumen(tiendas::Biblioteca& biblioteca);

}  // namespace zidivur::rozovaz
