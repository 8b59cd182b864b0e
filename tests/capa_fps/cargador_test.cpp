// The layer as games get it: installed by the program into a temporary data home, put into vkcube by the real
// Vulkan loader on lavapipe under a virtual display (tests/con_pantalla), and heard on the receiver's abstract
// name in a network namespace of the test's own (tests/con_red_propia). The kernel's arrival time of each
// datagram (SO_TIMESTAMPNS) tells the spacing the layer keeps.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "../nucleo/temporal.h"
#include "fps/capa.h"
#include "fps/intervalos/intervalos.h"
#include "fps/receptor.h"

extern char** environ;

namespace zidivur::fps {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Llegada {
  std::uint32_t pid = 0;
  std::int64_t ns = 0;  // the kernel's arrival time
  std::vector<float> intervalos;
};

class Cargador : public testing::Test {
 protected:
  prueba::CarpetaTemporal t;
  prueba::Variable home{"HOME", (t.ruta() / "casa").string()};
  prueba::Variable xdg{"XDG_DATA_HOME", (t.ruta() / "compartido").string()};
  int receptor = -1;

  void SetUp() override {
    if (!std::getenv("ZIDIVUR_RED_PROPIA") || !std::getenv("DISPLAY"))
      GTEST_SKIP() << "necesita un espacio de red propio y una pantalla (tests/con_red_propia, tests/con_pantalla)";
    ASSERT_TRUE(instalar_capa_vulkan(t.ruta() / "compartido/com.corvalen.zidivur"));
  }
  void TearDown() override { cerrar(); }

  void escuchar() {
    auto r = abrir_receptor();
    ASSERT_TRUE(r) << r.error();
    receptor = *r;
    const int si = 1;
    ASSERT_EQ(::setsockopt(receptor, SOL_SOCKET, SO_TIMESTAMPNS, &si, sizeof si), 0);
  }
  void cerrar() {
    if (receptor >= 0)
      ::close(receptor);
    receptor = -1;
  }

  // vkcube on lavapipe with the test's data home; `extra` adds to its environment.
  pid_t vkcube(std::vector<std::string> args, std::vector<std::string> extra = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (!std::string_view(*e).starts_with("VK_"))
        env.emplace_back(*e);
    env.emplace_back("VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json");
    env.emplace_back("VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json");
    env.emplace_back("LP_NUM_THREADS=1");
    for (auto& e : extra)
      env.push_back(std::move(e));
    args.insert(args.begin(), "vkcube");
    std::vector<char*> argv, envp;
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawnp(&pid, "vkcube", nullptr, nullptr, argv.data(), envp.data()), 0);
    return pid;
  }

  // The datagrams that arrive within `durante`.
  std::vector<Llegada> oir(std::chrono::milliseconds durante) {
    std::vector<Llegada> r;
    const auto fin = std::chrono::steady_clock::now() + durante;
    std::vector<unsigned char> bufer(65536);
    for (;;) {
      const auto queda = std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now());
      if (queda.count() <= 0)
        break;
      pollfd p{receptor, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(queda.count())) <= 0)
        continue;
      alignas(cmsghdr) unsigned char control[128];
      iovec iov{bufer.data(), bufer.size()};
      msghdr m{};
      m.msg_iov = &iov;
      m.msg_iovlen = 1;
      m.msg_control = control;
      m.msg_controllen = sizeof control;
      const auto n = ::recvmsg(receptor, &m, 0);
      if (n < 0)
        continue;
      Llegada l;
      for (auto* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
          ucred u;
          std::memcpy(&u, CMSG_DATA(c), sizeof u);
          l.pid = static_cast<std::uint32_t>(u.pid);
        } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
          timespec ts;
          std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
          l.ns = ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
        }
      }
      EXPECT_TRUE(leer_intervalos(std::span<const unsigned char>(bufer.data(), static_cast<std::size_t>(n)), l.intervalos));
      r.push_back(std::move(l));
    }
    return r;
  }

  static int terminar(pid_t pid) {
    ::kill(pid, SIGTERM);
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    return estado;
  }
};

TEST_F(Cargador, VkcubeEnviaSusIntervalos) {
  escuchar();
  const pid_t cubo = vkcube({});
  const auto llegadas = oir(1500ms);
  terminar(cubo);
  ASSERT_GE(llegadas.size(), 3u);
  for (std::size_t i = 0; i < llegadas.size(); ++i) {
    EXPECT_EQ(llegadas[i].pid, static_cast<std::uint32_t>(cubo));
    ASSERT_FALSE(llegadas[i].intervalos.empty());
    EXPECT_LE(llegadas[i].intervalos.size(), 4096u);
    for (const float x : llegadas[i].intervalos)
      EXPECT_TRUE(x >= 0 && x < 1000) << x;
    if (i > 0) {
      // One datagram per tick of at least 100 ms, carrying about that much frame time.
      const double ms = static_cast<double>(llegadas[i].ns - llegadas[i - 1].ns) / 1e6;
      EXPECT_GE(ms, 99.0) << i;
      const double suma = std::accumulate(llegadas[i].intervalos.begin(), llegadas[i].intervalos.end(), 0.0);
      EXPECT_NEAR(suma, ms, 30.0) << i;
    }
  }
}

TEST_F(Cargador, ConLaVariableDelManifiestoNoHayCapa) {
  escuchar();
  const pid_t cubo = vkcube({}, {"DISABLE_CORVALEN_FPS=1"});
  const auto llegadas = oir(1000ms);
  terminar(cubo);
  EXPECT_TRUE(llegadas.empty()) << llegadas.size();
}

TEST_F(Cargador, SinReceptorElJuegoSigueYUnReceptorPosteriorOyeElSiguiente) {
  // Nobody listens: the game draws its frames and ends normally.
  const pid_t corto = vkcube({"--c", "300"});
  int estado = 0;
  ASSERT_EQ(::waitpid(corto, &estado, 0), corto);
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << estado;

  const pid_t cubo = vkcube({});
  std::this_thread::sleep_for(500ms);
  escuchar();
  const auto llegadas = oir(600ms);
  terminar(cubo);
  ASSERT_FALSE(llegadas.empty());
  EXPECT_EQ(llegadas.front().pid, static_cast<std::uint32_t>(cubo));
}

}  // namespace
}  // namespace zidivur::fps
