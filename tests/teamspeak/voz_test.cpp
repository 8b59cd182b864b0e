// The TeamSpeak start and orders: keys from the page and the key file, restarts, and the two ways an order
// can find no client.
#include <gtest/gtest.h>

#include "../nucleo/temporal.h"
#include "chat/ajustes.h"
#include "chat/voz.h"
#include "servidor_cq.h"

namespace zidivur::chat {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Members are built in order: casa has to exist before xdg can point XDG_DATA_HOME into it. Each
// test gets its own TeamSpeak object, while the settings, the emitter and the parameters outlive a
// test and are put back in the destructor.
struct Entorno {
  prueba::CarpetaTemporal casa;
  prueba::Variable xdg{"XDG_DATA_HOME", (casa / "datos").string()};
  prueba::EstadosTS estados;
  TeamSpeak ts;
  Entorno() {
    olvidar_ajustes_chat();
    auto e = estados.emisor();
    // Other events pass by unrecorded, so a test can compare the whole list of states.
    fijar_emisor([e](std::string_view n, const json::Valor& d) {
      if (n == "teamspeak")
        e(d);
    });
  }
  ~Entorno() {
    (void)ts.emisor.con([](auto& e) { e.reset(); });  // the threads end on their own
    // These belong to the whole process; left in place, the emitter and the test server's port
    // would reach the next test.
    fijar_emisor({});
    fijar_parametros_teamspeak({});
    olvidar_ajustes_chat();
  }
};

TEST(IniciarTeamSpeak, SinClaveNiArchivoPublicaSinTeamSpeakYEspera) {
  Entorno e;
  prueba::Variable appdata{"APPDATA", std::nullopt};
  auto antes = ts_enviar("hola", e.ts);
  ASSERT_FALSE(antes);
  EXPECT_EQ(antes.error(), "TeamSpeak no está conectado");
  ASSERT_TRUE(ts_iniciar("   ", e.ts));
  EXPECT_EQ(e.estados.estados(), (std::vector<std::string>{"sin_teamspeak"}));
  EXPECT_TRUE(ts_micro(true, e.ts)) << "the waiting thread takes orders (and drops them)";
}

TEST(IniciarTeamSpeak, ConCarpetaDeTeamSpeakPeroSinClavePublicaSinClaveYCierraElCanal) {
  Entorno e;
  // The TS3Client folder under APPDATA is what turns sin_teamspeak into sin_clave here.
  fs::create_directories(e.casa / "TS3Client");
  prueba::Variable appdata{"APPDATA", e.casa.ruta().string()};
  ASSERT_TRUE(ts_iniciar(std::nullopt, e.ts));
  EXPECT_EQ(e.estados.estados(), (std::vector<std::string>{"sin_clave"}));
  // The start gave up for want of a key and left a closed channel, so the error differs from the
  // one an order gets before any start.
  auto r = ts_cascos(true, e.ts);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "sending on a closed channel");
}

TEST(IniciarTeamSpeak, UnSegundoInicioSeQuedaConLasOrdenes) {
  Entorno e;
  prueba::Variable appdata{"APPDATA", std::nullopt};
  prueba::MundoTS mundo;
  prueba::ServidorCQ s([&](const std::string& l, int) { return mundo.responder(l); });
  fijar_parametros_teamspeak(prueba::parametros_rapidos(s.puerto()));
  ASSERT_TRUE(ts_iniciar(" CLAVE ", e.ts));
  ASSERT_TRUE(e.estados.esperar_estado("conectado"));
  ASSERT_TRUE(ts_iniciar("CLAVE", e.ts));
  // Both connections are up before the order is given, so the number checked below tells which of
  // the two clients took it.
  ASSERT_TRUE(e.estados.esperar([&](auto&) { return s.conexiones() == 2; }));
  ASSERT_TRUE(ts_micro(true, e.ts));
  ASSERT_TRUE(e.estados.esperar([&](auto&) { return !s.recibidas_que_empiezan("clientupdate").empty(); }));
  for (auto& [conexion, linea] : s.recibidas())
    if (linea.starts_with("clientupdate"))
      EXPECT_EQ(conexion, 2);
  EXPECT_EQ(s.recibidas_que_empiezan("auth ").front(), "auth apikey=CLAVE") << "the key is trimmed";
}

TEST(IniciarTeamSpeak, ApagadoEnLosAjustesPublicaDesactivado) {
  Entorno e;
  prueba::Variable appdata{"APPDATA", std::nullopt};
  ASSERT_TRUE(ts_iniciar("CLAVE", e.ts));
  // The second start finds the setting off and leaves no client to take orders, so ts_enviar fails
  // as if there had been no start.
  modificar_ajustes_chat([](AjustesChat& a) { a.teamspeak = false; });
  ASSERT_TRUE(ts_iniciar("CLAVE", e.ts));
  // Just the last state is checked, since the first start may publish its own before it.
  EXPECT_EQ(e.estados.estados().back(), "desactivado");
  auto estado = ts_estado();
  ASSERT_TRUE(estado);
  EXPECT_EQ((*estado)["estado"], "desactivado");
  auto r = ts_enviar("x", e.ts);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "TeamSpeak no está conectado");
}

}  // namespace
}  // namespace zidivur::chat
