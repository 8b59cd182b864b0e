// Where one game keeps its saves and settings on this machine: every source of knowledge merged into one
// ordered list, each location with its origin. Copies, cloud, graphics and community code ask this list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ubicaciones/ajustes_copias.h"
#include "ubicaciones/plantillas.h"
#include "tiendas/juego.h"

namespace zidivur::ubicaciones {

// The numbers are stored and compared by other code: never reorder.
enum class OrigenRuta : std::uint8_t {
  Partida = 0,    // a save path of the store's cloud rules
  Config = 1,     // a settings folder or file of the game
  Probable = 2,   // a folder guessed from the title
  Manual = 3,     // a folder the user added for this game
  Aprendida = 4,  // a folder learned from the game's earlier play
  Registro = 5,   // a registry key inside the game's prefix
};

// "partida", "config", "probable", "manual", "aprendida" or "registro".
std::string_view etiqueta_origen(OrigenRuta origen);

struct RutaConOrigen {
  std::string ruta;  // a Linux path, or a registry key for OrigenRuta::Registro
  OrigenRuta origen = OrigenRuta::Partida;
  bool operator==(const RutaConOrigen&) const = default;
};

// What one call reads from outside this module, gathered first so each is read once.
struct EntradasUbicaciones {
  VariablesRuta variables;          // the game's prefix, or the host's
  AjustesCopias ajustes;            // config, manuales, sin_copiar
  std::vector<std::string> nube;    // the store's cloud-save paths, in order
  std::vector<std::filesystem::path> propias;  // the application's own folders
  std::vector<std::string> vedadas;            // carpetas_vedadas(): nothing in them or holding them is a game's
  std::string sal;                  // of the rejected-template hashes
};

// The salt the public database's producer hashes rejected templates with (a build setting).
std::string_view sal_rechazadas();

// The hash a rejected template is known by: SHA-256 over the salt and the lowered template, the first 16
// bytes in lower-case hexadecimal.
std::string hash_de_plantilla(std::string_view sal, std::string_view plantilla);

// Any thread; blocks on the disk, the copy settings, the learned record and the rule cache (one lock at a
// time). Never fails: a game nothing is known about gives an empty list.
std::vector<RutaConOrigen> ubicaciones_del_juego(const tiendas::Juego& juego);
// The same without the locations the user left out of this game's copies (ASCII case ignored).
std::vector<RutaConOrigen> ubicaciones_a_copiar(const tiendas::Juego& juego);
// The same for the variables resolver_prefijo_juego already gave for the game: a caller that needs them
// too saves looking for the prefix a second time.
std::vector<RutaConOrigen> ubicaciones_a_copiar(const tiendas::Juego& juego, VariablesRuta variables);

// The list from inputs already gathered; the learned record, the guesses, the rule cache and the engine
// detection are still asked here.
std::vector<RutaConOrigen> ubicaciones_con(const tiendas::Juego& juego, const EntradasUbicaciones& entradas);
std::vector<RutaConOrigen> a_copiar_con(const tiendas::Juego& juego, const EntradasUbicaciones& entradas);

// Any thread. The copies folder in use, the default copies folder and the data folder: nothing inside
// them is ever a game's.
std::vector<std::filesystem::path> carpetas_propias();

}  // namespace zidivur::ubicaciones
