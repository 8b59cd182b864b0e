#include "tiendas/comandos.h"

#include "comandos/comandos.h"
#include "tiendas/xbox_biblioteca.h"

namespace zidivur::tiendas {

void registrar_comandos() {
  comandos::registrar<"listar_juegos_guardados">(listar_juegos_guardados);
  comandos::registrar<"xbox_game_pass">(xbox_game_pass);
}

}  // namespace zidivur::tiendas
