// The crosshair's picture as plain pixel code: the grid of shape and outline points, the image with its
// sub-pixel offset, and its place in the canvas of an overlay surface. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hud/lienzo.h"
#include "hud/salidas.h"
#include "mirilla/ajustes/ajustes.h"

namespace zidivur::mirilla {

// The grid: lado × lado points (lado = 2V + 1), 0 empty, 1 shape, 2 outline; the centre is (V, V).
struct Rejilla {
  std::int32_t v = 0;
  std::int32_t lado = 1;
  std::vector<std::uint8_t> puntos;
  std::uint8_t en(std::int32_t x, std::int32_t y) const {
    return puntos[static_cast<std::size_t>(y) * static_cast<std::size_t>(lado) + static_cast<std::size_t>(x)];
  }
};
Rejilla construir_rejilla(const Mirilla& m);

// The square image and where its top-left corner lies from the screen's centre. The offsets are 64-bit:
// an offset of a share code's choosing cannot overflow the placement.
struct ImagenMirilla {
  std::int32_t lado = 0;
  std::vector<std::uint32_t> pixeles;
  std::int64_t ox = 0;
  std::int64_t oy = 0;
};
ImagenMirilla construir_imagen(const Mirilla& m);

// A canvas of that size, transparent, with the image's rows copied in at (x, y); what falls outside is
// dropped.
hud::Lienzo pintar_mirilla(const ImagenMirilla& imagen, std::int64_t x, std::int64_t y, std::int32_t ancho,
                           std::int32_t alto);

// The output a crosshair is placed on: its logical size and the buffer scale.
struct SalidaUsada {
  std::string nombre;
  std::int32_t ancho = 0;
  std::int32_t alto = 0;
  std::int32_t escala = 1;
  bool operator==(const SalidaUsada&) const = default;
};

// What to ask of the overlay surface.
struct Colocacion {
  hud::Lienzo lienzo;
  std::uint32_t anclaje = 0;
  std::int32_t arriba = 0;
  std::int32_t izquierda = 0;
  std::uint32_t ancho = 0;  // surface units
  std::uint32_t alto = 0;
  std::int32_t escala = 1;
};

// A canvas never passes this many pixels a side: beyond it the crosshair is drawn nowhere.
inline constexpr std::int64_t lado_maximo_lienzo = 16384;

// The canvas and surface for an image, centred on the output (or left to the compositor without one).
// Nothing when the canvas would pass lado_maximo_lienzo a side or a margin would not fit 32 bits.
std::optional<Colocacion> colocar_mirilla(const ImagenMirilla& imagen, const std::optional<SalidaUsada>& salida);

// The buffer scale of an output: its integer factor when its current mode is exactly that many times its
// logical size, else 1.
std::int32_t escala_de_salida(const hud::Salida& s);

// For the style under test: the first output whose logical position is within 2 of the main window's
// monitor position (physical pixels divided by its scale factor).
std::optional<hud::Salida> salida_del_monitor(const std::vector<hud::Salida>& salidas, std::int32_t x, std::int32_t y,
                                              double factor);

}  // namespace zidivur::mirilla
