#include "app/ventana_principal.h"

#include <gtest/gtest.h>

#include <regex>

#include "../nucleo/temporal.h"
#include "app/esquemas.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::app {
namespace {
using plataforma::Monitor;
using plataforma::Rect;

TEST(PrimeraColocacion, NoventaYDosPorCientoCentrado) {
  struct Caso {
    Monitor m;
    int ancho, alto, x, y;
  };
  const Caso casos[] = {
      {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1}, 1766, 957, 77, 41},
      // Logical 1280 × 700 at scale 2: 1178 × 644 logical, centred in physical pixels.
      {{{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, 2}, 1178, 644, 102, 56},
      {{{1920, 0, 1920, 1080}, {1920, 30, 1920, 1050}, 1}, 1766, 966, 1997, 72},
      // 92 % of 1024 is narrower than the window's minimum there (1004): centred at the width it takes, so
      // its right edge (and its close button) stays on screen.
      {{{0, 0, 1024, 768}, {0, 0, 1024, 740}, 1}, 1004, 681, 10, 29},
      {{{0, 0, 1366, 768}, {0, 0, 1366, 740}, 1}, 1257, 681, 54, 29},
  };
  for (const auto& c : casos) {
    const auto r = colocacion_inicial(c.m);
    EXPECT_EQ(r.ancho, c.ancho);
    EXPECT_EQ(r.alto, c.alto);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
  }
}

TEST(Encaje, UnaVentanaGuardadaEnUnaPantallaMayorCabeEnElAreaDeTrabajo) {
  struct Caso {
    Rect guardada;
    Monitor m;
    Rect esperada;
  };
  const Monitor pequeno{{0, 0, 1024, 768}, {0, 0, 1024, 740}, 1};
  const Caso casos[] = {
      // Stored on a 1920 × 1080 screen: as large as the work area, at its corner.
      {{77, 41, 1766, 994}, pequeno, {0, 0, 1024, 740}},
      // Fits in size, stands out to the right and below: moved in.
      {{600, 500, 800, 600}, pequeno, {224, 140, 800, 600}},
      // Inside already: unchanged.
      {{10, 20, 800, 600}, pequeno, {10, 20, 800, 600}},
      // Left of and above the work area (a panel on the left, at the top).
      {{-50, -10, 800, 600}, {{0, 0, 1152, 864}, {48, 30, 1104, 834}, 1}, {48, 30, 800, 600}},
      // A second monitor to the right; scale 2 (physical work area, logical window).
      {{1800, 0, 900, 700}, {{1920, 0, 1920, 1080}, {1920, 0, 1920, 1080}, 1}, {1920, 0, 900, 700}},
      {{0, 0, 1766, 994}, {{0, 0, 2048, 1536}, {0, 0, 2048, 1480}, 2}, {0, 0, 1024, 740}},
      // No work area known: as stored.
      {{5, 5, 1766, 994}, {{0, 0, 0, 0}, {0, 0, 0, 0}, 1}, {5, 5, 1766, 994}},
  };
  for (const auto& c : casos) {
    const auto r = plataforma::encajar_en_trabajo(c.guardada, c.m);
    EXPECT_EQ(r.x, c.esperada.x);
    EXPECT_EQ(r.y, c.esperada.y);
    EXPECT_EQ(r.ancho, c.esperada.ancho);
    EXPECT_EQ(r.alto, c.esperada.alto);
  }
}

TEST(AnchoMinimo, ElMenorDe1124YElAreaDeTrabajoMenos20) {
  struct Caso {
    std::optional<Monitor> m;
    int ancho;
  };
  const Caso casos[] = {
      {Monitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1}, 1124},
      {Monitor{{0, 0, 1366, 768}, {0, 0, 1366, 740}, 1}, 1124},
      {Monitor{{0, 0, 1024, 768}, {0, 0, 1024, 740}, 1}, 1004},
      // A panel at the side narrows the work area, not the monitor.
      {Monitor{{0, 0, 1152, 864}, {48, 0, 1104, 864}, 1}, 1084},
      // Physical pixels at scale 2: 1024 logical.
      {Monitor{{0, 0, 2048, 1536}, {0, 0, 2048, 1480}, 2}, 1004},
      {Monitor{{0, 0, 800, 600}, {0, 0, 800, 600}, 1}, 780},
      {std::nullopt, 1124},
      {Monitor{{0, 0, 0, 0}, {0, 0, 0, 0}, 1}, 1124},
  };
  for (const auto& c : casos)
    EXPECT_EQ(ancho_minimo(c.m), c.ancho) << (c.m ? c.m->trabajo.ancho : -1);
}

TEST(ReparacionDeGeometria, SoloUnaVentanaQueCubreElMonitorEntero) {
  const Monitor m{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1};
  EXPECT_TRUE(cubre_monitor({0, 0, 1920, 1080}, m));
  EXPECT_TRUE(cubre_monitor({-5, -5, 1930, 1090}, m));
  EXPECT_FALSE(cubre_monitor({0, 0, 1920, 1040}, m));
  EXPECT_FALSE(cubre_monitor({1, 0, 1920, 1080}, m));
}

TEST(BateriaBandeja, UnaLineaPorBateriaYMenosDe128Caracteres) {
  using sensores::Bateria;
  idioma::fijar_idioma("es");
  const auto bateria = [](std::string tipo, std::optional<std::uint8_t> nivel, bool cargando,
                          std::string nombre = "Modelo") {
    Bateria b;
    b.id = "upower:" + tipo;
    b.tipo = std::move(tipo);
    b.nombre = std::move(nombre);
    b.nivel = nivel;
    b.cargando = cargando;
    return b;
  };
  EXPECT_EQ(texto_bateria({}, {}), "Corvalen ZidiVur");
  EXPECT_EQ(texto_bateria({bateria("raton", 80, true), bateria("mando", 50, false), bateria("cascos", std::nullopt, true),
                           bateria("teclado", std::nullopt, false)},
                          {}),
            "Corvalen ZidiVur\nRatón: 80 % \u26A1\nMando: 50 %\nCascos: \u26A1");
  // A device is named as the HUD names it: the user's name for it first.
  EXPECT_EQ(texto_bateria({bateria("cascos", 40, false)}, {{"upower:cascos", "Arctis", true}}),
            "Corvalen ZidiVur\nArctis: 40 %");
  std::vector<Bateria> muchas(20, bateria("otro", 100, false, "Dispositivo"));
  const auto t = texto_bateria(muchas, {});
  EXPECT_LT(texto::longitud(t), 128u);
  EXPECT_EQ(t.find("\n"), 16u);
  EXPECT_GT(texto::longitud(t + "\nDispositivo: 100 %"), 127u);  // one more line would not fit
}

TEST(TrazaVuelta, EmpiezaDeNuevoPorEncimaDe32000Bytes) {
  prueba::CarpetaTemporal t;
  prueba::Variable x("XDG_DATA_HOME", t.ruta().string());
  const auto ruta = t / "com.corvalen.zidivur" / "vuelta_potato.txt";
  std::filesystem::create_directories(ruta.parent_path());
  prueba::escribir(ruta, std::string(40000, 'a'));
  anotar_vuelta_potato("interfaz a la vista");
  const auto corta = prueba::leer(ruta);
  EXPECT_TRUE(std::regex_match(corta, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} interfaz a la vista\n)"))) << corta;
  prueba::escribir(ruta, std::string(31000, 'a'));
  reloj::RelojFalso falso;
  fijar_inicio_vuelta(true);
  falso.avanzar(std::chrono::milliseconds(1250));
  anotar_vuelta_potato("otra");
  fijar_inicio_vuelta(false);
  const auto larga = prueba::leer(ruta);
  EXPECT_EQ(larga.size(), 31000u + corta.size() - std::string("interfaz a la vista").size() + 4 + 10);
  EXPECT_TRUE(larga.ends_with(" (+1.25 s) otra\n")) << larga.substr(31000);
}

TEST(SteamCache, SirveSoloLasDosImagenesDeUnaAppNumerica) {
  prueba::CarpetaTemporal t;
  prueba::Variable h("HOME", t.ruta().string());
  const auto raiz = t / ".local/share/Steam";
  std::filesystem::create_directories(raiz / "steamapps");
  const auto cache = raiz / "appcache/librarycache/570";
  std::filesystem::create_directories(cache / "sub");
  prueba::escribir(cache / "library_600x900.jpg", "\xff\xd8\xff jpeg");
  prueba::escribir(cache / "sub" / "library_hero.jpg", "\x89PNG de verdad");
  prueba::escribir(cache / "header.jpg", "x");
  std::filesystem::create_directories(raiz / "appcache/librarycache/7");
  prueba::escribir(raiz / "appcache/librarycache/7/library_600x900.jpg", "ab");
  // Links in the cache that lead out of Steam: a file and a whole folder of someone else's.
  prueba::escribir(t / "secreto.jpg", "\xff\xd8 fuera de Steam");
  std::filesystem::create_directories(t / "fuera");
  prueba::escribir(t / "fuera" / "library_600x900.jpg", "\xff\xd8 fuera");
  std::filesystem::create_directories(raiz / "appcache/librarycache/8");
  std::filesystem::create_symlink(t / "secreto.jpg", raiz / "appcache/librarycache/8/library_600x900.jpg");
  std::filesystem::create_directory_symlink(t / "fuera", raiz / "appcache/librarycache/9");

  struct Caso {
    const char* ruta;
    int estado;
    const char* tipo;
  };
  const Caso casos[] = {
      {"/570/library_600x900.jpg", 200, "image/jpeg"},
      {"///570/library_600x900.jpg", 200, "image/jpeg"},
      {"/570/library_hero.jpg", 200, "image/png"},  // found in a subfolder, and really a PNG
      {"/7/library_600x900.jpg", 200, "image/jpeg"},  // too short to be a PNG
      {"/570/header.jpg", 404, ""},
      {"/abc/library_600x900.jpg", 404, ""},
      {"/library_600x900.jpg", 404, ""},
      {"/570", 404, ""},
      {"/570/", 404, ""},
      {"/570/sub/library_hero.jpg", 404, ""},
      {"/571/library_hero.jpg", 404, ""},
      {"/8/library_600x900.jpg", 404, ""},
      {"/9/library_600x900.jpg", 404, ""},
  };
  for (const auto& c : casos) {
    const auto r = protocolo_steamcache(c.ruta);
    EXPECT_EQ(r.estado, c.estado) << c.ruta;
    if (c.estado == 200) {
      ASSERT_EQ(r.cabeceras.size(), 2u);
      EXPECT_EQ(r.cabeceras[0], (std::pair<std::string, std::string>{"Content-Type", c.tipo})) << c.ruta;
      EXPECT_EQ(r.cabeceras[1], (std::pair<std::string, std::string>{"Cache-Control", "max-age=86400"}));
    } else {
      EXPECT_TRUE(r.cabeceras.empty() && r.cuerpo.empty()) << c.ruta;
    }
  }
  prueba::Variable sin("HOME", std::nullopt);
  EXPECT_EQ(protocolo_steamcache("/570/library_600x900.jpg").estado, 404);
}

}  // namespace
}  // namespace zidivur::app
