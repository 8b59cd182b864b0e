// The two commands through the command table on a fixture home: a library game with DLSS in its folder, a
// stored inventory, own sessions, the requirements cache and the public database's statistics.
#include <gtest/gtest.h>

#include "../bd_publica/bd_prueba.h"
#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "comandos/estados.h"
#include "comunidad/fps/estimados.h"
#include "requisitos/requisitos.h"
#include "tiendas/comandos.h"

namespace zidivur::comunidad {
namespace {
namespace fs = std::filesystem;

// Points the data folder at a temporary home and registers the commands over its own library. The
// inventory slot, both caches, the community data and the command table outlive a test, so they
// are cleared around each one; otherwise a result could come from the previous test's files.
class Comandos : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(datos);
    (void)hw::slot_hw().con([](std::optional<hw::Hw>& h) { h.reset(); });
    requisitos::olvidar_cache_requisitos();
    olvidar_cache_escaladores();
    // Registered while still empty: a test adds its game afterwards and the commands see it.
    comandos::registrar_estado(biblioteca);
    registrar_comandos_estimacion();
  }
  void TearDown() override {
    comandos::olvidar_comandos();
    // The registered state has to be forgotten here, before the fixture and its library are
    // destroyed.
    comandos::olvidar_estado<tiendas::Biblioteca>();
    bd_publica::comunidad_bd().cambiar(std::nullopt);
    (void)hw::slot_hw().con([](std::optional<hw::Hw>& h) { h.reset(); });
    requisitos::olvidar_cache_requisitos();
    olvidar_cache_escaladores();
  }

  // The order of these members matters: the two variables and the data path are built from this
  // folder, and the variables are restored before it is removed.
  prueba::CarpetaTemporal casa;
  prueba::Variable home{"HOME", casa.ruta().string()};
  prueba::Variable xdg{"XDG_DATA_HOME", (casa / "datos").string()};
  fs::path datos = casa / "datos/com.corvalen.zidivur";
  tiendas::Biblioteca biblioteca;
};

TEST_F(Comandos, FpsEstimados) {
  const auto carpeta = casa / "steamapps/common/Juego";
  // Empty files are enough, so detection goes by file name. These two account for the DLSS
  // upscaling and the frame generation entry expected in "opciones" below.
  prueba::escribir_creando(carpeta / "Binaries/Win64/nvngx_dlss.dll", "");
  prueba::escribir_creando(carpeta / "Binaries/Win64/nvngx_dlssg.dll", "");
  (void)biblioteca.con([&](auto& m) {
    tiendas::Juego j;
    j.id = "steam:1";
    j.nombre = "Juego";
    j.carpeta = carpeta.string();
    m.emplace(j.id, j);
    return 0;
  });
  // Missing data is a null result, not an error; an id of the wrong type, at the end of this test,
  // is an error.
  EXPECT_EQ(*prueba::invocar("fps_estimados", {{"id", "steam:1"}}), json::Valor(nullptr));  // no inventory
  hw::Hw h;
  h.gpu_modelo = "NVIDIA GeForce RTX 4070";
  h.cpu_modelo = "AMD Ryzen 5 5600X 6-Core Processor";
  h.pantalla = "1920x1080";
  h.ram_gb = 32;
  ASSERT_TRUE(hw::escribir_hw_json(h));
  // Only the requirements: the recommended card is this one.
  prueba::escribir(datos / "requisitos.json",
                   R"({"steam:1": {"appid": 1, "minimo": null, "recomendado": {"gpu": 27000, "cpu": 21600}, "fecha": 5}})");
  auto e = prueba::invocar("fps_estimados", {{"id", "steam:1"}});
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ((*e)["fuente"], "requisitos");
  EXPECT_EQ((*e)["fps"], 90);
  EXPECT_EQ(json::compacto((*e)["opciones"]),
            R"({"escalado":"DLSS","generacion":[{"nombre":"DLSS","veces":2,"factor":1.8}],"tiene_rayos":false,"rayos":null})");
  // The community's card rows take over.
  bd_publica::comunidad_bd().cambiar(std::vector<bd_publica::JuegoComunidad>{
      {.ids = {"steam:1"}, .grupos_fps = {{"NVIDIA GeForce RTX 4070", "1920x1080", "ultra", false, std::nullopt, 5, 100, 70, false}}}});
  // The row is for this very card and resolution, and the estimate is given at the row's own
  // quality, so its 100 fps and 5 installations come through unscaled.
  e = prueba::invocar("fps_estimados", {{"id", "steam:1"}});
  EXPECT_EQ((*e)["fuente"], "comunidad");
  EXPECT_EQ((*e)["calidad"], "ultra");
  EXPECT_EQ((*e)["fps"], 100);
  EXPECT_EQ((*e)["equipos"], 5);
  // The inventory exists by now, so this null comes from the unknown game.
  EXPECT_EQ(*prueba::invocar("fps_estimados", {{"id", "steam:2"}}), json::Valor(nullptr));
  EXPECT_FALSE(prueba::invocar("fps_estimados", {{"id", 3}}));
}

TEST_F(Comandos, EstadisticasHw) {
  EXPECT_EQ(*prueba::invocar("estadisticas_hw"), json::Valor({{"estado", "sin_datos"}}));
  // Created after the first call, so the second one has to look at the disk again. hardware_rows
  // and meta are left out: the statistics are still "ok" without them.
  prueba::crear_bd(datos / "CorvalenZidiVur.db", R"(
CREATE TABLE hardware_stats(category TEXT, value TEXT, installations, percent, position INTEGER);
INSERT INTO hardware_stats VALUES ('gpu', 'NVIDIA', 3, 75.0, 0);)");
  const auto r = prueba::invocar("estadisticas_hw");
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["estado"], "ok");
  EXPECT_EQ((*r)["datos"]["categorias"]["gpu"][0]["valor"], "NVIDIA");
}

}  // namespace
}  // namespace zidivur::comunidad
