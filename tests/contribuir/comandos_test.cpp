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

// Checks the state document the page receives and the commands that switch contributions on or off
// and open the last record sent. The first test calls estado_contribucion directly with prepared
// settings. The others go through the command table, with two callbacks standing in for the shell:
// one counts background sends, the other records the paths to open and can be told to fail. Tests
// force a failed save by putting a folder where contribuir.json belongs, then check both the
// answer and the settings that remain in force.
TEST(EstadoContribucion, DaLaCategoriaDelErrorYSuTextoAparte) {
  const auto con_error = [](std::string motivo) {
    Ajustes a;
    a.motivo_error = std::move(motivo);
    a.motivo_fecha = "02/12/2026 09:15";
    return a;
  };
  Ajustes lleno = con_error("red: no se pudo conectar");
  lleno.activado = true;
  lleno.ultimo_envio = "01/12/2026 18:03";
  // total_enviados is the number of these entries, so three of them give 3.
  lleno.huellas = {"a", "b", "c"};
  const auto doc = [](bool activado, std::string envio, int total, std::string error, std::string detalle,
                      std::string fecha) {
    return json::Valor{{"activado", activado},          {"ultimo_envio", envio},     {"total_enviados", total},
                       {"error", error},                {"error_detalle", detalle}, {"error_fecha", fecha}};
  };
  // The category is derived from the stored text, which is passed on unchanged as the detail:
  // "demasiado grande" gives "grande", while "respuesta 502: puerta" matches no known reason and
  // gives "servidor". With no reason stored, the category is empty too.
  struct Caso {
    const char* que;
    Ajustes ajustes;
    json::Valor esperado;
  } casos[] = {
      {"defaults: every key, empty texts", {}, doc(false, "", 0, "", "", "")},
      {"a network failure reads as one", lleno,
       doc(true, "01/12/2026 18:03", 3, "red", "red: no se pudo conectar", "02/12/2026 09:15")},
      {"the rate limit", con_error("demasiados envíos"),
       doc(false, "", 0, "limite", "demasiados envíos", "02/12/2026 09:15")},
      {"too big", con_error("demasiado grande"), doc(false, "", 0, "grande", "demasiado grande", "02/12/2026 09:15")},
      {"refused", con_error("instalación no válida"),
       doc(false, "", 0, "rechazado", "instalación no válida", "02/12/2026 09:15")},
      {"no server", con_error("servidor no disponible"),
       doc(false, "", 0, "red", "servidor no disponible", "02/12/2026 09:15")},
      {"anything else", con_error("respuesta 502: puerta"),
       doc(false, "", 0, "servidor", "respuesta 502: puerta", "02/12/2026 09:15")},
  };
  for (const auto& c : casos) {
    const auto r = estado_contribucion(c.ajustes);
    EXPECT_EQ(r, c.esperado) << c.que;
    std::vector<std::string> claves;
    for (const auto& [k, _] : r.items())
      claves.push_back(k);
    // Comparing lists pins the order of the keys as well as their presence.
    EXPECT_EQ(claves, (std::vector<std::string>{"activado", "ultimo_envio", "total_enviados", "error",
                                                 "error_detalle", "error_fecha"}))
        << c.que;
  }
}

class Comandos_ : public testing::Test {
 protected:
  void SetUp() override {
    olvidar_ajustes_contribuir();
    comandos::olvidar_comandos();
    registrar_comandos();
    // Both callbacks hold a pointer to this fixture, so TearDown replaces them before the fixture
    // goes away.
    fijar_entorno_comandos({.enviar_en_segundo_plano = [this] { ++envios; },
                            .abrir_archivo = [this](const fs::path& ruta) -> Resultado<void> {
                              std::lock_guard l(cerrojo);
                              // Recorded before the failure is returned, so an opener that fails
                              // still counts as called.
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
    // A switch-off that could not be saved outlives olvidar_ajustes_contribuir, so it needs its
    // own reset or the next test would start with it.
    olvidar_topes();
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
  // Drops the copy in memory, so the next read shows what reached the file.
  olvidar_ajustes_contribuir();
  EXPECT_TRUE(contribuir_leer().activado) << "stored in the file";
  auto e = prueba::invocar("contribuir_estado");
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ((*e)["activado"], true);

  ASSERT_TRUE(prueba::invocar("contribuir_cambiar", {{"activado", false}}));
  // The count is still the 1 from switching on; a second send would make it 2.
  EXPECT_EQ(envios.load(), 1) << "switching off sends nothing";
  olvidar_ajustes_contribuir();
  EXPECT_FALSE(contribuir_leer().activado);
}

TEST_F(Comandos_, UnaEscrituraFallidaFallaSinEnviarYNoDejaEncendidoLoQueNoSeGuardo) {
  // Reads the settings before the file's place is taken, so memory already holds the switched-off
  // state when the save fails.
  EXPECT_FALSE(contribuir_leer().activado);
  // A folder where the file goes: the atomic rename over it fails.
  fs::create_directories(datos() / "contribuir.json");
  auto r = prueba::invocar("contribuir_cambiar", {{"activado", true}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No se pudieron guardar los cambios en el disco.");
  // The send must come after a successful save: a change that was not stored starts nothing.
  EXPECT_EQ(envios.load(), 0);
  EXPECT_FALSE(contribuir_leer().activado) << "the running program follows what was stored";
  auto e = prueba::invocar("contribuir_estado");
  ASSERT_TRUE(e);
  EXPECT_EQ((*e)["activado"], false);
}

TEST_F(Comandos_, UnApagadoQueNoSePudoGuardarSigueApagadoHastaSalir) {
  ASSERT_TRUE(prueba::invocar("contribuir_cambiar", {{"activado", true}}));
  // The file says on and can no longer be replaced (its folder turned read-only is not enough as root, so
  // the file's place is taken by a folder after a copy of its text).
  const auto texto = prueba::leer(datos() / "contribuir.json");
  fs::remove(datos() / "contribuir.json");
  // The inner folder keeps the outer one from being empty, so it cannot simply be replaced.
  fs::create_directories(datos() / "contribuir.json" / "ocupado");
  auto r = prueba::invocar("contribuir_cambiar", {{"activado", false}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No se pudieron guardar los cambios en el disco.");
  EXPECT_FALSE(contribuir_leer().activado);
  // Even when the file that says on is read again, the switch-off asked for holds.
  fs::remove_all(datos() / "contribuir.json");
  prueba::escribir(datos() / "contribuir.json", texto);
  // Forces a fresh read of a file that says on. The result is still off, so the refused switch-off
  // is kept apart from the cached settings.
  olvidar_ajustes_contribuir();
  EXPECT_FALSE(contribuir_leer().activado);
  EXPECT_FALSE(activado());
  // A switch-on that reaches the disk is the user's latest word.
  ASSERT_TRUE(prueba::invocar("contribuir_cambiar", {{"activado", true}}));
  EXPECT_TRUE(activado());
}

TEST_F(Comandos_, VerElUltimoEnvioAbreSuArchivoOExplicaQueNoLoHay) {
  // abierto says whether the opener was reached, not whether it succeeded: the third case reaches
  // it and fails with the opener's own text.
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
    // Each case starts without a record, so the one written for an earlier case cannot be found.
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
    // The exact list is compared: one call with this path, or none when there is no record.
    EXPECT_EQ(abiertos, c.abierto ? std::vector<fs::path>{datos() / "ultimo_envio.json"} : std::vector<fs::path>{})
        << c.que;
  }
}

}  // namespace
}  // namespace zidivur::contribuir
