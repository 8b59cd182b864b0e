// The shell's own settings commands over "general.json" and "interfaz.json". The record itself and its
// reads and writes live in the general module, below everything that reads a switch.
#pragma once

#include "general/general.h"
#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::app {

using general::General;
using general::general_guardar;
using general::general_leer;
using general::general_modificar;
using general::general_olvidar_cache;
using general::ruta_general;
using general::texto_no_guardado;

// Body of the command general_cambiar: stores `bandeja` and switches start at login as `con_windows` says.
Resultado<void> general_cambiar(bool bandeja, bool con_windows);

// Body of the command configuracion_interfaz: stores the page's own display settings in "interfaz.json".
Resultado<void> configuracion_interfaz(const json::Valor& ajustes);

}  // namespace zidivur::app
