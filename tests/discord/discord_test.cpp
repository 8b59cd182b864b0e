// The Discord presence: its decisions as a table, and the IPC client against a local Unix-socket server in a
// temporary runtime folder (exact frames, the socket search, peers that close, lie or stay silent).
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

#include "../nucleo/temporal.h"
#include "discord/discord.h"
#include "nucleo/descriptor.h"

namespace zidivur::discord {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using A = Decision::Accion;
using T = Enviado::Tipo;

TEST(PresenciaDiscord, DecideQueEnviarEnCadaCiclo) {
  // Each row holds what was last sent, the inputs of one cycle and the expected decision. The
  // second value of a Decision is the start time that goes with the action: a change of state
  // takes the current time, while the same state keeps the stored one, even when it is sent again.
  struct Caso {
    const char* que;
    Enviado enviado;
    bool reenviar;
    std::uint32_t ciclo;
    std::optional<std::string> juego;
    Decision esperado;
  };
  // Differs from the 900 and 950 stored in the rows, so the expected time tells a fresh start from
  // a kept one: Celeste resent on cycle 8 still carries 950, but Hades on cycle 9 gets 1000.
  const std::int64_t ahora = 1000;
  const Caso casos[] = {
      {"first cycle, no game: one clear", {}, true, 1, std::nullopt, {A::limpiar, ahora}},
      {"no game, already cleared", {T::sin_juego, "", 900}, false, 2, std::nullopt, {A::nada, 900}},
      {"resend after reconnecting", {T::sin_juego, "", 900}, true, 3, std::nullopt, {A::limpiar, 900}},
      {"a game starts", {T::sin_juego, "", 900}, false, 5, "Celeste", {A::actividad, ahora}},
      {"same game, cycle 6", {T::juego, "Celeste", 950}, false, 6, "Celeste", {A::nada, 950}},
      {"same game, every 4th cycle, same start", {T::juego, "Celeste", 950}, false, 8, "Celeste", {A::actividad, 950}},
      {"another game: new start", {T::juego, "Celeste", 950}, false, 9, "Hades", {A::actividad, ahora}},
      {"the game ends", {T::juego, "Celeste", 950}, false, 9, std::nullopt, {A::limpiar, ahora}},
      {"after switching on again", {}, false, 10, "Celeste", {A::actividad, ahora}},
      {"same game, reconnected", {T::juego, "Celeste", 950}, true, 7, "Celeste", {A::actividad, 950}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(decidir(c.enviado, c.reenviar, c.ciclo, c.juego, ahora), c.esperado) << c.que;
}

// --- A local IPC server --------------------------------------------------------------------------------

struct Marco {
  std::uint32_t opcode;
  std::string carga;
  // How many connections the server had accepted when it read the frame, so 1 for the first peer.
  int conexion;
};

// How the server treats a handshake: answer READY and stay open, answer and close at once,
// announce a reply far longer than what follows, or read it and never answer. Frames with other
// opcodes are recorded in every mode and get no reply.
enum class Modo { normal, cerrar_tras_saludo, anunciar_4gib, callar };

// A single thread does all the socket work in aceptar(). Tests see only the recorded frames, which
// m_ guards and cv_ announces.
class ServidorIPC {
 public:
  // The socket is bound and listening before the constructor returns, so a client may connect
  // right away and wait in the queue until the thread accepts it. The path must not exist yet, or
  // bind fails.
  ServidorIPC(const fs::path& ruta, Modo modo) : ruta_(ruta), modo_(modo) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, ruta.c_str());
    fs::create_directories(ruta.parent_path());
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
    ::listen(fd_, 4);
    ::pipe(parar_);
    // Started last, because the thread uses the listening socket and the stop pipe from its first
    // poll.
    t_ = std::thread([this] { aceptar(); });
  }
  ~ServidorIPC() {
    (void)!::write(parar_[1], "x", 1);
    // The byte in the pipe has already woken a poll that has no timeout. Descriptors are closed
    // only after the join, so the thread never polls one that is gone.
    t_.join();
    ::close(fd_);
    ::close(parar_[0]);
    ::close(parar_[1]);
  }
  std::vector<Marco> marcos() {
    std::lock_guard l(m_);
    return marcos_;
  }
  // Waits for at least n frames and returns false after 20 seconds. A test that needs an exact
  // number must check the size as well.
  bool esperar_marcos(std::size_t n) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, 20s, [&] { return marcos_.size() >= n; });
  }

 private:
  void aceptar() {
    int conexion = 0;
    std::vector<int> abiertos;
    for (;;) {
      // Rebuilt every round, since connections come and go: slot 0 is the stop pipe, slot 1 the
      // listening socket, and the peers start at 2.
      std::vector<pollfd> p = {{parar_[0], POLLIN, 0}, {fd_, POLLIN, 0}};
      for (int c : abiertos)
        p.push_back({c, POLLIN, 0});
      ::poll(p.data(), p.size(), -1);
      if (p[0].revents)
        break;
      if (p[1].revents & POLLIN) {
        abiertos.push_back(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
        ++conexion;
        continue;
      }
      for (std::size_t i = 2; i < p.size(); ++i) {
        if (!p[i].revents)
          continue;
        const int c = p[i].fd;
        unsigned char h[8];
        // A peer that closed also wakes the poll, and the header then cannot be read whole. After
        // the erase the loop is left, because p still describes the old set.
        if (!leer_exacto(c, reinterpret_cast<char*>(h), 8)) {
          ::close(c);
          std::erase(abiertos, c);
          break;
        }
        // The header is two little-endian 32-bit numbers, opcode then length: bytes 02 00 00 00
        // give 2. The top byte is widened to unsigned before the shift, as a value of 0x80 or more
        // would not fit a signed int.
        const std::uint32_t op = h[0] | h[1] << 8 | h[2] << 16 | std::uint32_t(h[3]) << 24;
        const std::uint32_t largo = h[4] | h[5] << 8 | h[6] << 16 | std::uint32_t(h[7]) << 24;
        std::string carga(largo, '\0');
        leer_exacto(c, carga.data(), largo);
        {
          std::lock_guard l(m_);
          // Recorded before any answer goes out, so a client that has seen READY can rely on its
          // handshake being in the list.
          marcos_.push_back({op, carga, conexion});
          cv_.notify_all();
        }
        if (op != 0)
          break;
        const std::string listo = R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1}})";
        switch (modo_) {
          case Modo::normal:
          case Modo::cerrar_tras_saludo:
            enviar_todo(c, cabecera(1, static_cast<std::uint32_t>(listo.size())));
            enviar_todo(c, listo);
            if (modo_ == Modo::cerrar_tras_saludo) {
              ::close(c);
              std::erase(abiertos, c);
            }
            break;
          case Modo::anunciar_4gib:
            // Announces 4294967295 bytes and sends two, so a client that waited for the whole body
            // would never finish.
            enviar_todo(c, cabecera(1, 0xffffffffu));
            enviar_todo(c, "{}");
            break;
          case Modo::callar:
            break;
        }
        // One frame per round is enough: poll reports any socket that still has unread data again.
        break;
      }
    }
    for (int c : abiertos)
      ::close(c);
  }

  fs::path ruta_;
  Modo modo_;
  int fd_ = -1;
  int parar_[2] = {-1, -1};
  std::thread t_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Marco> marcos_;
};

// Members are initialised in the order they are declared, so tmp must come before runtime, and
// runtime before xdg, which takes its path.
struct Carpetas {
  prueba::CarpetaTemporal tmp;
  fs::path runtime = tmp / "run";
  prueba::Variable xdg{"XDG_RUNTIME_DIR", runtime.string()};
  prueba::Variable snap{"SNAP", std::nullopt};
  prueba::Variable v1{"TMPDIR", std::nullopt}, v2{"TMP", std::nullopt}, v3{"TEMP", std::nullopt};
  Carpetas() { fs::create_directories(runtime); }
};

// The functions in the Entorno capture this object's address, so it must outlive the Presencia
// built from it. The tests declare it first for that reason. The empty esperar lets cycles run
// without a pause.
struct Mundo {
  std::atomic<bool> activo{true};
  std::mutex m;
  std::optional<std::string> juego;
  std::int64_t ahora = 5000;
  Entorno entorno() {
    return {.activo = [this] { return activo.load(); },
            .juego = [this] { std::lock_guard l(m); return juego; },
            .esperar = [] {},
            .ahora = [this] { std::lock_guard l(m); return ahora; },
            .nonce = nuevo_nonce};
  }
};

// The nonce differs in every message, so it is taken out before an exact comparison and handed
// back if asked for. The payload must be valid JSON with a text nonce.
json::Valor sin_nonce(const std::string& carga, std::string* nonce = nullptr) {
  auto v = *json::parsear(carga);
  if (nonce)
    *nonce = v["nonce"].get<std::string>();
  v.erase("nonce");
  return v;
}

TEST(PresenciaDiscord, EscribeLosMarcosExactos) {
  Carpetas c;
  ServidorIPC s(c.runtime / "discord-ipc-0", Modo::normal);
  Mundo mundo;
  Presencia p(mundo.entorno());
  p.ciclo();  // connects, no game: one clear
  ASSERT_TRUE(p.conectado());
  p.ciclo();  // nothing new
  {
    std::lock_guard l(mundo.m);
    mundo.juego = "Celeste";
  }
  p.ciclo();
  mundo.activo = false;
  p.ciclo();  // clear and close
  EXPECT_FALSE(p.conectado());
  // The server reads on its own thread, so the frames may arrive after ciclo() returns. Five are
  // expected: handshake, clear, activity, clear, close. The idle second cycle adds none.
  ASSERT_TRUE(s.esperar_marcos(5));
  const auto m = s.marcos();
  ASSERT_EQ(m.size(), 5u);
  EXPECT_EQ(m[0].opcode, 0u);
  EXPECT_EQ(m[0].carga, R"({"v":1,"client_id":"7301482956613047285"})");
  const std::string pid = std::to_string(::getpid());
  std::string n1, n2, n3;
  EXPECT_EQ(m[1].opcode, 1u);
  EXPECT_EQ(json::compacto(sin_nonce(m[1].carga, &n1)), R"({"cmd":"SET_ACTIVITY","args":{"pid":)" + pid + R"(,"activity":null}})");
  // Compared as raw text with its own nonce put back, which also pins the order of the keys. The
  // start, 5000, is the clock of Mundo.
  EXPECT_EQ(m[2].carga,
            R"({"cmd":"SET_ACTIVITY","args":{"pid":)" + pid +
                R"(,"activity":{"details":"Celeste en Corvalen ZidiVur","timestamps":{"start":5000},"assets":{"large_image":"corvalen_1024","large_text":"Corvalen ZidiVur"},"status_display_type":2}},"nonce":")" +
                *json::parsear(m[2].carga).value()["nonce"].get_ptr<const std::string*>() + "\"}");
  sin_nonce(m[2].carga, &n2);
  EXPECT_EQ(json::compacto(sin_nonce(m[3].carga, &n3)), R"({"cmd":"SET_ACTIVITY","args":{"pid":)" + pid + R"(,"activity":null}})");
  EXPECT_EQ(m[4].opcode, 2u);
  EXPECT_EQ(m[4].carga, "{}");
  const std::regex uuid4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  for (const auto& n : {n1, n2, n3})
    EXPECT_TRUE(std::regex_match(n, uuid4)) << n;
  EXPECT_NE(n1, n3);
}

TEST(PresenciaDiscord, SoloSePruebaElPrimerSocketQueExiste) {
  Carpetas c;
  {
    // A left-over socket file that nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, (c.runtime / "discord-ipc-0").c_str());
    // Binding creates the file and closing the descriptor leaves it there, so the path exists but
    // a connection to it is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(fd);
  }
  ServidorIPC s(c.runtime / "discord-ipc-1", Modo::normal);
  Mundo mundo;
  Presencia p(mundo.entorno());
  p.ciclo();
  EXPECT_FALSE(p.conectado());
  EXPECT_TRUE(s.marcos().empty());
  EXPECT_EQ(buscar_socket_discord(), c.runtime / "discord-ipc-0");
}

TEST(PresenciaDiscord, BuscaEnLasCarpetasDeLosPaquetesYConSnapEnLaDeArriba) {
  {
    Carpetas c;
    fs::create_directories(c.runtime / "snap.discord");
    std::ofstream(c.runtime / "snap.discord" / "discord-ipc-0").put('x');
    fs::create_directories(c.runtime / "app/com.discordapp.Discord");
    std::ofstream(c.runtime / "app/com.discordapp.Discord/discord-ipc-1").put('x');
    // Number 0 is looked for in every folder before number 1 in any. Plain files are enough here,
    // unlike in the temporary folder.
    EXPECT_EQ(buscar_socket_discord(), c.runtime / "snap.discord" / "discord-ipc-0") << "n before the sub-path";
  }
  {
    Carpetas c;
    fs::create_directories(c.runtime / "snap.miapp");
    std::ofstream(c.runtime / "discord-ipc-3").put('x');
    // The runtime folder now points inside the snap's own subfolder, while the socket lies one
    // level up.
    prueba::Variable xdg{"XDG_RUNTIME_DIR", (c.runtime / "snap.miapp").string()};
    prueba::Variable snap{"SNAP", "/snap/miapp/1"};
    EXPECT_EQ(buscar_socket_discord(), c.runtime / "discord-ipc-3");
  }
}

// In a shared temporary folder anyone can plant "discord-ipc-0": only this user's own socket is taken.
TEST(PresenciaDiscord, EnLaCarpetaTemporalSoloValeUnSocketPropio) {
  Carpetas c;
  prueba::Variable xdg{"XDG_RUNTIME_DIR", std::nullopt};
  const fs::path tmp = c.tmp / "tmp";
  fs::create_directories(tmp);
  prueba::Variable tmpdir{"TMPDIR", tmp.string()};
  std::ofstream(tmp / "discord-ipc-0").put('x');  // not a socket
  ServidorIPC ajeno(tmp / "discord-ipc-1", Modo::callar);
  ServidorIPC propio(tmp / "discord-ipc-2", Modo::normal);
  if (::geteuid() != 0)
    GTEST_SKIP() << "giving a socket to another user needs root";
  // Needs root, hence the skip above. Number 0 is then no socket and number 1 has another owner,
  // which leaves number 2.
  ASSERT_EQ(::chown((tmp / "discord-ipc-1").c_str(), 65534, 65534), 0);
  EXPECT_EQ(buscar_socket_discord(), tmp / "discord-ipc-2");
  Mundo mundo;
  Presencia p(mundo.entorno());
  p.ciclo();
  EXPECT_TRUE(p.conectado());
  EXPECT_TRUE(ajeno.marcos().empty());
}

TEST(PresenciaDiscord, UnPeerQueCierraTrasElSaludoSeReintentaConLoMismo) {
  Carpetas c;
  Mundo mundo;
  {
    std::lock_guard l(mundo.m);
    mundo.juego = "Hades";
  }
  Presencia p(mundo.entorno());
  {
    ServidorIPC s(c.runtime / "discord-ipc-0", Modo::cerrar_tras_saludo);
    p.ciclo();  // the handshake works, the activity's write may or may not reach the closing peer
    // The writes after the peer's close fail and drop the connection; on a busy machine the peer's close may
    // come some cycles later.
    const auto hasta = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (p.conectado() && std::chrono::steady_clock::now() < hasta) {
      p.ciclo();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(p.conectado());
  }
  // The server's destructor leaves the socket file behind, and the next bind on the same path
  // would fail.
  fs::remove(c.runtime / "discord-ipc-0");
  ServidorIPC s(c.runtime / "discord-ipc-0", Modo::normal);
  p.ciclo();
  ASSERT_TRUE(s.esperar_marcos(2));
  const auto m = s.marcos();
  EXPECT_EQ(m[0].opcode, 0u);
  // The second frame of the new connection is the activity again, although the game never changed.
  EXPECT_EQ(json::parsear(m[1].carga).value()["args"]["activity"]["details"], "Hades en Corvalen ZidiVur");
}

TEST(PresenciaDiscord, UnaRespuestaDeCuatroGigasOElSilencioNoRetienenElHilo) {
  for (Modo modo : {Modo::anunciar_4gib, Modo::callar}) {
    // New folders for each mode, so the second server finds its path free.
    Carpetas c;
    ServidorIPC s(c.runtime / "discord-ipc-0", modo);
    Mundo mundo;
    Presencia p(mundo.entorno());
    const auto antes = std::chrono::steady_clock::now();
    p.ciclo();
    EXPECT_FALSE(p.conectado());
    EXPECT_LT(std::chrono::steady_clock::now() - antes, 60s) << "the handshake gives up";
  }
}

}  // namespace
}  // namespace zidivur::discord
