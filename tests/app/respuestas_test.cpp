// The library's answers: release dates, and games taken out of the library and given back.
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "contribuir/ciclo.h"
#include "../comandos/invocar.h"
#include "../comun/llamadas.h"
#include "../nucleo/temporal.h"
#include "../tiendas/escritor_appinfo.h"
#include "app/estados.h"
#include "comandos/comandos.h"
#include "comunidad/marcas.h"
#include "lanzar/comandos.h"
#include "nucleo/disco.h"
#include "nucleo/reloj.h"
#include "requisitos/requisitos.h"
#include "tiendas/clasificar.h"
#include "tiendas/comandos.h"
#include "tiendas/sin_launcher.h"
#include "contribuir/ajustes.h"

namespace zidivur::app {
namespace {
namespace fs = std::filesystem;
using prueba::invocar;

tiendas::Juego juego(const std::string& id, tiendas::Tienda t, const std::string& id_tienda) {
  tiendas::Juego j;
  j.id = id;
  j.tienda = t;
  j.id_tienda = id_tienda;
  j.nombre = id;
  return j;
}

// A home with a Steam root whose app info dates apps 10 and 40; the data folder; the library in memory.
class Respuestas : public testing::Test {
 protected:
  void SetUp() override {
    requisitos::olvidar_cache_requisitos();
    comunidad::olvidar_marcas();
    tiendas::sueltos_olvidar_cache();
    fs::create_directories(raiz / "steamapps");
    fs::create_directories(raiz / "appcache");
    fs::create_directories(datos);
    using prueba::cadena, prueba::objeto;
    auto app = [](std::vector<prueba::ItemKv> comun) {
      return objeto("appinfo", {objeto("common", std::move(comun))});
    };
    prueba::escribir(raiz / "appcache/appinfo.vdf",
                     prueba::EscritorAppinfo(0x29)
                         .app(10, app({cadena("name", "Diez"), cadena("steam_release_date", "1000")}))
                         .app(20, app({cadena("name", "Veinte")}))
                         .app(40, app({cadena("name", "Cuarenta"), cadena("original_release_date", "4000")}))
                         .bytes());
    registrar_estado(b);
    lanzar::registrar_comandos();
    tiendas::registrar_comandos();
    // The cycle the shell installs, recorded with the games and whether it was forced.
    contribuir::fijar_ciclo([](const std::vector<json::Valor>& j, bool f) {
      prueba::anotar("enviar_contribuciones " + std::to_string(j.size()) + (f ? " true" : " false"));
      return std::string("nada nuevo");
    });
  }
  void TearDown() override {
    contribuir::fijar_ciclo({});
    comandos::olvidar_comandos();
    requisitos::olvidar_cache_requisitos();
    comunidad::olvidar_marcas();
    tiendas::sueltos_olvidar_cache();
  }

  void poner(std::vector<tiendas::Juego> juegos) {
    auto g = b.bloquear();
    (*g)->clear();
    for (auto& j : juegos)
      (*g)->emplace(j.id, j);
  }

  prueba::CarpetaTemporal casa;
  prueba::Variable home{"HOME", casa.ruta().string()};
  prueba::Variable xdg{"XDG_DATA_HOME", (casa / "datos").string()};
  fs::path raiz = casa / ".local/share/Steam";
  fs::path datos = casa / "datos/com.corvalen.zidivur";
  Biblioteca b;
};

TEST_F(Respuestas, LasFechasVienenDeSteamYSiNoDeLaCache) {
  using tiendas::Tienda;
  prueba::escribir(datos / "requisitos.json", R"({
      "steam:10": {"appid": 10, "minimo": null, "recomendado": null, "fecha": 1, "salida": 5, "con_salida": true},
      "steam:20": {"appid": 20, "minimo": {"ram_gb": 8.0, "gpu": null, "cpu": 3, "vram_gb": null,
                   "gpu_texto": null, "cpu_texto": "x"}, "recomendado": null, "fecha": 1, "salida": 2000},
      "epic:e": {"appid": 10, "fecha": 1},
      "epic:f": {"appid": 30, "salida": 3000, "otra": true},
      "gog:sin": {"fecha": 1}})");
  poner({juego("steam:10", Tienda::steam, "10"), juego("steam:20", Tienda::steam, "20"),
         juego("epic:e", Tienda::epic, "e"), juego("epic:f", Tienda::epic, "f"), juego("gog:g", Tienda::gog, "g"),
         juego("gog:sin", Tienda::gog, "sin"), juego("steam:x", Tienda::steam, "+40"),
         juego("steam:y", Tienda::steam, "-40")});
  auto r = invocar("fechas_salida");
  ASSERT_TRUE(r) << r.error();
  // The app info beats salida; salida fills in; another store's game is dated through the cache's appid.
  EXPECT_TRUE(json::iguales(*r, json::Valor{{"steam:10", 1000}, {"steam:20", 2000}, {"epic:e", 1000},
                                            {"epic:f", 3000}, {"steam:x", 4000}}))
      << r->dump();

  // Without Steam only salida dates; the file was read once and is not read again.
  fs::remove_all(raiz);
  prueba::escribir(datos / "requisitos.json", "{}");
  r = invocar("fechas_salida");
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(json::iguales(*r, json::Valor{{"steam:10", 5}, {"steam:20", 2000}, {"epic:f", 3000}})) << r->dump();

  poner({});
  EXPECT_EQ(invocar("fechas_salida")->dump(), "{}");
}

TEST_F(Respuestas, UnaCacheDanadaSeApartaYNoDaFechas) {
  prueba::escribir(datos / "requisitos.json", R"({"steam:20": {"salida": 1, "salida": 2}})");
  poner({juego("steam:10", tiendas::Tienda::steam, "10"), juego("steam:20", tiendas::Tienda::steam, "20")});
  const auto r = invocar("fechas_salida");
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(json::iguales(*r, json::Valor{{"steam:10", 1000}})) << r->dump();
  EXPECT_EQ(prueba::leer(datos / "requisitos.json.dañado"), R"({"steam:20": {"salida": 1, "salida": 2}})");
}

// Reads that keep failing with EIO (injected at the disk seam): no dates from the file, which is moved aside
// with its bytes, so the refresher's next write cannot replace what it held.
TEST_F(Respuestas, UnaCacheIlegibleSeApartaYNoDaFechas) {
  const std::string cache = R"({"steam:20": {"salida": 2000}})";
  prueba::escribir(datos / "requisitos.json", cache);
  poner({juego("steam:10", tiendas::Tienda::steam, "10"), juego("steam:20", tiendas::Tienda::steam, "20")});
  reloj::RelojFalso reloj;  // the waits between the four reads
  struct SinAverias {
    ~SinAverias() { disco::quitar_decorador(); }
  } limpiar;
  std::vector<disco::Averia> averias;
  for (std::uint64_t i = 1; i <= 4; ++i)
    averias.push_back({disco::Llamada::leer, i, EIO, "/requisitos.json"});
  disco::instalar_decorador({.averias = averias});
  testing::internal::CaptureStderr();
  const auto r = invocar("fechas_salida");
  testing::internal::GetCapturedStderr();
  disco::quitar_decorador();
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(json::iguales(*r, json::Valor{{"steam:10", 1000}})) << r->dump();
  EXPECT_EQ(prueba::leer(datos / "requisitos.json.dañado"), cache);
  EXPECT_FALSE(fs::exists(datos / "requisitos.json"));
}

TEST_F(Respuestas, UnaBibliotecaEnvenenadaDaSuMensaje) {
  try {
    auto g = b.bloquear();
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(invocar("fechas_salida").error(), texto_envenenado);
  EXPECT_EQ(invocar("clasificar_quitar", {{"id", "steam:10"}, {"esJuego", true}}).error(), texto_envenenado);
}

// A Steam game installed, a game added by hand and a folder of games, through the real scan.
class Ocultar : public Respuestas {
 protected:
  void SetUp() override {
    Respuestas::SetUp();
    prueba::escribir(raiz / "steamapps/appmanifest_570.acf",
                     R"("AppState" { "appid" "570" "name" "Dota 2" "StateFlags" "4" "installdir" "dota" })");
    fs::create_directories(casa / "sueltos/bravo");
    prueba::escribir(casa / "sueltos/bravo/bravo.exe", "MZ");
    fs::create_directories(casa / "Juegos/Mi Juego");
    prueba::escribir(casa / "Juegos/Mi Juego/juego.exe", "MZ");
    ASSERT_TRUE(tiendas::anadir_juego_suelto(casa / "sueltos/bravo/bravo.exe"));
    ASSERT_TRUE(tiendas::anadir_carpeta_suelta(casa / "Juegos"));
    manual = tiendas::id_sin_launcher((casa / "sueltos/bravo/bravo.exe").string());
    carpeta = tiendas::id_sin_launcher((casa / "Juegos/Mi Juego/juego.exe").string());
  }

  std::vector<std::string> listados() {
    const auto r = invocar("listar_juegos");
    EXPECT_TRUE(r) << r.error();
    std::vector<std::string> ids;
    for (const auto& j : *r)
      ids.push_back(j["id"]);
    std::ranges::sort(ids);
    return ids;
  }
  std::vector<std::string> todos() {
    std::vector<std::string> v{"steam:570", manual, carpeta};
    std::ranges::sort(v);
    return v;
  }
  std::vector<std::string> sin(const std::string& id) {
    auto v = todos();
    std::erase(v, id);
    return v;
  }
  json::Valor marcas() { return *json::parsear(prueba::leer(datos / "clasificados.json")); }

  std::string manual, carpeta;
};

TEST_F(Ocultar, QuitarYDevolverJuegosDeCadaClase) {
  ASSERT_EQ(listados(), todos());
  // A game not in the library: the lookup's message, nothing written.
  EXPECT_FALSE(invocar("clasificar_quitar", {{"id", "steam:1"}, {"esJuego", true}}));
  EXPECT_FALSE(fs::exists(datos / "clasificados.json"));

  // A folder game: its mark has no store id; it is out of the map at once and of the next scan.
  ASSERT_TRUE(invocar("clasificar_quitar", {{"id", carpeta}, {"esJuego", false}}));
  EXPECT_TRUE(json::iguales(marcas()["marcas"][carpeta],
                            json::Valor{{"es_juego", false}, {"nombre", "Mi Juego"}, {"tienda", "sinlauncher"},
                                        {"id_tienda", ""}, {"enviada", false}}));
  EXPECT_FALSE(b.con([&](auto& m) { return m.contains(carpeta); }).value());
  EXPECT_EQ(listados(), sin(carpeta));

  // Twice: one mark, the second answer, unsent again (the first was sent meanwhile, and the game came back
  // into the map with a scan made before the mark).
  ASSERT_TRUE(invocar("clasificar_quitar", {{"id", "steam:570"}, {"esJuego", true}}));
  ASSERT_TRUE(invocar("clasificar_devolver", {{"id", "steam:570"}}));
  ASSERT_EQ(listados(), sin(carpeta));
  ASSERT_TRUE(comunidad::modificar_marcas([](comunidad::Marcas& m) {
    m["steam:570"] = {true, "Dota 2", "steam", "570", true};
  }));
  ASSERT_TRUE(invocar("clasificar_quitar", {{"id", "steam:570"}, {"esJuego", false}}));
  EXPECT_TRUE(json::iguales(marcas()["marcas"]["steam:570"],
                            json::Valor{{"es_juego", false}, {"nombre", "Dota 2"}, {"tienda", "steam"},
                                        {"id_tienda", "570"}, {"enviada", false}}));
  EXPECT_EQ(marcas()["marcas"].size(), 2u);

  // A game added by hand keeps its entry, so that giving it back brings it back.
  ASSERT_TRUE(invocar("clasificar_quitar", {{"id", manual}, {"esJuego", true}}));
  EXPECT_EQ(listados(), (std::vector<std::string>{}));
  EXPECT_EQ(tiendas::leer_sin_launcher().juegos.size(), 1u);

  // Sorted by name whatever the case ("bravo" before "Dota 2", unlike bytes).
  const auto ocultos = invocar("clasificar_ocultos");
  ASSERT_TRUE(ocultos);
  std::vector<std::string> nombres;
  for (const auto& o : *ocultos)
    nombres.push_back(o["nombre"]);
  EXPECT_EQ(nombres, (std::vector<std::string>{"bravo", "Dota 2", "Mi Juego"}));
  EXPECT_EQ((*ocultos)[0].dump(), R"({"id":")" + manual + R"(","nombre":"bravo","tienda":"sinlauncher","es_juego":true})");

  for (const auto& id : {manual, carpeta, std::string("steam:570")})
    ASSERT_TRUE(invocar("clasificar_devolver", {{"id", id}}));
  EXPECT_EQ(listados(), todos());
  EXPECT_EQ(invocar("clasificar_ocultos")->dump(), "[]");
}

// After a restart the saved library is painted first: a game hidden since the last scan is neither in it
// nor back in the shared map, where commands would find it.
TEST_F(Ocultar, UnJuegoOcultoNoVuelveConLaBibliotecaGuardada) {
  ASSERT_EQ(listados(), todos());  // the scan saved all three in "biblioteca.json"
  ASSERT_TRUE(invocar("clasificar_quitar", {{"id", "steam:570"}, {"esJuego", true}}));
  // A new process: the map empty, the marks not loaded yet.
  poner({});
  comunidad::olvidar_marcas();
  const auto r = invocar("listar_juegos_guardados");
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(r->is_array()) << r->dump();
  std::vector<std::string> ids;
  for (const auto& j : *r)
    ids.push_back(j["id"]);
  std::ranges::sort(ids);
  EXPECT_EQ(ids, sin("steam:570"));
  EXPECT_FALSE(b.con([](auto& m) { return m.contains("steam:570"); }).value());
  EXPECT_TRUE(b.con([&](auto& m) { return m.contains(manual); }).value());
}

TEST_F(Ocultar, UnaEscrituraFallidaFallaYElJuegoSigue) {
  ASSERT_EQ(listados(), todos());
  ASSERT_TRUE(invocar("clasificar_quitar", {{"id", carpeta}, {"esJuego", false}}));
  // A folder in the file's place: the write fails, also for root.
  fs::remove(datos / "clasificados.json");
  fs::create_directories(datos / "clasificados.json/x");
  const auto r = invocar("clasificar_quitar", {{"id", "steam:570"}, {"esJuego", true}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No se pudieron guardar los cambios en el disco.");
  EXPECT_TRUE(b.con([&](auto& m) { return m.contains("steam:570"); }).value());
  EXPECT_EQ(listados(), sin(carpeta));
  EXPECT_FALSE(invocar("clasificar_devolver", {{"id", carpeta}}));
  EXPECT_EQ(listados(), sin(carpeta));
}

TEST_F(Ocultar, DosHilosOcultandoALaVezGuardanAmbos) {
  ASSERT_EQ(listados(), todos());
  std::thread otro([&] { EXPECT_TRUE(tiendas::clasificar_quitar(b, manual, true)); });
  EXPECT_TRUE(tiendas::clasificar_quitar(b, carpeta, false));
  otro.join();
  comunidad::olvidar_marcas();
  EXPECT_EQ(comunidad::ids_marcados(), (std::unordered_set<std::string>{manual, carpeta}));
}

TEST_F(Ocultar, SoloConLasContribucionesActivasEmpiezaUnCiclo) {
  ASSERT_EQ(listados(), todos());
  const auto ciclos = [] {
    return std::ranges::count_if(prueba::llamadas(),
                                 [](const std::string& l) { return l.starts_with("enviar_contribuciones "); });
  };
  // The listing above may have started its own cycle: wait for it, then count from nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  prueba::olvidar_llamadas();
  ASSERT_TRUE(invocar("clasificar_quitar", {{"id", manual}, {"esJuego", true}}));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(ciclos(), 0);

  prueba::escribir(datos / "contribuir.json", R"({"activado": true})");
  contribuir::olvidar_ajustes_contribuir();  // the settings are read once per run
  ASSERT_TRUE(invocar("clasificar_quitar", {{"id", carpeta}, {"esJuego", true}}));
  for (int i = 0; i < 100 && ciclos() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // A mark is sent at once: no games needed, the waits skipped.
  EXPECT_EQ(prueba::llamadas(), std::vector<std::string>{"enviar_contribuciones 0 true"});
}

}  // namespace
}  // namespace zidivur::app
