/*
 * Binds the page command names of the copies to the functions that run them. Each name is a
 * template argument, so it is fixed when the program is built, and the functions bound here are
 * written elsewhere.
 */
#include "rozovaz/comandos.h"

#include "comandos/comandos.h"
#include "rozovaz/cambio_hueco.h"
#include "rozovaz/comandos_internos.h"
#include "rozovaz/respaldo.h"
#include "rozovaz/restaurar.h"
#include "rozovaz/resumen.h"
#include "tiendas/comandos.h"

namespace zidivur::rozovaz {

void registrar_comandos() {
  comandos::registrar<"rozovaz_estado">(rozovaz_estado);
  comandos::registrar<"rozovaz_cambiar">(rozovaz_cambiar);
  comandos::registrar<"rozovaz_extra">(rozovaz_extra);
  comandos::registrar<"rozovaz_auto">(rozovaz_auto);
  comandos::registrar<"rozovaz_elegir_carpeta">(rozovaz_elegir_carpeta);
  comandos::registrar<"rozovaz_partidas">(rozovaz_partidas);
  comandos::registrar<"rozovaz_abrir_ruta">(rozovaz_abrir_ruta);
  comandos::registrar<"rozovaz_resumen">(rozovaz_resumen);
  comandos::registrar<"rozovaz_mostrar_copia">(rozovaz_mostrar_copia);
  comandos::registrar<"rozovaz_abrir_copias">(rozovaz_abrir_copias);
  comandos::registrar<"rozovaz_borrar">(rozovaz_borrar);
  comandos::registrar<"rozovaz_exportar">(rozovaz_exportar);
  // These three add further commands through registration functions of their own, so one call to
  // this function sets up both kinds.
  registrar_comandos_respaldo();
  registrar_comandos_restaurar();
  registrar_comandos_huecos();
}

}  // namespace zidivur::rozovaz
