// The live sample and the batteries in the real program, asked from its page: the AMD desktop's kernel files
// behind the system's roots (a copy, with a laptop's battery and mains added to its power supplies), the sensor
// service of its Ryzen played by the test on the run root's socket, and UPower played by python-dbusmock on a
// system bus of the test's own, with a mouse, a headset, a controller and the laptop's own battery.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "../comun/arbol.h"
#include "../nucleo/temporal.h"
#include "../sensores/escritorio_amd.h"
#include "../sensores/maquina.h"
#include "../sensores/servicio_prueba.h"
#include "../sensores/upower_simulado.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class SensoresEnVivo : public testing::Test {
 protected:
  void SetUp() override {
    variables = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
    prueba::terminar_programas(programa);
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true})");
    // The laptop's battery at 23 %, discharging, its mains unplugged.
    fs::copy(fs::path(ZIDIVUR_DATOS_SENSORES) / "fuentes-portatil-en-bateria/class/power_supply",
             maquina.sys() / "class/power_supply", fs::copy_options::recursive);
    using namespace prueba;
    upower.anadir("raton", {tipo(5), alimenta(false), modelo("G502"), porcentaje(55), estado(2)});
    upower.anadir("cascos", {tipo(17), alimenta(false), modelo("Arctis Nova 7"), porcentaje(80), estado(1)});
    upower.anadir("mando", {tipo(12), alimenta(false), modelo("DualSense Wireless Controller"), porcentaje(64),
                            estado(2)});
    // UPower lists the laptop's battery too, at another level: the program takes the computer's from the kernel.
    upower.anadir("BAT0", {tipo(2), alimenta(true), modelo("5B10W13930"), porcentaje(87), estado(2)});
  }
  void TearDown() override { prueba::terminar_programas(programa); }

  prueba::CarpetaTemporal casa;
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  const std::string programa = ZIDIVUR_PROGRAMA;
  // The roots, the service, the bus and UPower are in place before the program starts, and it inherits them.
  prueba::Maquina maquina{"escritorio-amd"};
  prueba::ServicioPrueba servicio{maquina.run() / "corvalen-sensores.sock", std::string(prueba::respuesta_ryzen)};
  prueba::BusPrivado bus;
  prueba::Variable bus_del_sistema{"DBUS_SYSTEM_BUS_ADDRESS", bus.direccion()};
  prueba::UPowerSimulado upower{bus};
};

json::Valor dispositivo(const char* id, const char* tipo, const char* nombre, int nivel, bool cargando) {
  return {{"id", id},         {"tipo", tipo},       {"nombre", nombre}, {"nivel", nivel},
          {"cargando", cargando}, {"micro", nullptr}, {"aviso", nullptr}};
}

TEST_F(SensoresEnVivo, LaPaginaRecibeLaMuestraDelEquipoYLasBateriasDelPortatilYSusMandos) {
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  ASSERT_FALSE(pagina.version().empty());

  // The process's first listing of wireless devices is empty and starts the refresh that fills it: until then
  // the command has the laptop alone.
  json::Valor pilas;
  EXPECT_TRUE(prueba::hasta(
      [&] {
        pilas = c.invocar("baterias_play_qor", json::Valor::object());
        return pilas.is_object() && pilas.value("v", json::Valor()).is_array() && pilas["v"].size() > 1;
      },
      20s))
      << json::compacto(pilas);
  // The laptop from the kernel's files, the headset and the controller from UPower; the mouse is not shown.
  EXPECT_EQ(json::compacto(pilas),
            R"({"ok":true,"v":[{"tipo":"equipo","nombre":"Batería","nivel":23,"cargando":false},)"
            R"({"tipo":"cascos","nombre":"Cascos","nivel":80,"cargando":true},)"
            R"({"tipo":"mando","nombre":"Mando","nivel":64,"cargando":false}]})");

  // The machine's first sample, with every wireless device and the laptop's battery.
  auto respuesta = c.invocar("hud_lectura", json::Valor::object());
  ASSERT_TRUE(respuesta.is_object() && respuesta.value("ok", false)) << json::compacto(respuesta);
  auto muestra = respuesta["v"];
  // Processor power needs two readings of the energy counter at least 50 ms apart, and the first sample reads it
  // right after finding it: null, unless a loaded machine put 50 ms between them, when the unchanged counter
  // gives 0 W read from Linux.
  const auto potencia = muestra.value("cpu_consumo_w", json::Valor());
  if (!potencia.is_null()) {
    EXPECT_TRUE(potencia.is_number() && potencia.get<double>() >= 0) << json::compacto(potencia);
    EXPECT_EQ(muestra["fuentes"].value("cpu_consumo_w", ""), "Linux");
    muestra["cpu_consumo_w"] = nullptr;
    muestra["fuentes"].erase("cpu_consumo_w");
  }
  auto esperada = *json::parsear(prueba::muestra_escritorio_amd);
  esperada["baterias"] = json::Valor::array(
      {dispositivo("upower:g502", "raton", "G502", 55, false),
       dispositivo("upower:arctis nova 7", "cascos", "Arctis Nova 7", 80, true),
       dispositivo("upower:dualsense wireless controller", "mando", "DualSense Wireless Controller", 64, false)});
  esperada["bateria_equipo"] = {{"nivel", 23}, {"enchufado", false}, {"cargando", false}, {"minutos", nullptr}};
  EXPECT_EQ(json::compacto(muestra), json::compacto(esperada));
}

}  // namespace
}  // namespace zidivur
