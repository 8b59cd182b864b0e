/*
 * Lets the user pick an executable or a folder and passes the choice to the store code that adds
 * it. Both commands go through one template, which turns a choice into JSON true, a cancelled
 * dialog into JSON false and a failure of either step into an error. The pickers are a pair that
 * tests can replace under a mutex.
 */
#include "app/sueltos.h"

#include <mutex>

#include "nucleo/tr.h"
#include "plataforma/dialogos.h"
#include "tiendas/sin_launcher.h"

namespace zidivur::app {
namespace {

std::mutex m_selectores;
std::optional<Selectores> de_prueba;

// Returns a copy, so the mutex is free again before a dialog opens and a replacement affects only
// later commands.
Selectores selectores() {
  std::lock_guard l(m_selectores);
  return de_prueba ? *de_prueba : selectores_del_escritorio();
}

template <class F>
Resultado<json::Valor> anadir(const std::function<Selectores::Eleccion()>& elegir, F&& anadir_ruta) {
  auto eleccion = elegir();
  if (!eleccion)
    return std::unexpected(eleccion.error());
  if (!*eleccion)
    return json::Valor(false);
  if (auto r = anadir_ruta(**eleccion); !r)
    return std::unexpected(r.error());
  return json::Valor(true);
}

}  // namespace

Selectores selectores_del_escritorio() {
  return {[] {
            return plataforma::elegir_archivo(std::string(tr("Elige el ejecutable (.exe) del juego")),
                                              plataforma::FiltroArchivos{std::string(tr("Juego")), {"exe"}});
          },
          [] {
            return plataforma::elegir_carpeta(
                std::string(tr("Carpeta con juegos sin launcher (una subcarpeta por juego)")));
          }};
}

void fijar_selectores(std::optional<Selectores> s) {
  std::lock_guard l(m_selectores);
  de_prueba = std::move(s);
}

Resultado<json::Valor> sueltos_anadir_juego() {
  return anadir(selectores().ejecutable, tiendas::anadir_juego_suelto);
}

Resultado<json::Valor> sueltos_anadir_carpeta() {
  return anadir(selectores().carpeta, tiendas::anadir_carpeta_suelta);
}

}  // namespace zidivur::app
