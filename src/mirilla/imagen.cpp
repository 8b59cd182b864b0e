/*
 * Computes the crosshair's pixels from a style, and their place on the screen. `construir_rejilla`
 * marks shape, dot and outline on a square grid; `construir_imagen` colours the points and blends
 * in the fraction of the offset; `colocar_mirilla` turns the image into a canvas, margins and a
 * scale, by way of `pintar_mirilla`. A style's sizes and offset can be huge, so sums saturate and
 * the placement is worked out in 64 bits before it is narrowed.
 */
#include "mirilla/imagen.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "hud/pintar.h"

namespace zidivur::mirilla {
namespace {

// Held at the largest 32-bit value: wrapped round, a huge `grosor` plus a small `radio` would give
// a tiny grid.
std::uint32_t suma(std::uint32_t a, std::uint32_t b) {
  const std::uint64_t s = std::uint64_t{a} + b;
  return s > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                        : static_cast<std::uint32_t>(s);
}

// Rounds down where C++ truncates: -7 by 2 is -4 here, not -3. `colocar_mirilla` relies on it to
// get a remainder from 0 to b - 1 for negative positions too.
std::int64_t piso_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Half away from zero, to 32 bits, saturating; not-a-number as 0.
std::int32_t a_entero32(double v) {
  if (std::isnan(v))
    return 0;
  if (v >= 2147483647.0)
    return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0)
    return std::numeric_limits<std::int32_t>::min();
  // The range checks above come first because casting a value that does not fit is undefined. The
  // cast drops the fraction, so callers pass values already made whole by `floor` or `round`.
  return static_cast<std::int32_t>(v);
}

float redondear_decimas(float v) {
  return std::round(v * 10.0f) / 10.0f;
}

// Channels from 0 to 1, the colours already multiplied by the alpha.
struct Color {
  float a = 0, r = 0, g = 0, b = 0;
};

// Alpha in the top byte, then red, green and blue: opaque red is 0xFFFF0000.
std::uint32_t empaquetar(const Color& c) {
  auto canal = [](float x) {
    const float y = std::clamp(x, 0.0f, 1.0f) * 255.0f;
    return static_cast<std::uint32_t>(std::round(y));
  };
  return canal(c.a) << 24 | canal(c.r) << 16 | canal(c.g) << 8 | canal(c.b);
}

}  // namespace

// The half side `v` leaves room for the shape or the dot, the outline and 2 points more. A cross
// with `grosor` 2, `separacion` 4, `largo` 6, `contorno` 1 and a small dot gives 1 + 12 + 2 = 15,
// so 31 points a side. `v` stops at 200, which bounds the grid at 401.
Rejilla construir_rejilla(const Mirilla& m) {
  const std::uint32_t f = m.forma == "punto"     ? m.punto_tam
                          : m.forma == "circulo" ? suma(m.grosor, m.radio)
                                                 : suma(suma(m.grosor, m.separacion), m.largo);
  const std::int32_t v = static_cast<std::int32_t>(std::min<std::uint32_t>(200, suma(suma(m.contorno, std::max(f, m.punto_tam)), 2)));
  Rejilla r;
  r.v = v;
  r.lado = 2 * v + 1;
  const std::int64_t lado = r.lado;
  r.puntos.assign(static_cast<std::size_t>(lado * lado), 0);
  // Points outside the grid are dropped, so the loops below may run past its edge.
  auto marcar = [&](std::int64_t x, std::int64_t y) {
    if (x >= 0 && y >= 0 && x < lado && y < lado)
      r.puntos[static_cast<std::size_t>(y * lado + x)] = 1;
  };
  const std::uint32_t g = std::max<std::uint32_t>(m.grosor, 1);
  // A thickness beyond the grid is cut to one that still covers it and keeps its parity, which
  // decides the centring: with `v` 200, 1000 becomes 402 and 1001 becomes 401.
  const std::int64_t t = m.grosor <= static_cast<std::uint32_t>(lado) ? g : 2 * v + 2 - (g % 2);
  const std::int64_t lo = -((t - 1) / 2);
  const std::int64_t hi = lo + t - 1;
  // An even thickness has its middle between two points: 2 covers 0 and 1, 4 covers -1 to 2. `e`
  // moves the right and lower arms one point out, so the gap is the same on both sides.
  const std::int64_t e = t % 2 == 0 ? 1 : 0;

  if (m.forma == "cruz" || m.forma == "t") {
    const std::int64_t a = m.separacion;
    // From `v` + 1 on, the arms lie outside the grid; stopping there keeps a huge `largo` from
    // becoming a huge loop.
    const std::int64_t b = std::min<std::int64_t>(suma(m.separacion, m.largo), v + 1);
    for (std::int64_t j = a; j < b; ++j)
      for (std::int64_t k = lo; k <= hi; ++k) {
        marcar(v + e + j, v + k);
        marcar(v - j, v + k);
        marcar(v + k, v + e + j);
        if (m.forma == "cruz")
          marcar(v + k, v - j);
      }
  } else if (m.forma == "circulo") {
    // Half a point of shift for an even thickness, as with the arms. With `radio` 10 and thickness
    // 2, points 9 to 11 away from the centre are marked.
    const float c = static_cast<float>(e) / 2.0f;
    const float radio = static_cast<float>(m.radio);
    const float medio = static_cast<float>(t) / 2.0f;
    for (std::int64_t y = 0; y < lado; ++y)
      for (std::int64_t x = 0; x < lado; ++x) {
        const float u = static_cast<float>(x - v) - c, w = static_cast<float>(y - v) - c;
        if (std::fabs(std::sqrt(u * u + w * w) - radio) <= medio)
          marcar(x, y);
      }
  }
  if (m.punto || m.forma == "punto") {
    const std::uint32_t p = std::max<std::uint32_t>(m.punto_tam, 1);
    std::int64_t d = m.punto_tam <= static_cast<std::uint32_t>(lado) ? p : 2 * v + 2 - (p % 2);
    // The dot takes the parity of the arms or ring so that both share a centre: 3 beside a
    // thickness of 2 becomes 4.
    if (m.forma != "punto" && d % 2 != t % 2)
      d += 1;
    const std::int64_t desde = -((d - 1) / 2);
    for (std::int64_t y = desde; y < desde + d; ++y)
      for (std::int64_t x = desde; x < desde + d; ++x)
        marcar(v + x, v + y);
  }
  if (m.contorno > 0) {
    // Running sums along rows, then along columns: how many shape points lie in the square around each
    // point, at a cost that does not grow with the outline's width.
    const std::int64_t c = std::min<std::int64_t>(m.contorno, lado);
    // `filas` counts the shape points up to `c` columns away in the same row; adding `filas` up to
    // `c` rows away gives the whole square in `cuadro`. `previa[i]` is the sum of the first i
    // values, so a stretch is the difference of two entries.
    std::vector<std::int32_t> filas(static_cast<std::size_t>(lado * lado)), cuadro(filas.size());
    std::vector<std::int32_t> previa(static_cast<std::size_t>(lado + 1));
    for (std::int64_t y = 0; y < lado; ++y) {
      previa[0] = 0;
      for (std::int64_t x = 0; x < lado; ++x)
        previa[static_cast<std::size_t>(x + 1)] = previa[static_cast<std::size_t>(x)] + (r.en(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) == 1);
      for (std::int64_t x = 0; x < lado; ++x) {
        const auto desde = std::max<std::int64_t>(0, x - c), hasta = std::min<std::int64_t>(lado - 1, x + c);
        filas[static_cast<std::size_t>(y * lado + x)] = previa[static_cast<std::size_t>(hasta + 1)] - previa[static_cast<std::size_t>(desde)];
      }
    }
    for (std::int64_t x = 0; x < lado; ++x) {
      previa[0] = 0;
      for (std::int64_t y = 0; y < lado; ++y)
        previa[static_cast<std::size_t>(y + 1)] = previa[static_cast<std::size_t>(y)] + filas[static_cast<std::size_t>(y * lado + x)];
      for (std::int64_t y = 0; y < lado; ++y) {
        const auto desde = std::max<std::int64_t>(0, y - c), hasta = std::min<std::int64_t>(lado - 1, y + c);
        cuadro[static_cast<std::size_t>(y * lado + x)] = previa[static_cast<std::size_t>(hasta + 1)] - previa[static_cast<std::size_t>(desde)];
      }
    }
    // Only empty points turn into outline, so the shape is never covered.
    for (std::size_t i = 0; i < r.puntos.size(); ++i)
      if (r.puntos[i] == 0 && cuadro[i] > 0)
        r.puntos[i] = 2;
  }
  return r;
}

// Splits the offset, rounded to tenths, into whole pixels, which go to `ox` and `oy`, and a
// fraction, which is blended into the picture. For a `dx` of -1.3 that is -2 and 0.7.
ImagenMirilla construir_imagen(const Mirilla& m) {
  const auto rejilla = construir_rejilla(m);
  const float o = static_cast<float>(std::min<std::uint8_t>(m.opacidad, 100)) / 100.0f;
  const auto [r, g, b] = hud::leer_color(m.color);
  const auto [ro, go, bo] = hud::leer_color(m.color_contorno);
  // Indexed by the grid's values: empty, shape, outline. The blend below needs the colours
  // multiplied by the opacity, or transparent neighbours would tint the edges.
  const Color colores[3] = {
      {},
      {o, r / 255.0f * o, g / 255.0f * o, b / 255.0f * o},
      {o, ro / 255.0f * o, go / 255.0f * o, bo / 255.0f * o},
  };
  const float dx = redondear_decimas(m.dx), dy = redondear_decimas(m.dy);
  const float ix = std::floor(dx), iy = std::floor(dy);
  // Infinity minus infinity is not a number, so an offset that is not finite gets no fraction.
  const float fx = std::isfinite(dx) ? dx - ix : 0.0f, fy = std::isfinite(dy) ? dy - iy : 0.0f;
  ImagenMirilla img;
  const auto w = rejilla.lado;
  // The blend reads one point beyond each edge of the grid; those count as transparent.
  auto color_en = [&](std::int32_t x, std::int32_t y) -> const Color& {
    if (x < 0 || y < 0 || x >= w || y >= w)
      return colores[0];
    return colores[rejilla.en(x, y)];
  };
  if (fx > 0.001f || fy > 0.001f) {
    // The shifted picture spills into one more column and row.
    img.lado = w + 1;
    img.pixeles.resize(static_cast<std::size_t>(img.lado) * static_cast<std::size_t>(img.lado));
    // The weights add up to 1. With `fx` 0.3 and `fy` 0, a pixel takes 0.7 of its own point and
    // 0.3 of the one to its left, which moves the picture right.
    const float pesos[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    for (std::int32_t y = 0; y < img.lado; ++y)
      for (std::int32_t x = 0; x < img.lado; ++x) {
        const Color* c[4] = {&color_en(x, y), &color_en(x - 1, y), &color_en(x, y - 1), &color_en(x - 1, y - 1)};
        Color s;
        for (int i = 0; i < 4; ++i) {
          s.a += c[i]->a * pesos[i];
          s.r += c[i]->r * pesos[i];
          s.g += c[i]->g * pesos[i];
          s.b += c[i]->b * pesos[i];
        }
        img.pixeles[static_cast<std::size_t>(y) * static_cast<std::size_t>(img.lado) + static_cast<std::size_t>(x)] = empaquetar(s);
      }
  } else {
    img.lado = w;
    img.pixeles.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(w));
    for (std::int32_t y = 0; y < w; ++y)
      for (std::int32_t x = 0; x < w; ++x)
        img.pixeles[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = empaquetar(color_en(x, y));
  }
  // Puts the grid's centre on the offset: with `v` 15 and none, the corner lies at -15.
  img.ox = std::int64_t{a_entero32(ix)} - rejilla.v;
  img.oy = std::int64_t{a_entero32(iy)} - rejilla.v;
  return img;
}

hud::Lienzo pintar_mirilla(const ImagenMirilla& imagen, std::int64_t x, std::int64_t y, std::int32_t ancho,
                           std::int32_t alto) {
  hud::Lienzo l{ancho, alto, std::vector<std::uint32_t>(static_cast<std::size_t>(ancho) * static_cast<std::size_t>(alto))};
  for (std::int64_t fy = 0; fy < imagen.lado; ++fy) {
    const auto cy = y + fy;
    if (cy < 0 || cy >= alto)
      continue;
    for (std::int64_t fx = 0; fx < imagen.lado; ++fx) {
      const auto cx = x + fx;
      if (cx < 0 || cx >= ancho)
        continue;
      // Replaces the canvas pixel instead of blending, which is enough on an empty canvas.
      l.pixeles[static_cast<std::size_t>(cy * ancho + cx)] =
          imagen.pixeles[static_cast<std::size_t>(fy * imagen.lado + fx)];
    }
  }
  return l;
}

std::optional<Colocacion> colocar_mirilla(const ImagenMirilla& imagen, const std::optional<SalidaUsada>& salida) {
  const std::int64_t tam = imagen.lado;
  auto cabe32 = [](std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
  };
  Colocacion c;
  if (salida) {
    const std::int64_t s = std::max(salida->escala, 1);
    // In buffer pixels: a width of 1920 at scale 2 with `ox` -15 gives 1905. Margins are whole
    // surface units, so the left one is 952 and the pixel left over becomes `ax`, the image's
    // place inside the canvas.
    const std::int64_t px = imagen.ox + (s * salida->ancho) / 2;
    const std::int64_t py = imagen.oy + (s * salida->alto) / 2;
    const std::int64_t izquierda = piso_div(px, s), arriba = piso_div(py, s);
    const std::int64_t ax = px - s * izquierda, ay = py - s * arriba;
    // Rounded up to a multiple of the scale, so that the buffer is a whole number of surface
    // units: 1 + 31 pixels at scale 2 make 32, or 16 units.
    const std::int64_t ancho = (ax + tam + s - 1) / s * s, alto = (ay + tam + s - 1) / s * s;
    if (ancho > lado_maximo_lienzo || alto > lado_maximo_lienzo || !cabe32(izquierda) || !cabe32(arriba))
      return std::nullopt;
    c.lienzo = pintar_mirilla(imagen, ax, ay, static_cast<std::int32_t>(ancho), static_cast<std::int32_t>(alto));
    c.anclaje = 1 | 4;  // top and left
    c.arriba = static_cast<std::int32_t>(arriba);
    c.izquierda = static_cast<std::int32_t>(izquierda);
    c.ancho = static_cast<std::uint32_t>(ancho / s);
    c.alto = static_cast<std::uint32_t>(alto / s);
    c.escala = static_cast<std::int32_t>(s);
    return c;
  }
  // Without an output the surface has no anchor or margins, so the offset has to fit inside a
  // canvas symmetric about the centre. With `ox` and `oy` at -15 and 31 pixels, `r` is 16, the
  // side 34, and the grid's centre falls on pixel 17.
  const std::int64_t r = std::max({-imagen.ox, imagen.ox + tam, -imagen.oy, imagen.oy + tam});
  const std::int64_t n = 2 * r + 2;
  if (n > lado_maximo_lienzo)
    return std::nullopt;
  c.lienzo = pintar_mirilla(imagen, r + 1 + imagen.ox, r + 1 + imagen.oy, static_cast<std::int32_t>(n),
                            static_cast<std::int32_t>(n));
  c.ancho = c.alto = static_cast<std::uint32_t>(n);
  c.escala = 1;
  return c;
}

// A mode of 3840×2160 over a logical 1920×1080 with scale 2 gives 2. Over 2560×1440 the product
// does not match and the answer is 1, as it is when the mode's sides are swapped or no mode is
// current.
std::int32_t escala_de_salida(const hud::Salida& s) {
  const auto actual = std::find_if(s.modos.begin(), s.modos.end(), [](const hud::Modo& m) { return m.actual; });
  if (actual == s.modos.end() || !s.ancho || !s.alto)
    return 1;
  const std::int64_t s0 = std::max(s.escala, 1);
  return actual->ancho == s0 * *s.ancho && actual->alto == s0 * *s.alto ? static_cast<std::int32_t>(s0) : 1;
}

std::optional<hud::Salida> salida_del_monitor(const std::vector<hud::Salida>& salidas, std::int32_t x, std::int32_t y,
                                              double factor) {
  // The lower bound keeps a factor of 0 from dividing.
  const double f = std::max(factor, 0.1);
  auto redondo = [](double v) { return a_entero32(std::round(v)); };
  // A monitor at 3840 with factor 2 is looked for at 1920; an output without a logical position is
  // passed over.
  const std::int64_t lx = redondo(x / f), ly = redondo(y / f);
  for (const auto& s : salidas)
    if (s.x && s.y && std::llabs(*s.x - lx) <= 2 && std::llabs(*s.y - ly) <= 2)
      return s;
  return std::nullopt;
}

}  // namespace zidivur::mirilla
