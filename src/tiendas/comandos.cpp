#include "tiendas/comandos.h"

#include "comandos/comandos.h"

namespace zidivur::tiendas {

void registrar_comandos() {
  comandos::registrar<"listar_juegos_guardados">(listar_juegos_guardados);
}

}  // namespace zidivur::tiendas
