// Sharing with the maker's community catalogue what the library knows of games that the public database
// does not know yet: one small record per game (store, id, name, install folder, main executable, cloud
// save templates), each game sent once, "catalogo.json" remembering which and when the last pass ran.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contribuir/transporte.h"
#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "tiendas/juego.h"

namespace zidivur::catalogo {

// "catalogo.json".
struct EstadoCatalogo {
  std::vector<std::string> enviados;  // game keys ("steam:620") already sent
  std::uint64_t ultimo = 0;           // Unix seconds of the last pass that built its records
  std::uint32_t formato = 0;
};
// Pure. Missing members are empty, 0 and 0; not an object (or nested deeper than 64): an error text.
Resultado<EstadoCatalogo> leer_estado_catalogo(std::string_view texto);
std::string escribir_estado_catalogo(const EstadoCatalogo& e);
// Writes "catalogo.json" atomically; nothing without a data folder, a failed write ignored.
void guardar_estado_catalogo(const EstadoCatalogo& e);

// What a pass needs from above this module and from the network. The shell installs `jugando` at start;
// the others default to the contribution settings and transport. Tests replace them all.
struct EntornoContribucion {
  std::function<bool()> activado;
  std::function<bool()> jugando;  // a game or a lab test runs
  std::function<std::optional<contribuir::Destino>()> destinos;
  std::function<Resultado<void>(const contribuir::Destino&, const json::Valor&)> enviar;
};
void fijar_entorno_contribucion(EntornoContribucion e);

// Pure. A save-path template as the catalogue takes it ("\" as "/", the roaming folder's parent as
// "<home>/AppData", empty and "." parts dropped); nothing when it names no folder of its own.
std::optional<std::string> normalizar_plantilla(std::string_view plantilla);

// Any thread; blocks (files, database, network; 2 s between batches through reloj::dormir). One pass over
// a snapshot of the library (games in their JSON form): the number of games sent, or "en curso",
// "desactivado", "jugando", "espera" or "sin servidor".
Resultado<int> contribuir_catalogo(const std::vector<json::Valor>& juegos, bool forzado);
Resultado<int> contribuir_catalogo(const std::vector<tiendas::Juego>& juegos, bool forzado);

}  // namespace zidivur::catalogo
