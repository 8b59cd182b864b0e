// The cloud card's page commands, as the command table sees them.
#pragma once

#include <string>

#include "nucleo/resultado.h"

namespace zidivur::nube {

// Gives the cloud commands that exist so far their bodies.
void registrar_comandos();

// Blocking pool. "google", "onedrive" or "dropbox" exactly; anything else fails with "Nube desconocida"
// before anything starts.
Resultado<void> nube_conectar(std::string proveedor);
// Stops the waiting sign-in (or the next one's wait never sees it: a sign-in clears the flag as it starts).
void nube_cancelar_conectar();

}  // namespace zidivur::nube
