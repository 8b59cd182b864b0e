/*
 * Checks how steam_dudosos picks the Steam games that may not belong to the account, and how it
 * keeps the list of owned apps between calls. It takes the account from Steam's folder, uses the
 * list in steam_propios.json while it is recent and of that account, and otherwise asks the
 * endpoint. A game not owned, not installed and without playtime is in doubt. Tests set the stored
 * list or respuesta first, make the call, and then look at the ids, the file and the requests that
 * arrived.
 */
#include "tiendas/dudosos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "../nucleo/servidor.h"
#include "../nucleo/temporal.h"
#include "nucleo/reloj.h"

namespace zidivur::tiendas {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fake clock stands at this second, so the ages in the cases are exact and a stored date can
// be compared for equality.
constexpr std::uint64_t ahora = 1'700'000'000;

Juego steam(const std::string& app, bool instalado) {
  Juego j;
  j.id = "steam:" + app;
  j.tienda = Tienda::steam;
  j.id_tienda = app;
  j.nombre = "Juego " + app;
  j.instalado = instalado;
  return j;
}

// A home with Steam and account 12345, which played app 30 for 15 minutes; a library with Steam games
// 10, 30, 40 not installed, 20 installed, and a game of another store; the maker's endpoint on 127.0.0.1.
class Dudosos : public testing::Test {
 protected:
  void SetUp() override {
    const auto raiz = casa / ".local/share/Steam";
    fs::create_directories(raiz / "steamapps");
    fs::create_directories(raiz / "userdata/12345/config");
    prueba::escribir(raiz / "userdata/12345/config/localconfig.vdf",
                     R"("UserLocalConfigStore" { "Software" { "Valve" { "Steam" { "apps" {
                         "30" { "Playtime" "15" } "40" { "Playtime" "0" } } } } } })");
    // The guard ends with SetUp, so it is no longer held when a test passes b to steam_dudosos.
    auto g = b.bloquear();
    for (auto j : {steam("10", false), steam("20", true), steam("30", false), steam("40", false)})
      (*g)->emplace(j.id, j);
    Juego otro;
    otro.id = "epic:x";
    otro.tienda = Tienda::epic;
    otro.id_tienda = "x";
    (*g)->emplace(otro.id, otro);

    // The handler runs on a thread of the server, so it shares peticiones with the test under m.
    // It also reads respuesta, which a test must therefore set before the call that asks.
    servidor.http.Get("/script", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m);
      peticiones.push_back(req.get_param_value("accion") + " " + req.get_param_value("steamid"));
      res.set_content(respuesta, "application/json");
    });
    servidor.arrancar();
  }

  void guardar(const PropiosSteam& c) {
    fs::create_directories(archivo.parent_path());
    prueba::escribir(archivo, json::compacto(json::Valor(c)));
  }
  // Dereferenced without a check: the file must exist and hold a valid record by then.
  PropiosSteam guardado() { return *json::leer_registro<PropiosSteam>(prueba::leer(archivo)); }
  std::vector<std::string> pedidas() {
    std::lock_guard l(m);
    return peticiones;
  }
  // Sorting both sides keeps a comparison of several ids from depending on the order in which the
  // library is walked.
  static std::vector<std::string> ordenados(std::vector<std::string> v) {
    std::ranges::sort(v);
    return v;
  }
  std::string endpoint() const { return servidor.base() + "/script"; }

  prueba::CarpetaTemporal casa;
  prueba::Variable home{"HOME", casa.ruta().string()};
  prueba::Variable datos{"XDG_DATA_HOME", (casa / "datos").string()};
  fs::path archivo = casa / "datos/com.corvalen.zidivur/steam_propios.json";
  reloj::RelojFalso falso{reloj::Sistema{std::chrono::seconds{ahora}}};
  Biblioteca b;
  prueba::Servidor servidor;
  std::mutex m;
  std::vector<std::string> peticiones;
  // 4294967306 is 2^32 + 10, which held in 32 bits becomes 10. This answer therefore gives the
  // apps 10 and 10, while -1 and "x" are dropped.
  std::string respuesta = R"({"ok":true,"apps":[10,-1,"x",4294967306]})";
};

// The endpoint's answer alone: what counts as an app and what a failure records.
TEST(RespuestaPropios, AppsDeUnExitoYErrorDeUnFallo) {
  struct Caso {
    const char* cuerpo;
    bool exito;
    std::vector<std::uint32_t> apps;
    const char* error;
  };
  // The 1.5 and the nested [20] are dropped like -1 and "x", and a missing list is a success with
  // no apps. ok must be the boolean true: the text "true" is a failure. A failure that brings no
  // message is recorded as "error".
  const Caso casos[] = {
      {R"({"ok":true,"apps":[10,-1,"x",4294967306,1.5,[20]]})", true, {10, 10}, ""},
      {R"({"ok":true})", true, {}, ""},
      {R"({"ok":false,"error":"privado"})", false, {}, "privado"},
      {R"({"ok":"true","apps":[10]})", false, {}, "error"},
      // Read as a success from "steam_propios.json" it would be kept a day instead of six hours.
      {R"({"ok":false,"error":""})", false, {}, "error"},
      {R"([1,2])", false, {}, "error"},
  };
  for (const auto& c : casos) {
    const auto r = leer_respuesta_propios(c.cuerpo);
    EXPECT_EQ(r.exito, c.exito) << c.cuerpo;
    EXPECT_EQ(r.apps, c.apps) << c.cuerpo;
    EXPECT_EQ(r.error, c.error) << c.cuerpo;
  }
  // Text that is not JSON must leave some error, but its wording is not fixed.
  EXPECT_FALSE(leer_respuesta_propios("{").error.empty());
}

TEST_F(Dudosos, PreguntaPorLaCuentaYSaltaLoQueNoEsUnaApp) {
  const auto d = steam_dudosos(b, endpoint());
  // The account goes out as a 64-bit SteamID: 76561197960265728 + 12345 = 76561197960278073.
  EXPECT_EQ(pedidas(), std::vector<std::string>{"steam_propios 76561197960278073"});
  EXPECT_EQ(guardado(), (PropiosSteam{12345, ahora, {10, 10}, ""}));
  // 10 is owned, 20 installed, 30 played for 15 minutes: only 40 is in doubt.
  EXPECT_EQ(d.ids, std::vector<std::string>{"steam:40"});
  EXPECT_TRUE(d.con_steam);
  EXPECT_FALSE(d.privado);
  // Reading the record and writing it again gives the same bytes, so the file is compact JSON and
  // holds nothing the record would lose.
  EXPECT_EQ(json::compacto(json::Valor(guardado())), prueba::leer(archivo));
}

TEST_F(Dudosos, LaListaGuardadaSeRenuevaSegunSuEdadYSuError) {
  struct Caso {
    const char* que;
    PropiosSteam antes;
    bool pregunta;
  };
  // The stored list owns 40 and the endpoint's owns 10, so the ids tell which one was used:
  // steam:10 in doubt means the stored list, steam:40 the new one.
  const Caso casos[] = {
      {"same account, 23 h, no error: used as is", {12345, ahora - 23 * 3600, {40}, ""}, false},
      {"same account, 25 h, no error: asked again", {12345, ahora - 25 * 3600, {40}, ""}, true},
      {"same account, 5 h, with an error: used as is", {12345, ahora - 5 * 3600, {40}, "x"}, false},
      {"same account, 7 h, with an error: asked again", {12345, ahora - 7 * 3600, {40}, "x"}, true},
      {"a date in the future counts as now", {12345, ahora + 99'999, {40}, ""}, false},
      {"another account: asked at once", {999, ahora, {40}, ""}, true},
  };
  for (const auto& c : casos) {
    guardar(c.antes);
    // Requests pile up over the whole loop, so each case counts just the ones it adds.
    const auto antes = pedidas().size();
    const auto d = steam_dudosos(b, endpoint());
    EXPECT_EQ(pedidas().size() - antes, c.pregunta ? 1u : 0u) << c.que;
    EXPECT_EQ(d.ids, c.pregunta ? std::vector<std::string>{"steam:40"} : ordenados({"steam:10"})) << c.que;
    // A list used as is must not be written again, not even to correct a date in the future.
    if (!c.pregunta) {
      EXPECT_EQ(guardado(), c.antes) << c.que;
    }
  }
}

TEST_F(Dudosos, UnPerfilPrivadoVaciaLaLista) {
  // At 30 h the list is past its day, so the endpoint is asked. A private profile is an answer,
  // unlike a server that cannot be reached: it replaces the good list with an empty one, and 10
  // and 40 fall into doubt.
  guardar({12345, ahora - 30 * 3600, {10, 40}, ""});
  respuesta = R"({"ok":false,"error":"privado"})";
  const auto d = steam_dudosos(b, endpoint());
  EXPECT_EQ(guardado(), (PropiosSteam{12345, ahora, {}, "privado"}));
  EXPECT_TRUE(d.privado);
  EXPECT_FALSE(d.con_steam);
  EXPECT_EQ(ordenados(d.ids), ordenados({"steam:10", "steam:40"}));
}

TEST_F(Dudosos, ConElServidorCaidoUnaBuenaListaSigueYNoSeReescribe) {
  guardar({12345, ahora - 30 * 3600, {10}, ""});
  // The failed request must leave the old date in the file, for it is the list's age that makes
  // the next call ask again.
  const auto bytes = prueba::leer(archivo);
  const auto d = steam_dudosos(b, "http://127.0.0.1:1/script");
  EXPECT_EQ(prueba::leer(archivo), bytes);
  EXPECT_EQ(d.ids, std::vector<std::string>{"steam:40"});
  EXPECT_TRUE(d.con_steam);
  // It asks again on the next call.
  (void)steam_dudosos(b, endpoint());
  EXPECT_EQ(pedidas().size(), 1u);
}

TEST_F(Dudosos, OtraCuentaSinRespuestaGuardaUnaListaVacia) {
  // Only a minute old, but of account 999. If it were used, 10 and 40 would count as owned and
  // nothing would be in doubt.
  guardar({999, ahora - 60, {10, 40}, ""});
  respuesta = "no es json";
  const auto d = steam_dudosos(b, endpoint());
  const auto g = guardado();
  EXPECT_EQ(g.cuenta, 12345u);
  EXPECT_EQ(g.fecha, ahora);
  EXPECT_TRUE(g.apps.empty());
  EXPECT_FALSE(g.error.empty());
  EXPECT_EQ(ordenados(d.ids), ordenados({"steam:10", "steam:40"}));
}

TEST_F(Dudosos, SinServidorTodoJuegoSinInstalarNiJugarEsDudoso) {
  // Having no endpoint is stored as an error with an empty list, so playtime and installation are
  // all that can clear a game.
  const auto d = steam_dudosos(b, std::nullopt);
  EXPECT_EQ(guardado(), (PropiosSteam{12345, ahora, {}, "sin servidor"}));
  EXPECT_EQ(ordenados(d.ids), ordenados({"steam:10", "steam:40"}));
  EXPECT_FALSE(d.con_steam);
  EXPECT_TRUE(pedidas().empty());
}

TEST_F(Dudosos, SinSteamNoHayNadaQuePreguntar) {
  // Without Steam's folder there is no account to ask about, so no list is stored either.
  fs::remove_all(casa / ".local/share/Steam");
  const auto d = steam_dudosos(b, endpoint());
  EXPECT_TRUE(d.ids.empty());
  EXPECT_TRUE(pedidas().empty());
  EXPECT_FALSE(fs::exists(archivo));
}

TEST_F(Dudosos, UnArchivoDanadoSeApartaYSePregunta) {
  fs::create_directories(archivo.parent_path());
  // The broken text is kept under another name, and the call goes on as if there were no list.
  prueba::escribir(archivo, "{roto");
  const auto d = steam_dudosos(b, endpoint());
  EXPECT_EQ(prueba::leer(fs::path(archivo.string() + ".dañado")), "{roto");
  EXPECT_EQ(pedidas().size(), 1u);
  EXPECT_EQ(d.ids, std::vector<std::string>{"steam:40"});
}

}  // namespace
}  // namespace zidivur::tiendas
