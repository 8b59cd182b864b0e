// The copies' page commands, as the command table sees them.
#pragma once

namespace zidivur::rozovaz {

// Gives the copy settings' and save locations' commands their bodies.
void registrar_comandos();

}  // namespace zidivur::rozovaz
