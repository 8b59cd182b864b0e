/*
 * Binds the command name horas_jugadas to the function that answers it.
 */
#include "horas/comandos.h"

#include "comandos/comandos.h"

namespace zidivur::horas {

void registrar_comandos() {
  comandos::registrar<"horas_jugadas">(horas_jugadas);
}

}  // namespace zidivur::horas
