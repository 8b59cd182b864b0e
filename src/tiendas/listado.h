// The listing that refreshes the library, and the bodies of the library's commands that join it with
// play time, the public database, the user's marks and the requirements cache.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "nucleo/tareas.h"
#include "tiendas/biblioteca.h"

namespace zidivur::tiendas {

// The command listar_juegos: scans every store on the blocking pool, saves "biblioteca.json", refills
// Biblioteca and, only when the library changed, starts one contribution cycle and one requirements refresh.
tareas::Tarea<Resultado<json::Valor>> listar_juegos(Biblioteca& b);
// Its two steps, for callers that are threads of their own. Blocks: scans every store and saves
// "biblioteca.json".
std::vector<Juego> escanear_y_guardar();
// Replaces the map with the scanned list and, when it changed, starts the follow-up work.
Resultado<void> reemplazar_biblioteca(Biblioteca& b, const std::vector<Juego>& lista);

// The body of fechas_salida: a release date (Unix seconds) for every library game that Steam's app info or
// the requirements cache dates; the poisoned-lock text when the library's lock was left poisoned.
Resultado<std::map<std::string, std::uint64_t>> fechas_salida_de(Biblioteca& b);

// Gives listar_juegos, fechas_salida, steam_dudosos and the clasificar_ commands their bodies (called by
// registrar_comandos).
void registrar_comandos_del_listado();

// How many listings found the library changed and started the follow-up work (diagnostics and tests).
std::uint64_t listados_con_cambios();

}  // namespace zidivur::tiendas
