// The cloud card's page commands, as the command table sees them.
#pragma once

#include <string>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::nube {

// Gives the ten cloud commands their bodies.
void registrar_comandos();

// The immediate ones, on the commands' serial worker.

// What the card shows: provider, account, sync switch, this computer's identity and name, the device limit.
// Reads "nube.json" only; no request.
json::Valor nube_estado();
// Stops the waiting sign-in (or the next one's wait never sees it: a sign-in clears the flag as it starts).
void nube_cancelar_conectar();
// Forgets the drive here (token, account, queued work), keeps identity and sync switch, makes every open
// connection stale and tells the page. A failed write of "nube.json" fails and changes nothing.
Resultado<void> nube_desconectar();
// The sync switch; a failed write of "nube.json" fails and changes nothing.
Resultado<void> nube_sincronizar(bool si);

// Blocking pool. "google", "onedrive" or "dropbox" exactly; anything else fails with "Nube desconocida"
// before anything starts.
Resultado<void> nube_conectar(std::string proveedor);

}  // namespace zidivur::nube
