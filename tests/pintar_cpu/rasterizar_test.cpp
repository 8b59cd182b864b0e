#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <random>
#include <string>

#include "escena.h"
#include "pintar_cpu/pintar_cpu.h"
#include "pintar_cpu/triangulo.h"

namespace zidivur::pintar_cpu {
namespace {

using namespace prueba;

std::string hex(std::uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "0x%06X", v);
  return s;
}

struct Region {
  int x0, y0, x1, y1;
  std::uint32_t valor;
};

struct Caso {
  const char* nombre;
  std::vector<MallaPrueba> mallas;
  // Later regions over earlier ones.
  std::vector<Region> esperado;
  // Whether every pixel outside the regions must still hold the background.
  bool resto_fondo = true;
  std::uint32_t fondo = 0;
  // Set in this order before drawing; the white 1 × 1 texture is always there.
  std::vector<TexturaPrueba> texturas = {};
  float ppp = 1;
  std::uint32_t ancho = 32, alto = 32;
};

// The cases are drawn as listed and again with every triangle wound the other way: both must give the
// expected pixels, and the same image.
TEST(Rasterizar, CasosDeCoberturaColorTexturaYRecorte) {
  const Color8 sumar_rojo{2, 0, 0, 0}, sumar_verde{0, 2, 0, 0};
  const IdTextura gris{ClaseTextura::usuario, 7}, cuadros{ClaseTextura::usuario, 4}, ancha{ClaseTextura::usuario, 9};
  // 4 × 4: red, with blue in the first texel and green in the last.
  std::vector<Color8> texeles_cuadros(16, rojo);
  texeles_cuadros.front() = {0, 0, 255, 255};
  texeles_cuadros.back() = {0, 255, 0, 255};
  auto recortada = [](MallaPrueba m, Recorte r) {
    m.recorte = r;
    return m;
  };
  auto con_indices = [](MallaPrueba m, std::vector<std::uint32_t> i) {
    m.indices = std::move(i);
    return m;
  };
  auto con_textura = [](MallaPrueba m, IdTextura id) {
    m.textura = id;
    return m;
  };
  auto uv_fijo = [](MallaPrueba m, float u, float v) {
    for (auto& x : m.vertices)
      x.u = u, x.v = v;
    return m;
  };
  MallaPrueba callback = rectangulo(0, 0, 32, 32, rojo);
  callback.pintura_propia = true;

  const Caso casos[] = {
      // A colour with alpha 0 adds itself: a pixel drawn twice would hold 4. The trailing lone index is ignored.
      {.nombre = "dos triángulos cubren el rectángulo 10..19 una vez",
       .mallas = {con_indices(rectangulo(10, 10, 20, 20, sumar_rojo), {0, 1, 2, 0, 2, 3, 1})},
       .esperado = {{10, 10, 20, 20, 0x020000}}},
      {.nombre = "un rojo opaco plano se escribe sin mezclar",
       .mallas = {rectangulo(10, 10, 20, 20, rojo)},
       .esperado = {{10, 10, 20, 20, 0xFF0000}},
       .fondo = 0x102030},
      // The rule keeps, on the screen, the bottom and right edges of a triangle.
      {.nombre = "centros sobre una arista horizontal que cuenta",
       .mallas = {triangulo(vertice(16, -20, rojo), vertice(0, 10.5f, rojo), vertice(32, 10.5f, rojo))},
       .esperado = {{0, 10, 32, 11, 0xFF0000}, {0, 11, 32, 32, 0}},
       .resto_fondo = false},
      {.nombre = "centros sobre una arista horizontal que no cuenta",
       .mallas = {triangulo(vertice(0, 10.5f, rojo), vertice(32, 10.5f, rojo), vertice(16, 40, rojo))},
       .esperado = {{0, 0, 32, 11, 0}, {1, 11, 31, 12, 0xFF0000}},
       .resto_fondo = false},
      {.nombre = "una columna de centros sobre la arista compartida va a un solo triángulo",
       .mallas = {triangulo(vertice(10.5f, 0, sumar_rojo), vertice(10.5f, 32, sumar_rojo),
                            vertice(-10, 16, sumar_rojo)),
                  triangulo(vertice(10.5f, 0, sumar_verde), vertice(10.5f, 32, sumar_verde),
                            vertice(30, 16, sumar_verde))},
       .esperado = {{9, 16, 11, 17, 0x020000}, {11, 16, 12, 17, 0x000200}},
       .resto_fondo = false},
      // (0.6, 0, 0, 0.4) would round to 1 over black if it were blended; (0, 0, 0, 0.4) as well writes nothing.
      {.nombre = "un color casi transparente no se escribe",
       .mallas = {con_textura(rectangulo(0, 0, 32, 32, {153, 0, 0, 102}), gris),
                  con_textura(rectangulo(0, 0, 32, 32, {0, 0, 0, 102}), gris)},
       .esperado = {},
       .texturas = {{gris, 1, 1, {{1, 1, 1, 1}}}}},
      {.nombre = "alfa 0 suma su color al del fondo",
       .mallas = {rectangulo(0, 0, 32, 32, {200, 0, 0, 0})},
       .esperado = {{0, 0, 32, 32, 0xD82030}},
       .fondo = 0x102030},
      // Colours fade from opaque white to nothing across one pixel: 127.5 at its centre, which rounds up.
      {.nombre = "un blanco a medias sobre negro da 0x808080",
       .mallas = {{{vertice(0, 0, opaco_blanco), vertice(1, 0, {}), vertice(1, 8, {}), vertice(0, 8, opaco_blanco)},
                   {0, 1, 2, 0, 2, 3}}},
       .esperado = {{0, 0, 1, 8, 0x808080}}},
      // Every corner at (1, 1), every corner at (-0.5, -2), and the texture stretched over 8 × 8 pixels.
      {.nombre = "la coordenada 1 toma el último texel y las negativas el primero",
       .mallas = {con_textura(uv_fijo(rectangulo(0, 0, 8, 8, opaco_blanco), 1, 1), cuadros),
                  con_textura(uv_fijo(rectangulo(8, 0, 16, 8, opaco_blanco), -0.5f, -2), cuadros),
                  con_textura(rectangulo(16, 0, 24, 8, opaco_blanco, true), cuadros)},
       .esperado = {{0, 0, 8, 8, 0x00FF00},
                    {8, 0, 16, 8, 0x0000FF},
                    {16, 0, 24, 8, 0xFF0000},
                    {16, 0, 18, 2, 0x0000FF},
                    {22, 6, 24, 8, 0x00FF00}},
       .texturas = {{cuadros, 4, 4, texeles_cuadros}}},
      // A texture 256 texels wide drawn one texel per pixel: blue, then a white patch of 10 at column 250.
      {.nombre = "un parche en (250, 0) de 10 de ancho copia 6 columnas",
       .mallas = {con_textura(rectangulo(0, 0, 256, 1, opaco_blanco, true), ancha)},
       .esperado = {{0, 0, 250, 1, 0x0000FF}, {250, 0, 256, 1, 0xFFFFFF}},
       .texturas = {{ancha, 256, 1, std::vector<Color8>(256, {0, 0, 255, 255})},
                    {ancha, 10, 1, std::vector<Color8>(10, opaco_blanco), Punto{250, 0}}},
       .ancho = 256,
       .alto = 1},
      {.nombre = "un recorte con max x menor que min x no dibuja",
       .mallas = {recortada(rectangulo(0, 0, 32, 32, rojo), {20, 0, 10, 32})},
       .esperado = {}},
      {.nombre = "un recorte mayor que el lienzo se corta a él",
       .mallas = {recortada(triangulo(vertice(-50, -50, rojo), vertice(200, -50, rojo), vertice(-50, 200, rojo)),
                            {-100, -100, 1000, 1000})},
       .esperado = {{0, 0, 32, 32, 0xFF0000}}},
      {.nombre = "el recorte y las posiciones en puntos se escalan a píxeles",
       .mallas = {recortada(rectangulo(1, 1, 6, 6, rojo), {2, 2, 4, 4})},
       .esperado = {{4, 4, 8, 8, 0xFF0000}},
       .ppp = 2},
      {.nombre = "sin su textura, una pintura propia, menos de 3 índices o un triángulo plano no dibujan",
       .mallas = {con_textura(rectangulo(0, 0, 32, 32, rojo), {ClaseTextura::usuario, 99}), callback,
                  con_indices(rectangulo(0, 0, 32, 32, rojo), {0, 1}),
                  triangulo(vertice(0, 0, rojo), vertice(10, 10, rojo), vertice(31, 31, rojo))},
       .esperado = {}},
  };

  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto almacen = con_blanca();
    aplicar(almacen, c.texturas);
    std::vector<std::optional<std::uint32_t>> esperado(static_cast<std::size_t>(c.ancho) * c.alto);
    if (c.resto_fondo)
      std::fill(esperado.begin(), esperado.end(), c.fondo);
    for (const auto& r : c.esperado)
      for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
          esperado[static_cast<std::size_t>(y) * c.ancho + x] = r.valor;

    const auto tal_cual = dibujar(almacen, c.mallas, c.ancho, c.alto, c.ppp, c.fondo);
    const auto al_reves = dibujar(almacen, invertidas(c.mallas), c.ancho, c.alto, c.ppp, c.fondo);
    EXPECT_EQ(tal_cual, al_reves) << "el otro sentido de giro cambió la imagen";
    int fallos = 0;
    for (std::size_t i = 0; i < esperado.size() && fallos < 5; ++i)
      if (esperado[i] && tal_cual[i] != *esperado[i]) {
        ADD_FAILURE() << "píxel (" << i % c.ancho << ", " << i / c.ancho << "): " << hex(tal_cual[i])
                      << ", se esperaba " << hex(*esperado[i]);
        ++fallos;
      }
  }
}

TEST(Pixeles, EmpaquetarRedondeaLasMitadesHaciaArribaYSatura) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Redondeo {
    float canal;
    std::uint32_t esperado;
  };
  const Redondeo casos[] = {
      {0, 0},     {0.49999997f, 0}, {0.5f, 1}, {2.5f, 3}, {127.5f, 128}, {254.49998f, 254}, {254.5f, 255},
      {300, 255}, {-0.6f, 0},       {-300, 0}, {nan, 0},  {inf, 255},    {-inf, 0},         {1e30f, 255},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.canal);
    // The same value in each channel; alpha is never stored.
    EXPECT_EQ(empaquetar_pixel({c.canal, c.canal, c.canal, 255}), c.esperado * 0x010101u);
    EXPECT_EQ(empaquetar_pixel({c.canal, 0, 0, 0}), c.esperado << 16);
    EXPECT_EQ(empaquetar_pixel({0, 0, c.canal, 0}), c.esperado);
  }
}

// Over a background holding every byte value in every channel, flat colours below opaque blend each pixel
// exactly as mezclar_pixel does, in triangles large or small, one colour after another in the same frame
// (two of them with the same alpha); a textured quad the same with the texel's colour.
TEST(Rasterizar, CadaPixelMezclaComoMezclarPixelSobreCualquierFondo) {
  const Color8 colores[] = {{200, 0, 0, 0},   {128, 64, 32, 128},   {3, 200, 90, 128},
                            {10, 10, 10, 10}, {254, 254, 254, 254}, {3, 200, 90, 201}};
  constexpr std::uint32_t ancho = 256, banda = 8, alto = banda * std::size(colores);
  std::vector<std::uint32_t> fondo(ancho * alto);
  for (std::uint32_t j = 0; j < alto; ++j)
    for (std::uint32_t i = 0; i < ancho; ++i)
      fondo[j * ancho + i] = i << 16 | (255 - i) << 8 | ((i * 7 + j * 16) & 0xFF);
  auto almacen = con_blanca();
  auto como_trabajo = [](Color8 c) { return ColorTrabajo{float(c.r), float(c.g), float(c.b), float(c.a)}; };

  for (const bool grande : {true, false}) {
    SCOPED_TRACE(grande ? "grandes" : "pequeños");
    const float x1 = grande ? 256 : 16;
    std::vector<MallaPrueba> mallas;
    for (std::size_t b = 0; b < std::size(colores); ++b)
      mallas.push_back(rectangulo(0, float(b * banda), x1, float((b + 1) * banda), colores[b]));
    std::vector<Primitiva> primitivas;
    for (const auto& m : mallas)
      primitivas.push_back({sin_recorte, Malla{blanca, m.vertices, m.indices}});
    std::vector<std::uint32_t> pixeles = fondo;
    rasterizar_mallas(almacen, primitivas, pixeles, ancho, alto, 1);
    for (std::uint32_t n = 0; n < ancho * alto; ++n) {
      const auto esperado =
          n % ancho < x1 ? mezclar_pixel(como_trabajo(colores[n / ancho / banda]), fondo[n]) : fondo[n];
      ASSERT_EQ(pixeles[n], esperado) << "píxel " << n % ancho << ", " << n / ancho;
    }
  }

  // A 16 × 16 texture stretched over 256 × 16 pixels: texel (i / 16, j) at pixel (i, j).
  const IdTextura variada{ClaseTextura::usuario, 3};
  std::vector<Color8> texeles;
  for (int n = 0; n < 256; ++n) {
    const auto a = static_cast<std::uint8_t>(n);
    texeles.push_back({static_cast<std::uint8_t>(a / 2), static_cast<std::uint8_t>(n * 37 % (n + 1)), a, a});
  }
  aplicar(almacen, {{variada, 16, 16, texeles}});
  for (const Color8 c : colores) {
    SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a));
    std::vector<std::uint32_t> pixeles = fondo;
    auto t = rectangulo(0, 0, 256, 16, c, true);
    t.textura = variada;
    pixeles.resize(ancho * 16);
    const Primitiva p{sin_recorte, Malla{variada, t.vertices, t.indices}};
    rasterizar_mallas(almacen, {&p, 1}, pixeles, ancho, 16, 1);
    for (std::uint32_t n = 0; n < ancho * 16; ++n) {
      const Color8 tx = texeles[n / ancho * 16 + n % ancho / 16];
      const ColorTrabajo color{float(c.r) * float(tx.r) / 255.0f, float(c.g) * float(tx.g) / 255.0f,
                               float(c.b) * float(tx.b) / 255.0f, float(c.a) * float(tx.a) / 255.0f};
      const auto esperado = se_escribe(color) ? mezclar_pixel(color, fondo[n]) : fondo[n];
      ASSERT_EQ(pixeles[n], esperado) << "píxel texturado " << n % ancho << ", " << n / ancho;
    }
  }
}

TEST(Rasterizar, UnTrianguloConUnIndiceFueraDeSuMallaNoSeDibuja) {
  const auto almacen = con_blanca();
  // The mesh sees the first three vertices; the buffer behind it holds three more that cover everything.
  const Color8 c{2, 0, 0, 0};
  const std::vector<Vertice> bufer = {vertice(2, 2, c),   vertice(10, 2, c),  vertice(2, 10, c),
                                      vertice(-9, -9, c), vertice(90, -9, c), vertice(-9, 90, c)};
  const std::vector<std::uint32_t> indices = {0, 1, 5, 0, 1, 2, 4, 3, 5, 0xFFFFFFFFu, 0, 1};
  const Primitiva p{sin_recorte, Malla{blanca, std::span(bufer).first(3), indices}};
  std::vector<std::uint32_t> pixeles(32 * 32, 0);
  rasterizar_mallas(almacen, {&p, 1}, pixeles, 32, 32, 1);

  // Only the one triangle whose three vertices are in the mesh, once.
  const auto solo = dibujar(almacen, {triangulo(bufer[0], bufer[1], bufer[2])}, 32, 32);
  EXPECT_EQ(pixeles, solo);
  EXPECT_EQ(std::count(pixeles.begin(), pixeles.end(), 0x020000u), 36);
}

// NaN, infinities and huge values in positions, clip rectangles, texture coordinates and the scale: every
// conversion saturates (NaN to 0) and nothing is read or written out of place.
TEST(Rasterizar, LosValoresExtremosSeSaturanSinSalirseDeNada) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const IdTextura cuadros{ClaseTextura::usuario, 4};
  auto almacen = con_blanca();
  aplicar(almacen, {{cuadros, 2, 2, {rojo, rojo, rojo, {0, 0, 255, 255}}}});
  auto recortada = [](MallaPrueba m, Recorte r) {
    m.recorte = r;
    return m;
  };
  const auto todo = rectangulo(0, 0, 32, 32, rojo);
  struct Extremo {
    const char* nombre;
    std::vector<MallaPrueba> mallas;
    float ppp;
    std::uint32_t esperado;  // every pixel
  };
  MallaPrueba enormes = rectangulo(0, 0, 32, 32, opaco_blanco);
  enormes.textura = cuadros;
  for (auto& v : enormes.vertices)
    v.u = 1e30f, v.v = 1e38f;
  MallaPrueba sin_uv = enormes;
  for (auto& v : sin_uv.vertices)
    v.u = nan, v.v = -inf;
  // Infinite coordinates differ by NaN from one corner to another: sampled per pixel, any texel but in place.
  MallaPrueba infinitas = enormes;
  for (auto& v : infinitas.vertices)
    v.u = inf, v.v = inf;
  const Extremo casos[] = {
      {"recorte NaN", {recortada(todo, {nan, nan, nan, nan})}, 1, 0},
      {"recorte infinito", {recortada(todo, {-inf, -inf, inf, inf})}, 1, 0xFF0000},
      {"vértice NaN", {triangulo(vertice(nan, 0, rojo), vertice(32, 0, rojo), vertice(0, 32, rojo))}, 1, 0},
      {"vértice infinito", {triangulo(vertice(-inf, 0, rojo), vertice(32, 0, rojo), vertice(0, 32, rojo))}, 1, 0},
      {"vértices enormes", {triangulo(vertice(-1e30f, -1e30f, rojo), vertice(1e30f, -1e30f, rojo), vertice(0, 1e30f, rojo))}, 1,
       0xFF0000},
      {"escala NaN", {todo}, nan, 0},
      {"escala 0", {todo}, 0, 0},
      {"coordenadas enormes toman el último texel", {enormes}, 1, 0x0000FF},
      {"coordenadas NaN toman el primero", {sin_uv}, 1, 0xFF0000},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const auto p = dibujar(almacen, c.mallas, 32, 32, c.ppp);
    EXPECT_EQ(std::count(p.begin(), p.end(), c.esperado), 32 * 32);
  }
  const auto p = dibujar(almacen, {infinitas}, 32, 32);
  EXPECT_EQ(std::count(p.begin(), p.end(), 0xFF0000u) + std::count(p.begin(), p.end(), 0x0000FFu), 32 * 32);
}

TEST(Rasterizar, UnLienzoMasCortoQueSuTamanoNoSeToca) {
  const auto almacen = con_blanca();
  const auto m = rectangulo(0, 0, 32, 32, rojo);
  const Primitiva p{sin_recorte, Malla{blanca, m.vertices, m.indices}};
  std::vector<std::uint32_t> pixeles(32 * 31, 0);
  rasterizar_mallas(almacen, {&p, 1}, pixeles, 32, 32, 1);
  EXPECT_EQ(std::count(pixeles.begin(), pixeles.end(), 0u), 32 * 31);
}

// Random triangles of every shape: thin slivers, edges nearly or exactly along rows and columns, vertices on
// pixel centres, far outside the box. Each row's run must be exactly the pixels the per-pixel test covers.
TEST(Rasterizar, LosTramosDeCadaFilaSonLosPixelesQueCubreLaPruebaPorPixel) {
  std::mt19937 azar(20261217);
  std::uniform_real_distribution<float> pos(-20, 120), poco(-0.01f, 0.01f);
  std::uniform_int_distribution<int> clase(0, 5), medio(-40, 240);
  const float ppps[] = {1, 1.25f, 1.5f, 2};
  int triangulos = 0, filas = 0, pixeles = 0;
  for (int n = 0; n < 20000; ++n) {
    Vertice v[3];
    for (auto& x : v)
      x = vertice(pos(azar), pos(azar), rojo);
    switch (clase(azar)) {
      case 0:  // a sliver: two vertices almost together
        v[1] = vertice(v[0].x + poco(azar), v[0].y + poco(azar), rojo);
        break;
      case 1:  // an edge nearly along a row, and one nearly along a column
        v[1].y = v[0].y + poco(azar) * 0.01f;
        v[2].x = v[0].x + poco(azar) * 0.01f;
        break;
      case 2:  // vertices on half pixels: edges through rows and columns of centres
        for (auto& x : v)
          x = vertice(medio(azar) / 2.0f, medio(azar) / 2.0f, rojo);
        break;
      case 3:  // one vertex far away
        v[2] = vertice(pos(azar) * 1000, pos(azar) * 1000, rojo);
        break;
      default:
        break;
    }
    const float ppp = ppps[n % 4];
    const auto t = detalle::preparar_triangulo(v[0], v[1], v[2], ppp);
    if (!t)
      continue;
    ++triangulos;
    const std::int64_t bx0 = std::max<std::int64_t>(0,
                                                    detalle::entero(std::floor(std::min({t->x[0], t->x[1], t->x[2]})))),
                       bx1 = std::min<std::int64_t>(100,
                                                    detalle::entero(std::ceil(std::max({t->x[0], t->x[1], t->x[2]})))),
                       by0 = std::max<std::int64_t>(0,
                                                    detalle::entero(std::floor(std::min({t->y[0], t->y[1], t->y[2]})))),
                       by1 = std::min<std::int64_t>(100,
                                                    detalle::entero(std::ceil(std::max({t->y[0], t->y[1], t->y[2]}))));
    for (std::int64_t j = by0; j < by1; ++j) {
      const auto tramo = detalle::tramo_de_fila(*t, j, bx0, bx1);
      ++filas;
      for (std::int64_t i = bx0; i < bx1; ++i) {
        const bool en_tramo = i >= tramo.desde && i < tramo.hasta;
        pixeles += en_tramo;
        if (en_tramo != t->cubre(i, j)) {
          ADD_FAILURE() << "triángulo (" << v[0].x << ", " << v[0].y << ") (" << v[1].x << ", " << v[1].y << ") ("
                        << v[2].x << ", " << v[2].y << ") a " << ppp << " ppp, fila " << j << ", columna " << i
                        << ": tramo " << tramo.desde << ".." << tramo.hasta;
          return;
        }
      }
    }
  }
  // The sample must really exercise the rows.
  EXPECT_GT(triangulos, 15000);
  EXPECT_GT(filas, 200000);
  EXPECT_GT(pixeles, 1000000);
}

// Fans of triangles around a centre, wound either way at random, drawn with a colour that adds 2 to red at
// each pass. Checked against the coverage rule worked out in integers (positions on a quarter-pixel grid):
// every pixel is drawn as often as the rule says, and every pixel inside the fan, those on the shared edges
// and the centre included, exactly once.
TEST(Rasterizar, UnAbanicoPintaUnaVezCadaPixelDeSusAristasCompartidas) {
  using I = std::int64_t;
  struct P {
    I x, y;
  };
  auto cruz = [](P o, P a, P b) { return (a.x - o.x) * (b.y - o.y) - (b.x - o.x) * (a.y - o.y); };
  // The coverage rule on integers, vertices and centre in quarter pixels.
  auto cubre = [](const P(&v)[3], P q) {
    const I d = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
    const I s = d > 0 ? 1 : -1;
    for (int k = 0; k < 3; ++k) {
      const P n = v[(k + 1) % 3], p = v[(k + 2) % 3];
      const I e = (p.x - n.x) * (q.y - n.y) - (p.y - n.y) * (q.x - n.x);
      const I dy = s * (p.y - n.y), dx = s * (p.x - n.x);
      if (!(s * e > 0 || (e == 0 && (dy > 0 || (dy == 0 && dx < 0)))))
        return false;
    }
    return true;
  };

  std::mt19937 azar(171226);
  std::uniform_int_distribution<int> lados(3, 9), medio(50, 110), radio(4, 60), moneda(0, 1);
  std::uniform_real_distribution<double> giro(0, 2 * std::numbers::pi);
  const float ppps[] = {1, 1.5f, 2};
  constexpr std::uint32_t lado = 120;
  const Color8 sumar{2, 0, 0, 0};
  const auto almacen = con_blanca();
  int abanicos = 0, en_aristas = 0;
  while (abanicos < 400) {
    const float ppp = ppps[abanicos % 3];
    // Points on a half-point grid, so that pixel positions fall on the quarter-pixel grid at each scale.
    const int n = lados(azar);
    std::vector<double> angulos(static_cast<std::size_t>(n));
    for (auto& a : angulos)
      a = giro(azar);
    std::sort(angulos.begin(), angulos.end());
    const P c{medio(azar), medio(azar)};  // in half points
    std::vector<P> borde;
    for (double a : angulos) {
      const double r = radio(azar);
      borde.push_back({c.x + std::lround(r * std::cos(a)), c.y + std::lround(r * std::sin(a))});
    }
    // Each step around the centre must turn the same way by less than half a turn, and a fan that goes
    // round only once.
    bool valido = true;
    double vuelta = 0;
    for (int i = 0; i < n; ++i) {
      const P a = borde[static_cast<std::size_t>(i)], b = borde[static_cast<std::size_t>((i + 1) % n)];
      valido = valido && cruz(c, a, b) > 0;
      vuelta += std::atan2(static_cast<double>(cruz(c, a, b)),
                           static_cast<double>((a.x - c.x) * (b.x - c.x) + (a.y - c.y) * (b.y - c.y)));
    }
    if (!valido || std::abs(vuelta - 2 * std::numbers::pi) > 1e-6)
      continue;
    ++abanicos;

    auto punto = [&](P h) { return vertice(static_cast<float>(h.x) / 2, static_cast<float>(h.y) / 2, sumar); };
    // In quarter pixels.
    auto cuarto = [&](P h) { return P{std::lround(h.x * 2 * ppp), std::lround(h.y * 2 * ppp)}; };
    MallaPrueba malla;
    malla.vertices.push_back(punto(c));
    for (const P& b : borde)
      malla.vertices.push_back(punto(b));
    std::vector<std::array<P, 3>> tris;
    for (int i = 0; i < n; ++i) {
      std::uint32_t a = static_cast<std::uint32_t>(i + 1), b = static_cast<std::uint32_t>((i + 1) % n + 1);
      if (moneda(azar))
        std::swap(a, b);
      malla.indices.insert(malla.indices.end(), {0, a, b});
      tris.push_back({cuarto(c), cuarto(borde[a - 1]), cuarto(borde[b - 1])});
    }
    const auto pixeles = dibujar(almacen, {malla}, lado, lado, ppp);

    for (I j = 0; j < lado; ++j)
      for (I i = 0; i < lado; ++i) {
        const P q{4 * i + 2, 4 * j + 2};
        int segun_regla = 0;
        bool dentro = false, en_arista = false;
        for (const auto& t : tris) {
          const P v[3] = {t[0], t[1], t[2]};
          segun_regla += cubre(v, q);
          // Inside the closed triangle and off its outer edge: inside the fan.
          const I d = cruz(v[0], v[1], v[2]);
          const I e0 = cruz(v[1], v[2], q), e1 = cruz(v[2], v[0], q), e2 = cruz(v[0], v[1], q);
          const bool cerrado = d > 0 ? (e0 >= 0 && e1 >= 0 && e2 >= 0) : (e0 <= 0 && e1 <= 0 && e2 <= 0);
          if (cerrado && e0 != 0) {
            dentro = true;
            en_arista = en_arista || e1 == 0 || e2 == 0;
          }
        }
        const auto dibujado = static_cast<int>(pixeles[static_cast<std::size_t>(j * lado + i)] >> 16) / 2;
        en_aristas += en_arista;
        if (dibujado != segun_regla || (dentro && dibujado != 1) || dibujado > 1) {
          ADD_FAILURE() << "abanico " << abanicos << " a " << ppp << " ppp, píxel (" << i << ", " << j << "): dibujado "
                        << dibujado << " veces, la regla dice " << segun_regla << (dentro ? ", dentro" : "");
          return;
        }
      }
  }
  // Enough centres fall exactly on shared edges for the check to mean something.
  EXPECT_GT(en_aristas, 1000);
}

}  // namespace
}  // namespace zidivur::pintar_cpu
