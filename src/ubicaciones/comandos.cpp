/*
 * Ties each page command that changes a game's save locations to its body, under the same name as
 * the function that runs it.
 */
#include "ubicaciones/comandos.h"

#include "comandos/comandos.h"
#include "tiendas/comandos.h"
#include "ubicaciones/comandos_internos.h"

namespace zidivur::ubicaciones {

void registrar_comandos() {
  comandos::registrar<"rozovaz_anadir_carpeta">(rozovaz_anadir_carpeta);
  comandos::registrar<"rozovaz_quitar_carpeta">(rozovaz_quitar_carpeta);
  comandos::registrar<"rozovaz_carpeta_copiar">(rozovaz_carpeta_copiar);
  comandos::registrar<"rozovaz_no_es_del_juego">(rozovaz_no_es_del_juego);
}

}  // namespace zidivur::ubicaciones
