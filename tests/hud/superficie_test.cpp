// Overlay surfaces on a real compositor: run by tests/con_sway (sway headless), captured with grim.
#include "hud/superficie.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "../nucleo/temporal.h"
#include "hud/hilo.h"
#include "sway.h"

namespace zidivur::hud {
namespace {

constexpr std::uint32_t rojo = 0xffff0000, verde = 0xff00ff00, azul = 0xff0000ff;

// Until the surface has shown `n` canvases.
bool presentar_hasta(ConexionOverlay& c, std::size_t n) {
  return prueba::esperar_que([&] { return c.esperar(20) && c.presentados() >= n; });
}

// The screen's pixel while the compositor catches up.
bool pixel_llega(int x, int y, std::uint32_t rgb, ConexionOverlay* c = nullptr) {
  return prueba::esperar_que([&] {
    if (c)
      c->esperar(0);
    const auto cap = prueba::capturar();
    if (cap.ancho > x && cap.alto > y && cap.en(x, y) != rgb && std::getenv("ZIDIVUR_DEPURAR"))
      std::fprintf(stderr, "(%d,%d) = %06x\n", x, y, cap.en(x, y));
    return cap.ancho > x && cap.alto > y && cap.en(x, y) == rgb;
  });
}

class Superficies : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("SWAYSOCK"))
      GTEST_SKIP() << "sin sway: tests/con_sway arranca uno";
    c = ConexionOverlay::conectar();
    ASSERT_TRUE(c);
  }
  std::unique_ptr<ConexionOverlay> c;
};

TEST_F(Superficies, LasSalidasTraenNombreYRectanguloLogico) {
  const auto salidas = c->salidas();
  ASSERT_EQ(salidas.size(), 1u);
  EXPECT_EQ(salidas[0].nombre, "HEADLESS-1");
  EXPECT_EQ(salidas[0].logica(), (Rectangulo{0, 0, 640, 480}));
  ASSERT_FALSE(salidas[0].modos.empty());
}

TEST_F(Superficies, UnLienzoDeDiezPorDiezCreaUnPoolDe4096Bytes) {
  c->crear_capa("corvalen-hud", 0, {}, 10, 10, std::nullopt);
  c->mostrar(prueba::lleno(10, 10, rojo));
  ASSERT_TRUE(presentar_hasta(*c, 1));
  EXPECT_EQ(c->tam_pool(), 4096u);
  EXPECT_TRUE(pixel_llega(320, 240, 0xff0000, c.get()));  // the compositor centres a surface without anchor
}

TEST_F(Superficies, AntesDelPrimerConfigureGanaElUltimoLienzo) {
  c->crear_capa("corvalen-hud", 1 | 4, {20, 0, 0, 30}, 40, 40, std::nullopt);
  EXPECT_FALSE(c->configurada());
  c->mostrar(prueba::lleno(40, 40, rojo));
  c->mostrar(prueba::lleno(40, 40, verde));
  ASSERT_TRUE(presentar_hasta(*c, 1));
  EXPECT_TRUE(pixel_llega(30, 20, 0x00ff00, c.get()));
  EXPECT_EQ(c->presentados(), 1u);
  // Configured: a new canvas goes at once, into the other buffer while the first is on screen.
  c->mostrar(prueba::lleno(40, 40, azul));
  EXPECT_EQ(c->presentados(), 2u);
  EXPECT_TRUE(pixel_llega(69, 59, 0x0000ff, c.get()));
  EXPECT_TRUE(pixel_llega(70, 60, prueba::fondo_sway, c.get()));
}

TEST_F(Superficies, ConEscalaDosUnLienzoDe200Por100MideCienPorCincuenta) {
  ASSERT_TRUE(prueba::swaymsg("output HEADLESS-1 scale 2"));
  ASSERT_TRUE(prueba::esperar_que([&] {
    c->esperar(20);
    const auto s = c->salidas();
    return s.size() == 1 && s[0].escala == 2 && s[0].ancho == 320;
  }));
  c->fijar_escala(2);
  c->crear_capa("corvalen-mirilla", 1 | 4, {10, 0, 0, 10}, 100, 50, std::nullopt);
  auto l = prueba::lleno(200, 100, rojo);
  for (int y = 0; y < 100; ++y)
    l.pixeles[static_cast<std::size_t>(y) * 200 + 199] = azul;  // the last buffer column
  c->mostrar(l);
  ASSERT_TRUE(presentar_hasta(*c, 1));
  // grim captures at the output's scale: one buffer pixel is one captured pixel, from 10 logical = 20 on.
  EXPECT_TRUE(pixel_llega(20, 20, 0xff0000, c.get()));
  const auto cap = prueba::capturar();
  ASSERT_EQ(cap.ancho, 640);
  EXPECT_EQ(cap.en(20 + 198, 20 + 99), 0xff0000u);
  EXPECT_EQ(cap.en(20 + 199, 20 + 99), 0x0000ffu);
  EXPECT_EQ(cap.en(20 + 200, 20), prueba::fondo_sway);
  EXPECT_EQ(cap.en(20, 20 + 100), prueba::fondo_sway);
  ASSERT_TRUE(prueba::swaymsg("output HEADLESS-1 scale 1"));
}

TEST(SinCompositor, NoHayConexionNiHiloNiNadaQueDecir) {
  prueba::CarpetaTemporal vacia;
  prueba::Variable sin_wayland("WAYLAND_DISPLAY", std::nullopt);
  prueba::Variable sin_socket("WAYLAND_SOCKET", std::nullopt);
  prueba::Variable runtime("XDG_RUNTIME_DIR", vacia.ruta().string());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ConexionOverlay::conectar());
  hilo_hud(entorno_vacio());  // returns at once
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace zidivur::hud
