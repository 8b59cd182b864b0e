// The two stores' requirements against a TLS server playing their hosts, the cache's written form, and the
// prefetch over a library on a fake clock.
#include <gtest/gtest.h>

#include "../imagenes/tienda_tls.h"
#include "../nucleo/temporal.h"
#include "nucleo/json.h"
#include "nucleo/reloj.h"
#include "requisitos/requisitos.h"
#include "requisitos/tiendas.h"

namespace zidivur::requisitos {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Dates land on noon UTC: 15 March 2015 is 1426377600 at midnight plus 43200. Day and month may
// come in either order and in any case. A part that cannot be used falls back to the first: Q3
// 2024 names no month and gives 1 January, 31 Feb gives 1 February. The years 1969 and 2100 are
// refused, 1970 and 2099 accepted.
TEST(FechaSalida, Textos) {
  const std::vector<std::pair<const char*, std::optional<std::uint64_t>>> casos = {
      {"15 Mar, 2015", 1426420800}, {"Mar 15, 2015", 1426420800}, {"MARCH 15 2015", 1426420800},
      {"Coming soon", {}},          {"Q3 2024", 1704110400},      {"31 Feb, 2020", 1580558400},
      {"29 Feb, 2020", 1582977600}, {"1 Jan, 1969", {}},          {"1 Jan, 2100", {}},
      {"+2020 Feb", 1580558400},    {"-5 2020", 1577880000},      {"32 Jan, 1970", 43200},
      {"", {}},                     {"dec 31\t2099", 4102401600},
  };
  for (const auto& [t, esperado] : casos)
    EXPECT_EQ(fecha_salida_texto(t), esperado) << t;
}

// Apostrophes and trademark signs vanish without leaving a gap, and an ampersand becomes the word
// and. Other characters outside ASCII letters and digits turn into a hyphen, with runs merged and
// the ends trimmed: Pokémon gives pok-mon, while ÀRBOL loses its leading hyphen and gives rbol.
TEST(SlugEpic, Titulos) {
  const std::vector<std::pair<const char*, const char*>> casos = {
      {"Assassin's Creed® Unity: Gold", "assassins-creed-unity-gold"},
      {"Tom Clancy’s The Division™ 2", "tom-clancys-the-division-2"},
      {"Ratchet & Clank", "ratchet-and-clank"},
      {"  --Pokémon   Go!--  ", "pok-mon-go"},
      {"™®", ""},
      {"ÀRBOL", "rbol"},
  };
  for (const auto& [t, esperado] : casos)
    EXPECT_EQ(slug_epic(t), esperado) << t;
}

TEST(Cache, CuandoSeBuscaOtraVez) {
  const Req nivel{.ram_gb = 8.0f};
  // mes is 30 days in seconds, 30 × 86400. corte has to match the cut-off in the tested code,
  // since the rows stand exactly on it and one second before it.
  const std::uint64_t corte = 1'792'360'000, mes = 2'592'000;
  struct Caso {
    const char* que;
    std::optional<Entrada> e;
    std::uint64_t ahora;
    bool buscar;
  };
  // A level of either kind settles an entry for good, except that one with an appid is asked again
  // until con_salida is set. An empty entry expires after more than 30 days, or at once if dated
  // before the cut-off. The future row guards the unsigned subtraction: now minus a later date
  // would wrap to a huge age and trigger a search.
  const std::vector<Caso> casos = {
      {"sin entrada", {}, corte, true},
      {"fecha 0", Entrada{.minimo = nivel, .fecha = 0, .con_salida = true}, corte, true},
      {"appid sin con_salida", Entrada{.appid = 1, .minimo = nivel, .fecha = 5}, corte, true},
      {"con nivel, vieja", Entrada{.appid = 1, .minimo = nivel, .fecha = 5, .con_salida = true}, corte * 2, false},
      {"solo recomendado", Entrada{.recomendado = nivel, .fecha = 5}, corte * 2, false},
      {"vacía antes del corte", Entrada{.fecha = corte - 1, .con_salida = true}, corte, true},
      {"vacía reciente", Entrada{.fecha = corte, .con_salida = true}, corte + mes, false},
      {"vacía de hace más de 30 días", Entrada{.fecha = corte, .con_salida = true}, corte + mes + 1, true},
      {"vacía del futuro", Entrada{.fecha = corte + 10 * mes, .con_salida = true}, corte, false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(necesita_busqueda(c.e ? &*c.e : nullptr, c.ahora), c.buscar) << c.que;
}

TEST(Cache, FormaEscrita) {
  MapaRequisitos m;
  m["epic:a"] = Entrada{.fecha = 7};
  m["steam:1"] = Entrada{.appid = 1,
                         .minimo = Req{.ram_gb = 8.0f, .vram_gb = 1.5f, .gpu_texto = "GTX 970"},
                         .fecha = 9,
                         .salida = 43200,
                         .con_salida = true};
  const auto texto = texto_cache_requisitos(m);
  // The release pair, salida and con_salida, is written just for the entry that has con_salida
  // set; the other absent values appear as null.
  EXPECT_EQ(texto,
            R"({"epic:a":{"appid":null,"minimo":null,"recomendado":null,"fecha":7},)"
            R"("steam:1":{"appid":1,"minimo":{"ram_gb":8.0,"gpu":null,"cpu":null,"vram_gb":1.5,"gpu_texto":"GTX 970","cpu_texto":null},)"
            R"("recomendado":null,"fecha":9,"salida":43200,"con_salida":true}})");
  const auto leido = leer_cache_requisitos(texto);
  ASSERT_TRUE(leido);
  EXPECT_EQ(*leido, m);
  // A float that has no short decimal form is still written so that it reads back the same.
  const MapaRequisitos raro{{"x", Entrada{.minimo = Req{.ram_gb = 0.1f + 0.2f}, .fecha = 1}}};
  EXPECT_EQ(leer_cache_requisitos(texto_cache_requisitos(raro)), raro);
  // A repeated key makes the whole text unreadable instead of letting one of the two values win.
  EXPECT_FALSE(leer_cache_requisitos(R"({"x":{"fecha":1,"fecha":2}})"));
}

// A home with a data folder, and a TLS server that plays the two stores' hosts.
class Tiendas : public testing::Test {
 protected:
  // Both routes are set before the server starts. Their handlers answer from the steam and epic
  // maps, which each test fills, and log every request so that a test can check what was asked and
  // in which order. An id without an answer gets HTTP 500, a slug without one 404.
  void SetUp() override {
    olvidar_cache_requisitos();
    fs::create_directories(datos);
    tienda.servidor->Get("/api/appdetails", [this](const httplib::Request& req, httplib::Response& res) {
      // Handlers run on the server's threads, so the maps and logs are touched under the mutex.
      std::lock_guard l(m);
      consultas.push_back(req.target);
      const auto id = req.get_param_value("appids");
      const auto it = steam.find(id);
      if (it == steam.end()) {
        res.status = 500;
        return;
      }
      res.set_content(it->second, "application/json");
    });
    tienda.servidor->Get(R"(/api/en-US/content/products/(.*))", [this](const httplib::Request& req,
                                                                       httplib::Response& res) {
      std::lock_guard l(m);
      const std::string slug = req.matches[1];
      slugs.push_back(slug);
      const auto it = epic.find(slug);
      if (it == epic.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "application/json");
    });
    tienda.arrancar();
  }
  void TearDown() override {
    // The server must stop first: its handlers use the mutex, maps and logs, which are declared
    // after it and so are destroyed before it.
    tienda.parar();
    // The prefetch callbacks set by the derived fixture capture this, so they are replaced before
    // the fixture goes away.
    fijar_entorno_precarga({});
    olvidar_cache_requisitos();
  }

  // Wraps the data in the store's envelope, an object keyed by the id as text with a success flag.
  static std::string steam_con(std::uint64_t id, const std::string& data) {
    return "{\"" + std::to_string(id) + "\":{\"success\":true,\"data\":" + data + "}}";
  }

  prueba::CarpetaTemporal casa;
  prueba::Variable home{"HOME", casa.ruta().string()};
  prueba::Variable xdg{"XDG_DATA_HOME", (casa / "datos").string()};
  prueba::Variable dir_steam{"ZIDIVUR_DIR_TIENDA_STEAM", "https://tienda.prueba"};
  prueba::Variable dir_epic{"ZIDIVUR_DIR_CONTENIDO_EPIC", "https://epic.prueba"};
  fs::path datos = casa / "datos/com.corvalen.zidivur";
  prueba::TiendaTls tienda{{"tienda.prueba", "epic.prueba"}};
  std::mutex m;
  std::map<std::string, std::string> steam, epic;
  std::vector<std::string> consultas, slugs;
};

TEST_F(Tiendas, SteamNivelesYFecha) {
  steam["570"] = steam_con(570, R"({"release_date":{"coming_soon":false,"date":"9 Jul, 2013"},
      "pc_requirements":{"minimum":"<strong>Minimum:</strong><br><ul><li>Processor: Dual core from Intel or AMD at 2.8 GHz</li><li>Memory: 4 GB RAM</li></ul>",
                         "recommended":"Graphics: GTX 1060"}})");
  // With no requirements the store sends an empty list where an object would otherwise stand; this
  // must read as no levels, not as an error.
  steam["10"] = steam_con(10, R"({"release_date":{"date":"Coming soon"},"pc_requirements":[]})");
  steam["11"] = steam_con(11, R"({"release_date":{"date":"1 Nov, 2000"},"pc_requirements":[]})");
  // A refusal by the store is a valid answer with nothing in it, unlike broken JSON or an HTTP
  // error, which make the call fail.
  steam["12"] = R"({"12":{"success":false}})";
  steam["13"] = "esto no es JSON";
  auto r = requisitos_steam(570);
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(r->minimo && r->recomendado);
  EXPECT_EQ(r->minimo->cpu, 1500u);
  EXPECT_EQ(r->minimo->ram_gb, 4.0f);
  EXPECT_EQ(r->recomendado->gpu, 10000u);
  EXPECT_EQ(r->salida, 1373371200u);
  EXPECT_EQ(consultas.front(), "/api/appdetails?appids=570&l=english&cc=US");

  r = requisitos_steam(10);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->minimo || r->recomendado || r->salida);
  r = requisitos_steam(11);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->minimo || r->recomendado);
  EXPECT_EQ(r->salida, 973080000u);
  r = requisitos_steam(12);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->minimo || r->recomendado || r->salida);
  EXPECT_FALSE(requisitos_steam(13));
  const auto error = requisitos_steam(99);  // HTTP 500
  ASSERT_FALSE(error);
  // The message has to carry the HTTP status.
  EXPECT_NE(error.error().find("500"), std::string::npos) << error.error();
}

TEST_F(Tiendas, EpicSlugsYDetalles) {
  // Windows' details sit deep in the document, after a "systems" list of another system.
  epic["juego-normal"] = R"({"pages":[{"data":{"requirements":{"systems":[
      {"systemType":"macOS","details":[{"title":"Memory","minimum":"64 GB"}]},
      {"systemType":"Windows","details":[
        {"title":"Processor","minimum":"","recommended":"Ryzen 5 3600"},
        {"title":"Graphics","recommended":"RTX 3060"},
        {"title":"Memory","recommended":"16 GB"},
        {"title":"OS","recommended":"Windows 10"}]}]}}}]})";
  // The full title is tried first and gets a 404, then the second title is found. The empty and
  // absent minimum texts leave no minimum level, and the 64 GB of the macOS entry must not appear
  // in the result.
  auto r = requisitos_epic("Juego Normal: Edición Oro", "Juego Normal");
  EXPECT_EQ(r.estado, NivelesEpic::Estado::encontrado);
  EXPECT_FALSE(r.minimo);
  ASSERT_TRUE(r.recomendado);
  EXPECT_EQ(r.recomendado->cpu, 17400u);
  EXPECT_EQ(r.recomendado->gpu, 17000u);
  EXPECT_EQ(r.recomendado->ram_gb, 16.0f);
  EXPECT_EQ(slugs, (std::vector<std::string>{"juego-normal-edici-n-oro", "juego-normal"}));

  // Two equal slugs are one request; an HTTP error is "nothing", not "no connection".
  slugs.clear();
  r = requisitos_epic("Otro", "otro");
  EXPECT_EQ(r.estado, NivelesEpic::Estado::nada);
  EXPECT_EQ(slugs, std::vector<std::string>{"otro"});
  epic["vacio"] = R"({"systems":[{"systemType":"Windows","details":{}}],"x":{"systems":[{"systemType":"Windows","details":[{"title":"Memory","minimum":"8 GB"}]}]}})";
  // The first Windows entry whose details are not a list ends that list's search, not the document's.
  r = requisitos_epic("Vacio", "Vacio");
  EXPECT_EQ(r.estado, NivelesEpic::Estado::encontrado);
  ASSERT_TRUE(r.minimo);
  EXPECT_EQ(r.minimo->ram_gb, 8.0f);
  EXPECT_EQ(requisitos_epic("™", "").estado, NivelesEpic::Estado::nada);  // no slug, no request
}

// Nothing listens on the local port given here, so the connection itself fails. That is a
// different state from an HTTP error: the prefetch stores nothing for it.
TEST_F(Tiendas, EpicSinConexion) {
  prueba::Variable nadie{"ZIDIVUR_DIR_CONTENIDO_EPIC", "https://127.0.0.1:1"};
  const auto r = requisitos_epic("Juego", "Juego Dos");
  EXPECT_EQ(r.estado, NivelesEpic::Estado::sin_conexion);
  EXPECT_TRUE(slugs.empty());
}

// The prefetch on a fake clock: its pauses are counted, none is waited.
class Precarga : public Tiendas {
 protected:
  void SetUp() override {
    // The base fixture comes first, as it clears the cache and starts the server the prefetch will
    // talk to.
    Tiendas::SetUp();
    // The callbacks replace the rest of the program: plus is the flag that stops a run, one title
    // is known as Steam's 570, titles pass unchanged, and each notice is counted.
    fijar_entorno_precarga({.plus = [this] { return plus.load(); },
                            .appid_steam = [](std::string_view nombre) -> std::optional<std::uint64_t> {
                              if (nombre == "Con Steam")
                                return 570;
                              return std::nullopt;
                            },
                            .normalizar_titulo = [](std::string_view t) { return std::string(t); },
                            .avisar = [this] { ++avisos; }});
    reloj.emplace(reloj::Sistema{std::chrono::seconds{1'800'000'000}});
  }
  void TearDown() override {
    reloj.reset();
    Tiendas::TearDown();
  }
  // Reads the file rather than the cache in memory, so the tests prove what was saved. An
  // unreadable file gives a marker key, to tell it from an empty map.
  MapaRequisitos en_archivo() {
    auto r = leer_cache_requisitos(prueba::leer(datos / "requisitos.json"));
    return r ? *r : MapaRequisitos{{"ilegible", {}}};
  }
  static JuegoRequisitos juego(std::string tienda, std::string id_tienda, std::string nombre = "x") {
    return {tienda + ":" + id_tienda, tienda, id_tienda, std::move(nombre)};
  }

  std::atomic<bool> plus{false};
  std::atomic<int> avisos{0};
  std::optional<reloj::RelojFalso> reloj;
};

TEST_F(Precarga, GuardaLoQueFaltaConSusPausas) {
  steam["570"] = steam_con(570, R"({"release_date":{"date":"9 Jul, 2013"},"pc_requirements":{"minimum":"Memory: 4 GB"}})");
  steam["440"] = steam_con(440, R"({"pc_requirements":[]})");
  epic["epico"] = R"({"systems":[{"systemType":"Windows","details":[{"title":"GPU","minimum":"GTX 970"}]}]})";
  prueba::escribir(datos / "requisitos.json",
                   R"({"steam:1":{"appid":1,"minimo":{"ram_gb":2},"fecha":5,"con_salida":true}})");
  requisitos_precargar({juego("steam", "1"), juego("steam", "+440"), juego("steam", "-440"), juego("gog", "g"),
                        juego("epic", "e", "Con Steam"), juego("epic", "f", "Epico")});
  // The complete entry is not asked again; +440 is 440; -440 and the GOG game get empty entries; the Epic game
  // that the covers know as Steam's 570 gets Steam's answer; the other one Epic's.
  EXPECT_EQ(consultas, (std::vector<std::string>{"/api/appdetails?appids=440&l=english&cc=US",
                                                 "/api/appdetails?appids=570&l=english&cc=US"}));
  EXPECT_EQ(slugs, std::vector<std::string>{"epico"});
  const auto m = en_archivo();
  ASSERT_EQ(m.size(), 6u);
  const auto ahora = 1'800'000'000u;
  EXPECT_EQ(m.at("steam:+440"), (Entrada{.appid = 440, .fecha = ahora, .con_salida = true}));
  EXPECT_EQ(m.at("steam:-440"), (Entrada{.fecha = ahora + 1, .con_salida = true}));  // after one pause of 1.6 s
  // Two pauses of 1.6 s make 3.2, and the date keeps whole seconds, hence 3.
  EXPECT_EQ(m.at("gog:g"), (Entrada{.fecha = ahora + 3, .con_salida = true}));
  EXPECT_EQ(m.at("epic:e").appid, 570u);
  EXPECT_EQ(m.at("epic:e").salida, 1373371200u);
  EXPECT_EQ(m.at("epic:e").minimo->ram_gb, 4.0f);
  EXPECT_EQ(m.at("epic:f").minimo->gpu, 9700u);
  EXPECT_FALSE(m.at("epic:f").appid);
  // Five of the six games are handled and each is followed by a pause, the last and those without
  // a request included; the complete entry costs none.
  EXPECT_EQ(reloj->dormido(), 5 * 1600ms);
  // Fewer than ten games were handled, so the save at the end is the only one to notify.
  EXPECT_EQ(avisos.load(), 1);
}

TEST_F(Precarga, TresFallosDeSteamTerminan) {
  steam["1"] = steam_con(1, R"({"pc_requirements":{"minimum":"Memory: 4 GB"}})");
  requisitos_precargar({juego("steam", "1"), juego("steam", "2"), juego("steam", "3"), juego("steam", "4"),
                        juego("steam", "5")});
  // Two pauses of 60 s, then the third failure ends the run: game 5 is never asked; game 1 is saved.
  EXPECT_EQ(consultas.size(), 4u);
  // One pause of 1.6 s follows the success and two of 60 s the first two failures; the third adds
  // none.
  EXPECT_EQ(reloj->dormido(), 1600ms + 120s);
  const auto m = en_archivo();
  // A failed game gets no entry, so a later run will ask for it again.
  ASSERT_EQ(m.size(), 1u);
  EXPECT_TRUE(m.contains("steam:1"));
  EXPECT_EQ(avisos.load(), 1);
}

// Games 2 and 9 fail, 1 succeeds, 8 and 7 fail, 3 succeeds. If the success did not reset the
// count, game 8 would be the third failure and the run would end after four requests instead of
// six.
TEST_F(Precarga, UnFalloSeOlvidaTrasUnExito) {
  steam["1"] = steam_con(1, "{}");
  steam["3"] = steam_con(3, "{}");
  requisitos_precargar({juego("steam", "2"), juego("steam", "9"), juego("steam", "1"), juego("steam", "8"),
                        juego("steam", "7"), juego("steam", "3")});
  EXPECT_EQ(consultas.size(), 6u);
  EXPECT_EQ(reloj->dormido(), 4 * 60s + 2 * 1600ms);
  EXPECT_EQ(en_archivo().size(), 2u);
}

TEST_F(Precarga, LaVentanaReducidaLaPara) {
  // The flag turns on during the pause after the first game, so the run stops before the second;
  // what was done by then is still saved and notified.
  reloj->al_dormir = [this](reloj::Duracion) { plus = true; };
  requisitos_precargar({juego("gog", "a"), juego("gog", "b"), juego("gog", "c")});
  EXPECT_EQ(en_archivo().size(), 1u);
  EXPECT_EQ(avisos.load(), 1);
}

TEST_F(Precarga, CadaDiezGuardaYAvisa) {
  std::vector<JuegoRequisitos> juegos;
  for (int i = 0; i < 21; ++i)
    juegos.push_back(juego("gog", std::to_string(i)));
  std::vector<std::size_t> en_disco;
  // Runs at each pause, so element k is the number of entries on disk after game k + 1, or 0 while
  // there is no file.
  reloj->al_dormir = [&](reloj::Duracion) { en_disco.push_back(fs::exists(datos / "requisitos.json") ? en_archivo().size() : 0); };
  requisitos_precargar(juegos);
  // One notice each after games 10 and 20, and one for the last save with all 21.
  EXPECT_EQ(avisos.load(), 3);
  EXPECT_EQ(en_disco[8], 0u);
  // The tenth game's pause already sees ten entries, so the save comes before the pause; the count
  // then stays at 10 until the twentieth game.
  EXPECT_EQ(en_disco[9], 10u);
  EXPECT_EQ(en_disco[18], 10u);
  EXPECT_EQ(en_disco[19], 20u);
  EXPECT_EQ(en_archivo().size(), 21u);
}

TEST_F(Precarga, NadaQueBuscarAunAsiGuardaYAvisa) {
  prueba::escribir(datos / "requisitos.json", R"({"steam:1":{"appid":1,"minimo":{"ram_gb":2},"fecha":5,"con_salida":true}})");
  requisitos_precargar({juego("steam", "1")});
  EXPECT_TRUE(consultas.empty());
  EXPECT_EQ(reloj->dormido(), 0ns);
  EXPECT_EQ(avisos.load(), 1);
  EXPECT_EQ(en_archivo().size(), 1u);
}

TEST_F(Precarga, EpicSinRespuestaNoGuardaNiEspera) {
  prueba::Variable nadie{"ZIDIVUR_DIR_CONTENIDO_EPIC", "https://127.0.0.1:1"};
  requisitos_precargar({juego("epic", "a", "Sin Red")});
  // With no answer there is no entry and no pause, so a lost connection is not taken for a game
  // without requirements.
  EXPECT_EQ(reloj->dormido(), 0ns);
  EXPECT_TRUE(en_archivo().empty());
}

// A damaged cache is moved aside before the prefetch's save writes the new one.
TEST_F(Precarga, CacheDanadaApartadaNoPisada) {
  // The repeated fecha makes this file unreadable. The bytes must survive unchanged under the
  // other name, and the new file holds just the game of this run.
  prueba::escribir(datos / "requisitos.json", R"({"steam:1":{"fecha":1,"fecha":2}})");
  requisitos_precargar({juego("gog", "a")});
  EXPECT_EQ(prueba::leer(datos / "requisitos.json.dañado"), R"({"steam:1":{"fecha":1,"fecha":2}})");
  EXPECT_EQ(en_archivo().size(), 1u);
}

}  // namespace
}  // namespace zidivur::requisitos
