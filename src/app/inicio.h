// Application start: schemes, single instance, shared states, the command table, the built-in context,
// the setup step and the main loop.
#pragma once

#include <string>
#include <vector>

#include "plataforma/aplicacion.h"

namespace zidivur::contexto {
struct Contexto;
}

namespace zidivur::app {

// GUI thread, before any webview: serves the embedded page under "zidivur://localhost/" from `c`. The
// start-up passes null and sets the context once it is built, before the first page load.
void registrar_pagina(const contexto::Contexto* c);

// Hands the page's calls to the command table and sets the permission tables of `registrar_pagina`'s
// context.
void conectar_puente();

// Runs the application; returns the exit status (101 when the context cannot be built).
int iniciar_aplicacion(const std::vector<std::string>& argumentos);

// Registers the bodies of the shell's own commands in the command table.
void registrar_comandos_shell();

// GUI thread. The main loop's run events. The last window gone: true keeps the process running while the
// temporary lightweight window or a lab test stands in. Exiting: ends the FPS session, stops the clip
// recorder and stores the windows' state.
bool al_evento_app(plataforma::EventoApp e);

// Deletes the marker "actualizando"; true when there was one to delete.
bool quitar_marca_actualizando();

}  // namespace zidivur::app
