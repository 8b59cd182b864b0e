// The threads "hud" and "mirilla" on a real compositor (tests/con_sway), without X11: what they show over a
// running game, the crosshair compared pixel by pixel, the hotkeys' flags and a style too large to draw.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "../nucleo/temporal.h"
#include "hud/ajustes/ajustes.h"
#include "hud/hilo.h"
#include "mirilla/ajustes/ajustes.h"
#include "mirilla/hilo.h"
#include "mirilla/imagen.h"
#include "sway.h"
#include "replay/ajustes/estado.h"

namespace zidivur {
namespace {
namespace fs = std::filesystem;

constexpr int ancho_pantalla = 640, alto_pantalla = 480;

// The crosshair canvas of a style without output, centred by the compositor: every pixel as it should look.
bool mirilla_exacta(const prueba::Captura& cap, const mirilla::Mirilla& m) {
  const auto c = mirilla::colocar_mirilla(mirilla::construir_imagen(m), std::nullopt);
  const int x0 = (ancho_pantalla - c->lienzo.ancho) / 2, y0 = (alto_pantalla - c->lienzo.alto) / 2;
  if (cap.ancho != ancho_pantalla)
    return false;
  for (int y = 0; y < c->lienzo.alto; ++y)
    for (int x = 0; x < c->lienzo.ancho; ++x)
      if (cap.en(x0 + x, y0 + y) != prueba::sobre_fondo(c->lienzo.en(x, y)))
        return false;
  return true;
}

bool zona_vacia(const prueba::Captura& cap, int x0, int y0, int x1, int y1) {
  if (cap.ancho != ancho_pantalla)
    return false;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (cap.en(x, y) != prueba::fondo_sway)
        return false;
  return true;
}

// The box of pixels that are not background in a zone.
struct Caja {
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
};
Caja caja(const prueba::Captura& cap, int x0, int y0, int x1, int y1) {
  Caja c;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (cap.en(x, y) != prueba::fondo_sway) {
        c.x0 = std::min(c.x0, x), c.y0 = std::min(c.y0, y), c.x1 = std::max(c.x1, x), c.y1 = std::max(c.y1, y);
      }
  return c;
}

TEST(HilosOverlay, ElHudYLaMirillaSobreUnJuegoSinX11) {
  if (!std::getenv("SWAYSOCK"))
    GTEST_SKIP() << "sin sway: tests/con_sway arranca uno";
  prueba::CarpetaTemporal t;
  prueba::Variable datos("XDG_DATA_HOME", t.ruta().string());
  prueba::Variable sin_x11("DISPLAY", std::nullopt);
  const auto carpeta = t / "com.corvalen.zidivur";
  fs::create_directories(carpeta);
  prueba::escribir(carpeta / "hud.json", R"({"activo":true})");
  prueba::escribir(carpeta / "mirilla.json", R"({"activa":true})");
  const std::string capturas = std::getenv("ZIDIVUR_CAPTURAS") ? std::getenv("ZIDIVUR_CAPTURAS") : "";

  auto entorno = hud::entorno_vacio();
  entorno.juegos = [] { return std::vector<std::string>{"steam:1"}; };
  // Each overlay thread asks for the hotkeys once its compositor connection is made (the once-guard of the
  // real call is tested with the portal).
  static std::atomic<int> pedidos_atajos{0};
  entorno.iniciar_atajos = [] { ++pedidos_atajos; };
  std::thread([entorno] { hud::hilo_hud(entorno); }).detach();
  std::thread([entorno] { mirilla::hilo_mirilla(entorno); }).detach();

  // The crosshair at the centre, exactly; the HUD in the top-left corner, 12 pixels from both edges.
  ASSERT_TRUE(prueba::esperar_que([] { return mirilla_exacta(prueba::capturar(), {}); }));
  ASSERT_TRUE(prueba::esperar_que([] {
    const auto c = caja(prueba::capturar(), 0, 0, 320, 240);
    return c.x0 == 12 && c.y0 == 12;
  }));
  if (!capturas.empty())
    prueba::capturar(capturas + "/hud_y_mirilla.png");
  const auto hud = caja(prueba::capturar(), 0, 0, 320, 240);
  EXPECT_GT(hud.y1 - hud.y0, 5 * 16);  // five rows of 16 px
  ASSERT_TRUE(prueba::esperar_que([] { return pedidos_atajos.load() == 2; }));

  // A style whose canvas would pass 16,384 px a side draws nothing, and the thread goes on.
  mirilla::Mirilla lejos;
  lejos.dx = 1e9f;
  mirilla::AjustesMirilla a;
  a.activa = true;
  a.mirilla = lejos;
  ASSERT_TRUE(mirilla::guardar_mirilla(a));
  mirilla::mirilla_releer() = true;
  ASSERT_TRUE(prueba::esperar_que([] { return zona_vacia(prueba::capturar(), 280, 200, 360, 280); }));
  mirilla::Mirilla otra;
  otra.forma = "t";
  otra.color = "#ff00ff";
  a.mirilla = otra;
  ASSERT_TRUE(mirilla::guardar_mirilla(a));
  mirilla::mirilla_releer() = true;
  ASSERT_TRUE(prueba::esperar_que([&] { return mirilla_exacta(prueba::capturar(), otra); }));

  // The hotkeys' switches hide both; a clip saved meanwhile shows as a badge at the top centre.
  mirilla::mirilla_oculta() = true;
  hud::hud_oculto() = true;
  ASSERT_TRUE(prueba::esperar_que([] {
    const auto cap = prueba::capturar();
    return zona_vacia(cap, 0, 0, 320, 240) && zona_vacia(cap, 280, 200, 360, 280);
  }));
  *replay::ultimo_clip().tomar() = std::pair<std::string, reloj::Monotono>{"Clip 1", reloj::monotono()};
  ASSERT_TRUE(prueba::esperar_que([] {
    const auto c = caja(prueba::capturar(), 0, 0, ancho_pantalla, 120);
    return c.y0 == 12 && c.x0 > 200 && c.x1 < 440 && std::abs((c.x0 + c.x1) / 2 - 320) <= 1;
  }));
  // Under 5 s later it is gone again.
  EXPECT_TRUE(prueba::esperar_que([] { return zona_vacia(prueba::capturar(), 0, 0, ancho_pantalla, 120); }));
}

}  // namespace
}  // namespace zidivur
