/*
 * Binds the page's replay commands to the settings, the clip library, the HUD and the recorder's
 * control channel. The control commands only send a message and report nothing back, while saving
 * and asking for the state both answer with the full view. Commands that take a clip's path have
 * it checked first, and the editing ones then give a fixed failure. `registrar_comandos` has to
 * run before the page can reach them by name; requests for clip content go through `servir_clips`
 * instead.
 */
#include "replay/comandos.h"

#include <system_error>

#include "comandos/comandos.h"
#include "hud/ajustes/ajustes.h"
#include "nucleo/campos.h"
#include "nucleo/tareas.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "plataforma/abridor.h"
#include "plataforma/dialogos.h"
#include "plataforma/gui.h"
#include "replay/ajustes/ajustes.h"
#include "replay/clips.h"
#include "replay/ajustes/estado.h"

namespace zidivur::replay {
namespace fs = std::filesystem;

// The editing commands' answer on this platform, after the path check: nothing here reads or writes clips.
constexpr const char* sin_editor = "linux";

// The numbers are positions in the key list, so reordering the list means renumbering the calls.
// `p` is reset first, so a reused object keeps nothing from before.
void from_json(const json::Valor& j, PistaElegida& p) {
  p = PistaElegida{};
  const campos::Campos c(j, {"activa", "volumen"});
  c.exigir(0, p.activa);
  if (!c.valor(1))
    throw json::ErrorRegistro("volumen: falta");
  c.leer_flotante(1, p.volumen);
}

void from_json(const json::Valor& j, Exportar& e) {
  json::exigir_objeto(j);
  e = Exportar{};
  const campos::Campos c(j, {"ruta", "desde", "hasta", "pistas", "juntar"});
  c.exigir(0, e.ruta);
  c.exigir(1, e.desde);
  c.exigir(2, e.hasta);
  c.exigir(3, e.pistas);
  c.exigir(4, e.juntar);
}

json::Valor vista_replay() {
  // One read feeds the settings, the folder and the estimate, so the three agree even if a save
  // lands meanwhile.
  const auto ajustes = leer_ajustes_replay();
  json::Valor v = json::Valor::object();
  v["ajustes"] = ajustes;
  // A Linux path may hold bytes that are not UTF-8, which JSON text cannot carry.
  v["carpeta"] = texto::reparar_utf8(carpeta_clips(ajustes).string());
  v["calculo"] = estimar_tamano_clip(ajustes, ajustes.segundos);
  v["formatos"] = json::Valor::array();
  v["sitios"] = json::Valor::array();
  v["hud"] = hud::insignia_grabacion(hud::almacen_hud().hud.elementos).datos;
  anadir_estado(v, leer_estado_replay());
  return v;
}

namespace {

// The view is read back from the file, so the page sees the limits applied: 3 s comes back as 5,
// and 45 fps as 60. The message follows the write, so a recorder that rereads the file on it finds
// the new record; a failed save sends nothing.
Resultado<json::Valor> replay_guardar(AjustesReplay ajustes) {
  if (auto r = guardar_ajustes_replay(ajustes); !r)
    return std::unexpected(r.error());
  enviar_replay(AjustesGuardados{});
  return vista_replay();
}

// The badge list lives in the HUD's file, on its "replay" row; the file is rewritten even without one.
Resultado<void> replay_hud(std::vector<std::string> datos) {
  auto r = hud::modificar_hud([&](hud::Ajustes& a) {
    for (auto& e : a.hud.elementos)
      if (e.id == "replay") {
        e.datos = datos;
        break;
      }
  });
  if (!r)
    return std::unexpected(r.error());
  // Raised only after the change succeeded, so a failed write asks for no reread.
  hud::hud_releer().store(true, std::memory_order_release);
  return {};
}

// Works on the values the page sends and leaves the file alone; the clip length is `segundos`, not
// the one inside `ajustes`.
CalculoReplay replay_calcular(AjustesReplay ajustes, std::uint32_t segundos) {
  return estimar_tamano_clip(ajustes, segundos);
}

void replay_clip_ya() {
  enviar_replay(ClipYa{});
}
void replay_grabar() {
  enviar_replay(Grabar{});
}
void replay_pausar() {
  enviar_replay(Pausar{});
}
void replay_probar(bool activo) {
  enviar_replay(Probar{activo});
}

Resultado<void> replay_abrir_carpeta() {
  const auto carpeta = carpeta_clips(leer_ajustes_replay());
  std::error_code ec;
  // `carpeta_clips` only works out the path, so the folder may not exist yet; one already there is
  // no error.
  fs::create_directories(carpeta, ec);
  if (ec)
    return fallo(ec.message());
  // The capture by reference holds only because this call waits for the GUI thread to finish.
  return plataforma::en_hilo_gui_y_esperar([&] { return plataforma::abrir_carpeta(carpeta); });
}

// On the blocking pool: the dialog waits for the user. A choice that is no local path counts as none.
std::optional<std::string> replay_elegir_carpeta() {
  plataforma::PeticionDialogo p;
  p.titulo = std::string(tr("¿Dónde guardo los clips?"));
  p.carpeta = true;
  auto elegida = plataforma::elegir_ruta(p);
  // No result and a result without a path both reach the page as nothing. A choice is only
  // returned, and takes effect once the page saves it in the settings.
  if (!elegida || !*elegida)
    return std::nullopt;
  return texto::reparar_utf8((*elegida)->string());
}

json::Valor replay_clips() {
  return json::Valor::array();
}

Resultado<void> replay_mostrar_clip(std::string ruta) {
  auto clip = comprobar_clip(ruta);
  if (!clip)
    return std::unexpected(clip.error());
  return plataforma::mostrar_en_gestor(*clip);
}

Resultado<std::string> replay_guardar_imagen(std::string ruta, double segundo, std::string datos) {
  auto r = guardar_imagen(ruta, segundo, datos);
  if (!r)
    return std::unexpected(r.error());
  return texto::reparar_utf8(r->string());
}

// The two asynchronous ones run on the blocking pool (the table puts a plain body of an asynchronous
// command there), so their "linux" comes from it.
Resultado<json::Valor> replay_abrir_clip(std::string ruta) {
  // A path that is no clip gets its own error; only a checked one reaches the fixed answer, and
  // the clip is left untouched.
  if (auto c = comprobar_clip(ruta); !c)
    return std::unexpected(c.error());
  return fallo(sin_editor);
}

Resultado<json::Valor> replay_exportar(Exportar exportar) {
  if (auto c = comprobar_clip(exportar.ruta); !c)
    return std::unexpected(c.error());
  return fallo(sin_editor);
}

Resultado<std::string> replay_renombrar(std::string ruta, std::string /*nombre*/) {
  if (auto c = comprobar_clip(ruta); !c)
    return std::unexpected(c.error());
  return fallo(sin_editor);
}

Resultado<void> replay_borrar_clip(std::string ruta) {
  if (auto c = comprobar_clip(ruta); !c)
    return std::unexpected(c.error());
  return fallo(sin_editor);
}

json::Valor replay_estado() {
  return vista_replay();
}

}  // namespace

plataforma::RespuestaEsquema respuesta_clips(const plataforma::SolicitudEsquema&) {
  // Serving a clip and its tracks belongs with the recorder, which this program does not have.
  return {.estado = 404};
}

void servir_clips(const plataforma::SolicitudEsquema& s, plataforma::Respondedor r) {
  // Captured by copy, because the task may run after this call has returned.
  tareas::bloqueante([s, r] { r.responder(respuesta_clips(s)); });
}

// The strings are the names callers use, so a function can be renamed freely but a string cannot.
void registrar_comandos() {
  comandos::registrar<"replay_estado">(replay_estado);
  comandos::registrar<"replay_guardar">(replay_guardar);
  comandos::registrar<"replay_hud">(replay_hud);
  comandos::registrar<"replay_calcular">(replay_calcular);
  comandos::registrar<"replay_clip_ya">(replay_clip_ya);
  comandos::registrar<"replay_grabar">(replay_grabar);
  comandos::registrar<"replay_pausar">(replay_pausar);
  comandos::registrar<"replay_probar">(replay_probar);
  comandos::registrar<"replay_abrir_carpeta">(replay_abrir_carpeta);
  comandos::registrar<"replay_elegir_carpeta">(replay_elegir_carpeta);
  comandos::registrar<"replay_clips">(replay_clips);
  comandos::registrar<"replay_abrir_clip">(replay_abrir_clip);
  comandos::registrar<"replay_exportar">(replay_exportar);
  comandos::registrar<"replay_renombrar">(replay_renombrar);
  comandos::registrar<"replay_borrar_clip">(replay_borrar_clip);
  comandos::registrar<"replay_mostrar_clip">(replay_mostrar_clip);
  comandos::registrar<"replay_guardar_imagen">(replay_guardar_imagen);
}

}  // namespace zidivur::replay
