// The commands that add a game without a launcher or a folder of them, chosen in the desktop's dialog.
#pragma once

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::lanzar {

// Bodies of sueltos_anadir_juego and sueltos_anadir_carpeta: true when the game or folder is on the list
// afterwards, false when the user cancelled, or the reason it could not be added or written.
Resultado<json::Valor> sueltos_anadir_juego();
Resultado<json::Valor> sueltos_anadir_carpeta();

}  // namespace zidivur::lanzar
