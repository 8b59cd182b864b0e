// The advanced-sensor commands of the page: the root sensor service's status, its installation and removal.
#pragma once

#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "nucleo/tareas.h"

namespace zidivur::hw {

// The status of the processor and the service (`sensores::EstadoSensores`). While the main window is not seen,
// the last status kept, when there is one, without asking the service.
tareas::Tarea<Resultado<json::Valor>> sensores_avanzados();
// Installs or updates the service through polkit, waits up to about 5 s for it to answer, and answers the new
// status; then the inventory is refreshed in the background.
tareas::Tarea<Resultado<json::Valor>> sensores_avanzados_activar();
// Removes it through polkit and answers the new status.
tareas::Tarea<Resultado<json::Valor>> sensores_avanzados_quitar();

void registrar_comandos_sensores();

}  // namespace zidivur::hw
