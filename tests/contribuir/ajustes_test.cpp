// The contribution settings ("contribuir.json") and consent switches ("metricas.json") in a data folder of
// the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "../nucleo/temporal.h"
#include "contribuir/ajustes.h"
#include "nucleo/archivos.h"

namespace zidivur::contribuir {
namespace {
namespace fs = std::filesystem;

// Checks how the contribution settings and the consent switches are read, stored and recovered
// from damage, using real files under a temporary HOME. Settings stay in memory after the first
// read, so a test calls olvidar_ajustes_contribuir when it wants the next read to come from disk,
// and SetUp and TearDown call it to keep tests apart. The switches follow their file on each read.
// Member order matters: home_ is built from t, so the folder must be declared first.
class Ajustes_ : public testing::Test {
 protected:
  void SetUp() override { olvidar_ajustes_contribuir(); }
  void TearDown() override { olvidar_ajustes_contribuir(); }
  fs::path datos() const { return *archivos::carpeta_datos(); }
  void archivo(const std::string& nombre, const std::string& texto) const {
    fs::create_directories(datos());
    prueba::escribir(datos() / nombre, texto);
  }

  prueba::CarpetaTemporal t;
  prueba::Variable home_{"HOME", t.ruta().string()};
  prueba::Variable xdg_{"XDG_DATA_HOME", std::nullopt};
};

TEST_F(Ajustes_, UnArchivoConSoloActivadoLeeLoDemasPorDefecto) {
  archivo("contribuir.json", R"({"activado": true, "desconocida": 3})");
  const auto a = contribuir_leer();
  // Starting from the defaults and changing one field makes the comparison cover the other fields
  // too; the unknown key must not count as damage.
  Ajustes esperado;
  esperado.activado = true;
  EXPECT_EQ(a, esperado);
  // Later reads come from memory: the file changing under the program is not seen.
  archivo("contribuir.json", R"({"activado": false})");
  EXPECT_TRUE(contribuir_leer().activado);
}

TEST_F(Ajustes_, UnArchivoDanadoSeApartaYLasContribucionesQuedanApagadas) {
  archivo("contribuir.json", "{no es json");
  testing::internal::CaptureStderr();
  // This call does the first read, so the capture has to be open before it.
  EXPECT_FALSE(activado());
  const auto err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[datos] "), std::string::npos) << err;
  EXPECT_TRUE(fs::exists(datos() / "contribuir.json.dañado"));
  EXPECT_FALSE(fs::exists(datos() / "contribuir.json"));
}

TEST_F(Ajustes_, ElIdDeInstalacionSeHaceUnaVezYNoCambia) {
  ASSERT_TRUE(contribuir_activar(true));
  const auto id = contribuir_leer().instalacion;
  ASSERT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  // A second switch-on and a switch-off must both keep the id made by the first.
  ASSERT_TRUE(contribuir_activar(true));
  ASSERT_TRUE(contribuir_activar(false));
  EXPECT_EQ(id_instalacion(), id);
  // On disk: all twelve keys in order, the id kept, switched off.
  olvidar_ajustes_contribuir();
  const auto a = contribuir_leer();
  EXPECT_FALSE(a.activado);
  EXPECT_EQ(a.instalacion, id);
  auto v = json::parsear(prueba::leer(datos() / "contribuir.json"));
  ASSERT_TRUE(v);
  std::vector<std::string> claves;
  // The keys are collected as stored, so the comparison fails on a moved key as well as on a
  // missing one.
  for (const auto& [k, _] : v->items())
    claves.push_back(k);
  const std::vector<std::string> orden = {"activado",   "instalacion", "huellas",     "ultimo_intento",
                                          "ultimo_error", "ultimo_envio", "hw_huella",  "hw_enviado",
                                          "red_enviada", "formato",      "motivo_error", "motivo_fecha"};
  EXPECT_EQ(claves, orden);
}

TEST_F(Ajustes_, IdInstalacionSinAjustesLoCreaYLoGuarda) {
  const auto id = id_instalacion();
  EXPECT_EQ(id.size(), 32u);
  // Without this the second call could answer from memory and prove nothing about the file.
  olvidar_ajustes_contribuir();
  EXPECT_EQ(id_instalacion(), id);
  EXPECT_FALSE(activado());
}

TEST_F(Ajustes_, OchoHilosQuePidenElIdALaVezObtienenUnoSolo) {
  std::vector<std::string> ids(8);
  std::vector<std::thread> hilos;
  // Each thread writes its own element of a vector that is already full size, so the results need
  // no lock; they are read after the joins.
  for (auto& id : ids)
    hilos.emplace_back([&id] { id = id_instalacion(); });
  for (auto& h : hilos)
    h.join();
  ASSERT_EQ(ids.front().size(), 32u);
  for (const auto& id : ids)
    EXPECT_EQ(id, ids.front());
  olvidar_ajustes_contribuir();
  EXPECT_EQ(contribuir_leer().instalacion, ids.front()) << "the one stored";
}

TEST_F(Ajustes_, LasMetricasSegunElArchivo) {
  const Metricas todas;
  // Spelled out value by value: a switch left off this list would take its default, which is on.
  const Metricas ninguna{false, false, false, false, false, false, false, false, false};
  Metricas sin_red;
  sin_red.red = false;
  Metricas sin_hardware;
  sin_hardware.hardware = false;
  struct Caso {
    const char* que;
    std::optional<std::string> texto;  // nullopt: no file
    Metricas esperado;
    bool apartado;
  };
  // The array form fills switches by position: [true, false] sets rutas on and hardware off, and
  // the rest keep their default. One value of the wrong type condemns the whole file.
  const Caso casos[] = {
      {"no file", std::nullopt, todas, false},
      {"one key off", R"({"red": false})", sin_red, false},
      {"a short array", "[true, false]", sin_hardware, false},
      {"unknown keys ignored", R"({"otra": 1})", todas, false},
      {"damaged", "{", ninguna, true},
      {"a key of the wrong type", R"({"red": "no"})", ninguna, true},
      {"a number", "7", ninguna, true},
  };
  for (const auto& c : casos) {
    // Also removes the set-aside copy of the previous case, which would otherwise satisfy the
    // check on it below.
    fs::remove_all(datos());
    if (c.texto)
      archivo("metricas.json", *c.texto);
    testing::internal::CaptureStderr();
    EXPECT_EQ(metricas_leer(), c.esperado) << c.que;
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(fs::exists(datos() / "metricas.json.dañado"), c.apartado) << c.que;
    if (c.apartado) {
      // The new file holds every switch off, so nothing is shared until the user decides again.
      auto nuevo = leer_metricas(prueba::leer(datos() / "metricas.json"));
      ASSERT_TRUE(nuevo) << c.que;
      EXPECT_EQ(*nuevo, ninguna) << c.que;
    }
  }
}

}  // namespace
}  // namespace zidivur::contribuir
