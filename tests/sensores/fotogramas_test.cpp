/*
 * Checks how one frame rate is chosen from the frame-time windows of several processes: a process
 * inside a game's folder wins, then the front window's, then the one with most intervals, and
 * processes silent for too long do not compete. Most tests hand the chooser built processes and a
 * fixed instant. The last one goes through the shared slots and the Linux reader instead, so it
 * needs the fake clock and a session that empties the slots when it ends.
 */
#include <gtest/gtest.h>

#include "maquina.h"
#include "nucleo/reloj.h"
#include "sensores/linux/sensores_linux.h"

namespace zidivur::sensores {
namespace {

using namespace std::chrono_literals;

// A fixed instant well past the clock's zero, so the ages subtracted from it stay positive and the
// results do not depend on when the test runs.
const reloj::Monotono ahora{std::chrono::hours(10)};

// A process whose window holds `intervalos` frame times summing to `suma_ms`, the last `hace` ago.
fps::ProcesoFps proceso(std::uint32_t intervalos, double suma_ms, std::string programa = {},
                        std::chrono::milliseconds hace = 100ms, reloj::Monotono cuando = ahora) {
  fps::ProcesoFps p;
  // The sum is split evenly, so 60 intervals over 1000 ms become 60 entries of about 16.67 ms;
  // with no intervals the division is skipped and the window stays empty.
  p.ventana.assign(intervalos, intervalos ? suma_ms / intervalos : 0);
  p.suma_ventana = suma_ms;
  p.ultima = cuando - hace;
  p.ruta = std::move(programa);
  return p;
}

// Puts a session with these processes in the shared slot for the test's length.
struct ConSesion {
  explicit ConSesion(fps::ProcesosFps procesos, std::vector<std::string> carpetas = {}) {
    fps::MedicionFps m;
    *m.procesos->tomar() = std::move(procesos);
    *fps::medicion_fps().tomar() = std::move(m);
    *fps::carpetas_en_juego().tomar() = std::move(carpetas);
  }
  // Both slots are shared by the whole process, so a session left behind would give later readings
  // a frame rate.
  ~ConSesion() {
    fps::medicion_fps().tomar()->reset();
    fps::carpetas_en_juego().tomar()->clear();
  }
};

TEST(Fotogramas, ElProcesoDelJuegoVaPrimeroLuegoElDelFrenteLuegoElDeMas) {
  struct Caso {
    const char* nombre;
    fps::ProcesosFps procesos;
    std::optional<std::uint32_t> frente;
    std::optional<float> fps;
  };
  // Already in normalised form: lower case, forward slashes and a final slash. The processes'
  // paths below are not, and must be normalised before the prefix is compared.
  const std::vector<std::string> carpetas = {"/juegos/celeste/", "c:/games/hades/"};
  // Nearly every window sums 1000 ms, so the interval count is also the expected rate. In the
  // fifth case process 7 is in front and has 200 intervals, but it has been silent for 1600 ms, so
  // process 6 wins with 100.
  const Caso casos[] = {
      {"dentro de la carpeta del juego, aunque otro tenga más",
       {{10, proceso(60, 1000, "/Juegos/Celeste/Celeste.bin")}, {20, proceso(144, 1000, "/usr/bin/firefox")}},
       20,
       60},
      {"la ruta de Windows se normaliza", {{10, proceso(30, 1000, "C:\\Games\\Hades\\Hades.exe")}, {11, proceso(90, 1000)}},
       std::nullopt, 30},
      {"de los del juego, el de más intervalos; a igualdad el último",
       {{1, proceso(50, 1000, "/juegos/celeste/a")}, {2, proceso(70, 1000, "/juegos/celeste/b")},
        {3, proceso(70, 1000, "/juegos/celeste/c")}, {4, proceso(10, 1000, "/juegos/celeste/d")}},
       std::nullopt, 70},
      {"sin juego, el de la ventana del frente", {{5, proceso(40, 1000)}, {6, proceso(100, 1000)}}, 5, 40},
      {"sin juego ni frente vivo, el de más intervalos",
       {{5, proceso(40, 1000)}, {6, proceso(100, 1000)}, {7, proceso(200, 1000, {}, 1600ms)}},
       7,
       100},
      {"un juego que calla hace 1,5 s ya no cuenta",
       {{1, proceso(60, 1000, "/juegos/celeste/a", 1500ms)}, {2, proceso(30, 1000)}},
       std::nullopt, 30},
      {"sin suma no hay proceso vivo", {{1, proceso(60, 0)}}, std::nullopt, std::nullopt},
      {"una carpeta es un prefijo de carpeta, no de nombre",
       {{1, proceso(60, 1000, "/juegos/celestial/x")}, {2, proceso(90, 1000)}},
       std::nullopt, 90},
      {"nada", {}, std::nullopt, std::nullopt},
  };
  for (const auto& c : casos) {
    const auto r = elegir_fotogramas(c.procesos, carpetas, ahora, [&] { return c.frente; });
    if (!c.fps) {
      EXPECT_FALSE(r) << c.nombre;
      continue;
    }
    ASSERT_TRUE(r) << c.nombre;
    EXPECT_EQ(r->fps, *c.fps) << c.nombre;
  }
}

TEST(Fotogramas, LaVentanaDelFrenteSoloSePreguntaSiHaceFalta) {
  int preguntas = 0;
  const fps::ProcesosFps procesos = {{1, proceso(60, 1000, "/juegos/celeste/a")}};
  (void)elegir_fotogramas(procesos, {"/juegos/celeste/"}, ahora, [&]() -> std::optional<std::uint32_t> {
    ++preguntas;
    return 1;
  });
  EXPECT_EQ(preguntas, 0);
}

TEST(Fotogramas, LaTasaYElTiempoPorCuadroVanConUnDecimal) {
  const fps::ProcesosFps procesos = {{1, proceso(59, 1003.4)}};
  // With no game folders and no way to ask for the front window, the only live process wins by its
  // interval count.
  const auto r = elegir_fotogramas(procesos, {}, ahora, nullptr);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->fps, 58.8f);           // 59 / 1.0034 = 58.80
  EXPECT_EQ(r->frametime_ms, 17.0f);  // 1003.4 / 59 = 17.007
}

TEST(Fotogramas, LaRutaDeUnJuegoSeNormalizaComoSusCarpetas) {
  // Lower-casing reaches accented letters too, and a missing final slash is added.
  EXPECT_EQ(fps::normalizar_ruta("C:\\Juegos\\ÉXITO"), "c:/juegos/éxito/");
  EXPECT_EQ(fps::normalizar_ruta("/a/b/"), "/a/b/");
}

// The reader takes the frame rate from the frame-time state the receiver keeps.
TEST(Fotogramas, LaLecturaTomaElEstadoDeFotogramas) {
  reloj::RelojFalso reloj;
  prueba::Maquina m;
  std::optional<Muestra> muestra;
  {
    // Stamped with reloj::monotono() and not with the fixed instant, because the reader measures
    // the age on the program's clock.
    ConSesion sesion({{4242, proceso(120, 1000, "/juegos/celeste/celeste.bin", 200ms, reloj::monotono())}},
                     {"/juegos/celeste/"});
    auto s = detectar_sensores();
    muestra = leer_sensores_linux(s);
  }
  // Without a session the table is not there to read.
  auto s = detectar_sensores();
  EXPECT_FALSE(leer_sensores_linux(s).fps);
  EXPECT_EQ(muestra->fps, 120.f);
  // 1000 ms / 120 = 8.33, kept to one decimal.
  EXPECT_EQ(muestra->frametime_ms, 8.3f);
  EXPECT_FALSE(muestra->fuentes.contains("fps"));
}

}  // namespace
}  // namespace zidivur::sensores
