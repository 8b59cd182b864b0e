// An overlay thread's Wayland side: its own connection and event queue, the outputs, and at most one
// layer-shell surface ("overlay" layer: above full-screen windows, no keyboard, no pointer input) with its
// shared-memory pool. One per thread; nothing here is shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hud/lienzo.h"
#include "hud/salidas.h"

namespace zidivur::hud {

struct Margenes {
  std::int32_t arriba = 0, derecha = 0, abajo = 0, izquierda = 0;
  bool operator==(const Margenes&) const = default;
};

class ConexionOverlay {
 public:
  // The display named by the environment; nothing without one, or when it lacks wl_compositor,
  // zwlr_layer_shell_v1 or wl_shm (xdg-output is optional: outputs then have no logical rectangle).
  static std::unique_ptr<ConexionOverlay> conectar();
  ~ConexionOverlay();
  ConexionOverlay(const ConexionOverlay&) = delete;
  ConexionOverlay& operator=(const ConexionOverlay&) = delete;

  // Blocks at most `milisegundos`: sends what is written, waits for events and dispatches them. False when
  // the connection is broken.
  bool esperar(int milisegundos);

  // A new layer surface in place of the current one (the pool stays). It is shown at its first configure.
  void crear_capa(std::string_view espacio, std::uint32_t anclaje, const Margenes& m, std::uint32_t ancho,
                  std::uint32_t alto, const std::optional<std::string>& salida);
  // Shows a canvas: at once on a configured surface, else as the pending canvas (replacing an older one).
  void mostrar(const Lienzo& lienzo);
  // Drops the surface and the pending canvas.
  void soltar();

  bool hay_capa() const;
  bool configurada() const;
  // The buffer scale for the next surfaces; values below 2 count as 1.
  void fijar_escala(std::int32_t escala);
  std::vector<Salida> salidas() const;

  // For tests: the pool's size in bytes (0 before the first present) and how many canvases reached the
  // compositor.
  std::size_t tam_pool() const;
  std::size_t presentados() const;

  struct Estado;

 private:
  ConexionOverlay();
  std::unique_ptr<Estado> e_;
};

}  // namespace zidivur::hud
