// The shell's side of the catalogue contribution and of the news check: what the contribution code asks of
// the shell (running games, the remote settings), the thread "catalogo" works through, and the command
// buscar_novedades with the thread it starts.
#pragma once

#include <functional>
#include <vector>

#include "nucleo/json.h"

namespace zidivur::app {

// Setup step, before any contribution thread starts: running games and lab runs, and the remote settings'
// sending switches and descriptor address, as the contribution code reads them.
void instalar_vecinos_contribucion();

// Body of the thread that buscar_novedades starts: the hardware refresh (its own thread, joined), the
// contribution cycle with its status to the page ("novedades_envio"), then a forced catalogue pass.
void hilo_novedades_envio(std::vector<json::Valor> juegos);

// Tests: what buscar_novedades's thread runs in place of hilo_novedades_envio; empty: the real one.
void fijar_hilo_novedades(std::function<void(std::vector<json::Valor>)> cuerpo);

void registrar_comandos_novedades();

}  // namespace zidivur::app
