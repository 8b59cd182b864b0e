// The page command of a game's graphics settings.
#pragma once

namespace zidivur::graficos {

// Gives graficos_juego its body.
void registrar_comandos();

}  // namespace zidivur::graficos
