/*
 * Sends the page's HUD request through the real command table and checks the JSON that comes back:
 * a full sample, an empty one while the window is out of sight, and a real reading when asking
 * about the window throws. The command table, window query and cached readings outlive a test, so
 * the fixture resets them on both sides. The last test checks the visibility rule alone, without a
 * machine or a command.
 */
#include "sensores/comandos.h"

#include <gtest/gtest.h>

#include <future>

#include "comandos/comandos.h"
#include "escritorio_amd.h"
#include "maquina.h"
#include "nucleo/reloj.h"
#include "sensores/muestra.h"
#include "sensores/servicio.h"
#include "servicio_prueba.h"

namespace zidivur::sensores {
namespace {

using namespace std::chrono_literals;

// The page's call, through the real command table, and its one answer.
json::Valor invocar(std::string_view nombre) {
  // The callback holds its own share of the promise, so the promise exists for as long as the
  // callback does; a second answer would make set_value throw.
  auto p = std::make_shared<std::promise<Resultado<json::Valor>>>();
  EXPECT_TRUE(comandos::atender_invocacion(nombre, json::Valor::object(), comandos::Llamante{"main"},
                                           [p](Resultado<json::Valor> v) { p->set_value(std::move(v)); }));
  auto f = p->get_future();
  EXPECT_EQ(f.wait_for(10s), std::future_status::ready);
  auto r = f.get();
  EXPECT_TRUE(r) << (r ? "" : r.error());
  return r ? *r : json::Valor();
}

class HudLectura : public ::testing::Test {
 protected:
  void SetUp() override {
    comandos::olvidar_comandos();
    registrar_comandos();
    olvidar_tomar_lectura();
    olvidar_lectura_servicio();
  }
  void TearDown() override {
    fijar_consulta_ventana([] { return EstadoVentana{}; });
    olvidar_tomar_lectura();
    olvidar_lectura_servicio();
    comandos::olvidar_comandos();
  }
  // Built before SetUp runs and destroyed after TearDown, so the simulated machine is in place for
  // the whole registration and cleanup.
  prueba::Maquina maquina{"escritorio-amd"};
};

// The AMD desktop behind the system's roots and the service answering on its socket: the first sample has
// every sensor of the machine; processor load and power need the second.
TEST_F(HudLectura, LaPaginaRecibeLaMuestraDelEquipo) {
  prueba::ServicioPrueba servicio(ruta_socket_sensores(), std::string(prueba::respuesta_ryzen));
  fijar_consulta_ventana([] { return EstadoVentana{true, true, false}; });
  EXPECT_EQ(json::compacto(invocar("hud_lectura")), prueba::muestra_escritorio_amd);
  EXPECT_EQ(servicio.intercambios(), 1);
}

TEST_F(HudLectura, ConLaVentanaOcultaOMinimizadaNoSeLeeNada) {
  prueba::ServicioPrueba servicio(ruta_socket_sensores(), std::string(prueba::respuesta_ryzen));
  for (const auto estado : {EstadoVentana{true, false, false}, EstadoVentana{true, true, true}}) {
    fijar_consulta_ventana([estado] { return estado; });
    EXPECT_EQ(invocar("hud_lectura"), a_json(Muestra{}));
  }
  // Zero exchanges after both calls shows that the samples are empty because nothing was read, not
  // because the sensors gave no values.
  EXPECT_EQ(servicio.intercambios(), 0);
}

TEST_F(HudLectura, UnaPreguntaALaVentanaQueFallaCuentaComoVista) {
  fijar_consulta_ventana([]() -> EstadoVentana { throw std::runtime_error("sin GTK"); });
  EXPECT_FALSE(invocar("hud_lectura")["gpu_temp"].is_null());
}

TEST(VentanaPrincipal, SoloUnaVentanaOcultaOMinimizadaNoSeVe) {
  struct Caso {
    EstadoVentana e;
    bool vista;
  };
  // A known "not visible" or a known "minimised" is enough to hide an existing window; a missing
  // answer never hides it.
  const Caso casos[] = {
      {{false, std::nullopt, std::nullopt}, true},  // no window "main"
      {{true, true, false}, true},
      {{true, false, false}, false},
      {{true, true, true}, false},
      {{true, std::nullopt, false}, true},  // the visibility question failed: ignored
      {{true, std::nullopt, true}, false},
      {{true, true, std::nullopt}, true},  // the minimised question failed: seen
      {{true, false, std::nullopt}, false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(ventana_principal_vista(c.e), c.vista)
        << c.e.existe << " " << c.e.visible.value_or(-1) << " " << c.e.minimizada.value_or(-1);
}

}  // namespace
}  // namespace zidivur::sensores
