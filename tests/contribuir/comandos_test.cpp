// The page's contribution commands through the command table, over a data folder of the test's own and a
// shell stand-in that records the sends started and the files opened.
#include "contribuir/comandos.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "nucleo/archivos.h"

namespace zidivur::contribuir {
namespace {
namespace fs = std::filesystem;

TEST(EstadoParaPagina, DaSoloLoQueHay) {
  Ajustes lleno;
  lleno.activado = true;
  lleno.ultimo_envio = "2026-12-01 18:03";
  lleno.huellas = {"a", "b", "c"};
  lleno.motivo_error = "red";
  lleno.motivo_fecha = "2026-12-02 09:15";
  Ajustes sin_fecha;
  sin_fecha.motivo_error = "limite";
  Ajustes fecha_sola;
  fecha_sola.motivo_fecha = "2026-12-02 09:15";
  struct Caso {
    const char* que;
    Ajustes ajustes;
    json::Valor esperado;
  } casos[] = {
      {"defaults", {}, {{"activado", false}, {"total_enviados", 0}}},
      {"everything",
       lleno,
       {{"activado", true},
        {"ultimo_envio", "2026-12-01 18:03"},
        {"total_enviados", 3},
        {"error", "red"},
        {"error_fecha", "2026-12-02 09:15"}}},
      {"an error without its date", sin_fecha, {{"activado", false}, {"total_enviados", 0}, {"error", "limite"}}},
      {"a date left from an error that is gone", fecha_sola, {{"activado", false}, {"total_enviados", 0}}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(estado_para_pagina(c.ajustes), c.esperado) << c.que;
}

class Comandos_ : public testing::Test {
 protected:
  void SetUp() override {
    olvidar_ajustes_contribuir();
    comandos::olvidar_comandos();
    registrar_comandos();
    fijar_entorno_comandos({.enviar_en_segundo_plano = [this] { ++envios; },
                            .abrir_archivo = [this](const fs::path& ruta) -> Resultado<void> {
                              std::lock_guard l(cerrojo);
                              abiertos.push_back(ruta);
                              if (!fallo_abrir.empty())
                                return fallo(fallo_abrir);
                              return {};
                            }});
  }
  void TearDown() override {
    fijar_entorno_comandos({});
    comandos::olvidar_comandos();
    olvidar_ajustes_contribuir();
  }
  fs::path datos() const { return *archivos::carpeta_datos(); }

  prueba::CarpetaTemporal t;
  prueba::Variable home_{"HOME", t.ruta().string()};
  prueba::Variable xdg_{"XDG_DATA_HOME", std::nullopt};
  std::atomic<int> envios = 0;
  std::mutex cerrojo;
  std::vector<fs::path> abiertos;
  std::string fallo_abrir;
};

TEST_F(Comandos_, EncenderGuardaYEnviaEnSegundoPlanoApagarSoloGuarda) {
  auto r = prueba::invocar("contribuir_cambiar", {{"activado", true}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, nullptr);
  EXPECT_EQ(envios.load(), 1);
  olvidar_ajustes_contribuir();
  EXPECT_TRUE(contribuir_leer().activado) << "stored in the file";
  auto e = prueba::invocar("contribuir_estado");
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ((*e)["activado"], true);

  ASSERT_TRUE(prueba::invocar("contribuir_cambiar", {{"activado", false}}));
  EXPECT_EQ(envios.load(), 1) << "switching off sends nothing";
  olvidar_ajustes_contribuir();
  EXPECT_FALSE(contribuir_leer().activado);
}

TEST_F(Comandos_, UnaEscrituraFallidaFallaSinEnviarYNoDejaEncendidoLoQueNoSeGuardo) {
  EXPECT_FALSE(contribuir_leer().activado);
  // A folder where the file goes: the atomic rename over it fails.
  fs::create_directories(datos() / "contribuir.json");
  auto r = prueba::invocar("contribuir_cambiar", {{"activado", true}});
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
  EXPECT_EQ(envios.load(), 0);
  EXPECT_FALSE(contribuir_leer().activado) << "the running program follows what was stored";
  auto e = prueba::invocar("contribuir_estado");
  ASSERT_TRUE(e);
  EXPECT_EQ((*e)["activado"], false);
}

TEST_F(Comandos_, VerElUltimoEnvioAbreSuArchivoOExplicaQueNoLoHay) {
  struct Caso {
    const char* que;
    bool hay_archivo;
    std::string fallo_abrir;
    std::optional<std::string> error;  // nullopt: answers null
    bool abierto;
  } casos[] = {
      {"nothing sent yet", false, "", "Todavía no se ha enviado nada", false},
      {"the record is there", true, "", std::nullopt, true},
      {"the opener fails", true, "ninguna aplicación abre JSON", "ninguna aplicación abre JSON", true},
  };
  for (const auto& c : casos) {
    fs::remove_all(datos());
    abiertos.clear();
    fallo_abrir = c.fallo_abrir;
    if (c.hay_archivo) {
      fs::create_directories(datos());
      prueba::escribir(datos() / "ultimo_envio.json", "{}");
    }
    auto r = prueba::invocar("test_ultimo_envio");
    if (c.error) {
      ASSERT_FALSE(r) << c.que;
      EXPECT_EQ(r.error(), *c.error) << c.que;
    } else {
      ASSERT_TRUE(r) << c.que << ": " << r.error();
      EXPECT_EQ(*r, nullptr) << c.que;
    }
    EXPECT_EQ(abiertos, c.abierto ? std::vector<fs::path>{datos() / "ultimo_envio.json"} : std::vector<fs::path>{})
        << c.que;
  }
}

}  // namespace
}  // namespace zidivur::contribuir
