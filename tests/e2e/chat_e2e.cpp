// The chat in the real program: TeamSpeak's panel fed by a scripted ClientQuery server on its fixed port (the
// run's network is its own), the Discord presence's handshake on a local IPC socket, and the chat bar with a
// loaded service, docked into the main window and free in its own window, pictured from the display.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <fstream>

#include "../comun/arbol.h"
#include "../nucleo/temporal.h"
#include "../teamspeak/servidor_cq.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using prueba::Conductor;
using prueba::hasta;

// A Discord client's IPC socket that answers the handshake and keeps every frame's payload.
class DiscordLocal {
 public:
  explicit DiscordLocal(const fs::path& ruta) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, ruta.c_str(), sizeof a.sun_path - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << ruta;
    ::listen(fd_, 4);
    t_ = std::thread([this] {
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0)
        return;
      for (;;) {
        unsigned char h[8];
        if (!leer_exacto(c, reinterpret_cast<char*>(h), 8))
          break;
        const std::uint32_t largo = h[4] | h[5] << 8 | h[6] << 16 | std::uint32_t(h[7]) << 24;
        std::string carga(largo, '\0');
        if (largo > (1u << 20) || !leer_exacto(c, carga.data(), largo))
          break;
        {
          std::lock_guard l(m_);
          cargas_.push_back(carga);
        }
        if (h[0] == 0) {
          const std::string listo = R"({"cmd":"DISPATCH","evt":"READY"})";
          const unsigned char cab[8] = {1, 0, 0, 0, static_cast<unsigned char>(listo.size()), 0, 0, 0};
          enviar_todo(c, std::string_view(reinterpret_cast<const char*>(cab), 8));
          enviar_todo(c, listo);
        }
      }
      ::close(c);
    });
  }
  ~DiscordLocal() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    t_.detach();  // it ends with the program's connection
  }
  std::vector<std::string> cargas() {
    std::lock_guard l(m_);
    return cargas_;
  }

 private:
  int fd_ = -1;
  std::thread t_;
  std::mutex m_;
  std::vector<std::string> cargas_;
};

// The whole display as a PNG (the chat's views lie over and beside the page the driver sees), taken again
// until it shows a good deal of this colour (a view's page draws a moment after it is shown).
bool pantalla(const std::string& nombre, const std::string& color) {
  const auto destino = fs::path(ZIDIVUR_SALIDA_PRUEBAS) / nombre;
  fs::create_directories(destino.parent_path());
  return hasta([&] {
    auto r = proceso::ejecutar({.argumentos = {"import", "-window", "root", destino.string()}, .limite = 30s});
    if (!r || !r->exito())
      return false;
    auto m = proceso::ejecutar({.argumentos = {"convert", destino.string(), "-fuzz", "3%", "-fill", "white", "-opaque",
                                                color, "-fill", "black", "+opaque", "white", "-format", "%[fx:mean*w*h]",
                                                "info:"},
                                .limite = 30s});
    // More than a badge's worth of it: a whole outline or page of that colour.
    return m && m->exito() && std::atof(m->salida.c_str()) > 2000;
  }, 20s);
}

TEST(ChatPrograma, ElPanelDeTeamSpeakYLaBarraConUnServicioAcopladosYLibres) {
  prueba::CarpetaTemporal casa;
  auto variables = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
  prueba::terminar_programas(ZIDIVUR_PROGRAMA);
  ASSERT_TRUE(prueba::esperar_instancia(false));
  fs::create_directories(casa / "datos" / "com.corvalen.zidivur");
  std::ofstream(casa / "datos" / "com.corvalen.zidivur" / "general.json") << R"({"bandeja": false, "bienvenida": true})";
  fs::create_directories(casa / "appdata" / "TS3Client");
  std::ofstream(casa / "appdata" / "TS3Client" / "clientquery.ini") << "api_key=CLAVE-E2E\n";
  prueba::Variable appdata{"APPDATA", (casa / "appdata").string()};
  prueba::Variable discord_web{"ZIDIVUR_DIR_WEB_DISCORD",
                               "data:text/html,<body style='background:%235865f2;color:white;font:40px sans-serif'>Discord"};
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(runtime);
  fs::remove(fs::path(runtime) / "discord-ipc-0");
  DiscordLocal ipc(fs::path(runtime) / "discord-ipc-0");

  prueba::MundoTS mundo;
  mundo.claves = {"CLAVE-E2E"};
  mundo.clientlist = "clid=5 cid=2 client_nickname=Yo|clid=7 cid=2 client_nickname=ana client_flag_talking=1";
  mundo.notificacion_en_whoami = "notifytextmessage targetmode=2 msg=¡hola\\sa\\stodos! invokerid=7 invokername=ana";
  prueba::ServidorCQ ts([&](const std::string& l, int) { return mundo.responder(l); }, prueba::saludo_cq, 25639);

  Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", std::string(ZIDIVUR_PROGRAMA)}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  ASSERT_FALSE(pagina.version().empty());

  // The page's start starts the client with the key of TeamSpeak's own file.
  ASSERT_TRUE(hasta([&] { return c.invocar("ts_estado", json::Valor::object())["v"]["estado"] == "conectado"; }, 30s));
  const auto estado = c.invocar("ts_estado", json::Valor::object())["v"];
  EXPECT_EQ(estado["canal"], "Sala");
  EXPECT_EQ(estado["usuarios"][0]["nombre"], "Yo");
  EXPECT_EQ(ts.recibidas_que_empiezan("auth ").front(), "auth apikey=CLAVE-E2E");
  // The presence thread found the socket and said hello.
  ASSERT_TRUE(hasta([&] { return !ipc.cargas().empty(); }, 30s));
  EXPECT_EQ(ipc.cargas().front(), R"({"v":1,"client_id":"7301482956613047285"})");

  // Docked: the bar over the main window's chat view, Discord loaded, then TeamSpeak's panel.
  pagina.ir_a("Chat");
  ASSERT_TRUE(pagina.muestra_vista("chat"));
  EXPECT_EQ(c.invocar("abrir_chats", {{"servicio", "discord"}, {"conectar", true}})["ok"], true);
  EXPECT_TRUE(pantalla("chat-acoplado-discord.png", "#5865f2"));
  EXPECT_EQ(c.invocar("abrir_chats", {{"servicio", "teamspeak"}, {"conectar", true}})["ok"], true);
  EXPECT_EQ(c.invocar("ts_estado", json::Valor::object())["v"]["estado"], "conectado");
  const auto cargados = c.invocar("chat_estado", json::Valor::object())["v"]["cargados"];
  EXPECT_EQ(cargados.size(), 2u) << json::compacto(cargados);
  EXPECT_TRUE(pantalla("chat-acoplado-teamspeak.png", "#2580c3"));

  // Free: the same services in the window "chats", TeamSpeak's panel active.
  EXPECT_EQ(c.invocar("chat_acoplar", {{"acoplado", false}})["ok"], true);
  EXPECT_EQ(c.invocar("chat_integrado", json::Valor::object())["v"]["acoplado"], false);
  EXPECT_TRUE(pantalla("chat-libre-teamspeak.png", "#2580c3"));
  c.terminar();
}

}  // namespace
}  // namespace zidivur
