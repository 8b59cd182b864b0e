// The consent switches' commands through the command table, in a data folder of the test's own.
#include <gtest/gtest.h>

#include <filesystem>

#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "comandos/comandos.h"
#include "contribuir/ajustes.h"
#include "contribuir/comandos_metricas.h"
#include "nucleo/archivos.h"

namespace zidivur::contribuir {
namespace {
namespace fs = std::filesystem;

// Runs metricas_estado and metricas_cambiar by name and compares their answers with what
// metricas.json holds. SetUp empties the command table before registering, and creates the data
// folder because some tests write the file themselves. A refused write leaves its switch-offs in
// force in memory, so tests that provoke one depend on TearDown to start the next from nothing.
class ComandosMetricas : public testing::Test {
 protected:
  void SetUp() override {
    comandos::olvidar_comandos();
    registrar_comandos_metricas();
    fs::create_directories(datos());
  }
  void TearDown() override {
    // Pending synchronous commands finish before the table they came from is emptied.
    comandos::esperar_sincronos();
    comandos::olvidar_comandos();
    olvidar_topes();
  }
  fs::path datos() const { return *archivos::carpeta_datos(); }
  fs::path archivo() const { return datos() / "metricas.json"; }

  prueba::CarpetaTemporal t;
  prueba::Variable home_{"HOME", t.ruta().string()};
  prueba::Variable xdg_{"XDG_DATA_HOME", std::nullopt};
};

// Builds the complete set of nine keys, since metricas_cambiar refuses a set with one missing;
// tests then alter single keys.
json::Valor todas(bool valor) {
  auto v = json::Valor::object();
  for (const char* k : {"rutas", "hardware", "pantallas", "perifericos", "red", "pais", "partidas", "bench", "aimqor"})
    v[k] = valor;
  return v;
}

TEST_F(ComandosMetricas, UnCambioSeGuardaYElEstadoLoDevuelve) {
  auto r = prueba::invocar("metricas_estado");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, todas(true)) << "no file: everything on";

  auto nuevas = todas(true);
  nuevas["red"] = false;
  nuevas["aimqor"] = false;
  auto c = prueba::invocar("metricas_cambiar", {{"metricas", nuevas}});
  ASSERT_TRUE(c) << c.error();
  // Parses the file's own text, so a command that only remembered the change would fail here.
  auto en_disco = leer_metricas(prueba::leer(archivo()));
  ASSERT_TRUE(en_disco);
  EXPECT_FALSE(en_disco->red);
  EXPECT_FALSE(en_disco->aimqor);
  EXPECT_TRUE(en_disco->rutas);
  r = prueba::invocar("metricas_estado");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, nuevas);
}

TEST_F(ComandosMetricas, UnConjuntoIncompletoOMalFormadoSeRechazaSinTocarElArchivo) {
  // Stores a valid set first, so there is a known text to compare with after each refusal.
  ASSERT_TRUE(prueba::invocar("metricas_cambiar", {{"metricas", todas(false)}}));
  const auto antes = prueba::leer(archivo());
  auto sin_red = todas(false);
  sin_red.erase("red");
  auto red_texto = todas(false);
  red_texto["red"] = "no";
  // The number 1 is not taken as true: a switch must be a JSON boolean.
  auto red_numero = todas(false);
  red_numero["red"] = 1;
  const std::pair<const char*, json::Valor> casos[] = {
      {"a key missing", sin_red},
      {"a text instead of a boolean", red_texto},
      {"a number instead of a boolean", red_numero},
  };
  for (const auto& [que, metricas] : casos) {
    auto r = prueba::invocar("metricas_cambiar", {{"metricas", metricas}});
    EXPECT_FALSE(r) << que;
    EXPECT_EQ(prueba::leer(archivo()), antes) << que;
  }
}

TEST_F(ComandosMetricas, UnaEscrituraFallidaHaceFallarElCambio) {
  // A folder where the file should be: the atomic rename cannot replace it.
  fs::create_directories(archivo() / "ocupado");
  auto r = prueba::invocar("metricas_cambiar", {{"metricas", todas(false)}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No se pudieron guardar los cambios en el disco.");
  EXPECT_TRUE(fs::is_directory(archivo()));
}

TEST_F(ComandosMetricas, LoQueSeApagoSinPoderGuardarloSigueApagadoAunqueElArchivoDigaOtraCosa) {
  ASSERT_TRUE(prueba::invocar("metricas_cambiar", {{"metricas", todas(true)}}));
  const auto en_disco = prueba::leer(archivo());
  // The file has to go first, because a folder cannot be created under a name that a file holds.
  fs::remove(archivo());
  fs::create_directories(archivo() / "ocupado");
  auto pedidas = todas(true);
  pedidas["red"] = false;
  pedidas["partidas"] = false;
  ASSERT_FALSE(prueba::invocar("metricas_cambiar", {{"metricas", pedidas}}));
  // A later failed change that turns `red` back on and `bench` off: the most restrictive of each stays.
  auto otra = todas(true);
  otra["bench"] = false;
  ASSERT_FALSE(prueba::invocar("metricas_cambiar", {{"metricas", otra}}));
  fs::remove_all(archivo());
  prueba::escribir(archivo(), en_disco);  // every switch on
  // The file now says on for everything, yet red and partidas stay off from the first failed
  // change and bench from the second. rutas was not switched off in either, so it follows the
  // file.
  const auto m = metricas_leer();
  EXPECT_FALSE(m.red);
  EXPECT_FALSE(m.partidas);
  EXPECT_FALSE(m.bench);
  EXPECT_TRUE(m.rutas);
  auto estado = prueba::invocar("metricas_estado");
  ASSERT_TRUE(estado);
  EXPECT_EQ((*estado)["red"], false);
  // A change that is written is the user's latest word.
  ASSERT_TRUE(prueba::invocar("metricas_cambiar", {{"metricas", todas(true)}}));
  // Default Metricas has every switch on, so one stored change lifts the three held switch-offs
  // together.
  EXPECT_EQ(metricas_leer(), Metricas{});
}

TEST_F(ComandosMetricas, UnArchivoDanadoSeApartaYElEstadoEsTodoApagado) {
  // Cut off in the middle of a value, so it does not parse; the command still succeeds and answers
  // with everything off.
  prueba::escribir(archivo(), "{\"red\": tru");
  testing::internal::CaptureStderr();
  auto r = prueba::invocar("metricas_estado");
  (void)testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, todas(false));
  EXPECT_TRUE(fs::exists(datos() / "metricas.json.dañado"));
}

}  // namespace
}  // namespace zidivur::contribuir
