// The three hardware commands through the real command table, with the two mends: a record stored but not
// read yet takes the panel chosen, and a choice that cannot be stored fails and changes nothing, in either file.
#include <gtest/gtest.h>

#include <condition_variable>

#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "comandos/comandos.h"
#include "hw/comandos.h"
#include "hw/refresco.h"
#include "maquina.h"
#include "nucleo/disco.h"

namespace zidivur::hw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A record whose first monitor is the main one, marked by the true flag, so its panel is mirrored
// in pantalla_panel. 512.5 has an exact binary form and survives the trip through JSON text
// unchanged, which the equality checks rely on.
Hw con_dos_monitores() {
  Hw h;
  h.cpu_modelo = "AMD Ryzen 9 7950X3D";
  h.red_bajada_mbps = 512.5f;
  h.monitores = {{"DELA1F4", "DELL S2721DGF", "2560x1440", 165, true, 27.0, ""},
                 {"GSM5B7F", "LG ULTRAGEAR", "1920x1080", 144, false, 24.0, ""}};
  return h;
}

json::Valor panel(const std::string& codigo, const std::string& p) {
  return json::Valor{{"codigo", codigo}, {"panel", p}};
}

// The slot with the current record outlives a single test, so it is emptied before and after each
// one. With an empty slot the commands have to fall back on "hw.json", the path most of these
// tests begin from.
class ComandosHw : public testing::Test {
 protected:
  void SetUp() override {
    *slot_hw().tomar() = std::nullopt;
    comandos::olvidar_comandos();
    registrar_comandos();
  }
  void TearDown() override {
    comandos::olvidar_comandos();
    // Drops the callbacks of the refresh test, which refer to that test's local variables.
    fijar_entorno_refresco({});
    *slot_hw().tomar() = std::nullopt;
  }
  // Writes the file without touching the slot, which leaves the record stored but not yet read.
  void guardar(const Hw& h) {
    fs::create_directories(maquina.datos());
    prueba::escribir(maquina.datos() / "hw.json", texto_indentado(h));
  }
  // Reads the file and not the slot, so a change that stayed in memory does not pass. value()
  // throws on a text that is not a record, which fails the test.
  Hw en_disco() { return leer_hw(prueba::leer(maquina.datos() / "hw.json")).value(); }

  prueba::Maquina maquina;
};

TEST_F(ComandosHw, EstadoAntesDeNingunaDeteccionEsNulo) {
  const auto r = prueba::invocar("hw_estado");
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->is_null());
}

TEST_F(ComandosHw, EstadoDaElRegistroGuardado) {
  guardar(con_dos_monitores());
  const auto r = prueba::invocar("hw_estado");
  ASSERT_TRUE(r);
  // Compared as text, so the order of the fields and the format of the numbers count as well as
  // the values.
  EXPECT_EQ(json::compacto(*r), texto_compacto(con_dos_monitores()));
}

TEST_F(ComandosHw, PanelConElSlotVacioLlegaAlRegistroGuardado) {
  guardar(con_dos_monitores());
  const auto r = prueba::invocar("hw_panel", panel("DELA1F4", "OLED"));
  ASSERT_TRUE(r) << r.error();
  auto esperado = con_dos_monitores();
  esperado.monitores[0].panel = "OLED";
  // The choice lands in two places when the monitor is the main one: its own entry and the summary
  // field of the record.
  esperado.pantalla_panel = "OLED";
  EXPECT_EQ(json::compacto(*r), texto_compacto(esperado));
  EXPECT_EQ(en_disco(), esperado);
  EXPECT_EQ(prueba::leer(maquina.datos() / "paneles.json"), R"({"DELA1F4":"OLED"})");
}

TEST_F(ComandosHw, PanelDeOtroMonitorNoCambiaElPrincipal) {
  guardar(con_dos_monitores());
  ASSERT_TRUE(prueba::invocar("hw_panel", panel("GSM5B7F", "VA")));
  const auto h = en_disco();
  EXPECT_EQ(h.monitores[1].panel, "VA");
  // The summary field follows the main monitor alone, so the second monitor's choice must leave it
  // empty.
  EXPECT_EQ(h.pantalla_panel, "");
}

TEST_F(ComandosHw, PanelVacioQuitaLaEleccion) {
  guardar(con_dos_monitores());
  ASSERT_TRUE(prueba::invocar("hw_panel", panel("DELA1F4", "IPS")));
  ASSERT_TRUE(prueba::invocar("hw_panel", panel("GSM5B7F", "VA")));
  // An empty panel erases this code's entry and does not store an empty text; the other monitor's
  // choice stays.
  const auto r = prueba::invocar("hw_panel", panel("DELA1F4", ""));
  ASSERT_TRUE(r);
  EXPECT_EQ(prueba::leer(maquina.datos() / "paneles.json"), R"({"GSM5B7F":"VA"})");
  EXPECT_EQ(en_disco().monitores[0].panel, "");
  EXPECT_EQ(en_disco().monitores[1].panel, "VA");
  // A code with no choice: the file is written again as it was.
  ASSERT_TRUE(prueba::invocar("hw_panel", panel("NINGUNO", "")));
  EXPECT_EQ(prueba::leer(maquina.datos() / "paneles.json"), R"({"GSM5B7F":"VA"})");
}

TEST_F(ComandosHw, PanelSinRegistroSoloGuardaLaEleccion) {
  const auto r = prueba::invocar("hw_panel", panel("DELA1F4", "Mini-LED"));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->is_null());
  EXPECT_EQ(prueba::leer(maquina.datos() / "paneles.json"), R"({"DELA1F4":"Mini-LED"})");
  // With no record to change, the choice is kept for later and no record is invented to hold it.
  EXPECT_FALSE(fs::exists(maquina.datos() / "hw.json"));
}

TEST_F(ComandosHw, UnCodigoQueNoEsDeNingunMonitorSeQuedaEnElArchivo) {
  guardar(con_dos_monitores());
  ASSERT_TRUE(prueba::invocar("hw_panel", panel("OTRO", "TN")));
  // The choice is stored under its code, but no monitor matches it, so the record must come out
  // identical.
  EXPECT_EQ(en_disco(), con_dos_monitores());
  EXPECT_EQ(prueba::leer(maquina.datos() / "paneles.json"), R"({"OTRO":"TN"})");
}

TEST_F(ComandosHw, PanelesQueNoSePuedenEscribirFallanSinCambiarNada) {
  guardar(con_dos_monitores());
  ASSERT_TRUE(prueba::invocar("hw_estado"));  // the slot holds the record
  // Makes the first write, that of "paneles.json", fail with a full disk.
  disco::instalar_decorador({.averias = {{disco::Llamada::escribir, 1, ENOSPC}}});
  const auto r = prueba::invocar("hw_panel", panel("DELA1F4", "OLED"));
  // Taken off before the first ASSERT: a failed one leaves the test at once, and the fault would
  // then stay installed for the tests that follow.
  disco::quitar_decorador();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No se pudieron guardar los cambios en el disco.");
  EXPECT_FALSE(fs::exists(maquina.datos() / "paneles.json"));
  EXPECT_EQ(en_disco(), con_dos_monitores());
  // The slot was filled by "hw_estado" above, so this would catch a choice applied in memory
  // before it was stored.
  EXPECT_EQ(hw_guardado(), con_dos_monitores());
}

// A record that "hw.json" cannot take: the command fails, and neither the slot nor "paneles.json" keeps the
// choice (the next refresh would otherwise show it): the code's old choice, or none, is put back.
TEST_F(ComandosHw, HwJsonQueNoSePuedeEscribirFallaYNadaGuardaLaEleccion) {
  // One starting point, one choice and the file expected after the failure. When there was no
  // file, the rollback writes an empty object and does not delete it, hence "{}" in the first
  // case.
  struct Caso {
    const char* paneles_antes;  // nullptr: no file
    const char* panel;
    const char* paneles_despues;
  };
  const Caso casos[] = {
      {nullptr, "OLED", "{}"},
      {R"({"DELA1F4":"IPS","GSM5B7F":"VA"})", "OLED", R"({"DELA1F4":"IPS","GSM5B7F":"VA"})"},
      {R"({"DELA1F4":"IPS"})", "", R"({"DELA1F4":"IPS"})"},
  };
  // The slot and the panel file are cleared on each turn, since a record held from the previous
  // case would be used in place of the one on disk.
  for (const auto& c : casos) {
    *slot_hw().tomar() = std::nullopt;
    fs::remove(maquina.datos() / "paneles.json");
    auto antes = con_dos_monitores();
    if (c.paneles_antes)
      prueba::escribir(maquina.datos() / "paneles.json", c.paneles_antes);
    // Makes the record agree with the panel file from the start. In the second case the monitors
    // begin as IPS and VA, so any trace of OLED afterwards comes from the failed command.
    aplicar_paneles(antes, leer_paneles());
    guardar(antes);
    // The first write is "paneles.json", the second "hw.json".
    disco::instalar_decorador({.averias = {{disco::Llamada::escribir, 2, EIO}}});
    const auto r = prueba::invocar("hw_panel", panel("DELA1F4", c.panel));
    disco::quitar_decorador();
    ASSERT_FALSE(r) << c.panel;
    EXPECT_EQ(r.error(), "No se pudieron guardar los cambios en el disco.");
    EXPECT_EQ(en_disco(), antes);
    EXPECT_EQ(hw_guardado(), antes);
    // Putting the old choice back is a further write of "paneles.json"; it goes through because
    // the fault is set for the second write.
    EXPECT_EQ(prueba::leer(maquina.datos() / "paneles.json"), c.paneles_despues) << c.panel;
  }
}

TEST_F(ComandosHw, RefrescarContestaEnSeguidaYElRegistroLlegaConElEvento) {
  std::mutex m;
  std::condition_variable cv;
  std::optional<std::string> evento;
  bool seguir = false;
  fijar_entorno_refresco({.detectar =
                              [&] {
                                std::unique_lock l(m);
                                // Holds detection until the test sets seguir. The wait releases
                                // the mutex, so the test can take it below, and the flag makes it
                                // harmless if detection gets here after the notification.
                                cv.wait(l, [&] { return seguir; });
                                return std::optional(con_dos_monitores());
                              },
                          .servicio = [] { return std::optional<sensores::Datos>(); },
                          .emitir =
                              [&](const json::Valor& v) {
                                std::lock_guard l(m);
                                evento = json::compacto(v);
                                cv.notify_all();
                              },
                          .contribuir = [] {}});
  const auto r = prueba::invocar("hw_refrescar");  // answers while detection still waits
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->is_null());
  std::unique_lock l(m);
  // Read under the lock while detection is still held back, so the command's answer cannot have
  // waited for the record.
  EXPECT_FALSE(evento);
  seguir = true;
  cv.notify_all();
  // The callbacks refer to locals of this test, so it has to stay until the event arrives.
  ASSERT_TRUE(cv.wait_for(l, 10s, [&] { return evento.has_value(); }));
  EXPECT_EQ(*evento, texto_compacto(con_dos_monitores()));
}

}  // namespace
}  // namespace zidivur::hw
