// The native window's input: the events the GUI gets, the input state gathered between frames, and the
// translation of the window's events into both. Plain types only, so the rules run without a display.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "nucleo/reloj.h"
#include "plataforma/ventana_nativa.h"

namespace zidivur::potato_ui {

namespace nativa = plataforma::nativa;

struct Punto {
  float x = 0, y = 0;
  friend bool operator==(const Punto&, const Punto&) = default;
};

struct Modificadores {
  bool alt = false, ctrl = false, shift = false;
  bool mac_cmd = false;  // never held here
  bool comando = false;  // the shortcut key: Ctrl on this system
  friend bool operator==(const Modificadores&, const Modificadores&) = default;
};

// The GUI's keys. A character key is named after its character; the modifier keys only come from the key's
// position, each side a key of its own.
enum class Tecla : std::uint8_t {
  flecha_abajo, flecha_izquierda, flecha_derecha, flecha_arriba,
  escape, tabulador, retroceso, intro, espacio,
  insertar, suprimir, inicio, fin, re_pag, av_pag,
  copiar, cortar, pegar,
  dos_puntos, coma, barra_invertida, barra, barra_vertical, interrogacion, corchete_abierto, corchete_cerrado,
  acento_grave, menos, punto, mas, igual, punto_y_coma, comilla,
  iso_extra,  // the key between the left Shift and Z on ISO keyboards
  n0, n1, n2, n3, n4, n5, n6, n7, n8, n9,
  a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18,
  f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35,
  navegador_atras,
  shift_izquierdo, shift_derecho, control_izquierdo, control_derecho,
  alt_izquierdo, alt_derecho, super_izquierdo, super_derecho,
};
inline constexpr int num_teclas = static_cast<int>(Tecla::super_derecho) + 1;

enum class Boton : std::uint8_t { primario, secundario, central, extra1, extra2 };
inline constexpr int num_botones = 5;

// --- The GUI's input events --------------------------------------------------------------------------------

struct EventoFoco {
  bool enfocada = false;
  friend bool operator==(const EventoFoco&, const EventoFoco&) = default;
};
struct EventoModificadores {
  Modificadores modificadores;
  friend bool operator==(const EventoModificadores&, const EventoModificadores&) = default;
};
struct EventoTecla {
  Tecla tecla{};
  std::optional<Tecla> fisica;  // the key at that position, when known
  bool pulsada = false;
  bool repeticion = false;      // always false: the GUI tells repeats itself
  Modificadores modificadores;
  friend bool operator==(const EventoTecla&, const EventoTecla&) = default;
};
struct EventoTexto {
  std::string texto;
  friend bool operator==(const EventoTexto&, const EventoTexto&) = default;
};
struct EventoCopiar {
  friend bool operator==(const EventoCopiar&, const EventoCopiar&) = default;
};
struct EventoCortar {
  friend bool operator==(const EventoCortar&, const EventoCortar&) = default;
};
struct EventoPegar {
  std::string texto;
  friend bool operator==(const EventoPegar&, const EventoPegar&) = default;
};
struct EventoPreedicion {
  std::string texto;
  std::optional<std::pair<std::size_t, std::size_t>> cursor;  // in characters
  friend bool operator==(const EventoPreedicion&, const EventoPreedicion&) = default;
};
struct EventoConfirmacion {
  std::string texto;
  friend bool operator==(const EventoConfirmacion&, const EventoConfirmacion&) = default;
};
struct EventoPunteroMovido {
  Punto posicion;
  friend bool operator==(const EventoPunteroMovido&, const EventoPunteroMovido&) = default;
};
struct EventoPunteroFuera {
  friend bool operator==(const EventoPunteroFuera&, const EventoPunteroFuera&) = default;
};
struct EventoBoton {
  Punto posicion;
  Boton boton{};
  bool pulsado = false;
  Modificadores modificadores;
  friend bool operator==(const EventoBoton&, const EventoBoton&) = default;
};
struct EventoRueda {
  enum class Unidad { lineas, puntos } unidad = Unidad::lineas;
  Punto delta;
  nativa::Fase fase = nativa::Fase::ninguna;
  Modificadores modificadores;
  friend bool operator==(const EventoRueda&, const EventoRueda&) = default;
};
struct EventoZoom {
  float factor = 1;
  friend bool operator==(const EventoZoom&, const EventoZoom&) = default;
};
struct EventoRotar {
  float radianes = 0;  // the opposite sense of the window's degrees
  friend bool operator==(const EventoRotar&, const EventoRotar&) = default;
};
struct EventoToque {
  std::uint64_t dispositivo = 0;
  std::uint64_t id = 0;
  nativa::Fase fase = nativa::Fase::empezada;
  Punto posicion;
  std::optional<float> fuerza;  // 0 to 1
  friend bool operator==(const EventoToque&, const EventoToque&) = default;
};

using EventoEntrada =
    std::variant<EventoFoco, EventoModificadores, EventoTecla, EventoTexto, EventoCopiar, EventoCortar, EventoPegar,
                 EventoPreedicion, EventoConfirmacion, EventoPunteroMovido, EventoPunteroFuera, EventoBoton,
                 EventoRueda, EventoZoom, EventoRotar, EventoToque>;

// Reads the system clipboard's text; absent when it holds no text or cannot be read.
using LeerPortapapeles = std::function<std::optional<std::string>()>;

// The input state between frames. Main thread only.
struct Entrada {
  // Pending for the next frame.
  std::vector<EventoEntrada> eventos;
  std::vector<std::filesystem::path> encima;    // files dragged over the window
  std::vector<std::filesystem::path> soltados;  // files dropped on it

  Modificadores modificadores;
  std::optional<Punto> puntero;  // points; absent when the pointer is not over the window
  bool boton_pulsado = false;
  std::optional<std::uint64_t> toque_puntero;  // the touch that drives the pointer
  bool foco = true;  // until the window system says otherwise
  std::optional<nativa::Tema> tema;
  double ppp_nativo = 1;  // the window's scale factor
  LeerPortapapeles portapapeles;
  reloj::Monotono creada{};  // origin of the frame time
};

// Adds one window event's meaning to the input. ppp is the pixels per point at that moment: the window's
// scale factor times the GUI's zoom. Events the translation does not cover leave the input as it was.
void traducir_evento_ventana(Entrada& entrada, const nativa::EventoVentana& evento, float ppp);

// The paste of a clipboard text: CR LF as LF; nothing when no text is left.
std::optional<EventoPegar> evento_pegar(std::string_view texto);

// What the window loop does with a window event.
enum class Despacho {
  cerrar,     // end the loop; the UI is not asked
  presentar,  // draw a frame now
  descartar,  // nothing, and no frame
  traducir,   // traducir_evento_ventana, then ask for a frame at once (programar_cuadro with 0)
};
Despacho despachar_evento_ventana(const nativa::EventoVentana& evento);

// The GUI key for a Linux input event code (a key's position); absent for positions the GUI has no key for.
std::optional<Tecla> tecla_fisica(std::uint32_t codigo_evdev);

// True when every character can be typed into a text field: none below U+0020, no U+007F, none in the
// private-use areas (where some systems put function keys, U+F700 and up), and valid UTF-8.
bool texto_imprimible(std::string_view texto);

}  // namespace zidivur::potato_ui
