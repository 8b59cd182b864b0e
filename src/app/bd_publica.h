// The shell's side of the public game database: what its thread and commands ask of the shell, and the
// command test_bd_publica.
#pragma once

#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "nucleo/tareas.h"
#include "bd_publica/descarga.h"

namespace zidivur::app {

// The remote settings' "bd" address, the running games and the lab run, as the refresh reads them.
bd_publica::VecinosBd vecinos_bd_publica();

// Body of the thread "bd_publica".
void hilo_bd_publica();

// The command test_bd_publica: a forced refresh and a reload on the blocking pool.
tareas::Tarea<Resultado<json::Valor>> test_bd_publica();

void registrar_comandos_bd_publica();

}  // namespace zidivur::app
