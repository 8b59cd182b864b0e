// The hardware commands of the page: hw_estado, hw_refrescar and hw_panel.
#pragma once

#include <string>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::hw {

// The stored record in its compact form, null when there is none.
Resultado<json::Valor> hw_estado();
// Starts a refresh on the blocking pool and answers null at once; the record comes with the event "hw".
Resultado<void> hw_refrescar();
// Stores the panel type of a monitor (an empty panel removes the choice) and answers the stored record with
// it. Fails, changing nothing, when "paneles.json" or "hw.json" cannot be written.
Resultado<json::Valor> hw_panel(std::string codigo, std::string panel);

void registrar_comandos();

}  // namespace zidivur::hw
