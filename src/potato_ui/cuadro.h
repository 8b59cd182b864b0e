// When the native window draws a frame, and the per-frame values the GUI gets. Frames are drawn only on
// demand: a frame the window asks for itself starts at least 16.667 ms after the previous one finished, while
// a redraw the window system asks for is drawn at once. Pure: every function is given the monotonic time, so
// the rules run on any clock.
#pragma once

#include <chrono>
#include <optional>

#include "nucleo/reloj.h"
#include "potato_ui/eventos.h"

namespace zidivur::potato_ui {

// At most about 60 frames a second from the window's own requests.
inline constexpr reloj::Duracion separacion_cuadros{16'667'000};
// A UI that wants its next repaint this far away or later asks for none.
inline constexpr reloj::Duracion repintado_lejano = std::chrono::hours{1};

// Main thread only.
struct Cuadros {
  std::optional<reloj::Monotono> proximo_cuadro;  // when the next frame is due; absent: none pending
  std::optional<reloj::Monotono> ultimo_cuadro;   // when the previous frame finished
};

// Asks for a frame `retraso` from now (0: as soon as allowed). The earliest request wins: a request never
// postpones a frame already due sooner, and never brings one closer than 16.667 ms after the previous frame.
void programar_cuadro(Cuadros& cuadros, reloj::Duracion retraso, reloj::Monotono ahora);

// A window event as the loop handles it: translated into the input and followed by a request for a frame at
// once, unless the loop itself must close the window, draw now, or drop the event (despachar_evento_ventana).
// Returns what the loop still has to do.
Despacho atender_evento_ventana(Entrada& entrada, Cuadros& cuadros, const nativa::EventoVentana& evento,
                                float ppp, reloj::Monotono ahora);

// What the loop does when it runs out of events.
struct Espera {
  bool redibujar = false;  // ask the window for a redraw now; the frame runs when that comes back
  std::optional<reloj::Monotono> hasta;  // sleep until then or the next event; absent: until the next event
};
Espera al_esperar(Cuadros& cuadros, reloj::Monotono ahora);

// End of a frame: remembers when it finished, then asks for the next one when the UI wants a repaint or
// input is still waiting for the GUI.
void cuadro_terminado(Cuadros& cuadros, reloj::Monotono ahora, std::optional<reloj::Duracion> repintado,
                      bool quedan_eventos);

// The repaint the UI asked for in its frame, if it is worth scheduling.
std::optional<reloj::Duracion> repintado_pedido(std::optional<reloj::Duracion> retraso_ui);

// Any thread. Whether a repaint request from the toolkit wakes the loop: only immediate ones do; later ones
// are covered by the frame's own repaint delay.
constexpr bool despierta_bucle(reloj::Duracion retraso) {
  return retraso == reloj::Duracion::zero();
}

struct TamanoFisico {
  int ancho = 0, alto = 0;  // pixels
};

struct RectanguloPuntos {
  Punto min, max;
  friend bool operator==(const RectanguloPuntos&, const RectanguloPuntos&) = default;
};

// What the GUI gets about the frame besides the events.
struct CamposCuadro {
  double tiempo = 0;                          // seconds since the input state was created
  std::optional<RectanguloPuntos> pantalla;   // absent while the window has no area (minimised)
  double ppp_nativo = 1;                      // the window's scale factor
};

// ppp = escala × zoom; the inner size is in physical pixels.
CamposCuadro campos_cuadro(const Entrada& entrada, reloj::Monotono ahora, TamanoFisico interior, double escala,
                           double zoom);

}  // namespace zidivur::potato_ui
