/*
 * Checks the way from a crosshair style to the pixels on screen, one stage at a time. A style
 * first becomes a square grid whose points are empty (0), shape (1) or outline (2). The grid is
 * then coloured and shifted by the style's offset into an image that knows its position relative
 * to the centre. That image is finally put on a canvas, whose size and margins depend on the
 * output and its scale, or refused if the canvas would be too large. The expected shapes are built
 * as sets of points, apart from the code under test, and the last test covers how an output and
 * its scale are found.
 */
#include "mirilla/imagen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace zidivur::mirilla {
namespace {

using Punto = std::pair<int, int>;

// Every shape point of a grid, and every outline point.
std::set<Punto> de_clase(const Rejilla& r, std::uint8_t clase) {
  std::set<Punto> s;
  for (int y = 0; y < r.lado; ++y)
    for (int x = 0; x < r.lado; ++x)
      if (r.en(x, y) == clase)
        s.insert({x, y});
  return s;
}

// Both ends are included, columns first and then rows: 18 to 23 is six columns, the default arm
// length.
std::set<Punto> rectangulo(int x0, int x1, int y0, int y1) {
  std::set<Punto> s;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      s.insert({x, y});
  return s;
}

std::set<Punto> unir(std::initializer_list<std::set<Punto>> partes) {
  std::set<Punto> s;
  for (const auto& p : partes)
    s.insert(p.begin(), p.end());
  return s;
}

// The outline a shape should get: every other point of the grid within `c` columns and rows of it.
std::set<Punto> contorno_de(const std::set<Punto>& forma, int lado, int c) {
  std::set<Punto> s;
  for (const auto& [x, y] : forma)
    for (int v = -c; v <= c; ++v)
      for (int u = -c; u <= c; ++u) {
        // The neighbourhood is a square, so diagonal neighbours count and the outline has filled
        // corners. Points outside the grid and points of the shape itself are left out.
        const Punto p{x + u, y + v};
        if (p.first >= 0 && p.second >= 0 && p.first < lado && p.second < lado && !forma.contains(p))
          s.insert(p);
      }
  return s;
}

Mirilla con(auto f) {
  Mirilla m;
  f(m);
  return m;
}

TEST(RejillaMirilla, LasFormasCubrenLosPuntosDeSusReglas) {
  // The half size here is separacion 3 + largo 6 + grosor 2 + contorno 1 + 2 spare = 14, which
  // makes a side of 29. With grosor 3 it is 15 and the side is 31.
  const int v = 14;
  // An even thickness has its centre between two points, here at 14.5. The gap of 3 on each side
  // leads to columns 18 to 23 on the right and 6 to 11 on the left. With thickness 3 the centre
  // falls on point 15 itself.
  const auto brazos_h = unir({rectangulo(18, 23, 14, 15), rectangulo(6, 11, 14, 15)});
  const auto abajo = rectangulo(14, 15, 18, 23), arriba = rectangulo(14, 15, 6, 11);
  struct Caso {
    const char* que;
    Mirilla m;
    int v;
    std::set<Punto> forma;
  };
  // The dot must share the centre of the arms, so its size takes the parity of the thickness: 3
  // beside a thickness of 2 grows to 4, points 7 to 10 around 8.5. A dot drawn alone has no arms
  // to match and keeps its size.
  const Caso casos[] = {
      {"la cruz por defecto: brazos de dos en las filas y columnas 14-15", {}, v, unir({brazos_h, abajo, arriba})},
      {"la t no tiene brazo de arriba", con([](Mirilla& m) { m.forma = "t"; }), v, unir({brazos_h, abajo})},
      {"grosor 3: bandas simétricas alrededor del centro", con([](Mirilla& m) { m.grosor = 3; }), 15,
       unir({rectangulo(18, 23, 14, 16), rectangulo(7, 12, 14, 16), rectangulo(14, 16, 18, 23),
             rectangulo(14, 16, 7, 12)})},
      {"el punto de 2 no cambia por paridad", con([](Mirilla& m) { m.forma = "punto"; }), 5, rectangulo(5, 6, 5, 6)},
      {"un punto de 3 con grosor 2 mide 4", con([](Mirilla& m) {
         m.punto = true;
         m.punto_tam = 3;
         m.largo = 0;
       }),
       8, rectangulo(7, 10, 7, 10)},
      {"una forma desconocida no dibuja nada", con([](Mirilla& m) { m.forma = "x"; }), v, {}},
  };
  for (const auto& c : casos) {
    const auto r = construir_rejilla(c.m);
    EXPECT_EQ(r.v, c.v) << c.que;
    EXPECT_EQ(r.lado, 2 * c.v + 1) << c.que;
    EXPECT_EQ(de_clase(r, 1), c.forma) << c.que;
    EXPECT_EQ(de_clase(r, 2), contorno_de(c.forma, r.lado, 1)) << c.que;
  }
}

TEST(RejillaMirilla, ElAnilloYLosBrazosLargos) {
  const auto anillo = construir_rejilla(con([](Mirilla& m) { m.forma = "circulo"; }));
  ASSERT_EQ(anillo.v, 13);  // contorno 1 + grosor 2 + radio 8 + 2
  std::set<Punto> esperado;
  for (int y = 0; y < anillo.lado; ++y)
    for (int x = 0; x < anillo.lado; ++x) {
      // Distances are taken from 13.5 because the thickness is even. The ring keeps the points
      // whose distance is within half the thickness, 1, of the radius 8.
      const float u = static_cast<float>(x - 13) - 0.5f, w = static_cast<float>(y - 13) - 0.5f;
      if (std::fabs(std::sqrt(u * u + w * w) - 8.0f) <= 1.0f)
        esperado.insert({x, y});
    }
  EXPECT_EQ(de_clase(anillo, 1), esperado);
  EXPECT_TRUE(de_clase(anillo, 1).contains({13 + 8, 13}));
  EXPECT_FALSE(de_clase(anillo, 1).contains({13, 13}));

  const auto larga = construir_rejilla(con([](Mirilla& m) { m.largo = 1000; }));
  // The half size stops at 200 however long the arms are, so they are cut at the edge and the side
  // is at most 2 × 200 + 1.
  EXPECT_EQ(larga.v, 200);
  EXPECT_EQ(larga.lado, 401);
  EXPECT_EQ(larga.en(400, 200), 1);  // the right arm reaches the grid's edge
  EXPECT_EQ(larga.en(0, 201), 1);
  EXPECT_EQ(larga.en(200, 0), 1);
  // With the centre at 200.5 and a gap of 3 the arm starts at column 204, so 203 holds its outline
  // and 202 is still empty.
  EXPECT_EQ(larga.en(203, 200), 2);  // the gap before it is outlined
  EXPECT_EQ(larga.en(202, 200), 0);

  EXPECT_TRUE(de_clase(construir_rejilla(con([](Mirilla& m) { m.contorno = 0; })), 2).empty());
  const auto ancho = construir_rejilla(con([](Mirilla& m) { m.contorno = 3; }));
  EXPECT_EQ(de_clase(ancho, 2), contorno_de(de_clase(ancho, 1), ancho.lado, 3));
}

// Pixels are packed as alpha, red, green and blue from the highest byte down; the first value is
// the default colour at full opacity.
constexpr std::uint32_t verde = 0xff2ee6a0, negro = 0xff000000;

TEST(ImagenMirilla, LaImagenPorDefectoYSuLienzoSinSalida) {
  const auto img = construir_imagen({});
  ASSERT_EQ(img.lado, 29);
  EXPECT_EQ(img.ox, -14);
  EXPECT_EQ(img.oy, -14);
  // In row 14 column 18 is the first point of the right arm, 17 its outline, and 14 lies in the
  // empty gap around the centre.
  EXPECT_EQ(img.pixeles[14 * 29 + 18], verde);
  EXPECT_EQ(img.pixeles[14 * 29 + 17], negro);
  EXPECT_EQ(img.pixeles[14 * 29 + 14], 0u);
  const auto c = colocar_mirilla(img, std::nullopt);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->lienzo.ancho, 32);
  EXPECT_EQ(c->lienzo.alto, 32);
  EXPECT_EQ(c->anclaje, 0u);
  EXPECT_EQ(std::tie(c->ancho, c->alto, c->escala), std::make_tuple(32u, 32u, 1));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // The 29 pixel image sits at (2, 2) in the canvas of 32, and the border around it has to
      // stay fully transparent.
      const bool dentro = x >= 2 && y >= 2 && x < 31 && y < 31;
      EXPECT_EQ(c->lienzo.en(x, y), dentro ? img.pixeles[static_cast<std::size_t>((y - 2) * 29 + x - 2)] : 0u);
    }
  // Opacity above 100 draws as 100; 50 halves every channel.
  EXPECT_EQ(construir_imagen(con([](Mirilla& m) { m.opacidad = 255; })).pixeles, img.pixeles);
  // The colour is multiplied by its alpha: 2e, e6 and a0 become 17, 73 and 50 beside an alpha of
  // 80.
  EXPECT_EQ(construir_imagen(con([](Mirilla& m) { m.opacidad = 50; })).pixeles[14 * 29 + 18], 0x80177350u);
  // A colour that cannot be read draws white.
  EXPECT_EQ(construir_imagen(con([](Mirilla& m) { m.color = "verde"; })).pixeles[14 * 29 + 18], 0xffffffffu);
}

TEST(ImagenMirilla, ElDesplazamientoDeDecimasSeRemuestrea) {
  // 0.25 becomes 0.3: one pixel more a side, spread 0.3 to the right.
  const auto a = construir_imagen(con([](Mirilla& m) { m.dx = 0.25f; }));
  ASSERT_EQ(a.lado, 30);
  EXPECT_EQ(a.ox, -14);
  const auto en = [&](int x, int y) { return a.pixeles[static_cast<std::size_t>(y * 30 + x)]; };
  // Each pixel takes 0.7 of its own column and 0.3 of the one to its left. Column 24 is black
  // outline and 23 is arm, so green is 0.3 × 230 = 69, or 45 in hexadecimal.
  EXPECT_EQ(en(24, 14), 0xff0e4530u);  // 0.7 outline + 0.3 arm
  EXPECT_EQ(en(25, 14), 0x4d000000u);  // 0.3 outline
  EXPECT_EQ(en(29, 14), 0u);
  // Columns 18 and 19 are both arm, so mixing them gives back the plain colour.
  EXPECT_EQ(en(19, 14), verde);
  // -0.5: the centre pixel one to the left, spread half a pixel back.
  const auto b = construir_imagen(con([](Mirilla& m) { m.dx = -0.5f; }));
  ASSERT_EQ(b.lado, 30);
  EXPECT_EQ(b.ox, -15);
  EXPECT_EQ(b.pixeles[14 * 30 + 25], 0x80000000u);  // half of the outline at grid column 24
  EXPECT_EQ(b.pixeles[14 * 30 + 18], 0xff177350u);  // half arm, half outline
  EXPECT_EQ(b.pixeles[14 * 30 + 0], 0u);
  // Whole offsets move the image without resampling; a tenth below 0.001 counts as none.
  const auto c = construir_imagen(con([](Mirilla& m) {
    m.dx = 3.0f;
    m.dy = -2.04f;
  }));
  EXPECT_EQ(c.lado, 29);
  EXPECT_EQ(std::tie(c.ox, c.oy), std::make_tuple(std::int64_t{-11}, std::int64_t{-16}));
}

TEST(ColocarMirilla, ConSalidaYEscalaDos) {
  const auto img = construir_imagen({});
  const auto c = colocar_mirilla(img, SalidaUsada{"HEADLESS-1", 960, 540, 2});
  ASSERT_TRUE(c);
  EXPECT_EQ(c->anclaje, 5u);
  // The output is 1920 × 1080 in buffer pixels, with its centre at (960, 540). The image starts 14
  // before it, at (946, 526), and half of that is (473, 263) in surface units.
  EXPECT_EQ(std::tie(c->izquierda, c->arriba), std::make_tuple(473, 263));
  // The canvas has to be a whole number of units, so at scale 2 the 29 pixels are rounded up to
  // 30, which is 15 units.
  EXPECT_EQ(std::tie(c->lienzo.ancho, c->lienzo.alto), std::make_tuple(30, 30));
  EXPECT_EQ(std::tie(c->ancho, c->alto, c->escala), std::make_tuple(15u, 15u, 2));
  EXPECT_EQ(c->lienzo.en(18, 14), verde);
  // An odd offset puts the image one buffer pixel into the surface's first unit.
  const auto d = colocar_mirilla(construir_imagen(con([](Mirilla& m) { m.dx = 1; })), SalidaUsada{"A", 960, 540, 2});
  // The left edge is now at 947 pixels, which is 473 units and one pixel over. That pixel stays
  // inside the canvas, so the arm moves from column 18 to 19.
  EXPECT_EQ(d->izquierda, 473);
  EXPECT_EQ(d->lienzo.ancho, 30);
  EXPECT_EQ(d->lienzo.en(19, 14), verde);
  // Scale 1 on an odd width: the centre rounds toward zero.
  const auto e = colocar_mirilla(img, SalidaUsada{"B", 1001, 600, 1});
  // 1001 / 2 gives 500, and 500 − 14 = 486; the height gives 300 − 14 = 286.
  EXPECT_EQ(std::tie(e->izquierda, e->arriba, e->ancho), std::make_tuple(486, 286, 29u));
}

TEST(ColocarMirilla, UnDesplazamientoEnormeNoDibujaNada) {
  struct Caso {
    float dx;
    std::optional<SalidaUsada> salida;
    bool dibuja;
  };
  // Without an output the canvas must reach from the centre to the shifted image, so it grows with
  // the offset. With an output the offset goes into the margins and the canvas stays small, until
  // a margin no longer fits its type.
  const Caso casos[] = {
      {1e9f, std::nullopt, false},          // 2 × 10⁹ a side: exabytes of canvas
      {100.0f, std::nullopt, true},
      {9000.0f, std::nullopt, false},
      {1e9f, SalidaUsada{"A", 1920, 1080, 1}, true},  // a small canvas far off the screen
      {3e9f, SalidaUsada{"A", 1920, 1080, 1}, false},  // a margin beyond 32 bits
      {INFINITY, std::nullopt, false},
      {NAN, std::nullopt, true},
  };
  for (const auto& c : casos) {
    const auto img = construir_imagen(con([&](Mirilla& m) { m.dx = c.dx; }));
    const auto r = colocar_mirilla(img, c.salida);
    EXPECT_EQ(r.has_value(), c.dibuja) << c.dx;
    if (r) {
      EXPECT_LE(r->lienzo.ancho, lado_maximo_lienzo);
    }
  }
}

TEST(SalidasMirilla, EscalaYMonitorDeLaVentana) {
  hud::Salida s;
  s.nombre = "A";
  s.x = 1920;
  s.y = 0;
  s.ancho = 1280;
  s.alto = 720;
  s.escala = 2;
  // The mode marked true is the one used for the scale: 2560 / 1280 = 2.
  s.modos = {{1920, 1080, false}, {2560, 1440, true}};
  EXPECT_EQ(escala_de_salida(s), 2);
  // 2561 is not an exact multiple of 1280, so the scale falls back to 1, as it does when there are
  // no modes at all.
  s.modos[1].ancho = 2561;
  EXPECT_EQ(escala_de_salida(s), 1);
  s.modos.clear();
  EXPECT_EQ(escala_de_salida(s), 1);

  hud::Salida b = s;
  b.nombre = "B";
  b.x = 0;
  const std::vector<hud::Salida> salidas = {b, s};
  EXPECT_EQ(salida_del_monitor(salidas, 3840, 0, 2.0)->nombre, "A");
  // The position is divided by the factor and may differ by up to 2 units: 3844 / 2 = 1922 against
  // 1920 still matches, while 3846 / 2 = 1923 does not.
  EXPECT_EQ(salida_del_monitor(salidas, 3844, 4, 2.0)->nombre, "A");
  EXPECT_FALSE(salida_del_monitor(salidas, 3846, 0, 2.0));
  EXPECT_EQ(salida_del_monitor(salidas, 0, 0, 0.0)->nombre, "B");
  EXPECT_FALSE(salida_del_monitor(salidas, 0, 1, 0.0));  // 10 logical pixels down  // the factor is at least 0.1
}

}  // namespace
}  // namespace zidivur::mirilla
