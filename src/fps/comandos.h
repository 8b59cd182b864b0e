// The frame-time counter's page commands: fps_estado, fps_activar, fps_permiso, fps_juego and fps_whea.
#pragma once

#include <string>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::fps {

// The state every one of the three state commands answers: "activado", "descargado", "permiso",
// "falta_reiniciar_sesion", "midiendo", "version", in this order, then "error_receptor": why the receiver
// could not be opened at the last try (a text), or null. Never fails.
json::Valor estado_fps();

// Blocks on the disk. On: installs the layer (its failure is the answer, the switch untouched), stores the
// switch and starts measuring when a game runs. Off: stores the switch, ends any measurement without
// storing it, removes the layer's files.
Resultado<json::Valor> activar_capa_fps(bool activado);
// Blocks on the disk. The group that may read performance counters does not exist here and every user may
// already measure: nothing is run, the request counts as made.
Resultado<json::Valor> pedir_permiso_contadores();
// The stored sessions of one game, newest first, as a JSON array.
json::Valor sesiones_de_juego(const std::string& id);
// Whether recent sessions (30 days) saw hardware errors: null when none carries counts.
json::Valor whea_reciente();

void registrar_comandos();

}  // namespace zidivur::fps
