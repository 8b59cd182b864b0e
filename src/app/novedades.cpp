#include "app/novedades.h"

#include <thread>

#include "app/ajustes_remotos.h"
#include "app/bd_publica.h"
#include "catalogo/contribucion.h"
#include "comandos/comandos.h"
#include "contribuir/transporte.h"
#include "nucleo/archivos.h"
#include "nucleo/hilos.h"
#include "nucleo/tareas.h"
#include "plataforma/puente.h"
#include "potato/banderas.h"
#include "sesiones/vigilante.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"
#include "ubicaciones/bd_hilo.h"
#include "vecinos/vecinos.h"

namespace zidivur::app {
namespace {

tareas::Tarea<Resultado<json::Valor>> buscar_novedades(tiendas::Biblioteca& biblioteca) {
  auto juegos = tiendas::copiar_juegos_json(biblioteca);
  if (!juegos)
    co_return std::unexpected(juegos.error());
  // Not waited for: its outcome reaches the page as the event "novedades_envio".
  std::thread([lista = std::move(*juegos)]() mutable { hilo_novedades_envio(std::move(lista)); }).detach();
  const auto bd = co_await tareas::en_bloqueante(
      [] { return ubicaciones::tarea_novedades_bd(archivos::carpeta_datos(), vecinos_bd_publica()); });
  json::Valor r = json::Valor::object();
  // The update check belongs to the updater, which is not built: the check counts as failed.
  r["version"] = nullptr;
  r["version_error"] = true;
  r["envio"] = "";
  r["bd"] = bd.bd ? json::Valor(*bd.bd) : json::Valor(nullptr);
  r["bd_nombre"] = bd.bd_nombre;
  co_return r;
}

}  // namespace

void instalar_vecinos_contribucion() {
  catalogo::fijar_entorno_contribucion({.jugando = [] {
    return sesiones::hay_juego_en_marcha() || potato::banderas().bench_en_curso.load();
  }});
  contribuir::fijar_ajustes_remotos(
      {.envio = [](std::string_view clave) { return leer_config_remota({"envios", clave}); },
       .direccion_contribuciones = [] { return direccion_remota(servicio_remoto::contribuciones); }});
}

void hilo_novedades_envio(std::vector<json::Valor> juegos) {
  std::thread hw([] { hw::resumen_hw(true); });
  hw.join();
  const auto estado = contribuir::enviar_contribuciones(juegos, true);
  plataforma::emitir("novedades_envio", json::Valor(estado));
  (void)catalogo::contribuir_catalogo(juegos, true);
}

void registrar_comandos_novedades() {
  comandos::registrar<"buscar_novedades">(buscar_novedades);
}

}  // namespace zidivur::app
