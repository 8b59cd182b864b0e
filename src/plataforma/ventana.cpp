#include "plataforma/ventana.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "plataforma/gui.h"
#include "plataforma/interno.h"
#include "plataforma/puente.h"

namespace zidivur::plataforma {

struct Ventana::Nativa {
  std::string etiqueta;
  bool propia = true;
  GtkWidget* ventana = nullptr;  // our reference, dropped when GTK destroys the window
  WebKitWebView* vista = nullptr;
  GtkWidget* capa = nullptr;  // the overlay that holds the window's own view and its child views
  GdkWindowState estado{};
  // Where the window was before we laid it over its monitor ourselves (no window manager to do full screen).
  std::optional<GdkRectangle> antes_de_llenar;
  bool enfocada = false;
  std::function<bool(EventoVentana)> al_evento;
};

namespace {

std::map<std::string, std::shared_ptr<Ventana>, std::less<>>& registro() {
  static std::map<std::string, std::shared_ptr<Ventana>, std::less<>> r;
  return r;
}

std::function<void()>& ultima_cerrada() {
  static std::function<void()> f;
  return f;
}

GtkWindow* gtk(const Ventana::Nativa& n) {
  return GTK_WINDOW(n.ventana);
}

int escala(const Ventana::Nativa& n) {
  return n.ventana ? gtk_widget_get_scale_factor(n.ventana) : 1;
}

Monitor a_monitor(GdkMonitor* m) {
  Monitor r;
  const int s = gdk_monitor_get_scale_factor(m);
  GdkRectangle g, t;
  gdk_monitor_get_geometry(m, &g);
  gdk_monitor_get_workarea(m, &t);
  r.geometria = {g.x * s, g.y * s, g.width * s, g.height * s};
  r.trabajo = {t.x * s, t.y * s, t.width * s, t.height * s};
  r.escala = s;
  return r;
}

// An X server with no window manager that does full screen (a bare server, a kiosk session): the request would
// go unanswered and the window would stay as it is.
bool sin_gestor_de_pantalla_completa(GtkWidget* w) {
  GdkScreen* s = gtk_widget_get_screen(w);
  return GDK_IS_X11_SCREEN(s) && !gdk_x11_screen_supports_net_wm_hint(s, gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"));
}

bool avisar(Ventana::Nativa& n, EventoVentana e);

// Full screen by hand: the window over its whole monitor, and back where it was.
void llenar_monitor(Ventana::Nativa& n, bool activa) {
  GtkWindow* w = gtk(n);
  if (activa && !n.antes_de_llenar) {
    GdkRectangle antes;
    gtk_window_get_position(w, &antes.x, &antes.y);
    gtk_window_get_size(w, &antes.width, &antes.height);
    GdkWindow* g = gtk_widget_get_window(n.ventana);
    GdkDisplay* d = gtk_widget_get_display(n.ventana);
    GdkMonitor* m = g ? gdk_display_get_monitor_at_window(d, g) : gdk_display_get_primary_monitor(d);
    if (!m)
      return;
    GdkRectangle r;
    gdk_monitor_get_geometry(m, &r);
    n.antes_de_llenar = antes;
    gtk_window_move(w, r.x, r.y);
    gtk_window_resize(w, r.width, r.height);
  } else if (!activa && n.antes_de_llenar) {
    const auto antes = *std::exchange(n.antes_de_llenar, std::nullopt);
    gtk_window_move(w, antes.x, antes.y);
    gtk_window_resize(w, antes.width, antes.height);
  } else {
    return;
  }
  avisar(n, EventoVentana::redimensionada);
}

bool avisar(Ventana::Nativa& n, EventoVentana e) {
  bool r = false;
  if (n.al_evento)
    protegido("ventana", [&] { r = n.al_evento(e); });
  return r;
}

// The screen an own page draws, set before any of its scripts run. Screen names are plain words; anything
// else is not written into a script.
void anunciar_vista(WebKitUserContentManager* gestor, const std::string& vista) {
  if (vista.empty() || !std::all_of(vista.begin(), vista.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
      }))
    return;
  const std::string js = "window.__VISTA__ = '" + vista + "';";
  WebKitUserScript* guion = webkit_user_script_new(js.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(gestor, guion);
  webkit_user_script_unref(guion);
}

// A view of the application's own page never becomes a view of someone else's page: it would keep the
// bridge's handler. Top-level navigation elsewhere is refused.
gboolean politica_propia(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType tipo, gpointer) {
  if (tipo != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  auto* accion = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(accion));
  if (uri && !es_pagina_propia(uri)) {
    // The page's frames start as empty documents that the page writes itself: their empty load is refused
    // too, without a note.
    if (std::string_view(uri) != "about:blank")
      g_printerr("[plataforma] navegación rechazada: %s\n", uri);
    webkit_policy_decision_ignore(d);
    return TRUE;
  }
  return FALSE;
}

WebKitWebView* nueva_vista(bool propia, const std::string& etiqueta, const std::string& vista, bool automatizada) {
  // Each webview has its own content manager, so a message tells which view sent it.
  WebKitUserContentManager* gestor = webkit_user_content_manager_new();
  if (propia) {
    instalar_puente(gestor, etiqueta);
    anunciar_vista(gestor, vista);
  }
  auto* v = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto_web(), "user-content-manager",
                                         gestor, "is-controlled-by-automation", automatizada ? TRUE : FALSE, nullptr));
  g_object_unref(gestor);
  if (propia)
    g_signal_connect(v, "decide-policy", G_CALLBACK(politica_propia), nullptr);
  else
    marcar_ajena(v);
  return v;
}

// Child views take the rectangle they were given; the window's own view (or its empty base) fills it.
gboolean posicion_hija(GtkOverlay*, GtkWidget* hijo, GdkRectangle* a, gpointer) {
  const auto* r = static_cast<const Rect*>(g_object_get_data(G_OBJECT(hijo), "zidivur-rect"));
  if (!r)
    return FALSE;
  *a = {r->x, r->y, std::max(1, r->ancho), std::max(1, r->alto)};
  return TRUE;
}

}  // namespace

Ventana::Ventana(std::unique_ptr<Nativa> n) : n_(std::move(n)) {}

Ventana::~Ventana() {
  if (n_->ventana) {
    g_signal_handlers_disconnect_by_data(n_->ventana, n_.get());
    gtk_widget_destroy(n_->ventana);
    g_object_unref(n_->ventana);
  }
}

const std::string& Ventana::etiqueta() const { return n_->etiqueta; }
bool Ventana::pagina_propia() const { return n_->propia; }
bool Ventana::viva() const { return n_->ventana != nullptr; }

void Ventana::cargar(const std::string& url) {
  if (n_->vista)
    webkit_web_view_load_uri(n_->vista, url.c_str());
}

std::string Ventana::uri() const {
  const char* u = n_->vista ? webkit_web_view_get_uri(n_->vista) : nullptr;
  return u ? u : "";
}

void Ventana::evaluar(const std::string& js) {
  if (n_->vista)
    webkit_web_view_evaluate_javascript(n_->vista, js.data(), static_cast<gssize>(js.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void Ventana::mostrar() {
  // Not show_all: a child view that is hidden stays hidden.
  if (n_->ventana)
    gtk_widget_show(n_->ventana);
}
void Ventana::ocultar() {
  if (n_->ventana)
    gtk_widget_hide(n_->ventana);
}
void Ventana::enfocar() {
  if (n_->ventana)
    gtk_window_present(gtk(*n_));
}
void Ventana::desminimizar() {
  if (n_->ventana)
    gtk_window_deiconify(gtk(*n_));
}
void Ventana::minimizar() {
  if (n_->ventana)
    gtk_window_iconify(gtk(*n_));
}
void Ventana::alternar_maximizar() {
  if (!n_->ventana)
    return;
  if (maximizada())
    gtk_window_unmaximize(gtk(*n_));
  else
    gtk_window_maximize(gtk(*n_));
}
void Ventana::fijar_pantalla_completa(bool activa) {
  if (!n_->ventana)
    return;
  if (sin_gestor_de_pantalla_completa(n_->ventana)) {
    llenar_monitor(*n_, activa);
    return;
  }
  if (activa)
    gtk_window_fullscreen(gtk(*n_));
  else
    gtk_window_unfullscreen(gtk(*n_));
}

void Ventana::empezar_arrastre() {
  if (!n_->ventana)
    return;
  GdkDisplay* d = gtk_widget_get_display(n_->ventana);
  GdkDevice* puntero = gdk_seat_get_pointer(gdk_display_get_default_seat(d));
  gint x = 0, y = 0;
  gdk_device_get_position(puntero, nullptr, &x, &y);
  gtk_window_begin_move_drag(gtk(*n_), 1, x, y, gtk_get_current_event_time());
}

void Ventana::empezar_redimension(Borde borde) {
  if (!n_->ventana)
    return;
  static constexpr GdkWindowEdge bordes[] = {GDK_WINDOW_EDGE_NORTH,      GDK_WINDOW_EDGE_SOUTH,
                                             GDK_WINDOW_EDGE_EAST,       GDK_WINDOW_EDGE_WEST,
                                             GDK_WINDOW_EDGE_NORTH_EAST, GDK_WINDOW_EDGE_NORTH_WEST,
                                             GDK_WINDOW_EDGE_SOUTH_EAST, GDK_WINDOW_EDGE_SOUTH_WEST};
  GdkDisplay* d = gtk_widget_get_display(n_->ventana);
  GdkDevice* puntero = gdk_seat_get_pointer(gdk_display_get_default_seat(d));
  gint x = 0, y = 0;
  gdk_device_get_position(puntero, nullptr, &x, &y);
  gtk_window_begin_resize_drag(gtk(*n_), bordes[static_cast<int>(borde)], 1, x, y, gtk_get_current_event_time());
}

void Ventana::cerrar() {
  if (n_->ventana && !avisar(*n_, EventoVentana::cierre_pedido) && n_->ventana)
    gtk_widget_destroy(n_->ventana);
}

void Ventana::destruir() {
  if (n_->ventana)
    gtk_widget_destroy(n_->ventana);
}

bool Ventana::visible() const { return n_->ventana && gtk_widget_get_visible(n_->ventana); }
bool Ventana::maximizada() const { return n_->ventana && gtk_window_is_maximized(gtk(*n_)); }
bool Ventana::minimizada() const { return n_->ventana && (n_->estado & GDK_WINDOW_STATE_ICONIFIED); }
bool Ventana::pantalla_completa() const {
  return n_->ventana && ((n_->estado & GDK_WINDOW_STATE_FULLSCREEN) || n_->antes_de_llenar);
}
bool Ventana::enfocada() const { return n_->ventana && n_->enfocada; }
std::string Ventana::titulo() const {
  const char* t = n_->ventana ? gtk_window_get_title(gtk(*n_)) : nullptr;
  return t ? t : "";
}

std::optional<Monitor> Ventana::monitor() const {
  if (!n_->ventana)
    return std::nullopt;
  GdkWindow* w = gtk_widget_get_window(n_->ventana);
  GdkDisplay* d = gtk_widget_get_display(n_->ventana);
  GdkMonitor* m = w ? gdk_display_get_monitor_at_window(d, w) : nullptr;
  if (!m)
    return std::nullopt;
  return a_monitor(m);
}

std::optional<Rect> Ventana::marco() const {
  if (!n_->ventana)
    return std::nullopt;
  GdkWindow* w = gtk_widget_get_window(n_->ventana);
  if (!w)
    return std::nullopt;
  GdkRectangle r;
  gdk_window_get_frame_extents(w, &r);
  const int s = escala(*n_);
  return Rect{r.x * s, r.y * s, r.width * s, r.height * s};
}

std::optional<Rect> Ventana::interior() const {
  if (!n_->ventana)
    return std::nullopt;
  Rect r;
  gtk_window_get_position(gtk(*n_), &r.x, &r.y);
  gtk_window_get_size(gtk(*n_), &r.ancho, &r.alto);
  return r;
}

void Ventana::mover(int x, int y) {
  if (!n_->ventana)
    return;
  const int s = escala(*n_);
  gtk_window_move(gtk(*n_), x / s, y / s);
}

void Ventana::redimensionar(int ancho, int alto) {
  if (n_->ventana)
    gtk_window_resize(gtk(*n_), std::max(1, ancho), std::max(1, alto));
}

void Ventana::fijar_minimo(int ancho, int alto) {
  if (!n_->ventana)
    return;
  GdkGeometry g{};
  g.min_width = ancho;
  g.min_height = alto;
  gtk_window_set_geometry_hints(gtk(*n_), nullptr, &g, GDK_HINT_MIN_SIZE);
}

void Ventana::al_realizarse(std::function<void()> f) {
  if (!n_->ventana)
    return;
  if (gtk_widget_get_realized(n_->ventana)) {
    f();
    return;
  }
  g_signal_connect_data(n_->ventana, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer p) {
                          auto* guardada = static_cast<std::function<void()>*>(p);
                          // Once: the callback goes with the first realisation.
                          auto una = std::move(*guardada);
                          *guardada = nullptr;
                          g_signal_handlers_disconnect_matched(w, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, p);
                          if (una)
                            protegido("ventana realizada", una);
                        }),
                        new std::function<void()>(std::move(f)),
                        +[](gpointer p, GClosure*) { delete static_cast<std::function<void()>*>(p); },
                        G_CONNECT_AFTER);
}

void Ventana::al_evento(std::function<bool(EventoVentana)> f) { n_->al_evento = std::move(f); }

void* Ventana::webview() const { return n_->vista; }

std::shared_ptr<Ventana> crear_ventana(const OpcionesVentana& o) {
  auto n = std::make_unique<Ventana::Nativa>();
  n->etiqueta = o.etiqueta;
  n->propia = o.pagina_propia;

  if (!o.sin_vista)
    n->vista = nueva_vista(o.pagina_propia, o.etiqueta, o.vista, o.automatizada);
  const GdkRGBA fondo{o.fondo.r / 255.0, o.fondo.g / 255.0, o.fondo.b / 255.0, o.fondo.a / 255.0};
  if (n->vista)
    webkit_web_view_set_background_color(n->vista, &fondo);

  n->ventana = GTK_WIDGET(g_object_ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  gtk_window_set_title(GTK_WINDOW(n->ventana), o.titulo.c_str());
  gtk_window_set_default_size(GTK_WINDOW(n->ventana), o.ancho, o.alto);
  if (!o.decorada)
    gtk_window_set_decorated(GTK_WINDOW(n->ventana), FALSE);
  {
    // The window's own colour shows before the page paints and around it while resizing.
    GtkCssProvider* css = gtk_css_provider_new();
    char regla[96];
    std::snprintf(regla, sizeof regla, "window { background-color: rgba(%d,%d,%d,%d); }", o.fondo.r, o.fondo.g,
                  o.fondo.b, o.fondo.a / 255);
    gtk_css_provider_load_from_data(css, regla, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(n->ventana), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
  }
  n->capa = gtk_overlay_new();
  g_signal_connect(n->capa, "get-child-position", G_CALLBACK(posicion_hija), nullptr);
  gtk_container_add(GTK_CONTAINER(n->ventana), n->capa);
  GtkWidget* base = n->vista ? GTK_WIDGET(n->vista) : gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(n->capa), base);
  gtk_widget_show(base);
  gtk_widget_show(n->capa);

  auto v = std::make_shared<Ventana>(std::move(n));
  auto* nat = &v->nativa();
  if (o.min_ancho > 0 || o.min_alto > 0)
    v->fijar_minimo(o.min_ancho, o.min_alto);

  g_signal_connect(nat->ventana, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
                     return avisar(*static_cast<Ventana::Nativa*>(p), EventoVentana::cierre_pedido);
                   }),
                   nat);
  // The page (or WebDriver) asking to close the window is a close request like the window manager's.
  if (nat->vista)
    g_signal_connect(nat->vista, "close", G_CALLBACK(+[](WebKitWebView*, gpointer p) {
                       auto* x = static_cast<Ventana::Nativa*>(p);
                       if (!avisar(*x, EventoVentana::cierre_pedido) && x->ventana)
                         gtk_widget_destroy(x->ventana);  // as Ventana::cerrar
                     }),
                     nat);
  g_signal_connect(nat->ventana, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
                     auto* x = static_cast<Ventana::Nativa*>(p);
                     x->enfocada = true;
                     avisar(*x, EventoVentana::foco_ganado);
                     return FALSE;
                   }),
                   nat);
  g_signal_connect(nat->ventana, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
                     auto* x = static_cast<Ventana::Nativa*>(p);
                     x->enfocada = false;
                     avisar(*x, EventoVentana::foco_perdido);
                     return FALSE;
                   }),
                   nat);
  g_signal_connect(nat->ventana, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer p) -> gboolean {
                     auto* x = static_cast<Ventana::Nativa*>(p);
                     x->estado = e->new_window_state;
                     avisar(*x, EventoVentana::redimensionada);
                     return FALSE;
                   }),
                   nat);
  g_signal_connect(nat->ventana, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
                     avisar(*static_cast<Ventana::Nativa*>(p), EventoVentana::redimensionada);
                     return FALSE;
                   }),
                   nat);
  g_signal_connect(nat->ventana, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer p) {
                     auto* x = static_cast<Ventana::Nativa*>(p);
                     g_signal_handlers_disconnect_by_data(w, p);
                     x->ventana = nullptr;
                     x->vista = nullptr;
                     x->capa = nullptr;
                     const auto etiqueta = x->etiqueta;
                     auto& r = registro();
                     std::shared_ptr<Ventana> retenida;
                     if (auto it = r.find(etiqueta); it != r.end() && &it->second->nativa() == x) {
                       retenida = it->second;  // keep it alive until this handler is done
                       r.erase(it);
                     }
                     g_object_unref(w);
                     if (r.empty() && ultima_cerrada())
                       protegido("última ventana cerrada", ultima_cerrada());
                   }),
                   nat);

  if (!o.url.empty())
    v->cargar(o.url);
  registro()[o.etiqueta] = v;
  return v;
}

// --- Child views ---------------------------------------------------------------------------------------

struct VistaHija::Nativa {
  std::string etiqueta;
  bool propia = true;
  WebKitWebView* vista = nullptr;  // our reference, dropped when GTK destroys the view
  std::weak_ptr<Ventana> anfitrion;
  Rect rect;
  bool silenciada = false;
  std::function<bool(std::string_view)> permitir;
};

namespace {

std::map<std::string, std::shared_ptr<VistaHija>, std::less<>>& registro_vistas() {
  static std::map<std::string, std::shared_ptr<VistaHija>, std::less<>> r;
  return r;
}

// An outside page may go where its guard lets it, and never opens a window of its own.
gboolean politica_ajena(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType tipo, gpointer p) {
  if (tipo == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(d);
    return TRUE;
  }
  if (tipo != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  const auto* n = static_cast<VistaHija::Nativa*>(p);
  auto* accion = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(accion));
  bool si = true;
  if (n->permitir)
    protegido("guardia de navegación", [&] { si = uri && n->permitir(uri); });
  if (!si) {
    g_printerr("[plataforma] navegación rechazada: %s\n", uri ? uri : "");
    webkit_policy_decision_ignore(d);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

VistaHija::VistaHija(std::unique_ptr<Nativa> n) : n_(std::move(n)) {}

VistaHija::~VistaHija() {
  if (n_->vista) {
    g_signal_handlers_disconnect_by_data(n_->vista, n_.get());
    gtk_widget_destroy(GTK_WIDGET(n_->vista));
    g_object_unref(n_->vista);
  }
}

const std::string& VistaHija::etiqueta() const { return n_->etiqueta; }
bool VistaHija::pagina_propia() const { return n_->propia; }
bool VistaHija::viva() const { return n_->vista != nullptr; }
std::string VistaHija::uri() const {
  const char* u = n_->vista ? webkit_web_view_get_uri(n_->vista) : nullptr;
  return u ? u : "";
}
void VistaHija::cargar(const std::string& url) {
  if (n_->vista)
    webkit_web_view_load_uri(n_->vista, url.c_str());
}
void VistaHija::evaluar(const std::string& js) {
  if (n_->vista)
    webkit_web_view_evaluate_javascript(n_->vista, js.data(), static_cast<gssize>(js.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}
void VistaHija::mostrar() {
  if (n_->vista)
    gtk_widget_show(GTK_WIDGET(n_->vista));
}
void VistaHija::ocultar() {
  if (n_->vista)
    gtk_widget_hide(GTK_WIDGET(n_->vista));
}
bool VistaHija::visible() const { return n_->vista && gtk_widget_get_visible(GTK_WIDGET(n_->vista)); }
void VistaHija::enfocar() {
  if (n_->vista)
    gtk_widget_grab_focus(GTK_WIDGET(n_->vista));
}
void VistaHija::colocar(const Rect& r) {
  n_->rect = {r.x, r.y, std::max(1, r.ancho), std::max(1, r.alto)};
  if (n_->vista)
    gtk_widget_queue_resize(GTK_WIDGET(n_->vista));
}
Rect VistaHija::rect() const { return n_->rect; }
void VistaHija::silenciar(bool silencio) {
  n_->silenciada = silencio;
  if (n_->vista)
    webkit_web_view_set_is_muted(n_->vista, silencio);
}
bool VistaHija::silenciada() const { return n_->vista && webkit_web_view_get_is_muted(n_->vista); }
void VistaHija::cerrar() {
  if (n_->vista)
    gtk_widget_destroy(GTK_WIDGET(n_->vista));
}
std::shared_ptr<Ventana> VistaHija::anfitrion() const { return n_->vista ? n_->anfitrion.lock() : nullptr; }
void* VistaHija::webview() const { return n_->vista; }

std::shared_ptr<VistaHija> agregar_vista(Ventana& anfitrion, const OpcionesVista& o) {
  auto& r = registro_vistas();
  if (!anfitrion.nativa().capa || r.contains(o.etiqueta) || buscar_ventana(o.etiqueta))
    return nullptr;
  auto n = std::make_unique<VistaHija::Nativa>();
  n->etiqueta = o.etiqueta;
  n->propia = o.pagina_propia;
  n->rect = {o.rect.x, o.rect.y, std::max(1, o.rect.ancho), std::max(1, o.rect.alto)};
  n->permitir = o.permitir;
  n->anfitrion = buscar_ventana(anfitrion.etiqueta());
  n->vista = WEBKIT_WEB_VIEW(g_object_ref_sink(nueva_vista(o.pagina_propia, o.etiqueta, o.vista, false)));
  auto v = std::make_shared<VistaHija>(std::move(n));
  auto* nat = v->n_.get();
  g_object_set_data(G_OBJECT(nat->vista), "zidivur-rect", &nat->rect);
  if (!o.pagina_propia) {
    g_signal_connect(nat->vista, "decide-policy", G_CALLBACK(politica_ajena), nat);
    // A page's window.open gets nothing.
    g_signal_connect(nat->vista, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                       return nullptr;
                     }),
                     nat);
  }
  g_signal_connect(nat->vista, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer p) {
                     auto* x = static_cast<VistaHija::Nativa*>(p);
                     g_signal_handlers_disconnect_by_data(w, p);
                     g_object_set_data(G_OBJECT(w), "zidivur-rect", nullptr);
                     x->vista = nullptr;
                     auto& reg = registro_vistas();
                     std::shared_ptr<VistaHija> retenida;
                     if (auto it = reg.find(x->etiqueta); it != reg.end() && it->second->n_.get() == x) {
                       retenida = it->second;
                       reg.erase(it);
                     }
                     g_object_unref(w);
                   }),
                   nat);
  gtk_overlay_add_overlay(GTK_OVERLAY(anfitrion.nativa().capa), GTK_WIDGET(nat->vista));
  gtk_widget_show(GTK_WIDGET(nat->vista));
  if (!o.url.empty())
    v->cargar(o.url);
  r[o.etiqueta] = v;
  return v;
}

std::shared_ptr<VistaHija> buscar_vista(std::string_view etiqueta) {
  auto& r = registro_vistas();
  const auto it = r.find(etiqueta);
  return it == r.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<VistaHija>> vistas_abiertas() {
  std::vector<std::shared_ptr<VistaHija>> v;
  for (auto& [_, x] : registro_vistas())
    v.push_back(x);
  return v;
}

namespace {

struct PeticionDatos {
  std::function<bool(std::string_view)> coincide;
  std::function<void(std::string)> listo;
  // Answers once and goes.
  void terminar(std::string error) {
    auto f = std::move(listo);
    listo = nullptr;
    if (f)
      protegido("datos web", [&] { f(std::move(error)); });
    delete this;
  }
};

void datos_borrados(GObject* origen, GAsyncResult* resultado, gpointer datos) {
  GError* error = nullptr;
  webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(origen), resultado, &error);
  std::string texto;
  if (error) {
    texto = error->message;
    g_error_free(error);
  }
  static_cast<PeticionDatos*>(datos)->terminar(std::move(texto));
}

void datos_listados(GObject* origen, GAsyncResult* resultado, gpointer datos) {
  auto* p = static_cast<PeticionDatos*>(datos);
  auto* gestor = WEBKIT_WEBSITE_DATA_MANAGER(origen);
  GError* error = nullptr;
  GList* todos = webkit_website_data_manager_fetch_finish(gestor, resultado, &error);
  if (error) {
    std::string texto = error->message;
    g_error_free(error);
    p->terminar(std::move(texto));
    return;
  }
  GList* elegidos = nullptr;
  for (GList* l = todos; l; l = l->next) {
    auto* d = static_cast<WebKitWebsiteData*>(l->data);
    const char* nombre = webkit_website_data_get_name(d);
    bool si = false;
    protegido("datos web", [&] { si = nombre && p->coincide(nombre); });
    if (si)
      elegidos = g_list_prepend(elegidos, webkit_website_data_ref(d));
  }
  g_list_free_full(todos, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
  if (!elegidos) {
    p->terminar("");
    return;
  }
  webkit_website_data_manager_remove(gestor, WEBKIT_WEBSITE_DATA_ALL, elegidos, nullptr, datos_borrados, p);
  g_list_free_full(elegidos, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
}

}  // namespace

void borrar_datos_web(std::function<bool(std::string_view)> coincide, std::function<void(std::string)> listo) {
  auto* p = new PeticionDatos{std::move(coincide), std::move(listo)};
  WebKitWebsiteDataManager* gestor = webkit_web_context_get_website_data_manager(contexto_web());
  if (!gestor) {
    p->terminar("WebKitGTK");
    return;
  }
  webkit_website_data_manager_fetch(gestor, WEBKIT_WEBSITE_DATA_ALL, nullptr, datos_listados, p);
}

std::shared_ptr<Ventana> buscar_ventana(std::string_view etiqueta) {
  auto& r = registro();
  const auto it = r.find(etiqueta);
  return it == r.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Ventana>> ventanas_abiertas() {
  std::vector<std::shared_ptr<Ventana>> v;
  for (auto& [_, x] : registro())
    v.push_back(x);
  return v;
}

void al_cerrar_ultima(std::function<void()> f) {
  ultima_cerrada() = std::move(f);
}

std::optional<Monitor> monitor_bajo_puntero() {
  GdkDisplay* d = gdk_display_get_default();
  if (!d)
    return std::nullopt;
  GdkDevice* puntero = gdk_seat_get_pointer(gdk_display_get_default_seat(d));
  if (!puntero)
    return std::nullopt;
  gint x = 0, y = 0;
  gdk_device_get_position(puntero, nullptr, &x, &y);
  GdkMonitor* m = gdk_display_get_monitor_at_point(d, x, y);
  if (!m)
    return std::nullopt;
  // GDK answers the nearest monitor for a point outside all of them; the pointer must really be on it.
  GdkRectangle g;
  gdk_monitor_get_geometry(m, &g);
  if (x < g.x || y < g.y || x >= g.x + g.width || y >= g.y + g.height)
    return std::nullopt;
  return a_monitor(m);
}

std::optional<Monitor> monitor_principal() {
  GdkDisplay* d = gdk_display_get_default();
  GdkMonitor* m = d ? gdk_display_get_primary_monitor(d) : nullptr;
  if (!m && d && gdk_display_get_n_monitors(d) > 0)
    m = gdk_display_get_monitor(d, 0);
  if (!m)
    return std::nullopt;
  return a_monitor(m);
}

std::optional<Monitor> monitor_en_punto(int x, int y) {
  GdkDisplay* d = gdk_display_get_default();
  GdkMonitor* m = d ? gdk_display_get_monitor_at_point(d, x, y) : nullptr;
  if (!m)
    return std::nullopt;
  return a_monitor(m);
}

Rect encajar_en_trabajo(const Rect& logico, const Monitor& m) {
  const double s = m.escala > 0 ? m.escala : 1.0;
  const int tx = static_cast<int>(m.trabajo.x / s), ty = static_cast<int>(m.trabajo.y / s);
  const int tw = static_cast<int>(m.trabajo.ancho / s), th = static_cast<int>(m.trabajo.alto / s);
  // No work area to speak of: leave the window as it was asked for.
  if (tw <= 0 || th <= 0)
    return logico;
  Rect r = logico;
  r.ancho = std::clamp(r.ancho, 1, tw);
  r.alto = std::clamp(r.alto, 1, th);
  r.x = std::clamp(r.x, tx, tx + tw - r.ancho);
  r.y = std::clamp(r.y, ty, ty + th - r.alto);
  return r;
}

std::vector<Monitor> monitores() {
  std::vector<Monitor> r;
  GdkDisplay* d = gdk_display_get_default();
  const int n = d ? gdk_display_get_n_monitors(d) : 0;
  for (int i = 0; i < n; ++i)
    if (GdkMonitor* m = gdk_display_get_monitor(d, i))
      r.push_back(a_monitor(m));
  return r;
}

bool tema_oscuro() {
  GtkSettings* s = gtk_settings_get_default();
  if (!s)
    return false;
  gboolean prefiere = FALSE;
  gchar* nombre = nullptr;
  g_object_get(s, "gtk-application-prefer-dark-theme", &prefiere, "gtk-theme-name", &nombre, nullptr);
  std::string tema = nombre ? nombre : "";
  g_free(nombre);
  std::transform(tema.begin(), tema.end(), tema.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return prefiere || tema.ends_with("dark");
}

void fijar_icono_por_defecto(std::string_view png) {
  GdkPixbufLoader* l = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!l)
    return;
  if (gdk_pixbuf_loader_write(l, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(l, nullptr)) {
    if (GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(l))
      gtk_window_set_default_icon(p);
  } else {
    gdk_pixbuf_loader_close(l, nullptr);
  }
  g_object_unref(l);
}

}  // namespace zidivur::plataforma
