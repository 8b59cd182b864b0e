// The page's commands over the discovered games: the pending list and the user's answer.
#pragma once

namespace zidivur::catalogo {

// Gives descubiertos_pendientes and descubierto_responder their bodies.
void registrar_comandos_descubiertos();

}  // namespace zidivur::catalogo
