/*
 * Ties the page's command names to the functions that carry them out, once registrar_comandos has
 * been called. Only abrir_descargas needs a wrapper, which hands the store name on with the uri
 * half of the desktop's opener.
 */
#include "lanzar/comandos.h"

#include <string>

#include "comandos/comandos.h"
#include "lanzar/lanzar.h"
#include "lanzar/sueltos.h"
#include "tiendas/comandos.h"
#include "tiendas/descargas.h"

namespace zidivur::lanzar {
namespace {

// The store's own downloads page through the desktop's opener.
Resultado<void> abrir_descargas(std::string tienda) {
  return tiendas::abrir_descargas(tienda, abridor_del_escritorio().uri);
}

}  // namespace

void registrar_comandos() {
  comandos::registrar<"lanzar_juego">(lanzar_juego);
  comandos::registrar<"abrir_carpeta">(abrir_carpeta);
  comandos::registrar<"sueltos_anadir_juego">(sueltos_anadir_juego);
  comandos::registrar<"sueltos_anadir_carpeta">(sueltos_anadir_carpeta);
  comandos::registrar<"abrir_descargas">(abrir_descargas);
}

}  // namespace zidivur::lanzar
