#include "plataforma/bucle_nativo.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "plataforma/gui.h"
#include "plataforma/ventana.h"

namespace zidivur::plataforma::nativa {

struct Despertador::Estado {
  std::mutex mutex;
  Bucle::Impl* impl = nullptr;  // set while the loop runs
  GMainContext* contexto = nullptr;
};

struct Bucle::Impl {
  Bucle* bucle = nullptr;
  ManejadorBucle manejador;
  Despertador despertador;
  bool terminado = false;
  bool en_curso = false;
  // Set by whatever the handler did that may have added a source of GLib (a draw, an end, a wake-up): a wait
  // already prepared would not see it, so the loop goes round once more before it sleeps.
  bool cambio = false;
  std::optional<reloj::Monotono> espera;
  GSource* fuente_espera = nullptr;

  GtkWidget* ventana = nullptr;
  GtkWidget* area = nullptr;
  cairo_surface_t* superficie = nullptr;
  bool presentado = false;
  bool dentro_de_dibujo = false;
  bool solo_pintar = false;  // the next draw shows the framebuffer without asking the handler for a frame

  // What was last reported, so repeats are not sent twice.
  std::optional<std::pair<double, double>> puntero;
  ModificadoresVentana modificadores;

  // The clipboard's answer can come after the window is gone: it checks this first.
  std::shared_ptr<Impl*> vida = std::make_shared<Impl*>(this);

  void emitir(const EventoBucle& e) {
    protegido("ventana nativa", [&] { manejador(e, *bucle); });
  }
  void emitir_ventana(EventoVentana e) { emitir(EventoBucle{std::move(e)}); }

  double factor() const { return area ? gtk_widget_get_scale_factor(area) : 1; }
  void destruir_ventana();
};

namespace {

// --- Waiting: a source whose prepare is the loop's "about to wait" moment ------------------------------------

struct FuenteEspera {
  GSource base;
  Bucle::Impl* impl;
};

gboolean preparar_espera(GSource* s, gint* tiempo) {
  auto* im = reinterpret_cast<FuenteEspera*>(s)->impl;
  *tiempo = -1;
  if (im->terminado)
    return TRUE;
  im->cambio = false;
  im->emitir(AntesDeEsperar{});
  if (im->terminado || im->cambio)
    return TRUE;
  if (!im->espera)
    return FALSE;
  const auto falta = *im->espera - reloj::monotono();
  if (falta <= reloj::Duracion::zero())
    return TRUE;
  // Rounded up: waking before the instant would only go round the loop once more for nothing.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(falta).count();
  *tiempo = static_cast<gint>(std::min<long long>(ms, G_MAXINT));
  return FALSE;
}

gboolean comprobar_espera(GSource* s) {
  auto* im = reinterpret_cast<FuenteEspera*>(s)->impl;
  return im->terminado || (im->espera && reloj::monotono() >= *im->espera);
}

// Nothing to do here: the next prepare tells the handler the instant has come.
gboolean despachar_espera(GSource*, GSourceFunc, gpointer) { return G_SOURCE_CONTINUE; }

GSourceFuncs funciones_espera = {preparar_espera, comprobar_espera, despachar_espera, nullptr, nullptr, nullptr};

// --- Keys ---------------------------------------------------------------------------------------------------

TeclaNombrada nombrada(guint kv) {
  using N = TeclaNombrada;
  if (kv >= GDK_KEY_F1 && kv <= GDK_KEY_F35)
    return static_cast<N>(static_cast<int>(N::f1) + static_cast<int>(kv - GDK_KEY_F1));
  switch (kv) {
    case GDK_KEY_Down: case GDK_KEY_KP_Down: return N::flecha_abajo;
    case GDK_KEY_Left: case GDK_KEY_KP_Left: return N::flecha_izquierda;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: return N::flecha_derecha;
    case GDK_KEY_Up: case GDK_KEY_KP_Up: return N::flecha_arriba;
    case GDK_KEY_Escape: return N::escape;
    case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: case GDK_KEY_KP_Tab: return N::tabulador;
    case GDK_KEY_BackSpace: return N::retroceso;
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: case GDK_KEY_ISO_Enter: return N::intro;
    case GDK_KEY_space: case GDK_KEY_KP_Space: return N::espacio;
    case GDK_KEY_Insert: case GDK_KEY_KP_Insert: return N::insertar;
    case GDK_KEY_Delete: case GDK_KEY_KP_Delete: return N::suprimir;
    case GDK_KEY_Home: case GDK_KEY_KP_Home: return N::inicio;
    case GDK_KEY_End: case GDK_KEY_KP_End: return N::fin;
    case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: return N::re_pag;
    case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: return N::av_pag;
    case GDK_KEY_Copy: return N::copiar;
    case GDK_KEY_Cut: return N::cortar;
    case GDK_KEY_Paste: return N::pegar;
    case GDK_KEY_Back: return N::navegador_atras;
    default: break;
  }
  // A key with no character (Shift, Caps Lock, dead keys, media keys): its position decides.
  return gdk_keyval_to_unicode(kv) == 0 ? N::otra : N::ninguna;
}

std::string texto_de(guint kv) {
  const gunichar c = gdk_keyval_to_unicode(kv);
  if (c == 0)
    return {};
  char buf[8];
  const int n = g_unichar_to_utf8(c, buf);
  return std::string(buf, static_cast<std::size_t>(n));
}

ModificadoresVentana modificadores_de(guint estado) {
  return {.alt = (estado & GDK_MOD1_MASK) != 0,
          .ctrl = (estado & GDK_CONTROL_MASK) != 0,
          .shift = (estado & GDK_SHIFT_MASK) != 0};
}

bool iguales(const ModificadoresVentana& a, const ModificadoresVentana& b) {
  return a.alt == b.alt && a.ctrl == b.ctrl && a.shift == b.shift;
}

// GDK gives the modifiers as they were before the event: after a modifier key's own press or release they
// are the old ones, with that key's bit still to change.
ModificadoresVentana despues_de_tecla(ModificadoresVentana m, guint kv, bool pulsada) {
  switch (kv) {
    case GDK_KEY_Shift_L: case GDK_KEY_Shift_R: m.shift = pulsada; break;
    case GDK_KEY_Control_L: case GDK_KEY_Control_R: m.ctrl = pulsada; break;
    case GDK_KEY_Alt_L: case GDK_KEY_Alt_R: case GDK_KEY_Meta_L: case GDK_KEY_Meta_R: m.alt = pulsada; break;
    default: break;
  }
  return m;
}

void informar_modificadores(Bucle::Impl* im, const ModificadoresVentana& m) {
  if (iguales(m, im->modificadores))
    return;
  im->modificadores = m;
  im->emitir_ventana(m);
}

gboolean al_teclear(GtkWidget*, GdkEventKey* ev, Bucle::Impl* im) {
  const bool pulsada = ev->type == GDK_KEY_PRESS;
  // Modifiers that changed while the window was away count before this key.
  informar_modificadores(im, modificadores_de(ev->state));
  TeclaVentana t;
  t.logica.nombrada = nombrada(ev->keyval);
  t.logica.texto = texto_de(ev->keyval);
  t.codigo_evdev = ev->hardware_keycode >= 8 ? ev->hardware_keycode - 8u : 0u;
  t.pulsada = pulsada;
  im->emitir_ventana(std::move(t));
  informar_modificadores(im, despues_de_tecla(modificadores_de(ev->state), ev->keyval, pulsada));
  return TRUE;
}

// --- Pointer, wheel, touch ------------------------------------------------------------------------------------

void mover_a(Bucle::Impl* im, double x, double y) {
  const double f = im->factor();
  const std::pair p{x * f, y * f};
  if (im->puntero == p)
    return;
  im->puntero = p;
  im->emitir_ventana(CursorMovido{p.first, p.second});
}

gboolean al_mover(GtkWidget*, GdkEventMotion* ev, Bucle::Impl* im) {
  // Touches arrive as touch events; the pointer GDK makes up from them would count twice.
  if (gdk_event_get_pointer_emulated(reinterpret_cast<GdkEvent*>(ev)))
    return FALSE;
  informar_modificadores(im, modificadores_de(ev->state));
  mover_a(im, ev->x, ev->y);
  return TRUE;
}

gboolean al_cruzar(GtkWidget*, GdkEventCrossing* ev, Bucle::Impl* im) {
  if (ev->type == GDK_ENTER_NOTIFY) {
    im->emitir_ventana(EventoSinEfecto{EventoSinEfecto::Clase::cursor_dentro});
    mover_a(im, ev->x, ev->y);
  } else {
    // A pointer grabbed by a held button still belongs to the window.
    if (ev->mode != GDK_CROSSING_NORMAL || ev->detail == GDK_NOTIFY_INFERIOR)
      return FALSE;
    im->puntero.reset();
    im->emitir_ventana(CursorFuera{});
  }
  return FALSE;
}

gboolean al_pulsar(GtkWidget*, GdkEventButton* ev, Bucle::Impl* im) {
  // GDK adds its own double and triple clicks after the plain presses: the GUI counts clicks itself.
  if (ev->type != GDK_BUTTON_PRESS && ev->type != GDK_BUTTON_RELEASE)
    return TRUE;
  if (gdk_event_get_pointer_emulated(reinterpret_cast<GdkEvent*>(ev)))
    return FALSE;
  informar_modificadores(im, modificadores_de(ev->state));
  mover_a(im, ev->x, ev->y);
  BotonRaton b = BotonRaton::otro;
  switch (ev->button) {
    case 1: b = BotonRaton::izquierdo; break;
    case 2: b = BotonRaton::central; break;
    case 3: b = BotonRaton::derecho; break;
    case 8: b = BotonRaton::atras; break;
    case 9: b = BotonRaton::adelante; break;
    default: break;
  }
  im->emitir_ventana(BotonVentana{.boton = b, .pulsado = ev->type == GDK_BUTTON_PRESS});
  return TRUE;
}

// Positive y is the wheel turned away from the user (the content moves down), positive x to the left.
gboolean al_rodar(GtkWidget*, GdkEventScroll* ev, Bucle::Impl* im) {
  informar_modificadores(im, modificadores_de(ev->state));
  RuedaVentana r;
  switch (ev->direction) {
    case GDK_SCROLL_UP: r.dy = 1; break;
    case GDK_SCROLL_DOWN: r.dy = -1; break;
    case GDK_SCROLL_LEFT: r.dx = 1; break;
    case GDK_SCROLL_RIGHT: r.dx = -1; break;
    case GDK_SCROLL_SMOOTH: {
      GdkDevice* d = gdk_event_get_source_device(reinterpret_cast<GdkEvent*>(ev));
      const bool panel = d && gdk_device_get_source(d) == GDK_SOURCE_TOUCHPAD;
      if (ev->is_stop) {
        r.fase = Fase::terminada;
      } else if (ev->delta_x == 0 && ev->delta_y == 0) {
        return TRUE;
      } else if (panel) {
        r.fase = Fase::movida;
      }
      if (panel) {
        // GDK hands a touchpad's movement over as tenths of the surface's pixels (Wayland's axis values divided
        // by ten; X11's scroll units come out at about the same scale); the GUI wants physical pixels.
        const double f = im->factor() * 10;
        r.unidad = RuedaVentana::Unidad::pixeles;
        r.dx = -ev->delta_x * f;
        r.dy = -ev->delta_y * f;
      } else {
        r.dx = -ev->delta_x;
        r.dy = -ev->delta_y;
      }
      break;
    }
  }
  im->emitir_ventana(r);
  return TRUE;
}

gboolean al_tocar(GtkWidget*, GdkEventTouch* ev, Bucle::Impl* im) {
  ToqueVentana t;
  switch (ev->type) {
    case GDK_TOUCH_BEGIN: t.fase = Fase::empezada; break;
    case GDK_TOUCH_UPDATE: t.fase = Fase::movida; break;
    case GDK_TOUCH_END: t.fase = Fase::terminada; break;
    case GDK_TOUCH_CANCEL: t.fase = Fase::cancelada; break;
    default: return FALSE;
  }
  // The device and the sequence are objects GDK keeps for as long as they exist: their addresses are ids.
  t.dispositivo = reinterpret_cast<std::uintptr_t>(ev->device);
  t.id = reinterpret_cast<std::uintptr_t>(ev->sequence);
  const double f = im->factor();
  t.x = ev->x * f;
  t.y = ev->y * f;
  double presion = 0;
  if (gdk_event_get_axis(reinterpret_cast<GdkEvent*>(ev), GDK_AXIS_PRESSURE, &presion))
    t.fuerza = Fuerza{.clase = Fuerza::Clase::normalizada, .valor = presion, .maxima = 1};
  im->emitir_ventana(t);
  return TRUE;
}

// --- Window -----------------------------------------------------------------------------------------------

gboolean al_enfocar(GtkWidget*, GdkEventFocus* ev, Bucle::Impl* im) {
  if (!ev->in)
    im->modificadores = {};  // the input forgets them with the focus
  im->emitir_ventana(FocoVentana{ev->in != 0});
  return FALSE;
}

gboolean al_cerrar(GtkWidget*, GdkEvent*, Bucle::Impl* im) {
  im->emitir_ventana(CierrePedido{});
  return TRUE;  // the handler decides; the window stays until the loop ends
}

gboolean al_cambiar_estado(GtkWidget*, GdkEventWindowState* ev, Bucle::Impl* im) {
  if ((ev->changed_mask & GDK_WINDOW_STATE_ICONIFIED) && (ev->new_window_state & GDK_WINDOW_STATE_ICONIFIED))
    im->emitir_ventana(EventoSinEfecto{EventoSinEfecto::Clase::ocultada});
  return FALSE;
}

gboolean al_configurar(GtkWidget*, GdkEventConfigure*, Bucle::Impl* im) {
  im->emitir_ventana(EventoSinEfecto{EventoSinEfecto::Clase::redimensionada});
  return FALSE;
}

void al_cambiar_escala(GObject*, GParamSpec*, Bucle::Impl* im) {
  im->emitir_ventana(EscalaVentana{im->factor()});
}

// The desktop's light or dark preference, as GTK 3 knows it: the dark variant asked for in the settings, or a
// theme whose name says it is dark (Adwaita-dark, or GTK_THEME=Adwaita:dark, which the settings do not show).
Tema tema_del_sistema() {
  gboolean prefiere_oscuro = FALSE;
  gchar* nombre = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefiere_oscuro,
               "gtk-theme-name", &nombre, nullptr);
  std::string tema = nombre ? nombre : "";
  g_free(nombre);
  if (const char* e = std::getenv("GTK_THEME"))
    tema += std::string(" ") + e;
  std::transform(tema.begin(), tema.end(), tema.begin(), [](unsigned char c) { return std::tolower(c); });
  return prefiere_oscuro || tema.find("dark") != std::string::npos ? Tema::oscuro : Tema::claro;
}

void al_cambiar_tema(GObject*, GParamSpec*, Bucle::Impl* im) {
  if (im->ventana)
    im->emitir_ventana(TemaVentana{tema_del_sistema()});
}

void al_soltar(GtkWidget*, GdkDragContext* ctx, gint, gint, GtkSelectionData* datos, guint, guint tiempo,
               Bucle::Impl* im) {
  gchar** uris = gtk_selection_data_get_uris(datos);
  bool alguno = false;
  for (gchar** u = uris; u && *u; ++u) {
    if (gchar* ruta = g_filename_from_uri(*u, nullptr, nullptr)) {
      alguno = true;
      im->emitir_ventana(ArchivoSoltado{ruta});
      g_free(ruta);
    }
  }
  g_strfreev(uris);
  gtk_drag_finish(ctx, alguno, FALSE, tiempo);
}

void al_salir_arrastre(GtkWidget*, GdkDragContext*, guint, Bucle::Impl* im) {
  im->emitir_ventana(ArchivoCancelado{});
}

gboolean al_dibujar(GtkWidget* w, cairo_t* cr, Bucle::Impl* im) {
  if (!im->solo_pintar) {
    im->dentro_de_dibujo = true;
    im->emitir_ventana(RedibujadoPedido{});
    im->dentro_de_dibujo = false;
  }
  im->solo_pintar = false;
  if (!im->area || im->area != w)
    return TRUE;
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  if (im->superficie && im->presentado) {
    // The framebuffer is in physical pixels: at the widget's scale it covers the logical area exactly.
    const double f = gtk_widget_get_scale_factor(w);
    cairo_surface_set_device_scale(im->superficie, f, f);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, im->superficie, 0, 0);
    cairo_paint(cr);
  }
  return TRUE;
}

void al_leer_portapapeles(GtkClipboard*, const gchar* texto, gpointer datos) {
  std::unique_ptr<std::shared_ptr<Bucle::Impl*>> vida(static_cast<std::shared_ptr<Bucle::Impl*>*>(datos));
  if (Bucle::Impl* im = **vida) {
    std::optional<std::string> t;
    if (texto)
      t = texto;
    im->emitir(PortapapelesLeido{std::move(t)});
  }
}

struct Despertar {
  std::shared_ptr<Despertador::Estado> estado;
};

gboolean al_despertar(gpointer p) {
  auto* d = static_cast<Despertar*>(p);
  Bucle::Impl* im = nullptr;
  {
    std::lock_guard l(d->estado->mutex);
    im = d->estado->impl;
  }
  // Main thread, and the loop that owns this source is the one running; no lock is held while the handler
  // runs, so it may wake the loop again.
  if (im)
    im->emitir(DespertarBucle{});
  return G_SOURCE_REMOVE;
}

void liberar_despertar(gpointer p) { delete static_cast<Despertar*>(p); }

}  // namespace

// --- Despertador ------------------------------------------------------------------------------------------------

void Despertador::despertar() const {
  if (!estado_)
    return;
  std::lock_guard l(estado_->mutex);
  if (!estado_->impl)
    return;
  auto* d = new Despertar{estado_};
  if (g_main_context_is_owner(estado_->contexto)) {
    // On the loop's own thread g_main_context_invoke would call the handler right here, inside whatever it is
    // doing (a frame asking for the next one): a source serves it afterwards instead.
    GSource* s = g_idle_source_new();
    g_source_set_priority(s, G_PRIORITY_DEFAULT);
    g_source_set_callback(s, al_despertar, d, liberar_despertar);
    g_source_attach(s, estado_->contexto);
    g_source_unref(s);
    g_main_context_wakeup(estado_->contexto);
  } else {
    // Another thread: the main thread owns the context for the whole run, so this always queues a source and
    // wakes the poll.
    g_main_context_invoke_full(estado_->contexto, G_PRIORITY_DEFAULT, al_despertar, d, liberar_despertar);
  }
}

// --- Bucle ---------------------------------------------------------------------------------------------------

Bucle::Bucle(ManejadorBucle manejador) : impl_(std::make_unique<Impl>()) {
  impl_->bucle = this;
  impl_->manejador = std::move(manejador);
  impl_->despertador.estado_ = std::make_shared<Despertador::Estado>();
}

Bucle::~Bucle() {
  {
    std::lock_guard l(impl_->despertador.estado_->mutex);
    impl_->despertador.estado_->impl = nullptr;
  }
  impl_->destruir_ventana();
  *impl_->vida = nullptr;
}

void Bucle::Impl::destruir_ventana() {
  if (ventana) {
    g_signal_handlers_disconnect_matched(gtk_settings_get_default(), G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                         this);
    g_signal_handlers_disconnect_matched(ventana, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    g_signal_handlers_disconnect_matched(area, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    gtk_widget_destroy(ventana);
    ventana = nullptr;
    area = nullptr;
  }
  if (superficie) {
    cairo_surface_destroy(superficie);
    superficie = nullptr;
  }
  presentado = false;
  puntero.reset();
  modificadores = {};
}

Despertador Bucle::despertador() const { return impl_->despertador; }

bool Bucle::correr() {
  auto& im = *impl_;
  if (im.en_curso)
    return false;
  // The window draws no GL: without this GDK probes for it at start and maps about 20 MiB for nothing.
  setenv("GDK_GL", "disable", 1);
  // No GApplication: its single-instance name would hand this start to the process that launched it.
  if (!gtk_init_check(nullptr, nullptr))
    return false;
  GMainContext* ctx = g_main_context_default();
  // Owned by this thread for the whole run: a wake-up from another thread then always queues a source here
  // instead of running on the waking thread.
  if (!g_main_context_acquire(ctx))
    return false;
  im.en_curso = true;
  im.terminado = false;
  {
    std::lock_guard l(im.despertador.estado_->mutex);
    im.despertador.estado_->impl = impl_.get();
    im.despertador.estado_->contexto = ctx;
  }
  GSource* s = g_source_new(&funciones_espera, sizeof(FuenteEspera));
  reinterpret_cast<FuenteEspera*>(s)->impl = impl_.get();
  // Below every other source: its prepare only runs when nothing else is ready, the moment before the wait.
  g_source_set_priority(s, G_PRIORITY_LOW);
  g_source_attach(s, ctx);
  im.fuente_espera = s;

  im.emitir(BucleIniciado{});
  while (!im.terminado)
    g_main_context_iteration(ctx, TRUE);

  {
    std::lock_guard l(im.despertador.estado_->mutex);
    im.despertador.estado_->impl = nullptr;
  }
  g_source_destroy(s);
  g_source_unref(s);
  im.fuente_espera = nullptr;
  im.destruir_ventana();
  im.espera.reset();
  // What the window's end left queued (its unmap, the wake-ups that now do nothing).
  for (int i = 0; i < 100 && g_main_context_iteration(ctx, FALSE); ++i) {
  }
  g_main_context_release(ctx);
  im.en_curso = false;
  return true;
}

void Bucle::terminar() {
  impl_->terminado = true;
  impl_->cambio = true;
}

bool Bucle::crear_ventana(const DescripcionVentana& d) {
  auto& im = *impl_;
  if (im.ventana)
    return true;
  GtkWidget* v = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!v)
    return false;
  GtkWidget* a = gtk_drawing_area_new();
  gtk_container_add(GTK_CONTAINER(v), a);
  gtk_window_set_title(GTK_WINDOW(v), d.titulo.c_str());
  int ancho = std::max(1, static_cast<int>(std::lround(d.tamano.ancho)));
  int alto = std::max(1, static_cast<int>(std::lround(d.tamano.alto)));
  const bool redimensionable = d.redimensionable.value_or(true);
  // A screen smaller than the window asked for gets a window that fits its work area (it would open with
  // its lower buttons off screen); the window system still places it.
  if (redimensionable) {
    auto m = plataforma::monitor_bajo_puntero();
    if (!m)
      m = plataforma::monitor_principal();
    if (m) {
      const plataforma::Rect r = plataforma::encajar_en_trabajo({0, 0, ancho, alto}, *m);
      ancho = r.ancho;
      alto = r.alto;
    }
  }
  gtk_window_set_resizable(GTK_WINDOW(v), redimensionable);
  if (redimensionable) {
    gtk_window_set_default_size(GTK_WINDOW(v), ancho, alto);
    if (d.minimo)
      gtk_widget_set_size_request(a, std::max(1, static_cast<int>(std::lround(d.minimo->ancho))),
                                  std::max(1, static_cast<int>(std::lround(d.minimo->alto))));
  } else {
    // A window that cannot be resized takes its content's size.
    gtk_widget_set_size_request(a, ancho, alto);
  }
  gtk_widget_set_can_focus(a, TRUE);
  gtk_widget_add_events(a, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                               GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_TOUCH_MASK | GDK_ENTER_NOTIFY_MASK |
                               GDK_LEAVE_NOTIFY_MASK);
  gtk_widget_add_events(v, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK |
                               GDK_STRUCTURE_MASK);
  auto* p = impl_.get();
  g_signal_connect(v, "key-press-event", G_CALLBACK(al_teclear), p);
  g_signal_connect(v, "key-release-event", G_CALLBACK(al_teclear), p);
  g_signal_connect(v, "focus-in-event", G_CALLBACK(al_enfocar), p);
  g_signal_connect(v, "focus-out-event", G_CALLBACK(al_enfocar), p);
  g_signal_connect(v, "delete-event", G_CALLBACK(al_cerrar), p);
  g_signal_connect(v, "window-state-event", G_CALLBACK(al_cambiar_estado), p);
  g_signal_connect(v, "configure-event", G_CALLBACK(al_configurar), p);
  g_signal_connect(a, "draw", G_CALLBACK(al_dibujar), p);
  g_signal_connect(a, "motion-notify-event", G_CALLBACK(al_mover), p);
  g_signal_connect(a, "enter-notify-event", G_CALLBACK(al_cruzar), p);
  g_signal_connect(a, "leave-notify-event", G_CALLBACK(al_cruzar), p);
  g_signal_connect(a, "button-press-event", G_CALLBACK(al_pulsar), p);
  g_signal_connect(a, "button-release-event", G_CALLBACK(al_pulsar), p);
  g_signal_connect(a, "scroll-event", G_CALLBACK(al_rodar), p);
  g_signal_connect(a, "touch-event", G_CALLBACK(al_tocar), p);
  g_signal_connect(a, "notify::scale-factor", G_CALLBACK(al_cambiar_escala), p);
  static GtkTargetEntry uris = {const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_dest_set(a, GTK_DEST_DEFAULT_ALL, &uris, 1, GDK_ACTION_COPY);
  g_signal_connect(a, "drag-data-received", G_CALLBACK(al_soltar), p);
  g_signal_connect(a, "drag-leave", G_CALLBACK(al_salir_arrastre), p);
  im.ventana = v;
  im.area = a;
  GtkSettings* ajustes = gtk_settings_get_default();
  g_signal_connect(ajustes, "notify::gtk-theme-name", G_CALLBACK(al_cambiar_tema), p);
  g_signal_connect(ajustes, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(al_cambiar_tema), p);
  gtk_widget_show_all(v);
  gtk_widget_grab_focus(a);
  im.cambio = true;
  // The theme as it is at the start (after this only its changes are reported), once the handler has the
  // window: an event inside crear_ventana would come before it does.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      +[](gpointer dato) -> gboolean {
        if (Impl* i = **static_cast<std::shared_ptr<Impl*>*>(dato); i && i->ventana)
          i->emitir_ventana(TemaVentana{tema_del_sistema()});
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<Impl*>(im.vida), +[](gpointer dato) { delete static_cast<std::shared_ptr<Impl*>*>(dato); });
  return true;
}

bool Bucle::hay_ventana() const { return impl_->ventana != nullptr; }

void Bucle::pedir_redibujado() {
  auto& im = *impl_;
  if (!im.area)
    return;
  im.solo_pintar = false;
  gtk_widget_queue_draw(im.area);
  im.cambio = true;
}

void Bucle::esperar_hasta(std::optional<reloj::Monotono> instante) { impl_->espera = instante; }

TamanoPixeles Bucle::tamano_interior() const {
  const auto& im = *impl_;
  if (!im.area || !gtk_widget_get_realized(im.area))
    return {};
  const int f = gtk_widget_get_scale_factor(im.area);
  return {gtk_widget_get_allocated_width(im.area) * f, gtk_widget_get_allocated_height(im.area) * f};
}

double Bucle::escala() const { return impl_->factor(); }

std::uint64_t Bucle::id_x11() const {
  const auto& im = *impl_;
  if (!im.ventana)
    return 0;
  GdkWindow* w = gtk_widget_get_window(im.ventana);
  if (!w || !GDK_IS_X11_WINDOW(w))
    return 0;
  return gdk_x11_window_get_xid(w);
}

bool Bucle::redimensionar_superficie(TamanoPixeles t) {
  auto& im = *impl_;
  if (t.ancho <= 0 || t.alto <= 0)
    return false;
  if (im.superficie && tamano_superficie() == t)
    return true;
  // RGB24 is a 32-bit word 0x00RRGGBB in the machine's byte order, each row exactly 4 × width bytes.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, t.ancho, t.alto);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
      cairo_image_surface_get_stride(s) != t.ancho * 4) {
    cairo_surface_destroy(s);
    return false;
  }
  if (im.superficie)
    cairo_surface_destroy(im.superficie);
  im.superficie = s;
  im.presentado = false;
  return true;
}

std::span<std::uint32_t> Bucle::marco() {
  auto& im = *impl_;
  if (!im.superficie)
    return {};
  cairo_surface_flush(im.superficie);
  auto* datos = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(im.superficie));
  const auto t = tamano_superficie();
  return {datos, static_cast<std::size_t>(t.ancho) * static_cast<std::size_t>(t.alto)};
}

TamanoPixeles Bucle::tamano_superficie() const {
  const auto& im = *impl_;
  if (!im.superficie)
    return {};
  return {cairo_image_surface_get_width(im.superficie), cairo_image_surface_get_height(im.superficie)};
}

bool Bucle::presentar() {
  auto& im = *impl_;
  if (!im.area || !im.superficie)
    return false;
  cairo_surface_mark_dirty(im.superficie);
  im.presentado = true;
  // Inside the window's own draw the framebuffer is painted right after; elsewhere a draw shows it, without
  // asking for another frame.
  if (!im.dentro_de_dibujo) {
    im.solo_pintar = true;
    gtk_widget_queue_draw(im.area);
    im.cambio = true;
  }
  return true;
}

void Bucle::leer_portapapeles() {
  auto* vida = new std::shared_ptr<Impl*>(impl_->vida);
  gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), al_leer_portapapeles, vida);
  impl_->cambio = true;
}

void Bucle::escribir_portapapeles(const std::string& texto) {
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), texto.c_str(),
                         static_cast<gint>(texto.size()));
}

}  // namespace zidivur::plataforma::nativa
