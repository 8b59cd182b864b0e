#include "nucleo/proceso.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "temporal.h"

namespace zidivur::proceso {
namespace {
using namespace std::chrono_literals;

TEST(Proceso, CapturaSalidaErrorYCodigo) {
  auto r = ejecutar({.argumentos = {"sh", "-c", "echo fuera; echo dentro >&2; exit 3"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->salida, "fuera\n");
  EXPECT_EQ(r->error, "dentro\n");
  EXPECT_EQ(r->codigo, 3);
  EXPECT_FALSE(r->exito());
}

TEST(Proceso, LosArgumentosNoPasanPorUnaShell) {
  auto r = ejecutar({.argumentos = {"printf", "%s|", "a b", "$(id)", "; rm -rf /"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->salida, "a b|$(id)|; rm -rf /|");
}

TEST(Proceso, EntradaEntornoYCarpeta) {
  prueba::CarpetaTemporal t;
  Orden o{.argumentos = {"sh", "-c", "cat; printf \" $ZV_X \"; pwd"}};
  o.entrada = std::string(200000, 'e');  // more than a pipe holds
  o.entorno = {{"ZV_X", "valor"}};
  o.carpeta = t.ruta();
  auto r = ejecutar(o);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->salida, std::string(200000, 'e') + " valor " + t.ruta().string() + "\n");
}

// Our standard output is pointed at a file for the call: what the child writes lands there, not in Salida.
TEST(Proceso, ConLosFlujosHeredadosElHijoEscribeEnLosNuestros) {
  prueba::CarpetaTemporal t;
  const auto archivo = t / "salida";
  std::fflush(stdout);
  const int antes = ::dup(1);
  const int fd = ::open(archivo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ::dup2(fd, 1);
  ::close(fd);
  auto r = ejecutar({.argumentos = {"sh", "-c", "echo heredado; exit 7"}, .heredar_flujos = true});
  auto muerto = ejecutar({.argumentos = {"sh", "-c", "kill -TERM $$"}, .heredar_flujos = true});
  ::dup2(antes, 1);
  ::close(antes);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->codigo, 7);
  EXPECT_EQ(r->salida, "");
  EXPECT_EQ(prueba::leer(archivo), "heredado\n");
  ASSERT_TRUE(muerto);
  EXPECT_EQ(muerto->codigo, -1);
  EXPECT_EQ(muerto->senal, SIGTERM);
}

TEST(Proceso, UnProgramaQueNoExisteEsUnErrorClaro) {
  auto r = ejecutar({.argumentos = {"zidivur-no-existe"}});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("No se pudo iniciar zidivur-no-existe: ")) << r.error();
}

TEST(Proceso, UnHijoQueSuperaElLimiteTerminaYSeRecoge) {
  // The grandchild shares the group and is ended too; without that it would keep the pipe open.
  Orden o{.argumentos = {"sh", "-c", "sleep 30 & echo $!; sleep 30"}};
  o.limite = 300ms;
  const auto inicio = std::chrono::steady_clock::now();
  auto r = ejecutar(o);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->agotado);
  EXPECT_EQ(r->senal, SIGKILL);
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 10s);
  // Reaped: no child of ours is left to wait for.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  const pid_t nieto = std::stoi(r->salida);
  EXPECT_EQ(::kill(nieto, 0) == 0 && ::waitpid(nieto, nullptr, WNOHANG) == 0, false);
}

TEST(Proceso, ElLimiteSigueCuandoElHijoCierraSusSalidas) {
  Orden o{.argumentos = {"sh", "-c", "exec >/dev/null 2>&1; sleep 30"}};
  o.limite = 200ms;
  auto r = ejecutar(o);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->agotado);
}

TEST(Proceso, UnHijoQueNoLeeSuEntradaNoTerminaConNosotros) {
  // With SIGPIPE at its default, a write to a pipe nobody reads would end this test program.
  const auto antes = ::signal(SIGPIPE, SIG_DFL);
  for (const auto limite : {0ms, 5000ms}) {
    Orden o{.argumentos = {"sh", "-c", "exec 0<&-; echo listo"}};
    o.entrada = std::string(4 << 20, 'x');
    o.limite = limite;
    auto r = ejecutar(o);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->salida, "listo\n");
    EXPECT_TRUE(r->exito());
  }
  sigset_t pendientes;
  sigpending(&pendientes);
  EXPECT_FALSE(sigismember(&pendientes, SIGPIPE));  // not left pending for someone else either
  ::signal(SIGPIPE, antes);
}

TEST(Proceso, UnHijoQueTerminaAntesDelLimiteSeRecogeEnSeguida) {
  Orden o{.argumentos = {"sh", "-c", "exec >/dev/null 2>&1; sleep 0.2"}};
  o.limite = 20s;
  auto r = ejecutar(o);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->exito());
  EXPECT_FALSE(r->agotado);
}

TEST(Proceso, LosSecretosNoSeMuestran) {
  EXPECT_EQ(describir({"curl", "-H", "Bearer abc"}, {2}), "curl -H «oculto»");
}

// Everything `leer` gives until the output ends or `limite` passes.
std::string leer_todo(Hijo& h, std::chrono::milliseconds limite) {
  std::string r;
  const auto fin = std::chrono::steady_clock::now() + limite;
  while (std::chrono::steady_clock::now() < fin) {
    auto parte = h.leer(50ms);
    if (!parte)
      break;
    r += *parte;
  }
  return r;
}

TEST(HijoConectado, HablaPorSusTubosYTerminaConSuEntrada) {
  auto h = Hijo::lanzar({.argumentos = {"cat"}});
  ASSERT_TRUE(h) << h.error();
  EXPECT_EQ(h->leer(100ms), "");  // nothing yet: the wait ends with empty hands, not a block
  ASSERT_TRUE(h->escribir("hola\n"));
  EXPECT_EQ(h->leer(5s), "hola\n");
  h->cerrar_entrada();
  EXPECT_EQ(leer_todo(*h, 5s), "");
  EXPECT_EQ(h->leer(100ms), std::nullopt);  // its output has ended
  const int estado = h->esperar();
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
  EXPECT_FALSE(h->escribir("tarde\n"));
}

// Its standard error is ours unless told otherwise; with `sin_error` it goes nowhere.
TEST(HijoConectado, SuErrorEsElNuestroOSeDescarta) {
  for (const bool sin_error : {false, true}) {
    testing::internal::CaptureStderr();
    auto h = Hijo::lanzar({.argumentos = {"sh", "-c", "echo fallo >&2; echo bien"}, .sin_error = sin_error});
    ASSERT_TRUE(h) << h.error();
    h->cerrar_entrada();
    EXPECT_EQ(leer_todo(*h, 5s), "bien\n");
    (void)h->esperar();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), sin_error ? "" : "fallo\n") << sin_error;
  }
}

// A program started after the child (a game the window launches) must not hold the child's input: the child
// would then never see it end when we close it.
TEST(HijoConectado, UnProgramaLanzadoDespuesNoHeredaSusTubos) {
  auto h = Hijo::lanzar({.argumentos = {"cat"}});
  ASSERT_TRUE(h);
  auto juego = lanzar_separado({.argumentos = {"sleep", "30"}});
  ASSERT_TRUE(juego);
  // The game holds neither of the child's pipes.
  std::error_code ec;
  const auto hijo = "/proc/" + std::to_string(h->pid()) + "/fd/";
  const auto tubos = {std::filesystem::read_symlink(hijo + "0", ec), std::filesystem::read_symlink(hijo + "1", ec)};
  for (const auto& t : tubos)
    ASSERT_EQ(t.string().rfind("pipe:", 0), 0u) << t;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(*juego) + "/fd", ec))
    for (const auto& t : tubos)
      EXPECT_NE(std::filesystem::read_symlink(fd.path(), ec), t) << fd.path();
  h->cerrar_entrada();
  EXPECT_EQ(h->leer(5s), std::nullopt);
  EXPECT_TRUE(h->terminado() || h->esperar() >= 0);
  ::kill(*juego, SIGKILL);
}

TEST(HijoConectado, EscribirAUnHijoMuertoFallaSinMatarnos) {
  auto h = Hijo::lanzar({.argumentos = {"true"}});
  ASSERT_TRUE(h);
  (void)h->esperar();
  std::string mucho(1 << 20, 'x');
  EXPECT_FALSE(h->escribir(mucho));  // EPIPE, not SIGPIPE
}

TEST(HijoConectado, MatarloTerminaSuGrupoYSuDestructorLoRecoge) {
  pid_t pid = -1;
  {
    auto h = Hijo::lanzar({.argumentos = {"sh", "-c", "sleep 30 & echo listo; wait"}});
    ASSERT_TRUE(h);
    pid = h->pid();
    EXPECT_EQ(h->leer(5s), "listo\n");
    EXPECT_FALSE(h->terminado());
    h->matar();
    const int estado = h->esperar();
    EXPECT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL);
    // Its own child (the sleep) went with the group: the output has no writer left.
    EXPECT_EQ(leer_todo(*h, 5s), "");
  }
  {
    auto h = Hijo::lanzar({.argumentos = {"sleep", "30"}});
    ASSERT_TRUE(h);
    pid = h->pid();
  }
  // Destroyed while running: killed and reaped, no zombie left behind.
  EXPECT_NE(::waitpid(pid, nullptr, WNOHANG), 0);
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
}

}  // namespace
}  // namespace zidivur::proceso
