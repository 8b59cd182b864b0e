/*
 * Answers the page's frame-time commands by joining the stored switch, the installed layer and the
 * running measurement. The state, switch and permission handlers go through en_bloqueante because
 * they touch the disk; the two session queries answer directly. Switching on installs, stores and
 * then starts, stopping at the first failure. Switching off carries on past a failed store, so
 * measuring ends and the files go in any case. The three state commands answer with estado_fps,
 * read afresh after the change.
 */
#include "fps/comandos.h"

#include <chrono>

#include "comandos/comandos.h"
#include "fps/capa.h"
#include "fps/servicio.h"
#include "nucleo/archivos.h"
#include "nucleo/tareas.h"
#include "nucleo/tr.h"

namespace zidivur::fps {
namespace {

constexpr const char* no_guardado = "No se pudieron guardar los cambios en el disco.";

tareas::Tarea<Resultado<json::Valor>> fps_estado() {
  co_return co_await tareas::en_bloqueante([] { return Resultado<json::Valor>(estado_fps()); });
}

tareas::Tarea<Resultado<json::Valor>> fps_activar(bool activado) {
  co_return co_await tareas::en_bloqueante([activado] { return activar_capa_fps(activado); });
}

tareas::Tarea<Resultado<json::Valor>> fps_permiso() {
  co_return co_await tareas::en_bloqueante(pedir_permiso_contadores);
}

Resultado<json::Valor> fps_juego(std::string id) {
  return sesiones_de_juego(id);
}

Resultado<json::Valor> fps_whea() {
  return whea_reciente();
}

}  // namespace

json::Valor estado_fps() {
  json::Valor e = json::Valor::object();
  e["activado"] = leer_fps_ajustes().activado;
  e["descargado"] = capa_descargada();
  e["permiso"] = true;
  e["falta_reiniciar_sesion"] = false;
  // The lock lasts for this expression only, so the value is a snapshot that may be outdated when
  // the page reads it.
  e["midiendo"] = medicion_fps().tomar()->has_value();
  e["version"] = "Vulkan";
  // Measuring is on but cannot start: the page says why instead of "ready".
  const auto fallo = fallo_receptor_fps();
  e["error_receptor"] = fallo ? json::Valor(*fallo) : json::Valor(nullptr);
  return e;
}

Resultado<json::Valor> activar_capa_fps(bool activado) {
  const auto datos = archivos::carpeta_datos();
  // Read first because the file is rewritten whole: permiso_pedido has to be carried over or the
  // switch would reset it.
  const auto antes = leer_fps_ajustes();
  if (activado) {
    if (!datos)
      return fallo("sin carpeta de datos");
    if (auto r = instalar_capa_vulkan(*datos); !r)
      return std::unexpected(r.error());
    // If this fails the layer's files remain, but measuring is not started.
    if (!guardar_fps_ajustes(true, antes.permiso_pedido))
      return fallo(std::string(tr(no_guardado)));
    iniciar_servicio_fps(entorno_fps().juegos_en_marcha());
    return estado_fps();
  }
  // The result is held back until the end, so a full disk cannot keep a measurement running.
  const bool guardado = guardar_fps_ajustes(false, antes.permiso_pedido);
  {
    std::lock_guard cerrojo(cerrojo_medicion());
    // Empties the slot and releases its lock within this statement; the session lives on in the
    // local copy while it is wound down.
    auto fuera = std::exchange(*medicion_fps().tomar(), std::nullopt);
    if (fuera) {
      // Tells the thread "memoria" to stop; it shares this flag with the session.
      fuera->sigue->store(false);
      juegos_medidos().tomar()->clear();
      json::Valor evento = json::Valor::object();
      evento["midiendo"] = false;
      entorno_fps().emitir(evento);
    }
  }
  if (datos)
    quitar_capa_vulkan(*datos);
  // Measuring has stopped and the files are gone either way; the page hears that the switch was not kept.
  if (!guardado && datos)
    return fallo(std::string(tr(no_guardado)));
  // Also reached when there is no data folder: the failed store is then not reported, and the
  // state shows the defaults.
  return estado_fps();
}

Resultado<json::Valor> pedir_permiso_contadores() {
  const auto antes = leer_fps_ajustes();
  if (!guardar_fps_ajustes(antes.activado, true))
    return fallo(std::string(tr(no_guardado)));
  return estado_fps();
}

json::Valor sesiones_de_juego(const std::string& id) {
  json::Valor r = json::Valor::array();
  for (const auto& s : graficos::sesiones_fps_juego(id))
    r.push_back(graficos::a_json(s));
  return r;
}

json::Valor whea_reciente() {
  const auto ahora = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // 2,592,000 seconds are 30 days. A clock set earlier than that after 1970 gives 0, since the
  // subtraction would go negative and wrap to a huge unsigned cutoff.
  const std::uint64_t corte = ahora > 2'592'000 ? static_cast<std::uint64_t>(ahora - 2'592'000) : 0;
  // Empty until a recent session carries counts, then false, and true from the first non-zero
  // total on. Totals 0 and 3 give true, a lone 0 gives false.
  std::optional<bool> visto;
  for (const auto& s : graficos::leer_sesiones_fps())
    if (s.fecha >= corte && s.whea)
      visto = visto.value_or(false) || s.whea->total != 0;
  return visto ? json::Valor(*visto) : json::Valor(nullptr);
}

void registrar_comandos() {
  comandos::registrar<"fps_estado">(fps_estado);
  comandos::registrar<"fps_activar">(fps_activar);
  comandos::registrar<"fps_permiso">(fps_permiso);
  comandos::registrar<"fps_juego">(fps_juego);
  comandos::registrar<"fps_whea">(fps_whea);
}

}  // namespace zidivur::fps
