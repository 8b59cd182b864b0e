#include "tiendas/comandos.h"

#include "comandos/comandos.h"
#include "tiendas/descargas.h"
#include "tiendas/listado.h"
#include "tiendas/sin_launcher.h"
#include "tiendas/xbox_biblioteca.h"

namespace zidivur::tiendas {

void registrar_comandos() {
  registrar_comandos_del_listado();
  comandos::registrar<"listar_juegos_guardados">(listar_juegos_guardados);
  comandos::registrar<"sueltos_estado">(sueltos_estado);
  comandos::registrar<"sueltos_quitar_carpeta">(sueltos_quitar_carpeta);
  comandos::registrar<"xbox_game_pass">(xbox_game_pass);
  // Reads every manifest and walks download folders once a second during downloads: on the blocking pool.
  comandos::registrar<"estados_actualizacion">(estados_actualizacion);
}

}  // namespace zidivur::tiendas
