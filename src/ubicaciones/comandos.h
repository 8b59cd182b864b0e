// The save locations' page commands, as the command table sees them.
#pragma once

namespace zidivur::ubicaciones {

// Gives the commands that change a game's save locations (folders the user adds or leaves out of copies,
// folders that are not the game's) their bodies.
void registrar_comandos();

}  // namespace zidivur::ubicaciones
