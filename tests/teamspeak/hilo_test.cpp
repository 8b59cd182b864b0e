// The client thread against the scripted server with shrunk timings: greeting, keys, the polling cycle and
// its publications, and the ends of the thread.
#include <gtest/gtest.h>

#include <fstream>

#include "../nucleo/temporal.h"
#include "servidor_cq.h"

namespace zidivur::teamspeak {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using prueba::EstadosTS;
using prueba::HiloTS;
using prueba::MundoTS;
using prueba::ServidorCQ;

// Runs the client thread against a scripted ClientQuery server on a loopback socket, then checks
// the states it publishes and the exact lines it sends. Commands arrive at ServidorCQ, MundoTS
// writes the replies, and the resulting snapshots land in EstadosTS, where the tests wait for
// them. The world is declared before the server, because the server's threads answer from it until
// they are joined. Each HiloTS is declared after the recorder it publishes to, so its thread is
// joined before the recorder goes. Tests set up the world before starting the thread and take its
// lock to change it afterwards.
struct Mesa {
  MundoTS mundo;
  ServidorCQ servidor;
  EstadosTS estados;
  explicit Mesa(std::string saludo = prueba::saludo_cq)
      : servidor([this](const std::string& l, int) { return mundo.responder(l); }, std::move(saludo)) {}
  Parametros p() { return prueba::parametros_rapidos(servidor.puerto()); }
};

std::string saludo_de(int lineas) {
  std::string s;
  for (int i = 1; i < lineas; ++i)
    s += "TS3 Client línea " + std::to_string(i) + "\n\r";
  return s + "selected schandlerid=1\n\r";
}

TEST(HiloTeamSpeak, ElSaludoTieneVeintiunaLineasComoMucho) {
  // Without APPDATA no key file can be found, so the key handed to the thread is the only
  // candidate.
  prueba::Variable appdata{"APPDATA", std::nullopt};
  for (int lineas : {21, 22}) {
    Mesa m(saludo_de(lineas));
    HiloTS h(m.estados.emisor(), "CLAVE", m.p());
    ASSERT_TRUE(m.estados.esperar([](auto& v) { return !v.empty(); }));
    // With 21 lines the closing "selected" line is still within the limit; with 22 it falls just
    // past it, and the first state published is the failure.
    EXPECT_EQ(m.estados.estados().front(), lineas == 21 ? "conectado" : "sin_teamspeak") << lineas;
  }
}

TEST(HiloTeamSpeak, UnaClaveRechazadaDaPasoALaDelArchivoSinPublicarNada) {
  prueba::CarpetaTemporal casa;
  prueba::Variable appdata{"APPDATA", casa.ruta().string()};
  fs::create_directories(casa / "TS3Client");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the thread can look for it. The spaces around the first api_key line must be trimmed
  // for the key to match, and the second api_key must be ignored.
  std::ofstream(casa / "TS3Client" / "clientquery.ini") << "[general]\n  api_key=DEL/ARCHIVO  \napi_key=OTRA\n";
  Mesa m;
  m.mundo.claves = {"DEL/ARCHIVO"};
  HiloTS h(m.estados.emisor(), "de la pagina", m.p());
  ASSERT_TRUE(m.estados.esperar_estado("conectado"));
  EXPECT_EQ(m.estados.estados().front(), "conectado");
  // The page's key is tried first, then the file's. Each key travels escaped: a space becomes \s
  // and a slash becomes \/. An exact list also shows that OTRA was not tried.
  EXPECT_EQ(m.servidor.recibidas_que_empiezan("auth "),
            (std::vector<std::string>{"auth apikey=de\\sla\\spagina", "auth apikey=DEL\\/ARCHIVO"}));
}

TEST(HiloTeamSpeak, SinClavesBuenasPublicaSinClaveYTermina) {
  prueba::Variable appdata{"APPDATA", std::nullopt};
  Mesa m;
  m.mundo.claves = {};
  HiloTS h(m.estados.emisor(), "MALA", m.p());
  // The sender is still alive here, so this join returns only if the thread ends by itself once
  // its keys run out.
  h.t.join();
  EXPECT_EQ(m.estados.estados(), (std::vector<std::string>{"sin_clave"}));
}

TEST(HiloTeamSpeak, LaLineaApiKeyVaciaNoDaClave) {
  prueba::CarpetaTemporal casa;
  prueba::Variable appdata{"APPDATA", casa.ruta().string()};
  fs::create_directories(casa / "TS3Client");
  // The first api_key line decides even when it is empty: TARDE is not used as a fallback.
  std::ofstream(casa / "TS3Client" / "clientquery.ini") << "api_key=\napi_key=TARDE\n";
  EXPECT_TRUE(claves_teamspeak(std::nullopt).empty());
  EXPECT_EQ(claves_teamspeak("P"), (std::vector<std::string>{"P"}));
}

TEST(HiloTeamSpeak, PublicaElCanalConUsuariosOrdenadosYSoloCuandoCambia) {
  prueba::Variable appdata{"APPDATA", std::nullopt};
  Mesa m;
  // The list comes split over two lines, and both must be read. Client 8 is left out for being in
  // channel 3 and client 9 for its client_type=1, while entries without client_type count as
  // users. Client 5 is the user's own, since "whoami" answers clid=5.
  m.mundo.clientlist =
      "clid=7 cid=2 client_nickname=carla client_flag_talking=1 client_type=0|clid=5 cid=2 client_nickname=Yo|"
      "clid=8 cid=3 client_nickname=otra\\ssala|clid=9 cid=2 client_nickname=bot client_type=1\n\r"
      "clid=6 cid=2 client_nickname=Bruno|clid=4 cid=2 client_nickname=ana";
  HiloTS h(m.estados.emisor(), "CLAVE", m.p());
  ASSERT_TRUE(m.estados.esperar_estado("conectado"));
  // Many identical cycles later, still one publication.
  ASSERT_TRUE(m.estados.esperar([&](auto&) { return m.servidor.recibidas_que_empiezan("whoami").size() > 30; }));
  ASSERT_EQ(m.estados.estados(), (std::vector<std::string>{"conectado"}));
  const auto e = m.estados.lista.front();
  // Own user first, then the rest by name ignoring case: ana, Bruno, carla. A missing
  // client_flag_talking reads as not talking, and cascos_silenciados comes from the world's
  // client_output_muted=1.
  EXPECT_EQ(json::compacto(e),
            R"({"estado":"conectado","micro_silenciado":false,"cascos_silenciados":true,"servidor":"Servidor de prueba",)"
            R"("canal":"Sala","usuarios":[{"nombre":"Yo","hablando":false,"yo":true},{"nombre":"ana","hablando":false,"yo":false},)"
            R"({"nombre":"Bruno","hablando":false,"yo":false},{"nombre":"carla","hablando":true,"yo":false}],"mensajes":[]})");
  // The last snapshot is also kept outside the thread for other readers. g is declared after h, so
  // it is destroyed before h joins the thread.
  auto g = ultimo_estado_teamspeak().bloquear();
  ASSERT_TRUE(g && **g);
  EXPECT_EQ(json::Valor(***g), e);
}

TEST(HiloTeamSpeak, LosNombresSePreguntanAlCambiarDeCanalYCadaVeintiunCiclos) {
  prueba::Variable appdata{"APPDATA", std::nullopt};
  Mesa m;
  HiloTS h(m.estados.emisor(), "CLAVE", m.p());
  // Fifty cycles are enough to include the third question, expected on cycle 43.
  ASSERT_TRUE(m.estados.esperar([&](auto&) { return m.servidor.recibidas_que_empiezan("whoami").size() >= 50; }));
  h.emisor.reset();
  h.t.join();
  // The cycle numbers (counted by "whoami") on which the names were asked.
  std::vector<int> preguntas;
  int ciclo = 0;
  // Lines are kept in arrival order, so a question seen after the nth "whoami" belongs to cycle n.
  for (auto& [c, l] : m.servidor.recibidas()) {
    if (l == "whoami")
      ++ciclo;
    if (l == "servervariable virtualserver_name")
      preguntas.push_back(ciclo);
  }
  ASSERT_GE(preguntas.size(), 3u);
  // The questions are 21 cycles apart: 1, 1 + 21 = 22, 22 + 21 = 43.
  EXPECT_EQ(std::vector<int>(preguntas.begin(), preguntas.begin() + 3), (std::vector<int>{1, 22, 43}));

  // A channel change asks at once.
  Mesa otra;
  HiloTS h2(otra.estados.emisor(), "CLAVE", otra.p());
  ASSERT_TRUE(otra.estados.esperar_estado("conectado"));
  {
    // The server's thread reads the world under this lock, so both fields change together and no
    // reply can pair the new channel number with the old name.
    std::lock_guard l(otra.mundo.m);
    otra.mundo.cid = "9";
    otra.mundo.canal = "Otra";
  }
  ASSERT_TRUE(otra.estados.esperar([](auto& v) { return v.back()["canal"] == "Otra"; }));
  EXPECT_EQ(otra.servidor.recibidas_que_empiezan("channelvariable cid=9 channel_name").size(), 1u);
}

TEST(HiloTeamSpeak, SinServidorMantieneLaConexionYVuelve) {
  prueba::Variable appdata{"APPDATA", std::nullopt};
  Mesa m;
  // "whoami" now answers error 1794, which the client must take as a state to publish and not as a
  // broken connection.
  m.mundo.sin_servidor = true;
  HiloTS h(m.estados.emisor(), "CLAVE", m.p());
  ASSERT_TRUE(m.estados.esperar_estado("sin_servidor"));
  {
    std::lock_guard l(m.mundo.m);
    m.mundo.sin_servidor = false;
  }
  ASSERT_TRUE(m.estados.esperar_estado("conectado"));
  EXPECT_EQ(m.estados.estados(), (std::vector<std::string>{"sin_servidor", "conectado"}));
  // A reconnection would have raised this to 2.
  EXPECT_EQ(m.servidor.conexiones(), 1);
}

TEST(HiloTeamSpeak, LosMensajesDelCanalLleganAunqueInterrumpanUnaRespuesta) {
  prueba::Variable appdata{"APPDATA", std::nullopt};
  Mesa m;
  // MundoTS puts these lines between the data of one "whoami" reply and its closing error line,
  // and only once. Just the targetmode=2 texts may become messages: the private one and the
  // notifyclientmoved are dropped. The author is marked as own when invokerid equals the clid, 5.
  m.mundo.notificacion_en_whoami =
      "notifytextmessage targetmode=2 msg=hola\\smundo invokerid=5 invokername=Yo\n\r"
      "notifytextmessage targetmode=1 msg=privado invokerid=7 invokername=ana\n\r"
      "notifyclientmoved ctid=2\n\r"
      "notifytextmessage targetmode=2 msg=a\\pb invokerid=7 invokername=ana";
  HiloTS h(m.estados.emisor(), "CLAVE", m.p());
  ASSERT_TRUE(m.estados.esperar([](auto& v) { return !v.empty() && !v.back()["mensajes"].empty(); }));
  EXPECT_EQ(json::compacto(m.estados.lista.back()["mensajes"]),
            R"([{"autor":"Yo","texto":"hola mundo","propio":true},{"autor":"ana","texto":"a|b","propio":false}])");
}

TEST(HiloTeamSpeak, GuardaLosUltimosSesentaMensajes) {
  prueba::Variable appdata{"APPDATA", std::nullopt};
  Mesa m;
  std::string muchas;
  // One more message than is kept: of m1 to m61, the oldest goes and m2 to m61 remain.
  for (int i = 1; i <= 61; ++i)
    muchas += (i > 1 ? "\n\r" : "") + std::string("notifytextmessage targetmode=2 msg=m") + std::to_string(i) +
              " invokerid=7 invokername=ana";
  m.mundo.notificacion_en_whoami = muchas;
  HiloTS h(m.estados.emisor(), "CLAVE", m.p());
  ASSERT_TRUE(m.estados.esperar([](auto& v) { return !v.empty() && !v.back()["mensajes"].empty(); }));
  const auto msj = m.estados.lista.back()["mensajes"];
  ASSERT_EQ(msj.size(), 60u);
  EXPECT_EQ(msj.front()["texto"], "m2");
  EXPECT_EQ(msj.back()["texto"], "m61");
}

// What the server does wrong in one reply sends the client back to connecting; the next connection goes on.
TEST(HiloTeamSpeak, UnaRespuestaRotaReconecta) {
  prueba::Variable appdata{"APPDATA", std::nullopt};
  const std::string larga(linea_maxima + 10, 'x');
  // Three ways to break a reply: nothing at all, a byte that is not valid UTF-8, and a line longer
  // than linea_maxima.
  for (const std::string& malo : {std::string(), std::string("clid=\xff\n\rerror id=0\n\r"), larga}) {
    MundoTS mundo;
    EstadosTS estados;
    // Atomic because the responder runs on the server's connection threads. It spoils a single
    // "clientlist" reply, so the second connection gets good ones.
    std::atomic<bool> hecho{false};
    ServidorCQ s([&](const std::string& l, int conexion) -> std::string {
      if (l == "clientlist -voice" && conexion == 1 && !hecho.exchange(true))
        return malo;  // empty: withheld past the read time-out
      return mundo.responder(l);
    });
    auto p = prueba::parametros_rapidos(s.puerto());
    // Shortens the wait for the withheld reply, which fails only when this time-out expires.
    p.lectura = 200ms;
    HiloTS h(estados.emisor(), "CLAVE", p);
    ASSERT_TRUE(estados.esperar([&](auto&) { return s.conexiones() >= 2; })) << malo.size();
    ASSERT_TRUE(estados.esperar_estado("conectado"));
    // The exact list also shows that losing the connection published no state of its own.
    EXPECT_EQ(estados.estados(), (std::vector<std::string>{"conectado"})) << "the same snapshot after reconnecting";
  }
}

TEST(HiloTeamSpeak, SinClienteDeTeamSpeakPublicaSinTeamSpeakUnaVezYReintenta) {
  prueba::Variable appdata{"APPDATA", std::nullopt};
  // Borrows a free port from a server that is destroyed at once, leaving a port number where
  // nothing listens.
  std::uint16_t puerto;
  { ServidorCQ cerrado([](const std::string&, int) { return std::string(); }); puerto = cerrado.puerto(); }
  EstadosTS estados;
  HiloTS h(estados.emisor(), "CLAVE", prueba::parametros_rapidos(puerto));
  ASSERT_TRUE(estados.esperar_estado("sin_teamspeak"));
  h.emisor.reset();
  h.t.join();  // the thread notices that its senders are gone
  EXPECT_EQ(estados.estados(), (std::vector<std::string>{"sin_teamspeak"}));
}

TEST(HiloTeamSpeak, LasOrdenesSeMandanAlPrincipioDelCicloYSinEmisoresTermina) {
  prueba::Variable appdata{"APPDATA", std::nullopt};
  Mesa m;
  HiloTS h(m.estados.emisor(), "CLAVE", m.p());
  ASSERT_TRUE(m.estados.esperar_estado("conectado"));
  // Both orders are queued from the test's thread; the client thread sends them when it reaches
  // the start of a cycle.
  ASSERT_TRUE(h.emisor->enviar(Texto{"a|b c"}));
  ASSERT_TRUE(h.emisor->enviar(Micro{true}));
  // Waiting for the second order covers the first too, as long as orders leave in the order they
  // were queued.
  ASSERT_TRUE(m.estados.esperar([&](auto&) { return !m.servidor.recibidas_que_empiezan("clientupdate").empty(); }));
  EXPECT_EQ(m.servidor.recibidas_que_empiezan("sendtextmessage"),
            (std::vector<std::string>{"sendtextmessage targetmode=2 msg=a\\pb\\sc"}));
  EXPECT_EQ(m.servidor.recibidas_que_empiezan("clientupdate"),
            (std::vector<std::string>{"clientupdate client_input_muted=1"}));
  // Dropping the only sender is the signal to stop. terminado is set after hilo_teamspeak returns,
  // so it is read after the join.
  h.emisor.reset();
  h.t.join();
  EXPECT_TRUE(h.terminado);
}

}  // namespace
}  // namespace zidivur::teamspeak
