// The catalogue contribution: its gates, the batches and their pauses on a fake clock, a failed batch,
// "catalogo.json" across passes, the records and the save-path templates. The sender is the test's.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <thread>

#include "../comun/hogar.h"
#include "../nucleo/temporal.h"
#include "catalogo/contribucion.h"
#include "nucleo/archivos.h"
#include "nucleo/reloj.h"

namespace zidivur::catalogo {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

tiendas::Juego juego(tiendas::Tienda tienda, std::string id_tienda, std::string nombre) {
  tiendas::Juego j;
  j.tienda = tienda;
  j.id_tienda = std::move(id_tienda);
  j.id = std::string(tiendas::nombre_tienda(tienda)) + ":" + j.id_tienda;
  j.nombre = std::move(nombre);
  return j;
}

std::vector<tiendas::Juego> juegos_gog(int n) {
  std::vector<tiendas::Juego> r;
  for (int i = 1; i <= n; ++i)
    r.push_back(juego(tiendas::Tienda::gog, std::to_string(i), "Juego " + std::to_string(i)));
  return r;
}

class Contribucion : public testing::Test {
 protected:
  void SetUp() override {
    fijar_entorno_contribucion({
        .activado = [this] { return activado; },
        .jugando = [this] { return jugando; },
        .destinos = [this] { return servidor ? std::optional(contribuir::Destino{"https://script.google.com/e"}) : std::nullopt; },
        .enviar = [this](const contribuir::Destino&, const json::Valor& r) -> Resultado<void> {
          lotes.push_back(r);
          dormido_al_enviar.push_back(reloj_.dormido());
          if (lotes.size() == fallar_en)
            return fallo("respuesta 500: roto");
          return {};
        },
    });
  }
  void TearDown() override { fijar_entorno_contribucion({}); }

  fs::path datos() const { return *archivos::carpeta_datos(); }
  std::optional<EstadoCatalogo> estado() const {
    if (!fs::exists(datos() / "catalogo.json"))
      return std::nullopt;
    auto e = leer_estado_catalogo(prueba::leer(datos() / "catalogo.json"));
    EXPECT_TRUE(e) << e.error();
    return e ? std::optional(*e) : std::nullopt;
  }
  void poner_estado(const EstadoCatalogo& e) {
    fs::create_directories(datos());
    prueba::escribir(datos() / "catalogo.json", escribir_estado_catalogo(e));
  }
  std::uint64_t ahora() const { return static_cast<std::uint64_t>(reloj::unix_segundos()); }
  std::vector<std::size_t> tamanos() const {
    std::vector<std::size_t> r;
    for (const auto& l : lotes)
      r.push_back(l["games"].size());
    return r;
  }

  prueba::CarpetaTemporal t;
  prueba::Variable home_{"HOME", t.ruta().string()};
  prueba::Variable xdg_{"XDG_DATA_HOME", std::nullopt};
  reloj::RelojFalso reloj_;
  bool activado = true, jugando = false, servidor = true;
  std::size_t fallar_en = 0;
  std::vector<json::Valor> lotes;
  std::vector<reloj::Duracion> dormido_al_enviar;
};

TEST_F(Contribucion, LasPuertasDeUnaPasada) {
  const auto hace = [&](std::uint64_t s) { return EstadoCatalogo{{}, ahora() - s, 2}; };
  struct Caso {
    const char* que;
    bool activado = true, jugando = false, servidor = true, forzado = false;
    std::optional<EstadoCatalogo> antes;
    std::optional<std::string> error;  // nullopt: it sends the one game
  };
  const Caso casos[] = {
      {"switched off", false, false, true, true, {}, "desactivado"},
      {"a game or a lab test runs", true, true, true, true, {}, "jugando"},
      {"a first pass does not wait", true, false, true, false, {}, std::nullopt},
      {"a pass four days ago", true, false, true, false, hace(4 * 86400), "espera"},
      {"forced ignores the wait", true, false, true, true, hace(60), std::nullopt},
      {"five days ago", true, false, true, false, hace(432000), std::nullopt},
      {"a time in the future waits", true, false, true, false, EstadoCatalogo{{}, ahora() + 1000, 2}, "espera"},
      {"a state of the old format does not wait", true, false, true, false, EstadoCatalogo{{}, ahora(), 1},
       std::nullopt},
      {"no destination", true, false, false, true, {}, "sin servidor"},
  };
  for (const auto& c : casos) {
    fs::remove_all(datos());
    lotes.clear();
    if (c.antes)
      poner_estado(*c.antes);
    activado = c.activado;
    jugando = c.jugando;
    servidor = c.servidor;
    const auto r = contribuir_catalogo(std::vector{juego(tiendas::Tienda::gog, "7", "Siete")}, c.forzado);
    if (c.error) {
      ASSERT_FALSE(r) << c.que;
      EXPECT_EQ(r.error(), *c.error) << c.que;
      EXPECT_TRUE(lotes.empty()) << c.que;
      // Nothing is written by a pass that stops at a gate.
      EXPECT_EQ(estado().has_value(), c.antes.has_value()) << c.que;
    } else {
      ASSERT_TRUE(r) << c.que << ": " << r.error();
      EXPECT_EQ(*r, 1) << c.que;
      const auto e = estado();
      ASSERT_TRUE(e) << c.que;
      EXPECT_EQ(e->enviados, std::vector<std::string>{"gog:7"}) << c.que;
      EXPECT_EQ(e->ultimo, ahora() - 2) << c.que;  // set before the batch and its 2 s pause
      EXPECT_EQ(e->formato, 2u) << c.que;
    }
  }
}

TEST_F(Contribucion, UnaSegundaPasadaNoEsperaALaPrimera) {
  std::mutex m;
  std::condition_variable cv;
  bool dentro = false, soltar = false;
  fijar_entorno_contribucion({.activado =
                                  [&] {
                                    std::unique_lock l(m);
                                    dentro = true;
                                    cv.notify_all();
                                    cv.wait(l, [&] { return soltar; });
                                    return false;
                                  },
                              .jugando = [] { return false; }});
  Resultado<int> primera = 0;
  std::thread h([&] { primera = contribuir_catalogo(std::vector<tiendas::Juego>{}, true); });
  {
    std::unique_lock l(m);
    cv.wait(l, [&] { return dentro; });
  }
  const auto segunda = contribuir_catalogo(std::vector<tiendas::Juego>{}, true);
  {
    std::lock_guard l(m);
    soltar = true;
  }
  cv.notify_all();
  h.join();
  ASSERT_FALSE(segunda);
  EXPECT_EQ(segunda.error(), "en curso");
  ASSERT_FALSE(primera);
  EXPECT_EQ(primera.error(), "desactivado");
}

TEST_F(Contribucion, SeiscientosJuegosEnTresLotesConSuPausa) {
  const auto r = contribuir_catalogo(juegos_gog(600), false);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 600);
  EXPECT_EQ(tamanos(), (std::vector<std::size_t>{250, 250, 100}));
  EXPECT_EQ(dormido_al_enviar, (std::vector<reloj::Duracion>{0s, 2s, 4s}));
  EXPECT_EQ(estado()->enviados.size(), 600u);
  // The batch record, once: its members in order and their forms.
  const auto& l = lotes[0];
  std::vector<std::string> claves;
  for (const auto& [k, _] : l.items())
    claves.push_back(k);
  EXPECT_EQ(claves, (std::vector<std::string>{"format", "v", "id", "created_at", "installation", "machine", "catalog",
                                              "app", "games"}));
  EXPECT_EQ(l["format"], "corvalen.contribution");
  EXPECT_EQ(l["v"], 2);
  const auto id = l["id"].get<std::string>();
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  EXPECT_EQ(l["created_at"], "2023-11-14T22:13:20Z");
  EXPECT_EQ(l["installation"].get<std::string>().size(), 32u);
  EXPECT_NE(l["installation"], lotes[1]["installation"]);  // drawn anew for every batch
  EXPECT_TRUE(l["machine"].is_null());
  EXPECT_EQ(l["catalog"], true);
  EXPECT_EQ(l["app"]["os"], "linux");
  EXPECT_EQ(l["app"]["version"], ZIDIVUR_VERSION);
  EXPECT_EQ(l["games"][0], (json::Valor{{"name", "Juego 1"}, {"store", "gog"}, {"store_id", "1"}, {"install_dir", ""},
                                        {"main_exe", ""}}));
}

TEST_F(Contribucion, DosMilCienJuegosOchoLotesYElRestoEnLaPasadaSiguiente) {
  const auto juegos = juegos_gog(2100);
  auto r = contribuir_catalogo(juegos, false);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 2000);
  EXPECT_EQ(lotes.size(), 8u);
  EXPECT_EQ(estado()->enviados.size(), 2000u);
  lotes.clear();
  r = contribuir_catalogo(juegos, true);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 100);
  ASSERT_EQ(tamanos(), std::vector<std::size_t>{100});
  EXPECT_EQ(lotes[0]["games"][0]["store_id"], "2001");
  // Everything sent: a third pass finds nothing and sends nothing.
  lotes.clear();
  r = contribuir_catalogo(juegos, true);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 0);
  EXPECT_TRUE(lotes.empty());
}

TEST_F(Contribucion, UnFalloEnElSegundoLoteGuardaElPrimeroYPermiteOtraPasadaEnUnaHora) {
  fallar_en = 2;
  testing::internal::CaptureStderr();
  auto r = contribuir_catalogo(juegos_gog(600), false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[catalogo] respuesta 500: roto\n");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 250);
  auto e = estado();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->enviados.size(), 250u);
  EXPECT_EQ(e->enviados.back(), "gog:250");
  EXPECT_EQ(e->ultimo, ahora() - 428400);
  fallar_en = 0;
  lotes.clear();
  reloj_.avanzar(3599s);
  r = contribuir_catalogo(juegos_gog(600), false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "espera");
  reloj_.avanzar(1s);
  r = contribuir_catalogo(juegos_gog(600), false);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 350);
  EXPECT_EQ(lotes[0]["games"][0]["store_id"], "251");
}

TEST_F(Contribucion, UnEstadoDeFormatoUnoSeOlvidaSinEsperar) {
  EstadoCatalogo viejo{{}, ahora(), 1};
  for (int i = 1; i <= 100; ++i)
    viejo.enviados.push_back("gog:" + std::to_string(i));
  poner_estado(viejo);
  const auto r = contribuir_catalogo(juegos_gog(100), false);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 100);
  const auto e = estado();
  EXPECT_EQ(e->formato, 2u);
  EXPECT_EQ(e->enviados, viejo.enviados);
  // The file is compact, members in order.
  EXPECT_TRUE(prueba::leer(datos() / "catalogo.json").starts_with(R"({"enviados":["gog:1",)"));
  EXPECT_NE(prueba::leer(datos() / "catalogo.json").find(R"(],"ultimo":)"), std::string::npos);
}

TEST_F(Contribucion, UnEstadoDanadoSeApartaYCuentaComoPrimeraPasada) {
  fs::create_directories(datos());
  prueba::escribir(datos() / "catalogo.json", R"({"enviados": "no"})");
  testing::internal::CaptureStderr();
  const auto r = contribuir_catalogo(juegos_gog(1), false);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[datos] "), std::string::npos);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 1);
  EXPECT_TRUE(fs::exists(datos() / "catalogo.json.dañado"));
}

TEST_F(Contribucion, LosRegistrosDeLaBiblioteca) {
  const auto carpeta = [&](const std::string& nombre, std::vector<std::string> exes) {
    const auto c = t / ("juegos/" + nombre);
    fs::create_directories(c);
    for (const auto& e : exes)
      prueba::escribir(c / e, std::string(4096, 'x'));
    return c.string();
  };
  auto instalado = [](tiendas::Juego j, std::string c) {
    j.carpeta = std::move(c);
    j.instalado = true;
    return j;
  };
  auto con_id = [](tiendas::Juego j, std::string id) {
    j.id = std::move(id);
    return j;
  };
  const std::vector<tiendas::Juego> biblioteca = {
      instalado(juego(tiendas::Tienda::gog, "1", "Primero"), carpeta("Primero", {"Primero.EXE"})),
      juego(tiendas::Tienda::gog, "1", "Primero otra vez"),
      juego(tiendas::Tienda::sinlauncher, "2", "Suelto"),
      con_id(juego(tiendas::Tienda::epic, "3", "Con id suelto"), "sinlauncher:abc"),
      juego(tiendas::Tienda::gog, "", "Sin id"),
      juego(tiendas::Tienda::gog, std::string(121, '9'), "Id largo"),
      juego(tiendas::Tienda::gog, std::string(120, '8'), "Id de 120"),
      juego(tiendas::Tienda::gog, "4", "Mi Dedicated Server"),
      juego(tiendas::Tienda::gog, "5", "Banda SOUNDTRACK"),
      juego(tiendas::Tienda::gog, "6", ""),
      juego(tiendas::Tienda::gog, "7", "Juego SDK"),
      instalado(juego(tiendas::Tienda::epic, "8", "Con lanzador"), carpeta("Lanzado", {"Launcher.exe"})),
      [&] {
        auto j = juego(tiendas::Tienda::itch, "9", "No instalado");
        j.carpeta = carpeta("Fuera", {"Fuera.exe"});
        return j;
      }(),
  };
  const auto r = contribuir_catalogo(biblioteca, true);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(lotes.size(), 1u);
  const auto registro = [](const char* nombre, const char* tienda, const std::string& id, const char* dir,
                           const char* exe) {
    return json::Valor{{"name", nombre}, {"store", tienda}, {"store_id", id}, {"install_dir", dir}, {"main_exe", exe}};
  };
  const json::Valor esperado = json::Valor::array({
      registro("Primero", "gog", "1", "Primero", "primero.exe"),
      registro("Id de 120", "gog", std::string(120, '8'), "", ""),
      registro("Con lanzador", "epic", "8", "Lanzado", ""),
      registro("No instalado", "itch", "9", "", ""),
  });
  EXPECT_EQ(lotes[0]["games"], esperado) << lotes[0]["games"].dump(1);
}

// A Steam game from Steam's app cache (install folder, launch executables, cloud rules) and the public
// database's knowledge: a record that brings nothing new for its game is neither sent nor remembered.
TEST(ContribucionBd, SoloSeEnviaLoQueLaBaseDeDatosNoSabe) {
  using prueba::cadena;
  using prueba::objeto;
  const auto regla = [](std::string n, std::string raiz, std::string ruta, std::string plataforma) {
    return objeto(std::move(n),
                  {cadena("root", raiz), cadena("path", ruta), objeto("platforms", {cadena("1", plataforma)})});
  };
  struct Caso {
    const char* que;
    std::string sql;
    bool enviado;
  };
  const Caso casos[] = {
      {"unknown to the database", "", true},
      {"known with a main executable and save paths",
       R"(INSERT INTO game_store_ids VALUES ('g', 'steam', '620');
          INSERT INTO game_hints VALUES ('g', 'main_exe', 'x.exe', 'x.exe', 1);
          INSERT INTO save_paths VALUES ('g', '<winDocuments>/x', 0);)",
       false},
      {"known without save paths",
       R"(INSERT INTO game_store_ids VALUES ('g', 'steam', '620');
          INSERT INTO game_hints VALUES ('g', 'main_exe', 'x.exe', 'x.exe', 1);)",
       true},
      {"known without a main executable",
       R"(INSERT INTO game_store_ids VALUES ('g', 'steam', '620');
          INSERT INTO save_paths VALUES ('g', '<winDocuments>/x', 0);)",
       true},
  };
  for (const auto& c : casos) {
    prueba::Hogar h;
    reloj::RelojFalso reloj_;
    fs::create_directories(h.raiz_steam() / "appcache/librarycache/620");
    h.appinfo(prueba::EscritorAppinfo(0x29).app(
        620, objeto("appinfo",
                    {objeto("common", {cadena("name", "Portal Dos"), cadena("type", "game")}),
                     objeto("config", {cadena("installdir", "Portal 2"),
                                       objeto("launch", {objeto("0", {cadena("executable", "launcher.exe")}),
                                                         objeto("1", {cadena("executable", "bin\\Portal2.exe")})})}),
                     objeto("ufs", {objeto("savefiles", {regla("0", "WinMyDocuments", "Juego\\Saves", "Windows"),
                                                         regla("1", "WinMyDocuments", "Juego/Saves/", "all"),
                                                         regla("2", "MacHome", "Mac", "MacOS"),
                                                         regla("3", "WinAppData", "..\\..\\x", "Windows")})})})));
    const auto datos = *archivos::carpeta_datos();
    h.bd_publica(datos, c.sql);
    auto j = juego(tiendas::Tienda::steam, "620", "Portal Dos");  // not installed: the app cache's folder
    std::vector<json::Valor> lotes;
    fijar_entorno_contribucion(
        {.activado = [] { return true; },
         .jugando = [] { return false; },
         .destinos = [] { return std::optional(contribuir::Destino{"https://script.google.com/e"}); },
         .enviar = [&](const contribuir::Destino&, const json::Valor& r) -> Resultado<void> {
           lotes.push_back(r);
           return {};
         }});
    const auto r = contribuir_catalogo(std::vector{j}, true);
    fijar_entorno_contribucion({});
    ASSERT_TRUE(r) << c.que << ": " << r.error();
    EXPECT_EQ(*r, c.enviado ? 1 : 0) << c.que;
    auto e = leer_estado_catalogo(prueba::leer(datos / "catalogo.json"));
    ASSERT_TRUE(e) << c.que;
    EXPECT_EQ(e->enviados, c.enviado ? std::vector<std::string>{"steam:620"} : std::vector<std::string>{}) << c.que;
    if (!c.enviado) {
      EXPECT_TRUE(lotes.empty()) << c.que;
      continue;
    }
    ASSERT_EQ(lotes.size(), 1u) << c.que;
    const json::Valor esperado = {
        {"name", "Portal Dos"},
        {"store", "steam"},
        {"store_id", "620"},
        {"install_dir", "Portal 2"},
        {"main_exe", "portal2.exe"},
        {"save_paths", json::Valor::array({json::Valor{{"template", "<winDocuments>/Juego/Saves"},
                                                       {"origin", "steam_cloud"}}})}};
    EXPECT_EQ(lotes[0]["games"][0], esperado) << c.que << ": " << lotes[0]["games"][0].dump();
  }
}

// Epic's cloud-save folders from Heroic's library cache become templates; one that names only the install
// folder is dropped.
TEST(ContribucionEpic, LaCarpetaDeLaNubeDeEpicSeNormaliza) {
  prueba::Hogar h;
  reloj::RelojFalso reloj_;
  prueba::Variable xdg_config{"XDG_CONFIG_HOME", std::nullopt};
  const auto heroic = h.casa() / ".config/heroic";
  fs::create_directories(heroic / "store_cache");
  prueba::escribir(heroic / "config.json", "{}");
  prueba::escribir(heroic / "store_cache/legendary_library.json",
                   json::compacto({{"library",
                                    {{{"app_name", "Roca"}, {"title", "Roca"}, {"save_folder", "{AppData}/../Roaming/Roca\\Saved"}},
                                     {{"app_name", "Base"}, {"title", "Base"}, {"save_folder", "{InstallDir}/"}}}}}));
  std::vector<json::Valor> lotes;
  fijar_entorno_contribucion({.activado = [] { return true; },
                              .jugando = [] { return false; },
                              .destinos = [] { return std::optional(contribuir::Destino{"https://script.google.com/e"}); },
                              .enviar = [&](const contribuir::Destino&, const json::Valor& r) -> Resultado<void> {
                                lotes.push_back(r);
                                return {};
                              }});
  const auto r = contribuir_catalogo(
      std::vector{juego(tiendas::Tienda::epic, "Roca", "Roca"), juego(tiendas::Tienda::epic, "Base", "Base")}, true);
  fijar_entorno_contribucion({});
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(lotes.size(), 1u);
  const auto& juegos = lotes[0]["games"];
  ASSERT_EQ(juegos.size(), 2u);
  EXPECT_EQ(juegos[0]["save_paths"],
            json::Valor::array({json::Valor{{"template", "<home>/AppData/Roaming/Roca/Saved"}, {"origin", "epic_cloud"}}}));
  EXPECT_FALSE(juegos[1].contains("save_paths"));
}

TEST(PlantillaCatalogo, SeNormalizaOSeRechaza) {
  const std::pair<const char*, std::optional<std::string>> casos[] = {
      {"<winAppData>/../Local/Juego", "<home>/AppData/Local/Juego"},
      {"<WINAPPDATA>/../LocalLow/Juego", "<home>/AppData/LocalLow/Juego"},
      {"<winLocalAppData>/../Roaming/J", "<home>/AppData/Roaming/J"},
      {"<winDocuments>\\Mis Juegos\\\\Guardados\\", "<winDocuments>/Mis Juegos/Guardados"},
      {"<base>/./saves//", "<base>/saves"},
      {"<base>", std::nullopt},
      {"<BASE>/*", std::nullopt},
      {"<base>/saves/../../x", std::nullopt},
      {"saves/<base>", std::nullopt},
      {"<winDocuments>", std::nullopt},
      {"", std::nullopt},
      {"/./", std::nullopt},
  };
  for (const auto& [entrada, salida] : casos)
    EXPECT_EQ(normalizar_plantilla(entrada), salida) << entrada;
}

}  // namespace
}  // namespace zidivur::catalogo
