#include "tiendas/comandos.h"

#include "comandos/comandos.h"
#include "tiendas/sin_launcher.h"

namespace zidivur::tiendas {

void registrar_comandos() {
  comandos::registrar<"listar_juegos_guardados">(listar_juegos_guardados);
  comandos::registrar<"sueltos_estado">(sueltos_estado);
  comandos::registrar<"sueltos_quitar_carpeta">(sueltos_quitar_carpeta);
}

}  // namespace zidivur::tiendas
