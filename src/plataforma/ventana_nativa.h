// The lightweight native window as the platform layer reports it: the description it is created from and the
// events it delivers, in plain types. No toolkit type crosses this header, so the code that turns these events
// into the GUI's input (potato_ui) is built and tested without a display or GTK.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>

// A sub-namespace: the webview windows of ventana.h already use the short names (EventoVentana, Rect).
namespace zidivur::plataforma::nativa {

struct TamanoPuntos {
  float ancho = 0, alto = 0;
};

// What the window is created from. Everything else stays at the window system's default: decorated, opaque,
// visible, placed by the window system, no maximum size.
struct DescripcionVentana {
  std::string titulo;
  TamanoPuntos tamano;                  // inner size, logical points
  std::optional<TamanoPuntos> minimo;   // inner size, logical points
  std::optional<bool> redimensionable;  // absent: resizable
};

// Phase of a touch, of a wheel or pan gesture. `ninguna` for a wheel that is not part of a gesture.
enum class Fase { ninguna, empezada, movida, terminada, cancelada };

// Named keys of the keyboard layout. `otra` is a named key the GUI has no key for (Shift, Caps Lock, media
// keys…): the physical key decides then.
enum class TeclaNombrada {
  ninguna,  // not a named key: a character key, or a key the layout does not know
  flecha_abajo, flecha_izquierda, flecha_derecha, flecha_arriba,
  escape, tabulador, retroceso, intro, espacio,
  insertar, suprimir, inicio, fin, re_pag, av_pag,
  copiar, cortar, pegar,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18,
  f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35,
  navegador_atras,
  otra,
};

// The key as the keyboard layout reads it.
struct TeclaLogica {
  TeclaNombrada nombrada = TeclaNombrada::ninguna;
  // The key's own text under the layout: "a", "é", "/" for character keys, " " for Space, "\r" for Enter;
  // empty when it has none.
  std::string texto;
  friend bool operator==(const TeclaLogica&, const TeclaLogica&) = default;
};

// --- Window events ----------------------------------------------------------------------------------------

struct CierrePedido {};      // the title bar's close button, or the window manager's close
struct RedibujadoPedido {};  // the window system wants the window drawn now (uncovered, resized, first map)

// Events the window drops without asking for a frame.
struct EventoDescartado {
  enum class Clase { token_activacion, doble_toque, movimiento_eje } clase;
};

// Events that change nothing in the input; the frame that follows reads the window as it is then.
struct EventoSinEfecto {
  enum class Clase { redimensionada, movida, destruida, cursor_dentro, presion_touchpad, ocultada } clase;
};

struct FocoVentana {
  bool enfocada = false;
};

struct ModificadoresVentana {
  bool alt = false, ctrl = false, shift = false;
};

struct TeclaVentana {
  TeclaLogica logica;
  // Linux input event code of the key's position (KEY_A, KEY_LEFTSHIFT… of <linux/input-event-codes.h>;
  // the X11 and Wayland key code less 8); 0 when unknown.
  std::uint32_t codigo_evdev = 0;
  bool pulsada = false;
  // A press the window system makes up for keys already held when the window regains focus.
  bool sintetica = false;
  // The text the event produced; absent when the event carries none (the key's own text is used then).
  std::optional<std::string> texto;
};

struct MetodoEntradaVentana {
  enum class Clase { activado, preedicion, confirmacion, desactivado } clase;
  std::string texto;
  // Pre-edit cursor as byte offsets into texto (start, end).
  std::optional<std::pair<std::size_t, std::size_t>> cursor;
};

struct CursorMovido {
  double x = 0, y = 0;  // physical pixels from the inner top-left corner
};

struct CursorFuera {};

enum class BotonRaton { izquierdo, derecho, central, atras, adelante, otro };

struct BotonVentana {
  BotonRaton boton = BotonRaton::izquierdo;
  bool pulsado = false;
};

struct RuedaVentana {
  enum class Unidad { lineas, pixeles } unidad = Unidad::lineas;
  double dx = 0, dy = 0;  // positive dy: the wheel turned away from the user; positive dx: to the left
  Fase fase = Fase::ninguna;
};

struct GestoDesplazar {
  double dx = 0, dy = 0;  // physical pixels
  Fase fase = Fase::ninguna;
};

struct GestoPellizcar {
  double delta = 0;  // the zoom factor is e^delta
  Fase fase = Fase::ninguna;
};

struct GestoRotar {
  double grados = 0;
  Fase fase = Fase::ninguna;
};

struct Fuerza {
  enum class Clase { normalizada, calibrada } clase = Clase::normalizada;
  double valor = 0;
  double maxima = 1;  // calibrated force only
};

struct ToqueVentana {
  std::uint64_t dispositivo = 0;
  std::uint64_t id = 0;
  Fase fase = Fase::empezada;
  double x = 0, y = 0;  // physical pixels
  std::optional<Fuerza> fuerza;
};

struct ArchivoEncima {
  std::filesystem::path ruta;
};

struct ArchivoCancelado {};

struct ArchivoSoltado {
  std::filesystem::path ruta;
};

enum class Tema { claro, oscuro };

struct TemaVentana {
  Tema tema = Tema::claro;
};

struct EscalaVentana {
  double factor = 1;
};

using EventoVentana =
    std::variant<CierrePedido, RedibujadoPedido, EventoDescartado, EventoSinEfecto, FocoVentana,
                 ModificadoresVentana, TeclaVentana, MetodoEntradaVentana, CursorMovido, CursorFuera, BotonVentana,
                 RuedaVentana, GestoDesplazar, GestoPellizcar, GestoRotar, ToqueVentana, ArchivoEncima,
                 ArchivoCancelado, ArchivoSoltado, TemaVentana, EscalaVentana>;

}  // namespace zidivur::plataforma::nativa
