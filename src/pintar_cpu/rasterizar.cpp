#include "pintar_cpu/pintar_cpu.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "pintar_cpu/triangulo.h"

namespace zidivur::pintar_cpu {
namespace detalle {

std::optional<Triangulo> preparar_triangulo(const Vertice& v0, const Vertice& v1, const Vertice& v2, float ppp) {
  Triangulo t{};
  const Vertice* v[3] = {&v0, &v1, &v2};
  for (int k = 0; k < 3; ++k) {
    // The product is taken in float, as the toolkit's positions are: a vertex shared by two triangles lands
    // on the same pixel position in both.
    t.x[k] = static_cast<double>(v[k]->x * ppp);
    t.y[k] = static_cast<double>(v[k]->y * ppp);
  }
  t.d = (t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.x[2] - t.x[0]) * (t.y[1] - t.y[0]);
  if (!(std::abs(t.d) >= 1e-6))
    return std::nullopt;
  const double s = t.s = t.d > 0 ? 1.0 : -1.0;
  for (int k = 0; k < 3; ++k) {
    const int n = (k + 1) % 3, p = (k + 2) % 3;
    t.dx[k] = t.x[p] - t.x[n];
    t.dy[k] = t.y[p] - t.y[n];
    // The edge's direction in the triangle's own winding. In y-up terms the rule keeps top and left edges;
    // on the screen, y pointing down, those are the bottom and right ones. Either way one of two triangles
    // sharing an edge keeps it.
    const double ay = s * t.dy[k], ax = s * t.dx[k];
    t.arriba_izquierda[k] = ay > 0 || (ay == 0 && ax < 0);
    t.a[k] = -t.dy[k] / t.d;
    t.b[k] = t.dx[k] / t.d;
    t.c[k] = (t.dy[k] * t.x[n] - t.dx[k] * t.y[n]) / t.d;
    t.menos_inversa_a[k] = t.a[k] != 0 ? -1 / t.a[k] : 0;
  }
  return t;
}

Tramo tramo_de_fila(const Triangulo& t, std::int64_t j, std::int64_t bx0, std::int64_t bx1) {
  const double py = static_cast<double>(j) + 0.5;
  const Triangulo::Fila fila(t, j);
  // Inclusive bounds while the edges narrow them.
  std::int64_t ini = bx0, fin = bx1 - 1;
  for (int k = 0; k < 3; ++k) {
    if (t.a[k] == 0) {
      // Parallel to the row: it keeps the whole row or none of it. Asked of the edge function itself, which
      // is exactly 0 for a row of centres on the edge, where b py + c may not be.
      if (!t.dentro(k, fila.r[k]))
        return {};
      continue;
    }
    const double u = (t.b[k] * py + t.c[k]) * t.menos_inversa_a[k] - 0.5;
    if (t.a[k] > 0)
      ini = std::max(ini, entero(t.arriba_izquierda[k] ? std::ceil(u) : std::floor(u) + 1));
    else
      fin = std::min(fin, entero(t.arriba_izquierda[k] ? std::floor(u) : std::ceil(u) - 1));
  }
  // The estimate rounds: one column more at each end, then the exact test moves each end to the first
  // covered pixel. Should an end already be covered, it is pushed outwards instead, so that no rounding can
  // lose a pixel the exact test covers.
  ini = std::max(bx0, ini - 1);
  fin = std::min(bx1 - 1, fin + 1);
  if (ini > fin)
    return {};
  if (fila.cubre(ini)) {
    while (ini > bx0 && fila.cubre(ini - 1))
      --ini;
  } else {
    do
      ++ini;
    while (ini <= fin && !fila.cubre(ini));
    if (ini > fin)
      return {};
  }
  if (fila.cubre(fin)) {
    while (fin < bx1 - 1 && fila.cubre(fin + 1))
      ++fin;
  } else {
    do
      --fin;
    while (fin > ini && !fila.cubre(fin));
  }
  return {ini, fin + 1};
}

}  // namespace detalle

namespace {

using detalle::entero;
using detalle::Tramo;
using detalle::Triangulo;

constexpr Color8 blanco_opaco{255, 255, 255, 255};

struct Caja {
  std::int64_t x0, y0, x1, y1;
};

// Nearest texel, clamped; no filtering, no wrapping. The texture's fields are copied out once per triangle:
// the framebuffer writes between two fetches could otherwise alias them.
struct Muestreo {
  const Color8* pixeles;
  std::size_t cuantos;
  std::size_t ancho;
  double max_col, max_fila;
  explicit Muestreo(const TexturaCpu& t)
      : pixeles(t.pixeles.data()),
        cuantos(t.pixeles.size()),
        ancho(t.ancho),
        max_col(t.ancho > 0 ? t.ancho - 1 : 0),
        max_fila(t.alto > 0 ? t.alto - 1 : 0) {}
  Color8 operator()(double u, double v) const {
    // NaN and negatives go to the first column; a coordinate of exactly 1 (or past it) to the last. Clamping
    // before taking the integer part gives the same column as after, and compiles without branches.
    u = u > 0 ? u : 0;
    v = v > 0 ? v : 0;
    u = u < max_col ? u : max_col;
    v = v < max_fila ? v : max_fila;
    const std::size_t i = static_cast<std::size_t>(v) * ancho + static_cast<std::size_t>(u);
    return i < cuantos ? pixeles[i] : blanco_opaco;
  }
};

using Cuatro = float __attribute__((vector_size(16)));
using CuatroPalabras = std::uint32_t __attribute__((vector_size(16)));

// Opaque runs are most of a frame's pixels (backgrounds, panels, rows): four words a store, as std::fill's
// loop is not vectorised at -O2.
void llenar(std::uint32_t* p, std::int64_t n, std::uint32_t palabra) {
  const CuatroPalabras juntas{palabra, palabra, palabra, palabra};
  std::int64_t i = 0;
  for (; i + 4 <= n; i += 4)
    std::memcpy(p + i, &juntas, sizeof juntas);
  for (; i < n; ++i)
    p[i] = palabra;
}

Cuatro cuatro(Color8 c) {
  return Cuatro{static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), static_cast<float>(c.a)};
}

ColorTrabajo por_texel(float r, float g, float b, float a, Color8 tx) {
  return {r * tx.r / 255.0f, g * tx.g / 255.0f, b * tx.b / 255.0f, a * tx.a / 255.0f};
}

// mezclar_pixel of one colour over every possible byte of each channel: three look-ups a pixel instead of the
// arithmetic, with the very same results. Kept for the next triangle of the same colour (a quad's second half,
// the next row of a list).
struct MezclaFija {
  std::optional<ColorTrabajo> color;
  std::uint32_t r[256], g[256], b[256];
  std::uint32_t operator()(std::uint32_t d) const { return r[d >> 16 & 0xFF] | g[d >> 8 & 0xFF] | b[d & 0xFF]; }
};

// The tables for `c`, made when the triangle's box is large enough to repay them; none otherwise.
const MezclaFija* preparar_mezcla(MezclaFija& tablas, ColorTrabajo c, std::int64_t area) {
  const auto igual = [&](const ColorTrabajo& o) { return std::memcmp(&o, &c, sizeof c) == 0; };
  if (tablas.color && igual(*tablas.color))
    return &tablas;
  if (area < 1024)
    return nullptr;
  const float k = 1.0f - c.a / 255.0f;
  for (std::uint32_t d = 0; d < 256; ++d) {
    // The same expressions as mezclar_pixel.
    const float fd = static_cast<float>(d) * k;
    tablas.r[d] = detalle::canal(c.r + fd) << 16;
    tablas.g[d] = detalle::canal(c.g + fd) << 8;
    tablas.b[d] = detalle::canal(c.b + fd);
  }
  tablas.color = c;
  return &tablas;
}

void dibujar_triangulo(const Vertice& v0, const Vertice& v1, const Vertice& v2, const TexturaCpu& textura, float ppp,
                       const Caja& recorte, std::uint32_t* pixeles, std::int64_t ancho, MezclaFija& tablas) {
  const auto prep = detalle::preparar_triangulo(v0, v1, v2, ppp);
  if (!prep)
    return;
  const Triangulo& t = *prep;
  const Caja caja{
      std::max(recorte.x0, entero(std::floor(std::min({t.x[0], t.x[1], t.x[2]})))),
      std::max(recorte.y0, entero(std::floor(std::min({t.y[0], t.y[1], t.y[2]})))),
      std::min(recorte.x1, entero(std::ceil(std::max({t.x[0], t.x[1], t.x[2]})))),
      std::min(recorte.y1, entero(std::ceil(std::max({t.y[0], t.y[1], t.y[2]})))),
  };
  if (caja.x0 >= caja.x1 || caja.y0 >= caja.y1)
    return;

  const Vertice* v[3] = {&v0, &v1, &v2};
  float tu[3], tv[3];
  for (int k = 0; k < 3; ++k) {
    tu[k] = v[k]->u * static_cast<float>(textura.ancho);
    tv[k] = v[k]->v * static_cast<float>(textura.alto);
  }
  // Tolerance in texels.
  const bool constante = std::abs(tu[1] - tu[0]) < 0.01f && std::abs(tv[1] - tv[0]) < 0.01f &&
                         std::abs(tu[2] - tu[0]) < 0.01f && std::abs(tv[2] - tv[0]) < 0.01f;
  const Muestreo texel(textura);
  const Color8 fijo = constante ? texel(tu[0], tv[0]) : Color8{};

  auto cada_tramo = [&](auto&& pintar) {
    for (std::int64_t j = caja.y0; j < caja.y1; ++j) {
      const Tramo tramo = detalle::tramo_de_fila(t, j, caja.x0, caja.x1);
      if (!tramo.vacio())
        pintar(j, tramo, pixeles + j * ancho);
    }
  };

  const bool un_color = v0.color == v1.color && v0.color == v2.color;
  if (constante && un_color) {
    // Flat: one colour for the whole triangle.
    const Color8 c = v0.color;
    const ColorTrabajo color = por_texel(c.r, c.g, c.b, c.a, fijo);
    if (color.a >= 254.5f) {
      const std::uint32_t palabra = empaquetar_pixel(color);
      cada_tramo([&](std::int64_t, Tramo tramo, std::uint32_t* fila) {
        llenar(fila + tramo.desde, tramo.hasta - tramo.desde, palabra);
      });
    } else if (se_escribe(color)) {
      const MezclaFija* mezcla = preparar_mezcla(tablas, color, (caja.x1 - caja.x0) * (caja.y1 - caja.y0));
      cada_tramo([&](std::int64_t, Tramo tramo, std::uint32_t* fila) {
        if (mezcla)
          for (std::int64_t i = tramo.desde; i < tramo.hasta; ++i)
            fila[i] = (*mezcla)(fila[i]);
        else
          for (std::int64_t i = tramo.desde; i < tramo.hasta; ++i)
            fila[i] = mezclar_pixel(color, fila[i]);
      });
    }
    return;
  }

  // The four channels side by side: one vector division instead of four, lane by lane the same operations
  // as por_texel and mezclar_pixel, so the same results.
  Cuatro cv[3];
  for (int k = 0; k < 3; ++k)
    cv[k] = cuatro(v[k]->color);
  // Along a row each weight, and so each texel coordinate, moves by the same step from a pixel to the next.
  const double du = t.a[0] * tu[0] + t.a[1] * tu[1] + t.a[2] * tu[2];
  const double dv = t.a[0] * tv[0] + t.a[1] * tv[1] + t.a[2] * tv[2];
  auto por_pixel = [&](auto texel_fijo, auto color_unico) {
    cada_tramo([&](std::int64_t j, Tramo tramo, std::uint32_t* fila) {
      const double py = static_cast<double>(j) + 0.5, px = static_cast<double>(tramo.desde) + 0.5;
      double w0 = t.a[0] * px + (t.b[0] * py + t.c[0]), w1 = t.a[1] * px + (t.b[1] * py + t.c[1]),
             w2 = t.a[2] * px + (t.b[2] * py + t.c[2]);
      double u = w0 * tu[0] + w1 * tu[1] + w2 * tu[2], vv = w0 * tv[0] + w1 * tv[1] + w2 * tv[2];
      // Small triangles (glyphs) go down the framebuffer a row at a time, a stride no prefetcher follows:
      // ask for the next row's pixels while this one is worked out.
      if (j + 1 < caja.y1)
        __builtin_prefetch(fila + ancho + tramo.desde, 1);
      for (std::int64_t i = tramo.desde; i < tramo.hasta;
           ++i, u += du, vv += dv, w0 += t.a[0], w1 += t.a[1], w2 += t.a[2]) {
        Color8 tx = fijo;
        if constexpr (!texel_fijo) {
          tx = texel(u, vv);
          // A texel of nothing gives a colour of nothing, which is never written: most of a glyph's box.
          if (tx == Color8{})
            continue;
        }
        Cuatro c;
        if constexpr (color_unico) {
          // The weights sum to 1: the vertices' one colour, without the rounding of three products.
          c = cv[0] * cuatro(tx) / 255.0f;
        } else {
          const float f0 = static_cast<float>(w0), f1 = static_cast<float>(w1), f2 = static_cast<float>(w2);
          c = (f0 * cv[0] + f1 * cv[1] + f2 * cv[2]) * cuatro(tx) / 255.0f;
        }
        if (!se_escribe({c[0], c[1], c[2], c[3]}))
          continue;
        if (c[3] == 255.0f) {
          // Over an opaque source the destination weighs exactly 0: nothing of it to read.
          fila[i] = detalle::canal(c[0]) << 16 | detalle::canal(c[1]) << 8 | detalle::canal(c[2]);
          continue;
        }
        const std::uint32_t d = fila[i];
        const Cuatro m = c + Cuatro{static_cast<float>(d >> 16 & 0xFF), static_cast<float>(d >> 8 & 0xFF),
                                    static_cast<float>(d & 0xFF), 0} *
                                 (1.0f - c[3] / 255.0f);
        fila[i] = detalle::canal(m[0]) << 16 | detalle::canal(m[1]) << 8 | detalle::canal(m[2]);
      }
    });
  };
  using Si = std::true_type;
  using No = std::false_type;
  if (constante)
    por_pixel(Si{}, No{});
  else if (un_color)
    por_pixel(No{}, Si{});
  else
    por_pixel(No{}, No{});
}

}  // namespace

void rasterizar_mallas(const AlmacenTexturas& texturas, std::span<const Primitiva> primitivas,
                       std::span<std::uint32_t> pixeles, std::uint32_t ancho, std::uint32_t alto, float ppp) {
  if (ancho == 0 || alto == 0 || pixeles.size() < static_cast<std::size_t>(ancho) * alto)
    return;
  MezclaFija tablas;
  for (const auto& primitiva : primitivas) {
    const Malla* malla = std::get_if<Malla>(&primitiva.forma);
    if (!malla)
      continue;
    const auto textura = texturas.find(malla->textura);
    if (textura == texturas.end())
      continue;
    const Recorte& r = primitiva.recorte;
    const Caja recorte{
        std::max<std::int64_t>(0, entero(std::round(r.min_x * ppp))),
        std::max<std::int64_t>(0, entero(std::round(r.min_y * ppp))),
        std::min<std::int64_t>(ancho, entero(std::round(r.max_x * ppp))),
        std::min<std::int64_t>(alto, entero(std::round(r.max_y * ppp))),
    };
    if (recorte.x0 >= recorte.x1 || recorte.y0 >= recorte.y1)
      continue;
    const auto& vs = malla->vertices;
    const auto& is = malla->indices;
    for (std::size_t n = 0; n + 3 <= is.size(); n += 3) {
      // The toolkit's tessellator only names vertices of the same mesh; an index past them would read
      // outside the toolkit's buffer, so that triangle is left out.
      if (is[n] >= vs.size() || is[n + 1] >= vs.size() || is[n + 2] >= vs.size())
        continue;
      dibujar_triangulo(vs[is[n]], vs[is[n + 1]], vs[is[n + 2]], textura->second, ppp, recorte, pixeles.data(), ancho,
                        tablas);
    }
  }
}

}  // namespace zidivur::pintar_cpu
