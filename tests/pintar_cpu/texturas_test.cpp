#include <gtest/gtest.h>

#include "escena.h"
#include "pintar_cpu/pintar_cpu.h"

namespace zidivur::pintar_cpu {
namespace {

using namespace prueba;

// Texel n of a test image: distinct for every n below 2^24.
Color8 texel_n(std::uint32_t n, std::uint8_t a = 255) {
  return {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n >> 16), a};
}
std::vector<Color8> imagen(std::uint32_t ancho, std::uint32_t alto, std::uint8_t a = 255) {
  std::vector<Color8> v;
  for (std::uint32_t i = 0; i < ancho * alto; ++i)
    v.push_back(texel_n(i, a));
  return v;
}

TEST(Texturas, PonerUnaTexturaEnteraLaCopiaYReemplazaLaDelMismoId) {
  const IdTextura atlas{ClaseTextura::gestionada, 1}, propia{ClaseTextura::usuario, 1};
  AlmacenTexturas almacen;
  auto pixeles = imagen(2, 2);
  const ActualizacionTextura primeras[] = {{atlas, {2, 2, pixeles}}, {propia, {1, 1, std::span(pixeles).first(1)}}};
  actualizar_texturas(almacen, primeras);
  // The store keeps its own copy: the toolkit's image may change or go once the call returns.
  pixeles[0] = {9, 9, 9, 9};
  ASSERT_EQ(almacen.size(), 2u);  // the same value of another kind is another texture
  EXPECT_EQ(almacen[atlas].pixeles, imagen(2, 2));
  EXPECT_EQ(almacen[propia].pixeles, imagen(1, 1));

  const auto otra = imagen(3, 1, 7);
  const ActualizacionTextura reemplazo{atlas, {3, 1, otra}};
  actualizar_texturas(almacen, {&reemplazo, 1});
  EXPECT_EQ(almacen[atlas].ancho, 3u);
  EXPECT_EQ(almacen[atlas].alto, 1u);
  EXPECT_EQ(almacen[atlas].pixeles, otra);
}

// A 4 × 3 texture of texels 0..11 and a patch of texels 100 and up: what lands where, and what is cut.
TEST(Texturas, UnParcheCopiaLoQueCabeYSeCortaEnElBorde) {
  struct Caso {
    const char* nombre;
    std::uint32_t ancho, alto;  // of the patch
    Punto en;
    std::vector<std::uint32_t> esperado;  // the texture after it, row by row
  };
  const Caso casos[] = {
      {"dentro", 2, 2, {1, 1}, {0, 1, 2, 3, 4, 100, 101, 7, 8, 102, 103, 11}},
      {"pasa el borde derecho y el de abajo", 3, 3, {2, 1}, {0, 1, 2, 3, 4, 5, 100, 101, 8, 9, 103, 104}},
      {"empieza en la última columna", 5, 1, {3, 0}, {0, 1, 2, 100, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"empieza fuera por la derecha", 2, 2, {4, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"empieza fuera por abajo", 2, 2, {0, 7}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"una imagen vacía", 0, 0, {0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
  };
  const IdTextura id{ClaseTextura::gestionada, 3};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    AlmacenTexturas almacen;
    aplicar(almacen, {{id, 4, 3, imagen(4, 3)}});
    std::vector<Color8> parche;
    for (std::uint32_t i = 0; i < c.ancho * c.alto; ++i)
      parche.push_back(texel_n(100 + i));
    aplicar(almacen, {{id, c.ancho, c.alto, parche, c.en}});
    std::vector<Color8> esperado;
    for (auto n : c.esperado)
      esperado.push_back(texel_n(n));
    EXPECT_EQ(almacen[id].ancho, 4u);
    EXPECT_EQ(almacen[id].alto, 3u);
    EXPECT_EQ(almacen[id].pixeles, esperado);
  }
}

TEST(Texturas, UnParcheSoloCambiaUnaTexturaQueYaEsta) {
  const IdTextura id{ClaseTextura::usuario, 5};
  AlmacenTexturas almacen;
  // In list order: the patch before the texture is set is dropped, the one after lands.
  aplicar(almacen, {{id, 2, 1, {rojo, rojo}, Punto{0, 0}},
                    {id, 2, 1, {opaco_blanco, opaco_blanco}},
                    {id, 1, 1, {rojo}, Punto{1, 0}}});
  ASSERT_EQ(almacen.size(), 1u);
  EXPECT_EQ(almacen[id].pixeles, (std::vector<Color8>{opaco_blanco, rojo}));

  aplicar(almacen, {{{ClaseTextura::usuario, 6}, 1, 1, {rojo}, Punto{0, 0}}});
  EXPECT_EQ(almacen.size(), 1u);
}

TEST(Texturas, LiberarQuitaLasListadasEIgnoraLasQueFaltan) {
  const IdTextura a{ClaseTextura::gestionada, 1}, b{ClaseTextura::usuario, 1}, ausente{ClaseTextura::usuario, 2};
  AlmacenTexturas almacen;
  aplicar(almacen, {{a, 1, 1, {rojo}}, {b, 1, 1, {rojo}}});
  const IdTextura fuera[] = {ausente, b, b};
  liberar_texturas(almacen, fuera);
  ASSERT_EQ(almacen.size(), 1u);
  EXPECT_TRUE(almacen.contains(a));
  // A mesh on a freed texture draws nothing.
  auto m = rectangulo(0, 0, 4, 4, rojo);
  m.textura = b;
  EXPECT_EQ(dibujar(almacen, {m}, 4, 4), std::vector<std::uint32_t>(16, 0));
}

// An image whose pixels fall short of its size: a patch copies what the image has, a whole texture keeps what
// it was given, and a texel past the end of a texture's pixels reads as opaque white.
TEST(Texturas, UnaImagenMasCortaQueSuTamanoNoSeLeeNiEscribeFuera) {
  const IdTextura id{ClaseTextura::gestionada, 8}, corta{ClaseTextura::gestionada, 9};
  AlmacenTexturas almacen;
  aplicar(almacen, {{id, 2, 2, imagen(2, 2)}, {id, 2, 2, {texel_n(50), texel_n(51), texel_n(52)}, Punto{0, 0}}});
  EXPECT_EQ(almacen[id].pixeles, (std::vector<Color8>{texel_n(50), texel_n(51), texel_n(52), texel_n(3)}));

  aplicar(almacen, {{corta, 2, 2, {rojo, rojo, rojo}}});
  ASSERT_EQ(almacen[corta].pixeles.size(), 3u);
  // Stretched over 4 × 4 pixels: the last texel is the missing one.
  auto m = rectangulo(0, 0, 4, 4, opaco_blanco, true);
  m.textura = corta;
  const auto p = dibujar(almacen, {m}, 4, 4);
  EXPECT_EQ(p[0], 0xFF0000u);
  EXPECT_EQ(p[3 * 4 + 3], 0xFFFFFFu);
  EXPECT_EQ(std::count(p.begin(), p.end(), 0xFFFFFFu), 4);
}

}  // namespace
}  // namespace zidivur::pintar_cpu
