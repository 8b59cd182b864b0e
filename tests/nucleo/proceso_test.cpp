#include "nucleo/proceso.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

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

}  // namespace
}  // namespace zidivur::proceso
