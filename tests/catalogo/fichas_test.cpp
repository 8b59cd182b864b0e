// Store cards, the card command and the genres against the Steam store played by a TLS server on
// 127.0.0.1 under its real name.
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "../comandos/invocar.h"
#include "../imagenes/tienda_tls.h"
#include "catalogo/comandos.h"
#include "catalogo/fichas.h"
#include "catalogo/generos.h"
#include "../tiendas/escritor_kv.h"
#include "nucleo/reloj.h"
#include "nucleo/tr.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"

namespace zidivur::catalogo {

void PrintTo(const DatosTienda& d, std::ostream* o) { *o << a_json(d).dump(); }

namespace {
namespace fs = std::filesystem;
using prueba::CarpetaTemporal;

void escribir(const fs::path& p, const std::string& texto) {
  fs::create_directories(p.parent_path());
  prueba::escribir(p, texto);
}

// The store's appdetails: an answer (status and body) per appid, the queries as received, and requests
// per appid. A request can be held until the test lets it go.
class Tienda : public testing::Test {
 protected:
  void SetUp() override {
    tienda = std::make_unique<prueba::TiendaTls>(std::vector<std::string>{"store.steampowered.com"});
    tienda->servidor->Get("/api/appdetails", [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock l(m);
      const auto app = req.get_param_value("appids");
      consultas.push_back(req.target);
      ++pedidas[app];
      ++en_curso;
      cambio.notify_all();
      cambio.wait(l, [&] { return !retener; });
      const auto it = respuestas.find(app);
      if (it == respuestas.end()) {
        res.set_content(R"({")" + app + R"(":{"success":false}})", "application/json");
      } else {
        res.status = it->second.first;
        res.set_content(it->second.second, "application/json");
      }
    });
    tienda->arrancar();
  }
  void TearDown() override {
    {
      std::lock_guard l(m);
      retener = false;
    }
    cambio.notify_all();
    idioma::fijar_idioma("es");
  }

  void responder(const std::string& app, const json::Valor& data, int estado = 200) {
    std::lock_guard l(m);
    respuestas[app] = {estado, json::compacto({{app, {{"success", true}, {"data", data}}}})};
  }
  void responder_crudo(const std::string& app, std::string cuerpo, int estado = 200) {
    std::lock_guard l(m);
    respuestas[app] = {estado, std::move(cuerpo)};
  }
  int pedidas_de(const std::string& app) {
    std::lock_guard l(m);
    return pedidas[app];
  }
  json::Valor archivo() const { return *json::parsear(prueba::leer(datos.ruta() / "fichas.json")); }

  CarpetaTemporal datos;
  std::unique_ptr<prueba::TiendaTls> tienda;
  std::mutex m;
  std::condition_variable cambio;
  std::map<std::string, std::pair<int, std::string>> respuestas;
  std::map<std::string, int> pedidas;
  std::vector<std::string> consultas;
  int en_curso = 0;
  bool retener = false;
};

const json::Valor completa = {
    {"short_description", "Un <b>gran</b> juego &quot;de&quot; Sol &amp; Luna &#39;90 &amp;quot;x  "},
    {"developers", {"Estudio A", 7, "Estudio B"}},
    {"publishers", {"Editora"}},
    {"genres", {{{"id", "1"}, {"description", "Acción"}}, {{"id", "2"}}, "Rol", {{"description", "Aventura"}}}},
    {"release_date", {{"coming_soon", false}, {"date", "3 MAR 2021"}}},
    {"metacritic", {{"score", 85}, {"url", "x"}}},
};

TEST_F(Tienda, LaFichaSeConstruyeDeLosDatos) {
  struct Caso {
    const char* que;
    json::Valor data;
    DatosTienda es;
  };
  auto con = [](json::Valor base, const char* miembro, json::Valor v) {
    base[miembro] = std::move(v);
    return base;
  };
  const DatosTienda llena{"Un gran juego \"de\" Sol & Luna '90 &quot;x", {"Estudio A", "Estudio B"}, {"Editora"},
                          {"Acción", "Aventura"}, "3 MAR 2021", 85};
  auto sin_nota = llena;
  sin_nota.metacritic.reset();
  const Caso casos[] = {
      {"every field, markup and entities", completa, llena},
      {"score -1", con(completa, "metacritic", {{"score", -1}}), sin_nota},
      {"score 85.5", con(completa, "metacritic", {{"score", 85.5}}), sin_nota},
      {"score beyond 32 bits", con(completa, "metacritic", {{"score", 4294967296ull}}), sin_nota},
      {"no metacritic", [&] { auto d = completa; d.erase("metacritic"); return d; }(), sin_nota},
      {"a '>' outside markup is dropped, an open '<' hides the rest",
       con(completa, "short_description", " a > b <i>c</i> d < e"), [&] {
         auto d = llena;
         d.descripcion = "a  b c d";
         return d;
       }()},
      {"members of other types", {{"short_description", 3}, {"developers", "A"}, {"genres", {{"description", 1}}},
                                  {"release_date", "hoy"}, {"metacritic", 85}}, DatosTienda{}},
      {"data not an object: an empty card, still stored", json::Valor::array(), DatosTienda{}},
  };
  int n = 100;
  for (const auto& c : casos) {
    const auto app = std::to_string(n++);
    responder(app, c.data);
    auto cache = leer_fichas(datos.ruta());
    EXPECT_EQ(leer_ficha_steam(cache, app), c.es) << c.que;
    EXPECT_EQ(cache.fichas.at(app), c.es) << c.que;
    // Stored as given, the score as null when absent, and read back the same.
    EXPECT_EQ(leer_fichas(datos.ruta()).fichas.at(app), c.es) << c.que;
  }
  const auto a = archivo();
  EXPECT_EQ(a["100"].dump(),
            R"({"descripcion":"Un gran juego \"de\" Sol & Luna '90 &quot;x","desarrolladores":["Estudio A","Estudio B"],)"
            R"("editores":["Editora"],"generos":["Acción","Aventura"],"fecha":"3 MAR 2021","metacritic":85})");
  EXPECT_TRUE(a["101"]["metacritic"].is_null());
  // Written compact.
  EXPECT_EQ(prueba::leer(datos.ruta() / "fichas.json").find('\n'), std::string::npos);
}

TEST_F(Tienda, ElIdiomaEligeClaveYPeticion) {
  responder("440", completa);
  auto cache = leer_fichas(datos.ruta());
  ASSERT_TRUE(leer_ficha_steam(cache, "440"));
  idioma::fijar_idioma("en");
  auto otra = leer_fichas(datos.ruta());
  EXPECT_FALSE(otra.fichas.contains("en:440"));
  ASSERT_TRUE(leer_ficha_steam(otra, "440"));
  EXPECT_EQ(consultas, (std::vector<std::string>{"/api/appdetails?appids=440&l=spanish&cc=ES",
                                                 "/api/appdetails?appids=440&l=english&cc=US"}));
  const auto a = archivo();
  EXPECT_TRUE(a.contains("440"));
  EXPECT_TRUE(a.contains("en:440"));
  EXPECT_EQ(a.size(), 2u);
  // Cached in both languages now: no further request.
  EXPECT_TRUE(leer_ficha_steam(otra, "440"));
  idioma::fijar_idioma("es");
  EXPECT_TRUE(leer_ficha_steam(otra, "440"));
  EXPECT_EQ(pedidas_de("440"), 2);
  // Genres follow the same key.
  EXPECT_EQ(generos_de_ficha(otra, "440"), (std::vector<std::string>{"Acción", "Aventura"}));
  auto solo_en = otra;
  solo_en.fichas.erase("440");
  EXPECT_EQ(generos_de_ficha(solo_en, "440"), std::nullopt);
  idioma::fijar_idioma("en");
  EXPECT_TRUE(generos_de_ficha(solo_en, "440"));
}

TEST_F(Tienda, SinDatosSeRecuerdaYUnFalloNo) {
  struct Caso {
    const char* que;
    int estado;
    std::string cuerpo;
    bool recordado;
  };
  const Caso casos[] = {
      {"appid member without data", 200, R"({"700":{"success":false}})", true},
      {"no appid member", 200, R"({"otro":{"data":{}}})", true},
      {"not an object", 200, R"([1,2])", true},
      {"status 500", 500, R"({"700":{"data":{}}})", false},
      {"status 404", 404, "", false},
      {"not JSON", 200, "<html>", false},
      {"nested too deep", 200, std::string(5000, '[') + std::string(5000, ']'), false},
  };
  int n = 700;
  for (const auto& c : casos) {
    const auto app = std::to_string(n++);
    auto cuerpo = c.cuerpo;
    if (const auto p = cuerpo.find("700"); p != std::string::npos)
      cuerpo.replace(p, 3, app);
    responder_crudo(app, cuerpo, c.estado);
    auto cache = leer_fichas(datos.ruta());
    EXPECT_FALSE(leer_ficha_steam(cache, app)) << c.que;
    EXPECT_FALSE(leer_ficha_steam(cache, app)) << c.que;
    EXPECT_EQ(pedidas_de(app), c.recordado ? 1 : 2) << c.que;
    EXPECT_EQ(sin_ficha(app), c.recordado) << c.que;
    EXPECT_FALSE(fs::exists(datos.ruta() / "fichas.json")) << c.que;
  }
  // A store that cannot be reached: nothing, not remembered.
  tienda->parar();
  auto cache = leer_fichas(datos.ruta());
  EXPECT_FALSE(leer_ficha_steam(cache, "799"));
  EXPECT_FALSE(sin_ficha("799"));
}

TEST_F(Tienda, DosHilosGuardanFichasDistintasYQuedanLasDos) {
  responder("1", completa);
  responder("2", completa);
  retener = true;
  // Both callers loaded the file before either stored anything.
  auto a = leer_fichas(datos.ruta());
  auto b = leer_fichas(datos.ruta());
  std::thread ha([&] { leer_ficha_steam(a, "1"); });
  std::thread hb([&] { leer_ficha_steam(b, "2"); });
  {
    std::unique_lock l(m);
    ASSERT_TRUE(cambio.wait_for(l, std::chrono::seconds(20), [&] { return en_curso == 2; }));
    retener = false;
  }
  cambio.notify_all();
  ha.join();
  hb.join();
  EXPECT_TRUE(archivo().contains("1"));
  EXPECT_TRUE(archivo().contains("2"));
  // The later caller's map holds both too.
  EXPECT_EQ(a.fichas.size() + b.fichas.size(), 3u);
}

TEST_F(Tienda, UnArchivoIlegibleSeLeeVacioYSeReemplaza) {
  const std::string malos[] = {
      R"({"5":{"descripcion":"","desarrolladores":[],"editores":[],"fecha":"","metacritic":null}})",  // no generos
      R"({"5":{"descripcion":"","desarrolladores":[],"editores":[],"generos":[],"fecha":"","fecha":""}})",
      R"({"5":{"descripcion":"","desarrolladores":[],"editores":[],"generos":[1],"fecha":""}})",
      R"({"5":{"descripcion":"","desarrolladores":[],"editores":[],"generos":[],"fecha":"","metacritic":-3}})",
      R"([])",
      "{",
  };
  responder("6", completa);
  for (const auto& malo : malos) {
    prueba::escribir(datos.ruta() / "fichas.json", malo);
    auto cache = leer_fichas(datos.ruta());
    EXPECT_TRUE(cache.fichas.empty()) << malo;
    cache.fichas.clear();
    ASSERT_TRUE(leer_ficha_steam(cache, "6")) << malo;
    EXPECT_EQ(archivo().size(), 1u) << malo;
    EXPECT_TRUE(archivo().contains("6")) << malo;
    fs::remove(datos.ruta() / "fichas.json");
  }
  // Unknown members are ignored and a missing score is absent.
  prueba::escribir(datos.ruta() / "fichas.json",
                   R"({"5":{"otro":1,"descripcion":"d","desarrolladores":[],"editores":[],"generos":["G"],"fecha":"f"}})");
  EXPECT_EQ(leer_fichas(datos.ruta()).fichas.at("5"), (DatosTienda{"d", {}, {}, {"G"}, "f", std::nullopt}));
}

TEST(Appid, DeLaTiendaODeLaPortada) {
  using tiendas::Tienda;
  struct Caso {
    Tienda tienda;
    const char* id_tienda;
    std::optional<std::string> portada;
    std::optional<std::string> appid;
  };
  const Caso casos[] = {
      {Tienda::steam, "440", "https://x/steam/apps/570/a.jpg", "440"},
      {Tienda::epic, "abc", "https://cdn/steam/apps/570/library.jpg", "570"},
      {Tienda::epic, "abc", "https://cdn/steam/apps/730", "730"},
      {Tienda::epic, "abc", "https://cdn/covers/730.jpg", std::nullopt},
      {Tienda::epic, "abc", std::nullopt, std::nullopt},
      {Tienda::epic, "abc", "https://cdn/apps/4294967295/x", "4294967295"},
      {Tienda::epic, "abc", "https://cdn/apps/4294967296/x", std::nullopt},
      {Tienda::epic, "abc", "https://cdn/apps/../../etc/x", std::nullopt},
      {Tienda::epic, "abc", "https://cdn/apps//x", std::nullopt},
      {Tienda::epic, "abc", "https://cdn/apps/+5/x", std::nullopt},
      {Tienda::steam, "../1", std::nullopt, std::nullopt},
  };
  for (const auto& c : casos) {
    tiendas::Juego j;
    j.tienda = c.tienda;
    j.id_tienda = c.id_tienda;
    j.portada = c.portada;
    EXPECT_EQ(appid_de_juego(j), c.appid) << c.id_tienda << " " << c.portada.value_or("-");
  }
}

// The command through the table, with a home that holds Steam with its statistics cache.
class Comando : public Tienda {
 protected:
  void SetUp() override {
    Tienda::SetUp();
    const auto steam = casa.ruta() / ".local/share/Steam";
    fs::create_directories(steam / "steamapps");
    escribir(steam / "userdata/77/config/localconfig.vdf", "\"UserLocalConfigStore\"{}");
    escribir(steam / "appcache/stats/UserGameStatsSchema_440.bin",
                     prueba::esquema_logros("440", {{"1", {{"0", "First", "Primero"}, {"1", "Second", "Segundo"}}}}));
    escribir(steam / "appcache/stats/UserGameStats_77_440.bin",
                     prueba::usuario_logros({{"1", {{"1", 1'650'000'000}}}}));
    static tiendas::Biblioteca b;
    biblioteca = &b;
    comandos::registrar_estado(b);
    registrar_comandos();
    auto g = b.bloquear();
    (*g)->clear();
    const auto juego = [&](const char* id, tiendas::Tienda t, const char* id_tienda, std::optional<std::string> portada,
                           std::optional<std::uint64_t> minutos) {
      tiendas::Juego j;
      j.id = id;
      j.tienda = t;
      j.id_tienda = id_tienda;
      j.portada = std::move(portada);
      j.minutos_tienda = minutos;
      (**g)[id] = j;
    };
    juego("steam:440", tiendas::Tienda::steam, "440", "https://x/steam/apps/570/p.jpg", 125);
    juego("epic:a", tiendas::Tienda::epic, "a", "https://cdn/steam/apps/730/header.jpg", std::nullopt);
    juego("epic:b", tiendas::Tienda::epic, "b", "https://cdn/covers/b.jpg", 3);
    responder("440", completa);
    responder("730", {{"short_description", "Otro"}});
  }
  CarpetaTemporal casa;
  prueba::Variable home{"HOME", casa.ruta().string()};
  prueba::Variable xdg{"XDG_DATA_HOME", datos.ruta().string()};
  tiendas::Biblioteca* biblioteca = nullptr;
};

TEST_F(Comando, FichaJuego) {
  auto r = prueba::invocar("ficha_juego", {{"id", "steam:440"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->dump(), R"({"minutos_steam":125,"logros":{"conseguidos":1,"total":2,"ultimo":"Segundo",)"
                       R"("ultimo_fecha":1650000000},"tienda":)" + a_json(leer_fichas(datos.ruta() / "com.corvalen.zidivur").fichas.at("440")).dump() + "}");
  EXPECT_EQ(pedidas_de("570"), 0);
  // Another store: the cover's appid, no achievements.
  r = prueba::invocar("ficha_juego", {{"id", "epic:a"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE((*r)["minutos_steam"].is_null());
  EXPECT_TRUE((*r)["logros"].is_null());
  EXPECT_EQ((*r)["tienda"]["descripcion"], "Otro");
  // No appid: no request at all.
  const auto antes = tienda->total();
  r = prueba::invocar("ficha_juego", {{"id", "epic:b"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->dump(), R"({"minutos_steam":3,"logros":null,"tienda":null})");
  EXPECT_EQ(tienda->total(), antes);
  r = prueba::invocar("ficha_juego", {{"id", "gog:9"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No se encuentra el juego gog:9");
  // Without Steam's account the card still comes, with no achievements.
  fs::remove_all(casa.ruta() / ".local/share/Steam/userdata");
  r = prueba::invocar("ficha_juego", {{"id", "steam:440"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE((*r)["logros"].is_null());
  EXPECT_FALSE((*r)["tienda"].is_null());
}

TEST_F(Comando, GenerosGuardados) {
  escribir(datos.ruta() / "com.corvalen.zidivur/fichas.json",
                   R"({"1":{"descripcion":"","desarrolladores":[],"editores":[],"generos":["Rol"],"fecha":""},)"
                   R"("2":{"descripcion":"","desarrolladores":[],"editores":[],"generos":[],"fecha":""},)"
                   R"("en:3":{"descripcion":"","desarrolladores":[],"editores":[],"generos":["RPG"],"fecha":""}})");
  auto r = prueba::invocar("generos_guardados", {{"appids", {"3", "2", "1", "9"}}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->dump(), R"({"1":["Rol"]})");
  idioma::fijar_idioma("en");
  r = prueba::invocar("generos_guardados", {{"appids", {"3", "1"}}});
  EXPECT_EQ(r->dump(), R"({"3":["RPG"]})");
  EXPECT_FALSE(prueba::invocar("generos_guardados", {{"appids", {"3", 1}}}));
  EXPECT_FALSE(prueba::invocar("generos_guardados", json::Valor::object()));
}

TEST_F(Tienda, CompletarGenerosAvisaCadaDiezYAlFinal) {
  reloj::RelojFalso reloj;
  std::vector<std::string> apps;
  for (int i = 0; i < 35; ++i) {
    apps.push_back(std::to_string(200 + i));
    responder(apps.back(), {{"genres", {{{"description", "G" + std::to_string(i)}}}}});
  }
  struct Caso {
    const char* que;
    std::vector<std::string> lista;
    std::vector<std::size_t> avisos;  // the map's size at each notice
    int pausas;                       // 1.5 s after every missing app, the last one too
  };
  const Caso casos[] = {
      {"three arrive: once, after the third", {apps[0], apps[1], apps[2]}, {3}, 3},
      {"all cached: nothing", {apps[0], apps[1]}, {}, 0},
      {"twelve: after the tenth and the twelfth", std::vector(apps.begin() + 12, apps.begin() + 24), {10, 12}, 12},
      {"none arrives: nothing", {"990", "991"}, {}, 2},
      {"a miss after the tenth does not repeat its notice",
       [&] {
         std::vector<std::string> l(apps.begin() + 24, apps.begin() + 34);
         l.push_back("993");
         l.push_back(apps[34]);
         return l;
       }(),
       {10, 11}, 12},
  };
  for (const auto& c : casos) {
    std::vector<std::size_t> avisos;
    const auto antes = reloj.dormido();
    completar_generos(datos.ruta(), c.lista, [&](const json::Valor& mapa) { avisos.push_back(mapa.size()); });
    EXPECT_EQ(avisos, c.avisos) << c.que;
    EXPECT_EQ(reloj.dormido() - antes, c.pausas * std::chrono::milliseconds(1500)) << c.que;
  }
  // "990" and "991" are known to have no card now: a later pass does not ask for them again.
  const auto pedidas_antes = pedidas_de("990");
  completar_generos(datos.ruta(), {"990"}, [](const json::Valor&) { ADD_FAILURE(); });
  EXPECT_EQ(pedidas_de("990"), pedidas_antes);
}

TEST_F(Tienda, UnaSolaCompletacionALaVez) {
  responder("300", {{"genres", {{{"description", "G"}}}}});
  retener = true;
  std::mutex mm;
  std::condition_variable cv;
  bool avisado = false;
  ASSERT_TRUE(lanzar_completar_generos(datos.ruta(), {"300"}, [&](const json::Valor&) {
    std::lock_guard l(mm);
    avisado = true;
    cv.notify_all();
  }));
  EXPECT_FALSE(lanzar_completar_generos(datos.ruta(), {"301"}, [](const json::Valor&) {}));
  {
    std::lock_guard l(m);
    retener = false;
  }
  cambio.notify_all();
  std::unique_lock l(mm);
  ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(20), [&] { return avisado; }));
  EXPECT_EQ(pedidas_de("301"), 0);
}

}  // namespace
}  // namespace zidivur::catalogo
