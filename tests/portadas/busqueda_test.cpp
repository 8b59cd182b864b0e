// The title search and the cover completion against the Steam store and Web API played by a TLS server.
#include <gtest/gtest.h>

#include <thread>

#include "../imagenes/tienda_tls.h"
#include "nucleo/json.h"
#include "nucleo/reloj.h"
#include "portadas/busqueda.h"
#include "portadas/completar.h"

namespace zidivur::portadas {
namespace {
namespace fs = std::filesystem;

TEST(Titulos, LasReduccionesDelTitulo) {
  struct Caso {
    const char* de;
    const char* normalizado;
  };
  const Caso normalizados[] = {
      {"Iron Coast 3: Red Tide - Game of the Year Edition", "Iron Coast 3: Red Tide"},
      {"Ashfall 3 GOTY Edition", "Ashfall 3"},
      {"Deluxe Edition", "Deluxe Edition"},
      {"Night Harbor: Definitive Edition", "Night Harbor"},
      {"Vale™ – Anniversary Edition", "Vale"},
      {"  Sky Runner -  ", "Sky Runner"},
      {"Legacy", "Legacy"},  // removing the suffix would leave nothing
      {"Hollow the Remastered", "Hollow"},
      {"Swordlegacy", "Swordlegacy"},  // a suffix glued to a letter is no suffix
  };
  for (const auto& c : normalizados)
    EXPECT_EQ(normalizar_titulo(c.de), c.normalizado) << c.de;
  EXPECT_EQ(clave_titulo("Sky-Runner 2"), "skyrunner2");
  EXPECT_EQ(clave_titulo("Ærø: Straße!"), "ærøstraße");
  EXPECT_EQ(clave_titulo("™ — !"), "");
  EXPECT_EQ(clave_busqueda("Star Voyage III"), "starvoyage3");
  EXPECT_EQ(clave_busqueda("STAR VOYAGE™ III"), "starvoyage3");
  EXPECT_EQ(clave_busqueda("Salt and Iron"), "saltiron");
  EXPECT_EQ(quitar_parentesis("Dune Racer (1998) Classic"), "Dune Racer Classic");
  EXPECT_EQ(quitar_parentesis("a (b (c) d) e) f"), "a e) f");
}

json::Valor items(std::initializer_list<std::pair<const char*, json::Valor>> l) {
  json::Valor a = json::Valor::array();
  for (const auto& [n, id] : l)
    a.push_back({{"name", n}, {"id", id}});
  return {{"total", a.size()}, {"items", a}};
}

TEST(Titulos, LaEleccionEntreLosResultados) {
  struct Caso {
    const char* que;
    const char* titulo;
    json::Valor respuesta;
    std::optional<std::uint64_t> appid;
  };
  const Caso casos[] = {
      {"same title key", "Sky-Runner 2", items({{"Sky Runner 2", 10}}), 10},
      {"roman numerals, pass 2", "Star Voyage III", items({{"Other", 1}, {"STAR VOYAGE™ III", 11}}), 11},
      {"a matching name without a usable id does not stop the pass", "Sky Runner",
       items({{"Sky Runner", -1}, {"SKY RUNNER", 12}}), 12},
      {"edition suffix, pass 3", "Night Harbor Definitive Edition", items({{"Night Harbor", 13}}), 13},
      {"numbered sequel", "Moon Garden", items({{"Moon Garden 2", 14}}), std::nullopt},
      {"add-on material", "Moon Garden", items({{"Moon Garden: Soundtrack", 15}}), std::nullopt},
      {"a longer name of the same game", "Moon Garden", items({{"Moon Garden: Remake", 16}}), 16},
      {"a one-word title has no pass 4", "Garden", items({{"Garden: Remake", 17}}), std::nullopt},
      {"no items array", "Moon Garden", json::Valor{{"items", 3}}, std::nullopt},
      {"not an object", "Moon Garden", json::Valor::array(), std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(elegir_resultado(c.respuesta, clave_titulo(c.titulo), c.titulo), c.appid) << c.que;
}

TEST(AppidDeCarpeta, LosArchivosDelJuegoYDeSuPadre) {
  struct Caso {
    const char* archivo;
    const char* contenido;
    std::optional<std::uint64_t> appid;
  };
  const Caso casos[] = {
      {"steam_appid.txt", " 480 \n", 480},
      {"steam_appid.txt", "+480", 480},
      {"steam_appid.txt", "0", std::nullopt},
      {"steam_appid.txt", "-480", std::nullopt},
      {"steam_appid.txt", "480abc", std::nullopt},
      {"steam_appid.txt", "4 80", std::nullopt},
      {"steam_appid.txt", "99999999999999999999", std::nullopt},
      {"steam_settings/steam_appid.txt", "77", 77},
      {"steam_emu.ini", "[Settings]\r\nAppId = 480 ; comment\r\n", 480},
      {"Steam_Emu.INI", "#AppId=480\nappid=0\nAPPID=55\n", 55},
      {"steam.ini", "AppId=9", 9},
      {"otro.ini", "AppId=9", std::nullopt},
  };
  for (const auto& c : casos) {
    prueba::CarpetaTemporal t;
    const auto juego = t / "juego";
    fs::create_directories(juego / "bin");
    fs::create_directories(fs::path(juego / c.archivo).parent_path());
    prueba::escribir(juego / c.archivo, c.contenido);
    EXPECT_EQ(appid_de_carpeta(juego), c.appid) << c.archivo << ": " << c.contenido;
    EXPECT_EQ(appid_de_carpeta(juego / "bin"), c.appid) << "from below: " << c.archivo;
  }
}

TEST(CacheArchivo, SeEscribeCompactoYUnArchivoInvalidoSeAparta) {
  std::map<std::string, Entrada> e{{"a", {.appid = 5, .fecha = 7, .imagenes = std::pair{"p", ""}}},
                                   {"b", {.appid = std::nullopt, .fecha = 8, .imagenes = std::nullopt}}};
  EXPECT_EQ(cache_a_texto(e), R"({"a":{"appid":5,"fecha":7,"imagenes":["p",""]},"b":{"appid":null,"fecha":8}})");
  EXPECT_EQ(cache_de_texto(cache_a_texto(e)), e);
  for (const auto* malo : {"[]", R"({"a":{"appid":5}})", R"({"a":{"fecha":1,"fecha":2}})", "{} x"}) {
    prueba::CarpetaTemporal t;
    prueba::escribir(t / "portadas.json", malo);
    EXPECT_TRUE(leer_cache_portadas(t.ruta()).entradas.empty()) << malo;
    EXPECT_EQ(prueba::leer(t / "portadas.json.dañado"), malo) << malo;
    EXPECT_FALSE(fs::exists(t / "portadas.json")) << malo;
  }
}

// The store's search and the Web API, answered from tables; "term" values are recorded as received.
class Tienda : public testing::Test {
 protected:
  void SetUp() override {
    tienda = std::make_unique<prueba::TiendaTls>(
        std::vector<std::string>{"store.steampowered.com", "api.steampowered.com"});
    tienda->servidor->Get("/api/storesearch/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m);
      terminos.push_back(req.get_param_value("term"));
      consultas.push_back(req.target);
      if (caido) {
        res.status = 503;
        return;
      }
      const auto it = busquedas.find(req.get_param_value("term"));
      res.set_content(json::compacto(it == busquedas.end() ? items({}) : it->second), "application/json");
    });
    tienda->servidor->Get("/IStoreBrowseService/GetItems/v1/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m);
      entradas_api.push_back(req.get_param_value("input_json"));
      res.set_content(R"({"response":{"store_items":[{"assets":{"library_capsule":"c.jpg","library_hero_2x":"h2.jpg"}}]}})",
                      "application/json");
    });
    tienda->arrancar();
  }
  prueba::CarpetaTemporal datos;
  std::unique_ptr<prueba::TiendaTls> tienda;
  std::mutex m;
  std::map<std::string, json::Valor> busquedas;
  std::vector<std::string> terminos, consultas, entradas_api;
  bool caido = false;
  prueba::Variable sin_steam{"HOME", datos.ruta().string()};  // no Steam folder: no local art
};

TEST_F(Tienda, LosIntentosVanEnOrdenYElResultadoSeGuarda) {
  busquedas["Salt & Iron GOTY"] = items({});
  busquedas["Salt Iron GOTY"] = items({});
  busquedas["Salt & Iron Game of the Year Edition"] = items({{"Salt & Iron Game of the Year Edition", 90}});
  reloj::RelojFalso reloj(reloj::Sistema{std::chrono::seconds{1'800'000'000}});
  auto c = leer_cache_portadas(datos.ruta());
  EXPECT_EQ(buscar_appid_steam(c, "Salt & Iron GOTY"), 90u);
  EXPECT_EQ(terminos, (std::vector<std::string>{"Salt & Iron GOTY", "Salt Iron GOTY",
                                                "Salt & Iron Game of the Year Edition"}));
  // The value arrives encoded: "&" does not split the query.
  EXPECT_NE(consultas.front().find("term=Salt%20%26%20Iron%20GOTY&l=english&cc=US"), std::string::npos);
  EXPECT_EQ(prueba::leer(datos / "portadas.json"), R"({"saltirongoty":{"appid":90,"fecha":1800000000}})");
  EXPECT_EQ(buscar_appid_steam(c, "Salt & Iron GOTY"), 90u);
  EXPECT_EQ(terminos.size(), 3u);
}

TEST_F(Tienda, UnNoEncontradoSeCreeSegunSuEdad) {
  const std::uint64_t ahora = 1'800'000'000;
  struct Caso {
    const char* que;
    std::uint64_t fecha;
    bool busca;
  };
  const Caso casos[] = {
      {"604,799 s old", ahora - 604'799, false},
      {"604,800 s old", ahora - 604'800, true},
      {"before the cut-off", 1'793'649'999, true},
      {"in the future", ahora + 1000, false},
  };
  reloj::RelojFalso reloj(reloj::Sistema{std::chrono::seconds{ahora}});
  for (const auto& c : casos) {
    terminos.clear();
    CachePortadas cache{.ruta = datos / "portadas.json", .entradas = {{"nada", {.fecha = c.fecha}}}, .cambiadas = {}};
    EXPECT_EQ(buscar_appid_steam(cache, "Nada"), std::nullopt) << c.que;
    EXPECT_EQ(!terminos.empty(), c.busca) << c.que;
    EXPECT_EQ(cache.entradas["nada"].fecha, c.busca ? ahora : c.fecha) << c.que;
  }
}

TEST_F(Tienda, UnIntentoFallidoDejaLaCacheComoEstaba) {
  caido = true;
  prueba::escribir(datos / "portadas.json", R"({"otro":{"appid":1,"fecha":2}})");
  auto c = leer_cache_portadas(datos.ruta());
  EXPECT_EQ(buscar_appid_steam(c, "Moon Garden"), std::nullopt);
  EXPECT_EQ(terminos.size(), 1u);
  EXPECT_FALSE(c.entradas.contains("moongarden"));
  EXPECT_EQ(prueba::leer(datos / "portadas.json"), R"({"otro":{"appid":1,"fecha":2}})");
}

TEST_F(Tienda, DosBusquedasALaVezGuardanAmbas) {
  for (int i = 0; i < 8; ++i)
    busquedas["Juego " + std::to_string(i)] = items({{("Juego " + std::to_string(i)).c_str(), 100 + i}});
  auto a = leer_cache_portadas(datos.ruta());
  auto b = leer_cache_portadas(datos.ruta());
  std::thread h1([&] {
    for (int i = 0; i < 8; i += 2)
      buscar_appid_steam(a, "Juego " + std::to_string(i));
  });
  std::thread h2([&] {
    for (int i = 1; i < 8; i += 2)
      buscar_appid_steam(b, "Juego " + std::to_string(i));
  });
  h1.join();
  h2.join();
  const auto final = leer_cache_portadas(datos.ruta());
  EXPECT_EQ(final.entradas.size(), 8u);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(final.entradas.at("juego" + std::to_string(i)).appid, 100u + i);
}

TEST_F(Tienda, LaCompletacionUsaLaApiUnaVezYLuegoLaCache) {
  busquedas["Moon Garden"] = items({{"Moon Garden", 620}});
  prueba::CarpetaTemporal juego;
  prueba::escribir(juego / "steam_appid.txt", "480");
  const std::vector<Candidato> candidatos{{"epic:1", "Moon Garden", std::nullopt},
                                          {"sinlauncher:1", "¡¡!!", juego.ruta()},
                                          {"epic:2", "Nada Que Ver", std::nullopt}};
  const auto r = buscar_portadas(datos.ruta(), candidatos);
  const std::string activos = "https://shared.akamai.steamstatic.com/store_item_assets/steam/apps/";
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].first, "epic:1");
  EXPECT_EQ(r[0].second, (ArteJuego{activos + "620/c.jpg", activos + "620/h2.jpg"}));
  EXPECT_EQ(r[1].first, "sinlauncher:1");
  EXPECT_EQ(r[1].second, (ArteJuego{activos + "480/c.jpg", activos + "480/h2.jpg"}));
  EXPECT_EQ(entradas_api.front(),
            R"({"ids":[{"appid":620}],"context":{"language":"english","country_code":"US"},"data_request":{"include_assets":true}})");
  EXPECT_EQ(entradas_api.size(), 2u);
  // The second run takes the art from the cache; the folder's appid is never cached and asks again.
  buscar_portadas(datos.ruta(), candidatos);
  EXPECT_EQ(entradas_api.size(), 3u);
  EXPECT_EQ(leer_cache_portadas(datos.ruta()).entradas.at("moongarden").imagenes,
            (std::pair<std::string, std::string>{activos + "620/c.jpg", activos + "620/h2.jpg"}));
}

TEST(UrlImagenJuego, SinArteDeLaTiendaQuedanLasDelCdn) {
  prueba::CarpetaTemporal casa;
  prueba::Variable home("HOME", casa.ruta().string());
  const std::string cdn = "https://cdn.akamai.steamstatic.com/steam/apps/7/";
  EXPECT_EQ(url_imagen_juego(7, std::nullopt), (ArteJuego{cdn + "library_600x900.jpg", cdn + "library_hero.jpg"}));
  EXPECT_EQ(url_imagen_juego(7, std::pair<std::string, std::string>{"", "f"}),
            (ArteJuego{cdn + "library_600x900.jpg", "f"}));
}

}  // namespace
}  // namespace zidivur::portadas
