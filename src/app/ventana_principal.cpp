/*
 * Creates, places and shows the main window, applies its close rule, and feeds the tray icon's
 * menu and tooltip. The window's measures pass through ancho_minimo, which gives creation, first
 * placement and later resizes the same lower limit. After creation, enganchar_ventana_principal
 * must run, since it connects the window's events to the handler that tracks hiding, minimum width
 * and chat placement. Calls that touch windows belong on the GUI thread; mostrar_ventana_principal
 * moves itself there, and the battery loop posts its tooltip there. The return trace shares one
 * time mark, guarded by a mutex.
 */
#include "app/ventana_principal.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>

#include "app/estados.h"
#include "app/general.h"
#include "chat/ventanas.h"
#include "nucleo/archivos.h"
#include "nucleo/hilos.h"
#include "nucleo/protegido.h"
#include "nucleo/reloj.h"
#include "nucleo/tareas.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "plataforma/aplicacion.h"
#include "plataforma/estado_ventanas.h"
#include "plataforma/gui.h"
#include "potato/banderas.h"
#include "potato/lanzador.h"

namespace zidivur::app {
namespace {
// Declared ahead because al_evento_principal calls it before its body appears.
void fijar_minimo_segun_monitor();

using plataforma::Monitor;
using plataforma::Rect;
using plataforma::Ventana;

constexpr plataforma::Color fondo{7, 8, 15, 255};

// Guards inicio_vuelta, which is empty while no return is being timed. The mutex is not recursive,
// so a function that holds it must not call anotar_vuelta_potato.
std::mutex m_vuelta;
std::optional<reloj::Monotono> inicio_vuelta;

// Converting a NaN or an out-of-range double to int is undefined behaviour, so NaN becomes 0 and
// larger magnitudes stop at the limits of int. Values in range lose their fraction: 41.5 gives 41.
int a_int32(double v) {
  if (std::isnan(v))
    return 0;
  if (v >= std::numeric_limits<int>::max())
    return std::numeric_limits<int>::max();
  if (v <= std::numeric_limits<int>::min())
    return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}


// Looks the window up by label on each event, so an event that arrives when it no longer exists is
// ignored. The hook in enganchar_ventana_principal answers close requests itself and does not pass
// them here.
void al_evento_principal(plataforma::EventoVentana e) {
  auto v = plataforma::buscar_ventana(etiqueta_principal);
  if (!v)
    return;
  switch (e) {
    case plataforma::EventoVentana::cierre_pedido:
      break;
    case plataforma::EventoVentana::foco_ganado:
      fijar_ventana_oculta(false);
      break;
    case plataforma::EventoVentana::foco_perdido:
      break;
    case plataforma::EventoVentana::redimensionada: {
      // Minimising is noticed through the resize event. A window that is neither minimised nor
      // visible leaves the hidden flag as it was, so resizing a window still being prepared does
      // not mark it as shown.
      const bool minimizada = v->minimizada();
      if (minimizada)
        fijar_ventana_oculta(true);
      else if (v->visible())
        fijar_ventana_oculta(false);
      // A window moved to another monitor keeps a minimum that fits that one.
      if (!minimizada)
        fijar_minimo_segun_monitor();
      // The chats are placed again even when minimised, but the active one is shown only when the
      // main window is not.
      chat::colocar_chats();
      if (!minimizada)
        chat::mostrar_chat_activo();
      break;
    }
  }
}

}  // namespace

std::string url_pagina() {
#ifdef ZIDIVUR_PAGINA_DESARROLLO
  return "http://localhost:1420/";
#else
  return "zidivur://localhost/index.html";
#endif
}

std::shared_ptr<Ventana> crear_ventana_principal() {
  plataforma::OpcionesVentana o;
  o.etiqueta = std::string(etiqueta_principal);
  o.titulo = "Corvalen ZidiVur";
  o.url = url_pagina();
  o.ancho = 1400;
  o.alto = 860;
  // The primary monitor's minimum until the window knows its own monitor: a window made again later (back
  // from the lightweight window) or restored maximised gets a minimum that fits the screen too.
  o.min_ancho = ancho_minimo(plataforma::monitor_principal());
  o.min_alto = 600;
  o.fondo = fondo;
  // Only the exact value "1" turns automation on; an unset variable or another value leaves it
  // off.
  o.automatizada = std::getenv("ZIDIVUR_AUTOMATIZACION") && std::string_view(std::getenv("ZIDIVUR_AUTOMATIZACION")) == "1";
  auto v = plataforma::crear_ventana(o);
  plataforma::restaurar_estado(*v);
  // Also forgets the width applied to the previous window; otherwise an equal width would count as
  // already set and the new window would not receive it.
  ajustar_minimo_ventana();
  return v;
}

// Works in logical pixels: a work area 1920 physical pixels wide at scale 2 is 960 logical, so the
// minimum is 940. A scale of zero or less counts as 1.
int ancho_minimo(const std::optional<Monitor>& m) {
  constexpr int mayor = 1124;
  if (!m)
    return mayor;
  const double s = m->escala > 0 ? m->escala : 1.0;
  const int trabajo = static_cast<int>(m->trabajo.ancho / s);
  // A work area that small is no real one: the usual minimum stands.
  if (trabajo <= 20)
    return mayor;
  return std::min(mayor, trabajo - 20);
}

// Size is computed in logical pixels and position in physical ones. For a 1920x1040 work area at
// the origin and scale 1, the size is 1766x957 and the position 77,41. On one 1024 wide, 92 %
// would be 942, but the minimum of 1004 wins and x is 10. The floor of the work area's width caps
// both.
Colocacion colocacion_inicial(const Monitor& m) {
  const double s = m.escala > 0 ? m.escala : 1.0;
  const double lw = m.trabajo.ancho / s;
  const double lh = m.trabajo.alto / s;
  // The window never gets narrower than its minimum, which on a small screen is wider than 92 % of it: the
  // window is centred at the width it really takes, so its buttons stay on screen.
  const double w = std::min(std::max(std::round(lw * 0.92), static_cast<double>(ancho_minimo(m))), std::floor(lw));
  const double h = std::round(lh * 0.92);
  Colocacion c;
  c.ancho = static_cast<int>(w);
  c.alto = static_cast<int>(h);
  // The margin is logical and the work area's origin physical, so the origin is divided by the
  // scale before the sum is multiplied back.
  c.x = a_int32(((lw - w) * 0.5 + m.trabajo.x / s) * s);
  c.y = a_int32(((lh - h) * 0.5 + m.trabajo.y / s) * s);
  return c;
}

namespace {
// The monitor, and so its work area, is known only once the window is realised. Set again only when the width
// changes (the window went to another monitor): setting it makes the toolkit lay the window out anew.
std::optional<int> minimo_aplicado;  // GUI thread only; forgotten with each new window

void fijar_minimo_segun_monitor() {
  auto v = plataforma::buscar_ventana(etiqueta_principal);
  // A maximised or full-screen window is left alone, and minimo_aplicado is not touched, so a
  // later resize in the normal state can still apply the width.
  if (!v || v->maximizada() || v->pantalla_completa())
    return;
  const int ancho = ancho_minimo(v->monitor());
  if (minimo_aplicado == ancho)
    return;
  minimo_aplicado = ancho;
  v->fijar_minimo(ancho, 600);
}
}  // namespace

void ajustar_minimo_ventana() {
  minimo_aplicado.reset();
  if (auto v = plataforma::buscar_ventana(etiqueta_principal))
    v->al_realizarse(fijar_minimo_segun_monitor);
}

void colocar_primera_vez() {
  const auto ruta = plataforma::ruta_estado_ventanas();
  std::error_code ec;
  // With no state path, a first run cannot be told from a later one, so it counts as having state
  // and the window is not placed.
  const bool habia_estado = !ruta || std::filesystem::exists(*ruta, ec);
  if (habia_estado)
    return;
  auto v = plataforma::buscar_ventana(etiqueta_principal);
  if (!v)
    return;
  auto m = plataforma::monitor_bajo_puntero();
  if (!m)
    m = plataforma::monitor_principal();
  if (!m)
    return;
  const auto c = colocacion_inicial(*m);
  // The first move puts the window on the chosen monitor before a logical size is applied there;
  // the second sets the position again after the resize.
  v->mover(c.x, c.y);
  v->redimensionar(c.ancho, c.alto);
  v->mover(c.x, c.y);
}

// A frame that extends past the monitor's edges also counts as covering it.
bool cubre_monitor(const Rect& marco, const Monitor& m) {
  const auto& g = m.geometria;
  return marco.x <= g.x && marco.y <= g.y && marco.x + marco.ancho >= g.x + g.ancho &&
         marco.y + marco.alto >= g.y + g.alto;
}

void enganchar_ventana_principal() {
  auto v = plataforma::buscar_ventana(etiqueta_principal);
  if (!v)
    return;
  // Covering the whole monitor is normal in these states, so only an ordinary window is repaired.
  // The work area must also differ from the full geometry: where they match, no panel takes up
  // space.
  if (!v->maximizada() && !v->pantalla_completa() && !v->minimizada()) {
    const auto m = v->monitor();
    const auto marco = v->marco();
    if (m && marco && cubre_monitor(*marco, *m) &&
        (m->trabajo.ancho != m->geometria.ancho || m->trabajo.alto != m->geometria.alto)) {
      v->mover(m->trabajo.x, m->trabajo.y);
      // Moving takes physical pixels and resizing logical ones, hence the division: a work area
      // 3840 wide at scale 2 asks for 1920.
      v->redimensionar(static_cast<int>(m->trabajo.ancho / m->escala), static_cast<int>(m->trabajo.alto / m->escala));
    }
  }
  v->al_evento([](plataforma::EventoVentana e) {
    if (e != plataforma::EventoVentana::cierre_pedido) {
      al_evento_principal(e);
      return false;
    }
    // The setting is read at each close request, so a change applies without attaching the handler
    // again.
    if (!general_leer().bandeja) {
      // The window is destroyed before the exit event: its state is taken now.
      plataforma::guardar_estado_ventanas();
      plataforma::salir(0);
      return false;
    }
    plataforma::guardar_estado_ventanas();
    // Windows that do not exist are skipped. They are hidden, not destroyed, so
    // mostrar_ventana_principal can still find "main" later.
    for (const char* etiqueta : {"main", "chats", "opciones-chat"})
      if (auto w = plataforma::buscar_ventana(etiqueta))
        w->ocultar();
    fijar_ventana_oculta(true);
    return true;
  });
}

// From another thread it queues itself and returns at once, so the caller cannot assume the window
// is already visible.
void mostrar_ventana_principal() {
  if (!plataforma::es_hilo_gui()) {
    plataforma::en_hilo_gui(mostrar_ventana_principal);
    return;
  }
  if (potato::banderas().potato_activo.load()) {
    // Starting the child feeds it the whole library through a pipe: not a wait for the GUI thread.
    hilos::lanzar("", potato::lanzar_potato);
    return;
  }
  auto v = plataforma::buscar_ventana(etiqueta_principal);
  if (!v)
    return;
  fijar_ventana_oculta(false);
  v->desminimizar();
  v->mostrar();
  v->enfocar();
}

// The window may already have been made ready, hidden, when the game closed; it is created and
// hooked only if absent, so the handler is not attached twice.
void volver_a_ventana_principal() {
  if (!plataforma::buscar_ventana(etiqueta_principal)) {
    crear_ventana_principal();
    enganchar_ventana_principal();
  }
  if (banderas().mostrar_al_volver.load())
    mostrar_ventana_principal();
  // Written before the mark is cleared, so this last line still carries the elapsed time, and
  // before the lock is taken, because the function locks m_vuelta itself.
  anotar_vuelta_potato("interfaz a la vista");
  std::lock_guard l(m_vuelta);
  inicio_vuelta.reset();
}

void fijar_inicio_vuelta(bool ahora) {
  std::lock_guard l(m_vuelta);
  if (ahora)
    inicio_vuelta = reloj::monotono();
  else
    inicio_vuelta.reset();
}

void anotar_vuelta_potato(std::string_view texto) {
  const auto ruta = archivos::ruta_datos("vuelta_potato.txt");
  if (!ruta)
    return;
  const auto ahora = reloj::ahora();
  const std::time_t t = std::chrono::system_clock::to_time_t(ahora);
  std::tm tm{};
  localtime_r(&t, &tm);
  char fecha[32];
  std::strftime(fecha, sizeof fecha, "%Y-%m-%d %H:%M:%S", &tm);
  // The remainder keeps only the milliseconds within the second, padded to three digits: 7 ms
  // prints as ".007".
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(ahora.time_since_epoch()).count() % 1000;
  char linea_fecha[48];
  std::snprintf(linea_fecha, sizeof linea_fecha, "%s.%03lld", fecha, static_cast<long long>(ms));
  std::string linea = linea_fecha;
  {
    std::lock_guard l(m_vuelta);
    if (inicio_vuelta) {
      const double s = std::chrono::duration<double>(reloj::monotono() - *inicio_vuelta).count();
      // to_chars: the GUI sets a locale whose decimal mark may be a comma.
      char pasado[32];
      const auto fin = std::to_chars(pasado, pasado + sizeof pasado, s, std::chars_format::fixed, 2).ptr;
      linea += " (+" + std::string(pasado, fin) + " s)";
    }
  }
  linea += " ";
  linea += texto;
  linea += "\n";
  std::error_code ec;
  const auto tam = std::filesystem::file_size(*ruta, ec);
  // Decided before create_directories reuses ec. A size that cannot be read, as when the file does
  // not exist yet, also starts it anew.
  const bool de_nuevo = ec || tam > 32000;
  std::filesystem::create_directories(ruta->parent_path(), ec);
  std::ofstream f(*ruta, de_nuevo ? std::ios::binary | std::ios::trunc : std::ios::binary | std::ios::app);
  f << linea;
}

// --- Tray ---

std::vector<plataforma::ElementoMenu> menu_bandeja() {
  return {{"abrir", std::string(tr("Abrir Corvalen ZidiVur"))}, {"", ""}, {"salir", std::string(tr("Salir"))}};
}

void al_icono_bandeja(const plataforma::EventoBandeja& e) {
  if (e.boton == plataforma::BotonBandeja::izquierdo && e.accion == plataforma::AccionBandeja::soltado)
    mostrar_ventana_principal();
}

// The ids must match those in menu_bandeja; the labels are translated, so they cannot be compared.
void al_menu_bandeja(std::string_view id) {
  if (id == "abrir") {
    mostrar_ventana_principal();
  } else if (id == "salir") {
    plataforma::guardar_estado_ventanas();
    plataforma::salir(0);
  }
}

// A battery with neither a level nor a charging state gets no line. The first line that would
// bring the text to 128 ends the list, even if a later one is shorter.
std::string texto_bateria(const std::vector<sensores::Bateria>& baterias, const std::vector<hud::Pila>& pilas) {
  std::string texto = "Corvalen ZidiVur";
  for (const auto& b : baterias) {
    std::string valor;
    if (b.nivel && b.cargando)
      valor = std::to_string(*b.nivel) + " % \u26A1";
    else if (b.nivel)
      valor = std::to_string(*b.nivel) + " %";
    else if (b.cargando)
      valor = "\u26A1";
    else
      continue;
    const std::string linea = "\n" + sensores::nombre_dispositivo_bateria(pilas, b) + ": " + valor;
    if (texto::longitud(texto) + texto::longitud(linea) >= 128)
      break;
    texto += linea;
  }
  return texto;
}

void vigilar_bateria_bandeja() {
  // The text always starts with the program's name, so it differs from this empty string and the
  // first round always posts.
  std::string enviado;
  for (unsigned ronda = 0;; ++ronda) {
    const auto baterias = sensores::listar_baterias();
    const auto texto = texto_bateria(baterias, hud::pilas_del_aspecto());
    if (texto != enviado) {
      plataforma::en_hilo_gui([texto] {
        if (auto b = plataforma::buscar_bandeja("zidivur"))
          b->fijar_titulo(texto);
      });
      enviado = texto;
    }
    // While no battery has appeared, the first six waits last 5 s, so one that is detected late
    // shows up sooner; after that, each wait is 30 s.
    const bool al_principio = baterias.empty() && texto == "Corvalen ZidiVur" && ronda + 1 < 7;
    reloj::dormir(al_principio ? std::chrono::seconds(5) : std::chrono::seconds(30));
  }
}

}  // namespace zidivur::app
