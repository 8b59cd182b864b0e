#include "sensores/comandos.h"

#include <gtest/gtest.h>

#include <future>

#include "comandos/comandos.h"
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
  prueba::Maquina maquina{"escritorio-amd"};
};

constexpr std::string_view respuesta_ryzen =
    R"({"version":11,"pawnio":true,"bloqueado":null,"cpu":{"marca":"AMD","temp":71.5,"temps":[61.5],"vatios":null,)"
    R"("nucleos":[],"ram":null,"vcore":1.25,"vid":null,"amperios":null,"vrm_temp":null,"soc_v":1.1,"misc_v":null,)"
    R"("vddp":null,"vddg_iod":null,"vddg_ccd":null,"fclk":2000.0,"uclk":null,"mclk":null,)"
    R"("ppt":{"valor":71.0,"limite":142.0},"tdc":{"valor":60.0,"limite":80.0},"edc":{"valor":90.0,"limite":120.0},)"
    R"("pl1":null,"pl2":null,"tjmax":null},"ram_temps":[],"placa":null,"diagnostico":null})";

// The AMD desktop behind the system's roots and the service answering on its socket: the first sample has
// every sensor of the machine; processor load and power need the second.
TEST_F(HudLectura, LaPaginaRecibeLaMuestraDelEquipo) {
  prueba::ServicioPrueba servicio(ruta_socket_sensores(), std::string(respuesta_ryzen));
  fijar_consulta_ventana([] { return EstadoVentana{true, true, false}; });
  const std::string esperado =
      R"({"fps":null,"frametime_ms":null,"cpu_uso":null,"cpu_mhz":4651,"gpu_uso":37.0,"gpu_mhz":2500,)"
      R"("gpu_mem_mhz":2500,"gpu_temp":52.0,"gpu_ventilador":1450,"gpu_consumo":60.56338,"vram_gb":2.0,)"
      R"("vram_total_gb":24.0,"ram_gb":7.8,"ram_total_gb":15.6,"cpu_temp":65.25,"cpu_consumo_w":null,)"
      R"("ram_temp":43.25,"gpu_hotspot":61.0,"gpu_vram_temp":58.0,"gpu_consumo_w":215.0,"cpu_vcore":1.25,)"
      R"("cpu_ventilador":null,"placa_vrm":null,"placa_chipset":null,"placa_sistema":null,"placa_bomba":null,)"
      R"("cpu_ppt":50.0,"cpu_tdc":75.0,"cpu_edc":75.0,"cpu_soc_v":1.1,"cpu_fclk":2000,"programas":["ryzen_smu"],)"
      R"("fuentes":{"cpu_edc":"ryzen_smu","cpu_fclk":"ryzen_smu","cpu_ppt":"ryzen_smu","cpu_soc_v":"ryzen_smu",)"
      R"("cpu_tdc":"ryzen_smu","cpu_temp":"Linux","cpu_vcore":"ryzen_smu","gpu_consumo_w":"Linux",)"
      R"("gpu_hotspot":"Linux","gpu_mhz":"Linux","gpu_temp":"Linux","gpu_ventilador":"Linux",)"
      R"("gpu_vram_temp":"Linux","ram_temp":"Linux"},"alerta_conector":null,"baterias":[],"bateria_equipo":null})";
  EXPECT_EQ(json::compacto(invocar("hud_lectura")), esperado);
  EXPECT_EQ(servicio.intercambios(), 1);
}

TEST_F(HudLectura, ConLaVentanaOcultaOMinimizadaNoSeLeeNada) {
  prueba::ServicioPrueba servicio(ruta_socket_sensores(), std::string(respuesta_ryzen));
  for (const auto estado : {EstadoVentana{true, false, false}, EstadoVentana{true, true, true}}) {
    fijar_consulta_ventana([estado] { return estado; });
    EXPECT_EQ(invocar("hud_lectura"), a_json(Muestra{}));
  }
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
