// Webview windows: a GTK window holding one WebKit webview, known by its label.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zidivur::plataforma {

struct Color {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

struct Rect {
  int x = 0, y = 0, ancho = 0, alto = 0;
};

// A monitor in physical pixels, with its scale factor.
struct Monitor {
  Rect geometria;
  Rect trabajo;  // the work area: the monitor less the desktop's panels
  double escala = 1.0;
};

enum class EventoVentana { cierre_pedido, foco_ganado, foco_perdido, redimensionada };

enum class Borde { norte, sur, este, oeste, noreste, noroeste, sureste, suroeste };

struct OpcionesVentana {
  std::string etiqueta;
  std::string titulo;
  std::string url;
  int ancho = 800, alto = 600;          // logical inner size
  int min_ancho = 0, min_alto = 0;      // logical; 0: none
  Color fondo;
  bool pagina_propia = true;            // shows the application's page: gets the bridge and the events
  bool automatizada = false;            // driven by WebDriver
  bool decorada = true;                 // the system's title bar and frame
  bool sin_vista = false;               // a window that only hosts child views (see agregar_vista)
  std::string vista;                    // own page: the screen it draws, as window.__VISTA__ before its scripts
};

// Everything here runs on the GUI thread. A handle stays valid after the window is gone; its requests
// then do nothing and its questions answer "no".
class Ventana {
 public:
  struct Nativa;
  explicit Ventana(std::unique_ptr<Nativa> n);
  ~Ventana();

  const std::string& etiqueta() const;
  bool pagina_propia() const;
  bool viva() const;

  void cargar(const std::string& url);
  std::string uri() const;
  // Runs a script in the page, in order with earlier ones.
  void evaluar(const std::string& js);

  void mostrar();
  void ocultar();
  void enfocar();
  void desminimizar();
  void minimizar();
  void alternar_maximizar();
  void fijar_pantalla_completa(bool activa);
  void empezar_arrastre();
  void empezar_redimension(Borde borde);
  // A close request like the window manager's close button: the window's handler may keep it open;
  // otherwise the window is destroyed.
  void cerrar();
  void destruir();

  bool visible() const;
  bool maximizada() const;
  bool minimizada() const;
  bool pantalla_completa() const;
  bool enfocada() const;
  std::string titulo() const;

  std::optional<Monitor> monitor() const;
  std::optional<Rect> marco() const;      // outer position and size, physical pixels
  std::optional<Rect> interior() const;   // inner size (position of the frame), logical pixels
  void mover(int x, int y);                // physical pixels
  void redimensionar(int ancho, int alto); // logical inner size
  void fijar_minimo(int ancho, int alto);  // logical inner size

  // Runs f once the window has its native window, and so a monitor: at once when it already has one,
  // else when GTK realises it (a hidden window is realised when first shown).
  void al_realizarse(std::function<void()> f);

  // The window's events. For cierre_pedido, returning true keeps the window open.
  void al_evento(std::function<bool(EventoVentana)> f);

  // The WebKitWebView, for the engine tests and automation.
  void* webview() const;

  Nativa& nativa() { return *n_; }

 private:
  std::unique_ptr<Nativa> n_;
};

// A web view laid over a window at a rectangle of its own (logical pixels of the window's content), known
// by its label like the windows. The host window's destruction takes its child views with it.
struct OpcionesVista {
  std::string etiqueta;
  std::string url;
  Rect rect;
  bool pagina_propia = true;  // own page: the bridge and the events; else an outside page, which gets neither,
                              // nor any of the application's URI schemes, nor new windows
  std::string vista;          // own page: window.__VISTA__
  // Outside page: whether a navigation to that address may go ahead (none: every one may).
  std::function<bool(std::string_view)> permitir;
};

class VistaHija {
 public:
  struct Nativa;
  explicit VistaHija(std::unique_ptr<Nativa> n);
  ~VistaHija();

  const std::string& etiqueta() const;
  bool pagina_propia() const;
  bool viva() const;
  std::string uri() const;
  void cargar(const std::string& url);
  void evaluar(const std::string& js);
  void mostrar();
  void ocultar();
  bool visible() const;
  void enfocar();
  void colocar(const Rect& r);  // sizes below 1 become 1
  Rect rect() const;
  void silenciar(bool silencio);
  bool silenciada() const;
  // Destroys the view; its label is free at once.
  void cerrar();
  // The window that holds it; nullptr once it is gone.
  std::shared_ptr<Ventana> anfitrion() const;
  void* webview() const;

 private:
  friend std::shared_ptr<VistaHija> agregar_vista(Ventana&, const OpcionesVista&);
  std::unique_ptr<Nativa> n_;
};

// GUI thread. Adds the view (shown) over the host window; nullptr when the label is taken.
std::shared_ptr<VistaHija> agregar_vista(Ventana& anfitrion, const OpcionesVista& opciones);
std::shared_ptr<VistaHija> buscar_vista(std::string_view etiqueta);
// Every child view, in label order.
std::vector<std::shared_ptr<VistaHija>> vistas_abiertas();

// GUI thread; returns at once. Removes every kind of website data (cookies, storage, caches) of the records
// whose name `coincide` accepts, from the store that every web view shares; `listo` is called once, on the
// GUI thread, with "" or WebKit's error text.
void borrar_datos_web(std::function<bool(std::string_view)> coincide, std::function<void(std::string)> listo);

// A window's logical rectangle fitted inside the monitor's work area: no larger than it, moved in where it
// would stand out (a window whose close button lies off screen cannot be closed when it has no frame).
Rect encajar_en_trabajo(const Rect& logico, const Monitor& m);

// GUI thread. Creates the window hidden; the label must be new.
std::shared_ptr<Ventana> crear_ventana(const OpcionesVentana& opciones);
std::shared_ptr<Ventana> buscar_ventana(std::string_view etiqueta);
std::vector<std::shared_ptr<Ventana>> ventanas_abiertas();

// Called after the last window is gone (the shell's exit request without an exit code).
void al_cerrar_ultima(std::function<void()> f);

std::optional<Monitor> monitor_bajo_puntero();
std::optional<Monitor> monitor_principal();
// The monitor that holds the logical point, or the nearest one.
std::optional<Monitor> monitor_en_punto(int x, int y);
std::vector<Monitor> monitores();

// Whether the desktop's theme is dark (GTK's preference or a theme named "…dark").
bool tema_oscuro();

// The icon of every window that sets none of its own (PNG bytes).
void fijar_icono_por_defecto(std::string_view png);

}  // namespace zidivur::plataforma
