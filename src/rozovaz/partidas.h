// A game's save locations as the copies view shows them: measuring, shared folders and the user's
// corrections (added folders, locations left out of copies). The checks on a folder the user adds are
// ubicaciones/carpeta_elegida.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "rozovaz/copias.h"
#include "ubicaciones/plantillas.h"
#include "tiendas/juego.h"

namespace zidivur::rozovaz {

struct Ubicacion {
  std::string tipo;    // "partida", "config", "probable", "manual", "aprendida" or "registro"
  std::string origen;  // where it comes from: a rule's label, "config", "manual", …
  std::string ruta;    // a path, or a registry key ("HKCU\…")
  std::uint64_t tamano = 0;
  std::uint64_t archivos = 0;
  bool compartida = false;
  bool copiar = true;
  bool operator==(const Ubicacion&) const = default;
};
ZIDIVUR_REGISTRO(Ubicacion, tipo, origen, ruta, tamano, archivos, compartida, copiar)

struct Medida {
  std::uint64_t bytes = 0;
  std::uint64_t archivos = 0;
  bool operator==(const Medida&) const = default;
};

// Any thread; blocks on the walk. Bytes and files of a location: a registry key is 0 and 0, a file its size
// and 1, a folder what its walk takes (each folder with its own exclusion set, links to folders skipped).
Medida medir_ubicacion(const std::filesystem::path& ruta);

// The path's text with "\" turned into "/", in Unicode lower case: what shared-folder tests compare.
std::string forma_comparable(std::string_view ruta);
// The comparable forms of the existing folders several games share, as they lie for this game.
std::vector<std::string> carpetas_compartidas(const tiendas::Juego& juego, const ubicaciones::ContextoRutas& contexto);
// The location is one of those folders, lies inside one, or holds one.
bool toca_compartida(std::string_view ruta, const std::vector<std::string>& compartidas);

// The game's pinned copy names, or none.
std::vector<std::string> copias_fijadas(const std::string& id);

// The learned owners of this path (its text in lower case) are more than one game.
bool compartida_aprendida(std::string_view ruta);

// Any thread; blocks (walks every location, may move the game's folder of copies). The game's save
// locations, labelled, measured and marked, and its copies newest first with their pins.
struct Partidas {
  std::vector<Ubicacion> ubicaciones;
  std::vector<Copia> copias;
};
Partidas ubicaciones_de_partidas(const tiendas::Juego& juego);
json::Valor a_json(const Partidas& p);


}  // namespace zidivur::rozovaz
