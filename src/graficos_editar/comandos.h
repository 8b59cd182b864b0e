// The page commands of the graphics settings editor.
#pragma once

namespace zidivur::graficos_editar {

// Gives graficos_ajustes and graficos_guardar their bodies.
void registrar_comandos();

}  // namespace zidivur::graficos_editar
