// The refresh with everything it asks of the world injected: detection, the sensor service, the event and the
// contribution; the clock is fake, so the 1.1 s retry takes no time.
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "../nucleo/temporal.h"
#include "hw/refresco.h"
#include "maquina.h"
#include "nucleo/disco.h"
#include "nucleo/reloj.h"

namespace zidivur::hw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Builds a record with one main monitor, DELA1F4, whose panel is empty. Values are fixed, so two
// calls with the same `mandos` compare equal. The speed test fields stay unset, so one that has a
// value after a refresh got it from an earlier record.
Hw detectado(std::string mandos = {}) {
  Hw h;
  h.fecha = 1700000000;
  h.cpu_modelo = "AMD Ryzen 9 7950X3D";
  h.ram_tipo = "DDR5";
  h.ram_mts = 4800;
  h.mandos = std::move(mandos);
  h.monitores = {{"DELA1F4", "DELL S2721DGF", "2560x1440", 165, true, 27.0, ""}};
  return h;
}

class Refresco : public testing::Test {
 protected:
  // The slot outlives a test and counts as an earlier record, so it has to be empty before the
  // first refresh. `maquina` is already built here, so the files read and written are those of its
  // own folder.
  void SetUp() override {
    *slot_hw().tomar() = std::nullopt;
    poner({});
  }
  // The installed functions hold `this`, so they are replaced while the fixture still exists.
  void TearDown() override {
    fijar_entorno_refresco({});
    *slot_hw().tomar() = std::nullopt;
  }
  // The environment: `detectar` answers `registro`, unless the test gives its own.
  void poner(EntornoRefresco e) {
    // `registro` is read at each call, not copied, so a test can change it after SetUp without
    // installing the environment again. A test that gives its own `detectar` must count its
    // detections itself.
    if (!e.detectar)
      e.detectar = [this] {
        ++detecciones;
        return registro;
      };
    // With no reading from the service the memory fields stay as detected, and no second reading
    // is tried.
    if (!e.servicio)
      e.servicio = [] { return std::optional<sensores::Datos>(); };
    // Set even when a test passes its own functions, so the events and contributions of every test
    // are recorded. The lock is needed because a refresh may run on another thread.
    e.emitir = [this](const json::Valor& v) {
      std::lock_guard l(m);
      eventos.push_back(json::compacto(v));
    };
    e.contribuir = [this] { ++contribuciones; };
    fijar_entorno_refresco(std::move(e));
  }
  // Returns a copy made under the lock, so the caller can inspect it while a refresh adds more.
  std::vector<std::string> eventos_vistos() {
    std::lock_guard l(m);
    return eventos;
  }

  prueba::Maquina maquina;
  reloj::RelojFalso reloj_falso;
  std::optional<Hw> registro = detectado();
  // Atomic because a refresh on a second thread can raise them.
  std::atomic<int> detecciones = 0, contribuciones = 0;
  std::mutex m;
  std::vector<std::string> eventos;
};

// The first refresh finds neither a slot nor a file, so it contributes; the second finds the
// record the first one left and only detects and emits again.
TEST_F(Refresco, ElPrimeroEscribeEmiteYContribuyeElSegundoNoContribuye) {
  refrescar_hw();
  EXPECT_EQ(detecciones, 1);
  EXPECT_EQ(contribuciones, 1);
  // One record goes out in two forms: indented in the file, compact in the event. With nothing
  // earlier to merge, it equals the detected one.
  EXPECT_EQ(prueba::leer(maquina.datos() / "hw.json"), texto_indentado(*registro));
  EXPECT_EQ(eventos_vistos(), (std::vector<std::string>{texto_compacto(*registro)}));
  EXPECT_EQ(hw_guardado(), registro);
  refrescar_hw();
  EXPECT_EQ(detecciones, 2);
  EXPECT_EQ(contribuciones, 1);
  EXPECT_EQ(eventos_vistos().size(), 2u);
}

// The slot is empty here, so the file alone is enough to count as an earlier record.
TEST_F(Refresco, ConUnHwJsonGuardadoNoContribuye) {
  fs::create_directories(maquina.datos());
  prueba::escribir(maquina.datos() / "hw.json", texto_indentado(detectado()));
  refrescar_hw();
  EXPECT_EQ(contribuciones, 0);
}

// The order is forced by a handshake: the first refresh stays inside its detection until the
// second reports, through `al_esperar`, that it is waiting. Without it the two could run one after
// the other and detect twice.
TEST_F(Refresco, DosALaVezUnaDeteccionYUnEvento) {
  std::mutex mm;
  std::condition_variable cv;
  bool empezada = false, otro_espera = false;
  poner({.detectar =
             [&] {
               std::unique_lock l(mm);
               empezada = true;
               cv.notify_all();
               // The wait releases `mm`, which `al_esperar` needs in order to set the flag. The
               // predicate also covers a notification sent before the wait begins.
               cv.wait(l, [&] { return otro_espera; });
               ++detecciones;
               return registro;
             },
         .al_esperar =
             [&] {
               std::lock_guard l(mm);
               otro_espera = true;
               cv.notify_all();
             }});
  std::thread primero([] { refrescar_hw(); });
  {
    std::unique_lock l(mm);
    // The second refresh may start only once the first is inside its detection.
    cv.wait(l, [&] { return empezada; });
  }
  refrescar_hw();  // returns once the first has ended
  // Checked before the join: the event must already be out when the waiting call returns.
  EXPECT_EQ(eventos_vistos().size(), 1u);
  primero.join();
  EXPECT_EQ(detecciones, 1);
  EXPECT_EQ(eventos_vistos().size(), 1u);
  EXPECT_EQ(contribuciones, 1);
}

TEST_F(Refresco, UnaDeteccionFallidaNoEscribeNada) {
  registro = std::nullopt;
  refrescar_hw();
  // With no record, new or stored, the event is still sent and carries a JSON null.
  EXPECT_EQ(eventos_vistos(), (std::vector<std::string>{"null"}));
  EXPECT_FALSE(fs::exists(maquina.datos() / "hw.json"));
  EXPECT_EQ(contribuciones, 0);
  // With a stored record: the event carries it unchanged, and the file stays as it was.
  fs::create_directories(maquina.datos());
  auto guardado = detectado("Sony DualSense");
  guardado.red_bajada_mbps = 300;
  // The extra newline makes the file differ from what texto_indentado gives, so even writing the
  // same record again would be noticed.
  const auto texto = texto_indentado(guardado) + "\n";
  prueba::escribir(maquina.datos() / "hw.json", texto);
  refrescar_hw();
  EXPECT_EQ(eventos_vistos().back(), texto_compacto(guardado));
  EXPECT_EQ(prueba::leer(maquina.datos() / "hw.json"), texto);
  EXPECT_EQ(contribuciones, 0);
}

// The earlier record is only in the slot, with no "hw.json" on disk, so the merge has to take it
// from there.
TEST_F(Refresco, LlevaLaPruebaDeVelocidadLosPanelesYLosMandosAnteriores) {
  auto previo = detectado("Sony DualSense + Microsoft Xbox Series X|S");
  previo.red_bajada_mbps = 480.5f;
  previo.red_subida_mbps = 40.25f;
  previo.red_ping_ms = 12.0f;
  previo.red_fecha = 1699990000;
  *slot_hw().tomar() = previo;
  fs::create_directories(maquina.datos());
  // "NADA" matches no monitor and has no effect.
  prueba::escribir(maquina.datos() / "paneles.json", R"({"DELA1F4":"QD-OLED","NADA":"VA"})");
  registro = detectado("Microsoft Xbox Series X|S + Genesys Logic USB2.0 Hub");
  refrescar_hw();
  const auto h = hw_guardado();
  ASSERT_TRUE(h);
  EXPECT_EQ(h->red_bajada_mbps, 480.5f);
  EXPECT_EQ(h->red_subida_mbps, 40.25f);
  EXPECT_EQ(h->red_ping_ms, 12.0f);
  EXPECT_EQ(h->red_fecha, 1699990000u);
  EXPECT_EQ(h->monitores[0].panel, "QD-OLED");
  EXPECT_EQ(h->pantalla_panel, "QD-OLED");
  // New names come first: the Xbox pad stays and the hub is dropped. Of the earlier names, the
  // Xbox pad is a repeat, so just the Sony one is added.
  EXPECT_EQ(h->mandos, "Microsoft Xbox Series X|S + Sony DualSense");
  // The file holds the merged record, not the bare detection.
  EXPECT_EQ(prueba::leer(maquina.datos() / "hw.json"), texto_indentado(*h));
}

TEST_F(Refresco, SinRegistroPrevioLosCamposDeVelocidadQuedanVacios) {
  refrescar_hw();
  const auto h = hw_guardado();
  EXPECT_FALSE(h->red_bajada_mbps);
  // `red_fecha` is a plain number, so 0 stands for no test, while the speeds are optionals.
  EXPECT_EQ(h->red_fecha, 0u);
}

TEST_F(Refresco, UnaEscrituraFallidaDejaElArchivoPeroElSlotYElEventoLlevanElNuevo) {
  fs::create_directories(maquina.datos());
  const auto viejo = texto_indentado(detectado("Viejo"));
  prueba::escribir(maquina.datos() / "hw.json", viejo);
  // Installed once the old file is in place, so the error falls on the refresh's own write.
  disco::instalar_decorador({.averias = {{disco::Llamada::escribir, 1, EIO}}});
  refrescar_hw();
  disco::quitar_decorador();
  EXPECT_EQ(prueba::leer(maquina.datos() / "hw.json"), viejo);
  EXPECT_EQ(hw_guardado()->mandos, "Viejo");  // merged from the old record
  EXPECT_EQ(eventos_vistos().back(), texto_compacto(*hw_guardado()));
}

TEST(Mandos, FusionDeNuevosYAnteriores) {
  EXPECT_EQ(fusionar_mandos("Microsoft Xbox Series X|S + USB Hub", "Sony DualSense + Microsoft Xbox Series X|S"),
            "Microsoft Xbox Series X|S + Sony DualSense");
  // The result stops at six names: four new ones, then E and F; G and H are left out.
  EXPECT_EQ(fusionar_mandos("A + B + C + D", "E + F + G + H"), "A + B + C + D + E + F");
  // Pieces are trimmed, the empty one between the two separators is skipped, and repeats are
  // matched with case, so "A" and "a" both stay.
  EXPECT_EQ(fusionar_mandos("  A  +  + a", "A"), "A + a");
  EXPECT_EQ(fusionar_mandos("", ""), "");
  // Hubs are dropped from both lists, whatever the case of the word.
  EXPECT_EQ(fusionar_mandos("Hub", "hub-4"), "");
  EXPECT_EQ(fusionar_mandos("A+B", ""), "A+B");  // only " + " separates
}

// --- The sensor service's memory data ------------------------------------------------------------------------

sensores::Datos con_ram(std::uint32_t mts, bool ddr5, std::uint32_t cl = 30, std::uint32_t trcd = 36,
                        std::uint32_t trp = 36, std::uint32_t tras = 76) {
  sensores::Datos d;
  // Both optionals must hold a value before their fields can be set. `bloqueado` is left alone, so
  // the reading counts as usable.
  d.cpu = sensores::Cpu{};
  d.cpu->ram = sensores::Ram{};
  d.cpu->ram->mts = mts;
  d.cpu->ram->ddr5 = ddr5;
  d.cpu->ram->cl = cl;
  d.cpu->ram->trcd = trcd;
  d.cpu->ram->trp = trp;
  d.cpu->ram->tras = tras;
  return d;
}

// `tipo_detectado` and `lectura` go in; `mts`, `tipo` and `tiempos` are what the record must hold
// afterwards. `caso` becomes the test's name, so it must be unique and use just letters, digits
// and underscores.
struct CasoMemoria {
  const char* caso;
  std::string tipo_detectado;
  std::optional<sensores::Datos> lectura;
  std::uint32_t mts;
  std::string tipo;
  std::string tiempos;
};

class FusionMemoria : public testing::TestWithParam<CasoMemoria> {};

TEST_P(FusionMemoria, DaLoEsperado) {
  const auto& c = GetParam();
  reloj::RelojFalso reloj;
  Hw h;
  // A case that expects 3200 is one where the service's speed was not taken.
  h.ram_mts = 3200;
  h.ram_tipo = c.tipo_detectado;
  h.ram_cl = 16;
  int lecturas = 0;
  fusionar_memoria(h, [&] {
    ++lecturas;
    return c.lectura;
  });
  EXPECT_EQ(h.ram_mts, c.mts);
  EXPECT_EQ(h.ram_tipo, c.tipo);
  EXPECT_EQ(h.ram_tiempos, c.tiempos);
  // The detected latency is kept even when the service reports another, such as 30; that one shows
  // up in `ram_tiempos` alone.
  EXPECT_EQ(h.ram_cl, 16u);
  // A second reading is made just when the service answers, is not blocked and has no memory data.
  // No answer, or a blocked one, is final after the first.
  const bool sin_memoria = c.lectura && !c.lectura->bloqueado && !(c.lectura->cpu && c.lectura->cpu->ram);
  EXPECT_EQ(lecturas, sin_memoria ? 2 : 1);
}

// The memory data is complete, so the block is the sole reason to ignore it.
sensores::Datos bloqueada() {
  auto d = con_ram(6000, true);
  d.bloqueado = "Secure Boot";
  return d;
}

sensores::Datos sin_ram() {
  sensores::Datos d;
  d.cpu = sensores::Cpu{};
  return d;
}

// Speeds from 1000 to 12000 count, both ends included. One outside leaves 3200 but still gives its
// timings. The DDR5 flag fills in an empty type and never replaces a detected one: LPDDR5 stays. A
// zero in `cl` or `tras` leaves the timings empty.
INSTANTIATE_TEST_SUITE_P(
    Tabla, FusionMemoria,
    testing::Values(CasoMemoria{"mts_999_no_cuenta", "DDR4", con_ram(999, false), 3200, "DDR4", "30-36-36-76"},
                    CasoMemoria{"mts_1000_cuenta", "DDR4", con_ram(1000, false), 1000, "DDR4", "30-36-36-76"},
                    CasoMemoria{"mts_12000_cuenta", "DDR4", con_ram(12000, false), 12000, "DDR4", "30-36-36-76"},
                    CasoMemoria{"mts_12001_no_cuenta", "DDR4", con_ram(12001, false), 3200, "DDR4", "30-36-36-76"},
                    CasoMemoria{"lpddr5_se_queda", "LPDDR5", con_ram(6400, true), 6400, "LPDDR5", "30-36-36-76"},
                    CasoMemoria{"vacio_ddr5", "", con_ram(6000, true), 6000, "DDR5", "30-36-36-76"},
                    CasoMemoria{"vacio_ddr4", "", con_ram(3600, false), 3600, "DDR4", "30-36-36-76"},
                    CasoMemoria{"cl_0_sin_tiempos", "DDR4", con_ram(3600, false, 0), 3600, "DDR4", ""},
                    CasoMemoria{"tras_0_sin_tiempos", "DDR4", con_ram(3600, false, 16, 18, 18, 0), 3600, "DDR4", ""},
                    CasoMemoria{"sin_servicio", "", std::nullopt, 3200, "", ""},
                    CasoMemoria{"bloqueado", "", bloqueada(), 3200, "", ""},
                    CasoMemoria{"sin_ram_dos_veces", "", sin_ram(), 3200, "", ""},
                    CasoMemoria{"sin_cpu_dos_veces", "", sensores::Datos{}, 3200, "", ""}),
    [](const auto& i) { return std::string(i.param.caso); });

TEST(FusionMemoria, UnaSegundaLecturaTras1Coma1SegundosDaLoMismo) {
  // Both records start equal, so the final comparison shows that the retry leaves no trace in the
  // result.
  Hw directo, tras_espera;
  directo.ram_mts = tras_espera.ram_mts = 3200;
  fusionar_memoria(directo, [] { return std::optional(con_ram(6000, true)); });
  reloj::RelojFalso reloj;
  int lecturas = 0;
  fusionar_memoria(tras_espera, [&] { return std::optional(++lecturas == 1 ? sin_ram() : con_ram(6000, true)); });
  EXPECT_EQ(lecturas, 2);
  // The total slept on the fake clock: one pause, between the two readings.
  EXPECT_EQ(reloj.dormido(), 1100ms);
  EXPECT_EQ(tras_espera, directo);
  EXPECT_EQ(directo.ram_tiempos, "30-36-36-76");
}

}  // namespace
}  // namespace zidivur::hw
