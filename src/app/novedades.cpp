/*
 * Answers the page's news command by starting three jobs side by side: contribution work on a
 * detached thread, a database refresh on the blocking pool and the update check in the coroutine
 * itself. Only the last two are awaited and joined into the JSON reply; the contribution thread
 * works on its own copy of the games and reports by event. A separate setup step hands the
 * contribution modules the callbacks through which they ask the shell about running games and
 * remote settings.
 */
#include "app/novedades.h"

#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "app/actualizacion.h"
#include "app/ajustes_remotos.h"
#include "app/bd_publica.h"
#include "bench/estado.h"
#include "catalogo/contribucion.h"
#include "comandos/comandos.h"
#include "contribuir/transporte.h"
#include "hw/refresco.h"
#include "nucleo/archivos.h"
#include "nucleo/hilos.h"
#include "nucleo/tareas.h"
#include "plataforma/puente.h"
#include "potato/banderas.h"
#include "sesiones/vigilante.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"
#include "ubicaciones/bd_hilo.h"
#include "comunidad/ciclo/ciclo.h"
#include "comunidad/rutas/rutas.h"
#include "contribuir/ciclo.h"

namespace zidivur::app {
namespace {

// Guards hilo_fijado, which one thread may replace while a command reads it.
std::mutex m_hilo;
std::function<void(std::vector<json::Valor>)> hilo_fijado;

tareas::Tarea<Resultado<json::Valor>> buscar_novedades(tiendas::Biblioteca& biblioteca) {
  auto juegos = tiendas::copiar_juegos_json(biblioteca);
  // Nothing has been started yet at this point, so a failed copy ends the command with no thread
  // or job left behind.
  if (!juegos)
    co_return std::unexpected(juegos.error());
  // Not waited for: its outcome reaches the page as the event "novedades_envio".
  std::function<void(std::vector<json::Valor>)> cuerpo;
  {
    std::lock_guard l(m_hilo);
    cuerpo = hilo_fijado ? hilo_fijado : std::function<void(std::vector<json::Valor>)>(hilo_novedades_envio);
  }
  // Body and list are moved into the thread because it is detached and can outlive this coroutine.
  std::thread([cuerpo = std::move(cuerpo), lista = std::move(*juegos)]() mutable { cuerpo(std::move(lista)); })
      .detach();
  // The database refresh runs on the blocking pool while the update check runs here.
  auto promesa = std::make_shared<std::promise<ubicaciones::NovedadesBd>>();
  auto futuro = promesa->get_future();
  tareas::bloqueante([promesa] {
    try {
      promesa->set_value(ubicaciones::tarea_novedades_bd(archivos::carpeta_datos(), vecinos_bd_publica()));
    } catch (...) {
      promesa->set_exception(std::current_exception());
    }
  });
  const auto version = co_await comprobar_actualizacion();
  // A job that ended with an exception counts as one without an outcome.
  const auto bd = co_await tareas::en_bloqueante([&futuro] {
    try {
      return futuro.get();
    } catch (...) {
      return ubicaciones::NovedadesBd{};
    }
  });
  json::Valor r = json::Valor::object();
  // A failed check shows only as the flag; its text is not passed on.
  r["version"] = version && *version ? a_json(**version) : json::Valor(nullptr);
  // Tells apart the two cases that give a null version: no update leaves this false, a failed
  // check makes it true.
  r["version_error"] = !version;
  r["envio"] = "";
  r["bd"] = bd.bd ? json::Valor(*bd.bd) : json::Valor(nullptr);
  r["bd_nombre"] = bd.bd_nombre;
  co_return r;
}

}  // namespace

void instalar_vecinos_contribucion() {
  comunidad::fijar_entorno_ciclo({.rutas = comunidad::contribuir_rutas});
  contribuir::fijar_ciclo(
      [](const std::vector<json::Valor>& juegos, bool forzar) { return comunidad::enviar_contribuciones(juegos, forzar); });
  // A lab run counts as playing too, so the catalogue contribution gets the same answer during a
  // measurement as during a game.
  catalogo::fijar_entorno_contribucion({.jugando = [] {
    return sesiones::hay_juego_en_marcha() || bench::prueba_en_curso.load();
  }});
  contribuir::fijar_ajustes_remotos(
      {.envio = [](std::string_view clave) { return leer_config_remota({"envios", clave}); },
       .direccion_contribuciones = [] { return direccion_remota(servicio_remoto::contribuciones); },
       .aviso = [] { return leer_config_remota({"aviso"}); }});
}

void hilo_novedades_envio(std::vector<json::Valor> juegos) {
  std::thread hw([] { hw::refrescar_hw(); });
  hw.join();
  const auto estado = contribuir::enviar_contribuciones(juegos, true);
  // Sent before the catalogue pass, so the page does not wait for that pass to learn the status.
  plataforma::emitir("novedades_envio", json::Valor(estado));
  (void)catalogo::contribuir_catalogo(juegos, true);
}

void fijar_hilo_novedades(std::function<void(std::vector<json::Valor>)> cuerpo) {
  std::lock_guard l(m_hilo);
  hilo_fijado = std::move(cuerpo);
}

void registrar_comandos_novedades() {
  comandos::registrar<"buscar_novedades">(buscar_novedades);
}

}  // namespace zidivur::app
