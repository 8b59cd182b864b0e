/*
 * Lets the user pick an executable or a folder in the desktop's dialog and passes the path to the
 * function that adds it.
 */
#include "lanzar/sueltos.h"

#include <filesystem>

#include "nucleo/tr.h"
#include "plataforma/dialogos.h"
#include "tiendas/sin_launcher.h"

namespace zidivur::lanzar {
namespace {

// Keeps the outcomes apart: a dialog that failed is an error, an empty choice is false, and true
// comes only after `anadir_ruta` succeeded; its own error is passed on.
template <class F>
Resultado<json::Valor> anadir(const plataforma::PeticionDialogo& peticion, F&& anadir_ruta) {
  auto eleccion = plataforma::elegir_ruta(peticion);
  if (!eleccion)
    return std::unexpected(eleccion.error());
  if (!*eleccion)
    return json::Valor(false);
  if (auto r = anadir_ruta(**eleccion); !r)
    return std::unexpected(r.error());
  return json::Valor(true);
}

}  // namespace

Resultado<json::Valor> sueltos_anadir_juego() {
  return anadir({.titulo = std::string(tr("Elige el ejecutable (.exe) del juego")),
                 .filtros = {{std::string(tr("Juego")), {"exe"}}}},
                tiendas::anadir_juego_suelto);
}

Resultado<json::Valor> sueltos_anadir_carpeta() {
  return anadir({.titulo = std::string(tr("Carpeta con juegos sin launcher (una subcarpeta por juego)")),
                 .carpeta = true},
                tiendas::anadir_carpeta_suelta);
}

}  // namespace zidivur::lanzar
