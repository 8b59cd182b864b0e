// The advanced sensors in the real program: an outdated sensor service (version 10) played by the test on the run
// root's socket, an AMD processor of a supported family named through ZIDIVUR_PROCESADOR, and pkexec played by the
// installer tests' shim first on PATH, answering 126 as when the user dismisses the password prompt.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "../comun/arbol.h"
#include "../nucleo/temporal.h"
#include "../sensores/pkexec_simulado.h"
#include "../sensores/servicio_prueba.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* respuesta_antigua =
    R"({"version":10,"pawnio":true,"bloqueado":null,"cpu":{"marca":"AMD","temp":61.25,"vatios":88.6,)"
    R"("ram":{"ddr5":true,"mts":6000,"cl":30,"trcd":36,"trp":36,"tras":76}},"ram_temps":[],"placa":null})";

class SensoresAvanzados : public testing::Test {
 protected:
  void SetUp() override {
    variables = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
    prueba::terminar_programas(programa);
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true})");
    fs::create_directories(bin);
    fs::create_symlink(ZIDIVUR_PKEXEC_SIMULADO, bin / "pkexec");
    fs::create_directories(registro);
  }
  void TearDown() override { prueba::terminar_programas(programa); }

  // Waits until the page of this start has asked the service (the prompt's question among its first), and a
  // moment more for it to draw what it got.
  void esperar_pregunta(int antes) {
    EXPECT_TRUE(prueba::hasta([&] { return servicio.intercambios() > antes; }, 30s));
    std::this_thread::sleep_for(1500ms);
  }

  prueba::CarpetaTemporal casa;
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  const fs::path bin = casa / "bin", registro = casa / "registro", run = casa / "run";
  const fs::path salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
  const std::string programa = ZIDIVUR_PROGRAMA;
  prueba::Variable raiz_run{"ZIDIVUR_RAIZ_RUN", (fs::create_directories(casa / "run"), run.string())};
  prueba::ServicioPrueba servicio{run / "corvalen-sensores.sock", respuesta_antigua};
  prueba::Variable procesador{"ZIDIVUR_PROCESADOR", "AuthenticAMD:25:33"};
  prueba::Variable ruta{"PATH", bin.string() + ":" + std::getenv("PATH")};
  prueba::Variable reg{"ZV_REGISTRO", registro.string()};
  prueba::Variable pkexec{"ZV_PKEXEC", "salir:126"};
};

// The prompt shows for the outdated service; "Actualizar el servicio" reaches pkexec, whose 126 is the cancel
// message; "Ahora no" keeps it away after a restart; then, with the choice forgotten, the same in English.
TEST_F(SensoresAvanzados, ElAvisoDeActualizarSaleSeAplazaYCancelarloLoDiceEnDosIdiomas) {
  const std::string cancelado = "Cancelado: hace falta tu contraseña para instalarlo.";
  {
    prueba::Conductor c;
    ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
    prueba::PaginaPrincipal pagina(c);
    prueba::PaginaSensores sensores(c);
    ASSERT_FALSE(pagina.version().empty());
    const auto aviso = sensores.aviso();
    ASSERT_FALSE(aviso.empty()) << "no prompt";
    EXPECT_NE(aviso.find("¿Actualizar el servicio de sensores?"), std::string::npos) << aviso;
    EXPECT_NE(aviso.find("Hay una versión nueva"), std::string::npos) << aviso;
    EXPECT_NE(aviso.find("Te pedirá tu contraseña una vez."), std::string::npos) << aviso;
    EXPECT_EQ(sensores.botones(), "Actualizar el servicio|Ahora no");
    EXPECT_TRUE(sensores.aviso_quieto());
    EXPECT_TRUE(pagina.captura(salida / "sensores-aviso-es.png"));

    ASSERT_TRUE(sensores.pulsar("Actualizar el servicio"));
    EXPECT_EQ(sensores.error(), cancelado);
    EXPECT_EQ(sensores.botones(), "Actualizar el servicio|Ahora no");
    EXPECT_TRUE(pagina.captura(salida / "sensores-aviso-cancelado-es.png"));

    // pkexec got the root script, the program written out for it and its digest.
    const auto argumentos = prueba::argumentos_de_pkexec(prueba::leer(registro / "argumentos"));
    ASSERT_EQ(argumentos.size(), 6u);
    EXPECT_EQ(argumentos[0], "/bin/sh");
    EXPECT_EQ(argumentos[3], "corvalen-sensores");
    EXPECT_EQ(prueba::leer(registro / "archivo"), "600\n");
    EXPECT_FALSE(fs::exists(fs::path(argumentos[4]).parent_path())) << argumentos[4];

    ASSERT_TRUE(sensores.pulsar("Ahora no"));
    EXPECT_TRUE(prueba::hasta([&] { return sensores.sin_aviso(); }, 10s));
    EXPECT_EQ(pagina.leer_local("sensores_aviso_version"), "11");

    // The card in the BenchQor view, with the outdated service's reading.
    pagina.ir_a("BenchQor");
    ASSERT_TRUE(pagina.muestra_vista("bench"));
    const auto tarjeta = sensores.tarjeta();
    EXPECT_NE(tarjeta.find("Activados"), std::string::npos) << tarjeta;
    EXPECT_NE(tarjeta.find("61.3 °C · 89 W · RAM 6000 MT/s CL30-36-36-76"), std::string::npos) << tarjeta;
    EXPECT_NE(tarjeta.find("Hay un servicio de sensores más nuevo"), std::string::npos) << tarjeta;
    EXPECT_TRUE(pagina.captura(salida / "sensores-tarjeta-es.png"));
    c.terminar();
  }

  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  prueba::PaginaSensores sensores(c);
  const int antes = servicio.intercambios();
  ASSERT_FALSE(pagina.version().empty());
  esperar_pregunta(antes);
  EXPECT_TRUE(sensores.sin_aviso()) << "the prompt came back after a restart";

  // Forgotten, and in English.
  pagina.guardar_local("sensores_aviso_version", "");
  pagina.elegir_idioma_y_recargar("en");
  ASSERT_TRUE(pagina.en_idioma("en", "Library"));
  const auto aviso = sensores.aviso();
  EXPECT_NE(aviso.find("Update the sensor service?"), std::string::npos) << aviso;
  EXPECT_EQ(sensores.botones(), "Update the service|Not now");
  EXPECT_TRUE(sensores.aviso_quieto());
  EXPECT_TRUE(pagina.captura(salida / "sensores-aviso-en.png"));
  ASSERT_TRUE(sensores.pulsar("Update the service"));
  EXPECT_EQ(sensores.error(), "Cancelled: your password is needed to install it.");
  EXPECT_TRUE(pagina.captura(salida / "sensores-aviso-cancelado-en.png"));
  ASSERT_TRUE(sensores.pulsar("Not now"));
  EXPECT_TRUE(prueba::hasta([&] { return sensores.sin_aviso(); }, 10s));
  pagina.ir_a("BenchQor");
  ASSERT_TRUE(pagina.muestra_vista("bench"));
  EXPECT_NE(sensores.tarjeta().find("Advanced sensors (ryzen_smu)"), std::string::npos);
  EXPECT_TRUE(pagina.captura(salida / "sensores-tarjeta-en.png"));
}

}  // namespace
}  // namespace zidivur
