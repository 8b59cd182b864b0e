// The three advanced-sensor commands through the real command table: pkexec played by the installer tests'
// shim first on PATH, the service played on the run root's socket, the main window's state and the processor
// injected, the inventory's refresh watched.
#include "../comun/arbol.h"
#include "hw/comandos_sensores.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>

#include "../comandos/invocar.h"
#include "../sensores/servicio_prueba.h"
#include "comandos/comandos.h"
#include "hw/comandos.h"
#include "hw/refresco.h"
#include "maquina.h"
#include "nucleo/reloj.h"
#include "sensores/comandos.h"
#include "sensores/instalacion.h"
#include "sensores/servicio.h"

namespace zidivur::hw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The reply of an up-to-date service. The tests swap it for version 10, which is reported as
// needing an update.
constexpr std::string_view v11 = R"({"version":11,"pawnio":true,"cpu":{"marca":"AMD","temp":52.5}})";

class SensoresAvanzados : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin);
    // The link must be called pkexec, because the command is found by that name through PATH,
    // where bin comes first.
    fs::create_symlink(ZIDIVUR_PKEXEC_SIMULADO, bin / "pkexec");
    fs::create_directories(t / "registro");
    comandos::olvidar_comandos();
    registrar_comandos();
    sensores::olvidar_estado_sensores();
    sensores::olvidar_lectura_servicio();
    // A fixed processor, so that "compatible" does not depend on the machine running the tests.
    sensores::fijar_procesador([] { return servicio_sensores::Procesador{"AuthenticAMD", 0x19, 0x21}; });
    ventana(true);
    fijar_entorno_refresco({.detectar =
                                [this] {
                                  // Detection may run on a thread other than the test's, so the
                                  // counter is changed under the same mutex that refrescado()
                                  // waits with. The empty result means no record comes out of the
                                  // refresh.
                                  std::lock_guard l(m);
                                  ++refrescos;
                                  cv.notify_all();
                                  return std::optional<Hw>();
                                },
                            .servicio = [] { return std::optional<sensores::Datos>(); },
                            .emitir = [](const json::Valor&) {},
                            .contribuir = [] {},
                            .al_esperar = [] {}});
  }
  void TearDown() override {
    comandos::olvidar_comandos();
    fijar_entorno_refresco({});
    sensores::fijar_procesador({});
    sensores::fijar_consulta_ventana([] { return sensores::EstadoVentana{}; });
    sensores::olvidar_estado_sensores();
    sensores::olvidar_lectura_servicio();
  }
  // The third field is the minimised flag, hence the negation: ventana(true) is a window in view.
  void ventana(bool vista) {
    sensores::fijar_consulta_ventana([vista] { return sensores::EstadoVentana{true, true, !vista}; });
  }
  // A failed command is recorded as a test failure here and comes back as a null value, so callers
  // can go straight to the fields.
  json::Valor estado(std::string_view nombre) {
    const auto r = prueba::invocar(nombre);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r.value_or(json::Valor());
  }
  bool refrescado() {
    std::unique_lock l(m);
    // The predicate is checked before waiting, so a refresh that finished earlier is not missed;
    // the 10 s are a ceiling, not a delay.
    return cv.wait_for(l, 10s, [&] { return refrescos > 0; });
  }

  prueba::Maquina maquina;
  prueba::CarpetaTemporal t;
  const fs::path bin = t / "bin";
  prueba::Variable ruta{"PATH", bin.string() + ":" + std::getenv("PATH")};
  prueba::Variable xdg{"XDG_RUNTIME_DIR", t.ruta().string()};
  prueba::Variable reg{"ZV_REGISTRO", (t / "registro").string()};
  // Makes the shim end with code 0, a successful run, unless a test sets another code over it.
  prueba::Variable pkexec{"ZV_PKEXEC", "salir:0"};
  std::mutex m;
  std::condition_variable cv;
  int refrescos = 0;
};

TEST_F(SensoresAvanzados, ConLaVentanaALaVistaCadaConsultaPreguntaAlServicio) {
  prueba::ServicioPrueba servicio(sensores::ruta_socket_sensores(), std::string(v11));
  EXPECT_EQ(estado("sensores_avanzados")["version"], 11);
  servicio.cambiar_respuesta(R"({"version":10})");
  const auto e = estado("sensores_avanzados");
  EXPECT_EQ(e["version"], 10);
  EXPECT_EQ(e["actualizar"], true);
  // Two commands and two exchanges: neither status came from a kept copy.
  EXPECT_EQ(servicio.intercambios(), 2);
}

// Minimised with nothing kept since the start: one status is made and kept; then, while the window stays
// minimised, the same copy without asking the service.
TEST_F(SensoresAvanzados, ConLaVentanaMinimizadaSeDaElUltimoEstado) {
  prueba::ServicioPrueba servicio(sensores::ruta_socket_sensores(), std::string(v11));
  ventana(false);
  const auto primero = estado("sensores_avanzados");
  EXPECT_EQ(primero["activo"], true);
  EXPECT_EQ(servicio.intercambios(), 1);
  // From here a fresh question would give version 10, so equality with the first status shows that
  // the copy was used.
  servicio.cambiar_respuesta(R"({"version":10})");
  EXPECT_EQ(estado("sensores_avanzados"), primero);
  EXPECT_EQ(estado("sensores_avanzados"), primero);
  EXPECT_EQ(servicio.intercambios(), 1);
  ventana(true);
  EXPECT_EQ(estado("sensores_avanzados")["version"], 10);
}

// The new service stays silent (each exchange ends with no reply): 20 polls, a quarter second of the fake clock
// after each, then the status, which says the service is not there; the inventory is refreshed all the same.
TEST_F(SensoresAvanzados, ActivarEspera20VecesAlServicioNuevoYRefrescaElInventario) {
  // Has to exist before the command runs: the 20 waits of 250 ms would otherwise take five real
  // seconds.
  reloj::RelojFalso reloj;
  prueba::ServicioPrueba servicio(sensores::ruta_socket_sensores(), "");
  const auto e = estado("sensores_avanzados_activar");
  EXPECT_EQ(e["activo"], false);
  EXPECT_EQ(e["compatible"], true);
  // The 20 polls plus the exchange made for the final status.
  EXPECT_EQ(servicio.intercambios(), 21);
  EXPECT_EQ(reloj.dormido(), 20 * 250ms);
  EXPECT_TRUE(refrescado());
}

TEST_F(SensoresAvanzados, ActivarDejaDeEsperarEnCuantoElServicioContesta) {
  reloj::RelojFalso reloj;
  prueba::ServicioPrueba servicio(sensores::ruta_socket_sensores(), "");
  reloj.al_dormir = [&](auto) {
    // True during the third sleep. Polls 1 to 3 get silence, poll 4 gets the reply, and the final
    // status makes the fifth exchange.
    if (reloj.dormido() == 3 * 250ms)
      servicio.cambiar_respuesta(std::string(v11));
  };
  const auto e = estado("sensores_avanzados_activar");
  EXPECT_EQ(e["activo"], true);
  EXPECT_EQ(e["version"], 11);
  EXPECT_EQ(servicio.intercambios(), 5);
  // Activation also leaves its status as the last one known, the copy a minimised window would be
  // given.
  ASSERT_TRUE(sensores::ultimo_estado_sensores());
  EXPECT_EQ(json::Valor(*sensores::ultimo_estado_sensores()), e);
}

TEST_F(SensoresAvanzados, UnaInstalacionCanceladaFallaConSuMensajeYSinRefresco) {
  // Code 126 is how pkexec reports a dismissed password dialog. This variable replaces the
  // fixture's successful code.
  const prueba::Variable cancelada("ZV_PKEXEC", "salir:126");
  for (const char* comando : {"sensores_avanzados_activar", "sensores_avanzados_quitar"}) {
    const auto r = prueba::invocar(comando);
    ASSERT_FALSE(r) << comando;
    EXPECT_EQ(r.error(), "Cancelado: hace falta tu contraseña para instalarlo.");
  }
  std::unique_lock l(m);
  // An absence can only be observed for a limited time; 300 ms is the window in which a wrongly
  // started refresh would show.
  EXPECT_FALSE(cv.wait_for(l, 300ms, [&] { return refrescos > 0; }));
}

TEST_F(SensoresAvanzados, QuitarDaElEstadoNuevoSinRefrescarElInventario) {
  const auto e = estado("sensores_avanzados_quitar");
  EXPECT_EQ(e["activo"], false);
  using namespace std::string_literals;
  // The shim records its arguments with a NUL after each, so the expected text needs the s suffix:
  // as a plain C string it would end at the first NUL. The last argument is the name sh takes as
  // $0.
  EXPECT_EQ(prueba::leer(t / "registro" / "argumentos"),
            "/bin/sh\0-c\0exec /usr/local/libexec/corvalen/corvalen-sensores --desinstalar\0corvalen-sensores\0"s);
  std::unique_lock l(m);
  EXPECT_FALSE(cv.wait_for(l, 300ms, [&] { return refrescos > 0; }));
}

// A body that fails inside fails the command with the failure's own description.
TEST_F(SensoresAvanzados, UnFalloDentroDelCuerpoSaleComoMensaje) {
  reloj::RelojFalso reloj;
  // The failure is raised where the processor is looked up, a step common to the three commands.
  // The shim still ends with 0, so the message cannot come from a cancelled installation.
  sensores::fijar_procesador([]() -> servicio_sensores::Procesador { throw std::runtime_error("sin CPUID"); });
  for (const char* comando : {"sensores_avanzados", "sensores_avanzados_activar", "sensores_avanzados_quitar"}) {
    const auto r = prueba::invocar(comando);
    ASSERT_FALSE(r) << comando;
    EXPECT_EQ(r.error(), "sin CPUID") << comando;
  }
}

}  // namespace
}  // namespace zidivur::hw
