// The lightweight native window's event loop, window and presentation, as plain types: the loop hands every
// moment it has (started, a window event, a wake-up, about to wait, the clipboard's answer) to one handler,
// which answers through the loop. The window is drawn only on the CPU: the framebuffer of 0x00RRGGBB pixels is
// shown whole. No toolkit type crosses this header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "nucleo/reloj.h"
#include "plataforma/ventana_nativa.h"

namespace zidivur::plataforma::nativa {

struct TamanoPixeles {
  int ancho = 0, alto = 0;
  friend bool operator==(const TamanoPixeles&, const TamanoPixeles&) = default;
};

// --- Loop events --------------------------------------------------------------------------------------------

struct BucleIniciado {};   // the loop runs: the moment to create the window
struct DespertarBucle {};  // a wake-up (Despertador), served on the main thread
struct AntesDeEsperar {};  // nothing is left to do: the handler says how long to sleep (esperar_hasta)
// The clipboard's text, in answer to leer_portapapeles; absent when it holds no text or cannot be read.
struct PortapapelesLeido {
  std::optional<std::string> texto;
};

using EventoBucle = std::variant<BucleIniciado, EventoVentana, DespertarBucle, AntesDeEsperar, PortapapelesLeido>;

class Bucle;
// Main thread. Called once per loop event.
using ManejadorBucle = std::function<void(const EventoBucle&, Bucle&)>;

// Any thread. Wakes the loop: the handler gets one DespertarBucle on the main thread, after whatever it is
// doing now. Before the loop runs and after it ended, a wake-up does nothing.
class Despertador {
 public:
  void despertar() const;

  struct Estado;  // shared with the loop, opaque here

 private:
  friend class Bucle;
  std::shared_ptr<Estado> estado_;
};

// The event loop and its one window. Main thread only, except despertador().despertar().
class Bucle {
 public:
  explicit Bucle(ManejadorBucle manejador);
  ~Bucle();
  Bucle(const Bucle&) = delete;
  Bucle& operator=(const Bucle&) = delete;

  // Starts the toolkit on the calling thread (which becomes the main thread) and runs the loop until
  // terminar(). False, without calling the handler, when there is no display to open.
  bool correr();
  void terminar();
  Despertador despertador() const;

  // Creates the window, shown, from the description; its first draw comes back as RedibujadoPedido. False
  // when it cannot be created. Does nothing (true) when the window exists.
  bool crear_ventana(const DescripcionVentana& descripcion);
  bool hay_ventana() const;
  // The window's draw comes back as RedibujadoPedido.
  void pedir_redibujado();
  // Answer to AntesDeEsperar: sleep until that instant (monotonic) or the next event; absent: until the next
  // event. Holds until changed.
  void esperar_hasta(std::optional<reloj::Monotono> instante);

  // The drawable inside of the window in physical pixels (logical size × scale); 0 × 0 before it is shown.
  TamanoPixeles tamano_interior() const;
  // Physical pixels per logical point.
  double escala() const;
  // The X11 window id of the window, 0 without one (Wayland, or no window).
  std::uint64_t id_x11() const;

  // The presentation surface. Its framebuffer holds ancho × alto pixels 0x00RRGGBB, rows top to bottom and
  // exactly ancho pixels long; it only changes when the size does. False when the surface cannot be made.
  bool redimensionar_superficie(TamanoPixeles tamano);
  std::span<std::uint32_t> marco();
  TamanoPixeles tamano_superficie() const;
  // Shows the whole framebuffer in the window. False without a window or a surface.
  bool presentar();

  // The answer comes back as PortapapelesLeido; the toolkit reads the clipboard without blocking the loop.
  void leer_portapapeles();
  void escribir_portapapeles(const std::string& texto);

  struct Impl;  // the toolkit's side, opaque here

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zidivur::plataforma::nativa
