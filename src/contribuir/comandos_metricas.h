// The page commands of the consent switches.
#pragma once

#include "contribuir/ajustes.h"
#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::contribuir {

// The nine switches as stored (see metricas_leer).
Metricas metricas_estado();
// Stores the whole set the page sends; fails on a set that is not the nine booleans, or when the file could
// not be written.
Resultado<void> metricas_cambiar(json::Valor metricas);

// Gives the consent commands their bodies.
void registrar_comandos_metricas();

}  // namespace zidivur::contribuir
