/*
 * Checks that detection finds a machine's sensor sources and that reading them gives the right
 * metrics, on whole fixture trees and on small machines built file by file. A test first creates
 * the Maquina, which redirects the system's roots, then calls detectar_sensores, changes files or
 * the fake clock, and calls leer_sensores_linux with the detected object. That object carries the
 * paths and the last load and energy counters from one reading to the next, so the order of these
 * steps decides what a difference is measured against. Expected gaps are as important as values: a
 * source that fails must leave only its own metrics empty.
 */
#include "sensores/linux/sensores_linux.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <sstream>

#include "maquina.h"
#include "nucleo/reloj.h"
#include "sensores/servicio.h"

namespace zidivur::sensores {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The sample's metrics that hold a value, by key, as numbers.
std::map<std::string, double> presentes(const Muestra& m) {
  std::map<std::string, double> r;
  // Here campo is a pointer to a member of Muestra. The lambda is generic because the metrics are
  // optionals of different number types, which the cast brings to double.
  para_cada_metrica([&](const char* clave, auto campo) {
    if (m.*campo)
      r[clave] = static_cast<double>(*(m.*campo));
  });
  return r;
}

// Compares in both directions, so a metric that appears unexpectedly fails as well as a missing
// one. A failure does not stop the loop, and one run lists every difference of the machine.
void comparar(const std::map<std::string, double>& obtenido, const std::map<std::string, double>& esperado,
              const std::string& caso) {
  for (const auto& [clave, v] : esperado) {
    const auto it = obtenido.find(clave);
    if (it == obtenido.end()) {
      ADD_FAILURE() << caso << ": falta " << clave;
      continue;
    }
    // The tolerance is mostly relative because the samples hold floats: 7.8 widened to double is
    // about 7.8000002, inside the allowed 0.0000078. The 1e-9 keeps it above zero for an expected
    // 0.
    EXPECT_NEAR(it->second, v, std::abs(v) * 1e-6 + 1e-9) << caso << ": " << clave;
  }
  for (const auto& [clave, v] : obtenido)
    EXPECT_TRUE(esperado.contains(clave)) << caso << ": sobra " << clave << " = " << v;
}

// The processor worked 300 ticks and rested 700 since the last look, and the package used 50 J.
void un_segundo_despues(const prueba::Maquina& m, reloj::RelojFalso& reloj) {
  // Must be called after detection, which takes the baselines. The result is a load of 300 / (300
  // + 700) = 30 % and a power of 50,000,000 µJ / 1 s = 50 W.
  reloj.avanzar(1s);
  std::istringstream stat(prueba::leer(m.proc() / "stat"));
  std::string etiqueta, resto;
  std::uint64_t v[4];
  stat >> etiqueta >> v[0] >> v[1] >> v[2] >> v[3];
  // Reading up to a NUL takes the whole rest of the file, with the space that follows the fourth
  // number. That is why resto is appended below without a separator, and its counters do not
  // change.
  std::getline(stat, resto, '\0');
  m.escribir("proc/stat", etiqueta + " " + std::to_string(v[0] + 300) + " " + std::to_string(v[1]) + " " +
                              std::to_string(v[2]) + " " + std::to_string(v[3] + 700) + resto);
  const auto energia = m.sys() / "class/powercap/intel-rapl:0/energy_uj";
  // Machines without a package counter, such as the virtual one, change only their load.
  if (fs::exists(energia))
    m.escribir("sys/class/powercap/intel-rapl:0/energy_uj",
               std::to_string(static_cast<std::uint64_t>(*leer_archivo_numero(energia)) + 50'000'000));
}

struct Equipo {
  const char* caso;
  std::map<std::string, double> metricas;
  std::vector<std::string> de_linux;  // the keys of `fuentes`, all "Linux"
};

TEST(SensoresLinux, CadaEquipoDaLoQueSusArchivosTienen) {
  // The maps are complete: comparar rejects a metric that is not listed here. Load, clocks of the
  // processor and memory use have values but no entry in the sources, so they are absent from the
  // second list.
  const Equipo equipos[] = {
      {"escritorio-amd",
       {{"cpu_uso", 30},        {"cpu_mhz", 4651},       {"gpu_uso", 37},          {"gpu_mhz", 2500},
        {"gpu_mem_mhz", 2500},  {"gpu_temp", 52},        {"gpu_ventilador", 1450}, {"gpu_consumo", 215.0 / 355 * 100},
        {"vram_gb", 2},         {"vram_total_gb", 24},   {"ram_gb", 7.8},          {"ram_total_gb", 15.6},
        {"cpu_temp", 65.25},    {"cpu_consumo_w", 50},   {"ram_temp", 43.25},      {"gpu_hotspot", 61},
        {"gpu_vram_temp", 58},  {"gpu_consumo_w", 215}},
       {"cpu_consumo_w", "cpu_temp", "gpu_consumo_w", "gpu_hotspot", "gpu_mhz", "gpu_temp", "gpu_ventilador",
        "gpu_vram_temp", "ram_temp"}},
      {"placa-msi",
       {{"cpu_uso", 30},
        {"cpu_mhz", 4200},
        {"ram_gb", 7.8},
        {"ram_total_gb", 15.6},
        {"cpu_temp", 58.5},  // its control temperature is labelled "tctl"
        {"cpu_vcore", 1.264},
        {"cpu_ventilador", 1180},
        {"placa_bomba", 2410},
        {"placa_sistema", 36},
        {"placa_vrm", 48.5},
        {"placa_chipset", 52}},
       {"cpu_temp", "cpu_vcore", "cpu_ventilador", "placa_bomba", "placa_chipset", "placa_sistema", "placa_vrm"}},
      // The integrated card is found but has no files to read.
      {"portatil-intel",
       {{"cpu_uso", 30},
        {"cpu_mhz", 4700},
        {"ram_gb", 7.8},
        {"ram_total_gb", 15.6},
        {"cpu_temp", 71},
        {"cpu_consumo_w", 50}},
       {"cpu_consumo_w", "cpu_temp"}},
      {"escritorio-nvidia",
       {{"cpu_uso", 30}, {"cpu_mhz", 5100}, {"ram_gb", 7.8}, {"ram_total_gb", 15.6}, {"cpu_temp", 48}},
       {"cpu_temp"}},
      // A virtual machine: no clock files, no sensor chips, no card.
      {"esta-vm", {{"cpu_uso", 30}, {"ram_gb", 4.9}, {"ram_total_gb", 23.5}}, {}},
  };
  for (const auto& e : equipos) {
    reloj::RelojFalso reloj;
    prueba::Maquina m(e.caso);
    // A new detection for each machine, since the object keeps paths into that machine's folder
    // and that folder goes away with m at the end of the pass.
    auto s = detectar_sensores();
    un_segundo_despues(m, reloj);
    const auto muestra = leer_sensores_linux(s);
    comparar(presentes(muestra), e.metricas, e.caso);
    std::map<std::string, std::string> fuentes;
    for (const auto& k : e.de_linux)
      fuentes[k] = "Linux";
    EXPECT_EQ(muestra.fuentes, fuentes) << e.caso;
    EXPECT_TRUE(muestra.programas.empty()) << e.caso;
  }
}

TEST(SensoresLinux, LaDeteccionEncuentraLasFuentesDeCadaEquipo) {
  prueba::Maquina m("escritorio-amd");
  const auto s = detectar_sensores();
  ASSERT_TRUE(s.energia);
  EXPECT_EQ(s.energia->zona, m.sys() / "class/powercap/intel-rapl:0");
  EXPECT_EQ(s.energia->rango, 262143328850.0);
  // Detection has already read the counter once, and that value is the reference for the first
  // power.
  EXPECT_EQ(s.energia->ultima, 123456789.0);
  EXPECT_EQ(s.gpu, m.sys() / "class/drm/card0/device");
  EXPECT_EQ(s.gpu_hwmon, m.sys() / "class/drm/card0/device/hwmon/hwmon4");
  EXPECT_EQ(s.cpu_hwmon, m.sys() / "class/hwmon/hwmon1");
  EXPECT_EQ(s.carpetas_ram, (std::vector<fs::path>{m.sys() / "class/hwmon/hwmon2", m.sys() / "class/hwmon/hwmon3"}));
  EXPECT_FALSE(s.placa);  // not an MSI board
  EXPECT_EQ(s.frecuencias.size(), 4u);
  EXPECT_TRUE(s.stat);
}

// Detection's /proc/stat is the baseline of the first load; the first power needs a second counter reading.
TEST(SensoresLinux, LaPrimeraLecturaTrasDetectarNoTieneCargaNiPotencia) {
  reloj::RelojFalso reloj;
  prueba::Maquina m("escritorio-amd");
  auto s = detectar_sensores();
  const auto muestra = leer_sensores_linux(s);
  EXPECT_FALSE(muestra.cpu_uso);
  EXPECT_FALSE(muestra.cpu_consumo_w);
  EXPECT_TRUE(muestra.cpu_temp);
}

// Power is the counter's growth in microjoules divided by the seconds since the last reading, so
// each step moves both the fake clock and the file.
TEST(SensoresLinux, LaPotenciaDelProcesadorSaleDelContador) {
  struct Paso {
    std::chrono::milliseconds despues;
    std::string energia;
    std::optional<double> vatios;
  };
  struct Caso {
    const char* nombre;
    std::string rango;
    std::vector<Paso> pasos;
  };
  // In the first case the counter wraps: 2,000,000 - 262,143,328,850 + the range = 2,000,000 µJ in
  // 1 s, 2 W. In the second, 40 ms is too short for a value, but its reading becomes the
  // reference: 10,000,000 µJ in the next second is 10 W, where the older reference would give 10.5
  // J / 1.04 s = 10.1 W. In the third, the drop cannot be corrected without a range, yet 1000 is
  // kept as the reference and the next step gives 3 W.
  const Caso casos[] = {
      {"vuelta del contador", "262143328850", {{1s, "2000000", 2.0}}},
      {"menos de 0,05 s no da valor pero es la nueva referencia",
       "262143328850",
       {{40ms, "262143828850", std::nullopt}, {1s, "262153828850", 10.0}}},
      {"sin rango, una vuelta no da valor", "x", {{1s, "1000", std::nullopt}, {1s, "3001000", 3.0}}},
  };
  for (const auto& c : casos) {
    reloj::RelojFalso reloj;
    prueba::Maquina m;
    m.escribir("sys/class/powercap/intel-rapl:0/name", "package-0\n");
    m.escribir("sys/class/powercap/intel-rapl:0/energy_uj", "262143328850\n");
    m.escribir("sys/class/powercap/intel-rapl:0/max_energy_range_uj", c.rango);
    auto s = detectar_sensores();
    // One detected object serves all the steps of a case, so each step is measured against the one
    // before it.
    for (const auto& p : c.pasos) {
      reloj.avanzar(p.despues);
      m.escribir("sys/class/powercap/intel-rapl:0/energy_uj", p.energia);
      const auto muestra = leer_sensores_linux(s);
      if (p.vatios) {
        ASSERT_TRUE(muestra.cpu_consumo_w) << c.nombre;
        EXPECT_NEAR(*muestra.cpu_consumo_w, *p.vatios, 1e-4) << c.nombre;
      } else {
        // The dereference in the message runs only when the expectation fails, which is when there
        // is a value to print.
        EXPECT_FALSE(muestra.cpu_consumo_w) << c.nombre << ": " << *muestra.cpu_consumo_w;
      }
    }
  }
}

TEST(SensoresLinux, SoloLaZonaDelPaqueteLegibleCuentaComoEnergia) {
  prueba::Maquina m;
  m.escribir("sys/class/powercap/intel-rapl:1/name", "package-1");
  m.escribir("sys/class/powercap/intel-rapl:1/energy_uj", "5");
  m.escribir("sys/class/powercap/intel-rapl:0/name", "package-0");
  // A folder in place of the file makes the read fail even for root, which a permission change
  // would not do. Detection must then go on to package-1 instead of giving up.
  fs::create_directories(m.sys() / "class/powercap/intel-rapl:0/energy_uj");  // cannot be read
  m.escribir("sys/class/powercap/intel-rapl:0:0/name", "core");
  m.escribir("sys/class/powercap/intel-rapl:0:0/energy_uj", "7");
  m.escribir("sys/class/powercap/zona/name", "package");  // six characters: not a package zone
  m.escribir("sys/class/powercap/zona/energy_uj", "9");
  const auto s = detectar_sensores();
  ASSERT_TRUE(s.energia);
  EXPECT_EQ(s.energia->zona, m.sys() / "class/powercap/intel-rapl:1");
  // No max_energy_range_uj was written for this zone; 0 stands for an unknown range.
  EXPECT_EQ(s.energia->rango, 0);
}

// Current kernels let only root read the counter: no power, no error. As root every file can be read, so
// this runs as nobody too (test sensores_sin_permiso).
TEST(SensoresLinux, UnContadorSoloDeRootNoDaPotencia) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "como root todo archivo se puede leer: corre también como nobody (sensores_sin_permiso)";
  reloj::RelojFalso reloj;
  prueba::Maquina m("portatil-intel");
  ASSERT_EQ(::chmod((m.sys() / "class/powercap/intel-rapl:0/energy_uj").c_str(), 0), 0);
  auto s = detectar_sensores();
  EXPECT_FALSE(s.energia);
  reloj.avanzar(1s);
  const auto muestra = leer_sensores_linux(s);
  EXPECT_FALSE(muestra.cpu_consumo_w);
  EXPECT_TRUE(muestra.cpu_temp);
}

TEST(SensoresLinux, LaCargaSaleDeDosLecturasDeStat) {
  struct Caso {
    const char* nombre;
    std::string antes, despues;
    std::optional<float> uso;
  };
  // In the third case the total grows by 300 while the quiet time shrinks by 100, so 400 busy
  // ticks of 300 are cut to 100 %. In the last the total grows by 200, of which 100 idle and 50
  // waiting for the disk are quiet: 50 / 200 = 25 %. If disk waits counted as work it would be 50
  // %.
  const Caso casos[] = {
      {"cuatro números no dan carga", "cpu 100 0 0 900\n", "cpu 200 0 0 1700\n", std::nullopt},
      {"un total que no crece no da carga", "cpu 100 0 0 900 0\n", "cpu 100 0 0 900 0\n", std::nullopt},
      {"más ocupado que total da 100", "cpu 500 0 0 500 0\n", "cpu 900 0 0 100 300\n", 100.f},
      {"el tiempo de espera de disco cuenta como quieto", "cpu 100 0 0 800 100\n", "cpu 150 0 0 900 150\n", 25.f},
  };
  for (const auto& c : casos) {
    prueba::Maquina m;
    m.escribir("proc/stat", c.antes);
    auto s = detectar_sensores();
    m.escribir("proc/stat", c.despues);
    EXPECT_EQ(leer_sensores_linux(s).cpu_uso, c.uso) << c.nombre;
  }
}

TEST(SensoresLinux, UnStatIlegibleDejaLaReferenciaAnterior) {
  prueba::Maquina m;
  m.escribir("proc/stat", "cpu 100 0 0 900 0\n");
  auto s = detectar_sensores();
  m.escribir("proc/stat", "cpu basura\n");
  EXPECT_FALSE(leer_sensores_linux(s).cpu_uso);
  // Measured against the first line, not the garbage: 50 busy ticks out of 100 new ones. Had the
  // failed reading replaced the reference, this would not be 50.
  m.escribir("proc/stat", "cpu 150 0 0 950 0\n");
  EXPECT_EQ(leer_sensores_linux(s).cpu_uso, 50.f);
}

TEST(SensoresLinux, LaPlacaSoloDaValoresCreibles) {
  struct Caso {
    const char* archivo;
    const char* valor;
    const char* clave;
    std::optional<double> esperado;
  };
  // The pairs sit on both sides of each limit: volts from 0.4 up to but not including 1.8, degrees
  // from 1 up to but not including 125, fans above 0. The files hold thousandths of a volt or
  // degree, and a fan's decimals are cut off, not rounded.
  const Caso casos[] = {
      {"in2_input", "399", "cpu_vcore", std::nullopt},    {"in2_input", "400", "cpu_vcore", 0.4},
      {"in2_input", "1799", "cpu_vcore", 1.799},          {"in2_input", "1800", "cpu_vcore", std::nullopt},
      {"temp2_input", "999", "placa_sistema", std::nullopt}, {"temp2_input", "1000", "placa_sistema", 1},
      {"temp3_input", "124999", "placa_vrm", 124.999},    {"temp3_input", "125000", "placa_vrm", std::nullopt},
      {"fan1_input", "0", "cpu_ventilador", std::nullopt}, {"fan1_input", "1234.9", "cpu_ventilador", 1234},
      {"fan2_input", "-5", "placa_bomba", std::nullopt},
  };
  for (const auto& c : casos) {
    prueba::Maquina m("placa-msi");
    m.escribir(std::string("sys/class/hwmon/hwmon1/") + c.archivo, c.valor);
    auto s = detectar_sensores();
    const auto p = presentes(leer_sensores_linux(s));
    const auto it = p.find(c.clave);
    if (c.esperado) {
      ASSERT_NE(it, p.end()) << c.archivo << "=" << c.valor;
      EXPECT_NEAR(it->second, *c.esperado, 1e-5) << c.archivo << "=" << c.valor;
    } else {
      EXPECT_EQ(it, p.end()) << c.archivo << "=" << c.valor;
    }
  }
}

TEST(SensoresLinux, SinPlacaDeMsiNoSeLeeElChip) {
  prueba::Maquina m("placa-msi");
  // The chip's files stay in place, so the vendor's name alone decides that they are not read.
  m.escribir("sys/class/dmi/id/board_vendor", "Gigabyte Technology Co., Ltd.");
  auto s = detectar_sensores();
  const auto muestra = leer_sensores_linux(s);
  EXPECT_FALSE(s.placa);
  EXPECT_FALSE(muestra.cpu_ventilador);
  EXPECT_FALSE(muestra.cpu_vcore);
}

// A temperature's label decides which channel is read; the first label found wins, channel 1 is the last resort.
TEST(SensoresLinux, LaTemperaturaDelProcesadorSigueSusEtiquetas) {
  struct Caso {
    std::vector<std::pair<std::string, std::string>> archivos;
    std::optional<float> esperado;
  };
  // Tdie wins over Tctl even on a later channel, and Tctl is matched in any case and preferred to
  // Tccd1. A label that is not recognised, such as "Core 0", leaves channel 1 as the choice.
  const Caso casos[] = {
      {{{"temp1_label", "Tctl"}, {"temp1_input", "60000"}, {"temp2_label", "Tdie"}, {"temp2_input", "50000"}}, 50.f},
      {{{"temp1_label", "Tccd1"}, {"temp1_input", "55000"}, {"temp2_label", "tctl"}, {"temp2_input", "58500"}}, 58.5f},
      {{{"temp1_label", "Core 0"}, {"temp1_input", "40000"}}, 40.f},
      // the labelled channel cannot be read: the next label, then channel 1
      {{{"temp1_input", "45000"}, {"temp2_label", "Tdie"}, {"temp2_input", "x"}}, 45.f},
      {{{"temp2_label", "Tdie"}}, std::nullopt},
  };
  for (const auto& c : casos) {
    prueba::Maquina m;
    m.escribir("sys/class/hwmon/hwmon0/name", "k10temp");
    for (const auto& [archivo, valor] : c.archivos)
      m.escribir("sys/class/hwmon/hwmon0/" + archivo, valor);
    auto s = detectar_sensores();
    EXPECT_EQ(leer_sensores_linux(s).cpu_temp, c.esperado) << c.archivos.front().second;
  }
}

TEST(SensoresLinux, LaTarjetaElegidaEsLaDeMasMemoriaYAIgualdadLaQueNoEsDeAmd) {
  struct Tarjeta {
    const char* nombre;
    const char* vendor;
    const char* vram;  // nullptr: no such file
  };
  struct Caso {
    std::vector<Tarjeta> tarjetas;
    const char* elegida;
  };
  // More memory wins whatever the vendor. With equal memory, a card that is not AMD's (0x1002)
  // beats one that is, in either position; when neither is AMD's, the later card wins, as the
  // first two cases show. A missing memory file does not exclude a card.
  const Caso casos[] = {
      {{{"card0", "0x10de", nullptr}, {"card1", "0x8086", nullptr}}, "card1"},
      {{{"card0", "0x10de", "0"}, {"card1", "0x8086", "0"}}, "card1"},
      {{{"card0", "0x10de", "8589934592"}, {"card1", "0x1002", "8589934592"}}, "card0"},
      {{{"card0", "0x1002", "8589934592"}, {"card1", "0x10de", "8589934592"}}, "card1"},
      {{{"card0", "0x1002", "17179869184"}, {"card1", "0x10de", "8589934592"}}, "card0"},
      {{{"card0", "0x1002", "-5"}, {"card1", "0x1002", "1e30"}}, "card1"},
      {{{"card0", "basura", "0"}, {"card1", "0x1002", "0"}}, "card0"},  // unreadable vendor: not AMD
  };
  for (const auto& c : casos) {
    prueba::Maquina m;
    for (const auto& t : c.tarjetas) {
      m.escribir(std::string("sys/class/drm/") + t.nombre + "/device/vendor", t.vendor);
      if (t.vram)
        m.escribir(std::string("sys/class/drm/") + t.nombre + "/device/mem_info_vram_total", t.vram);
    }
    EXPECT_EQ(detectar_gpu_sysfs().dispositivo, m.sys() / "class/drm" / c.elegida / "device") << c.elegida;
  }
}

TEST(SensoresLinux, LaCarpetaHwmonDeLaTarjetaEsLaPrimeraPorRuta) {
  prueba::Maquina m;
  m.escribir("sys/class/drm/card0/device/vendor", "0x1002");
  m.escribir("sys/class/drm/card0/device/hwmon/hwmon2/temp1_input", "70000");
  // Paths are compared as text, so hwmon10 sorts before hwmon2 because '1' is less than '2'. A
  // numeric order would pick hwmon2 and read 70.
  m.escribir("sys/class/drm/card0/device/hwmon/hwmon10/temp1_input", "50000");
  auto s = detectar_sensores();
  EXPECT_EQ(s.gpu_hwmon, m.sys() / "class/drm/card0/device/hwmon/hwmon10");
  EXPECT_EQ(leer_sensores_linux(s).gpu_temp, 50.f);
}

TEST(SensoresLinux, LaMemoriaDeLaGraficaVaAlDobleDeSuReloj) {
  prueba::Maquina m("escritorio-amd");
  // The file is in hertz: 1,000,000,000 Hz is 1000 MHz, reported doubled as 2000.
  m.escribir("sys/class/drm/card0/device/hwmon/hwmon4/freq2_input", "1000000000");
  auto s = detectar_sensores();
  EXPECT_EQ(leer_sensores_linux(s).gpu_mem_mhz, 2000u);
}

TEST(SensoresLinux, SinTopeDePotenciaNoHayPorcentajeYElMedioCedeAlInstantaneo) {
  prueba::Maquina m("escritorio-amd");
  m.quitar("sys/class/drm/card0/device/hwmon/hwmon4/power1_average");
  m.escribir("sys/class/drm/card0/device/hwmon/hwmon4/power1_input", "180000000");
  // A limit of 0 cannot be divided by, so the percentage is left out while the 180,000,000 µW are
  // still reported as 180 W.
  m.escribir("sys/class/drm/card0/device/hwmon/hwmon4/power1_cap", "0");
  auto s = detectar_sensores();
  const auto muestra = leer_sensores_linux(s);
  EXPECT_EQ(muestra.gpu_consumo_w, 180.f);
  EXPECT_FALSE(muestra.gpu_consumo);
}

// On sysfs the files of a card that goes away fail to read; here they are gone before the first reading.
TEST(SensoresLinux, UnaTarjetaQuitadaTrasDetectarDejaDeDarValores) {
  prueba::Maquina m("escritorio-amd");
  auto s = detectar_sensores();
  m.quitar("sys/class/drm/card0");
  const auto p = presentes(leer_sensores_linux(s));
  for (const char* k : {"gpu_uso", "gpu_temp", "gpu_mhz", "vram_gb", "gpu_consumo_w", "gpu_ventilador"})
    EXPECT_FALSE(p.contains(k)) << k;
  // The detected paths now lead nowhere, but only the card's metrics are lost.
  EXPECT_TRUE(p.contains("cpu_temp"));
  EXPECT_TRUE(p.contains("ram_gb"));
}

TEST(SensoresLinux, UnaCarpetaEnLugarDeUnArchivoSoloQuitaEseValor) {
  prueba::Maquina m("escritorio-amd");
  // The file has to go first: the next line needs a folder of the same name, which is created on
  // the way to "dentro".
  m.quitar("sys/class/hwmon/hwmon1/temp1_input");
  m.escribir("sys/class/hwmon/hwmon1/temp1_input/dentro", "65000");
  m.quitar("proc/meminfo");
  m.escribir("proc/meminfo/dentro", "MemTotal: 5 kB");
  auto s = detectar_sensores();
  const auto p = presentes(leer_sensores_linux(s));
  EXPECT_FALSE(p.contains("cpu_temp"));
  EXPECT_FALSE(p.contains("ram_gb"));
  EXPECT_TRUE(p.contains("gpu_temp"));
  EXPECT_TRUE(p.contains("ram_temp"));
}

TEST(SensoresLinux, LaTemperaturaDeLaMemoriaEsLaMayorDeSusModulos) {
  prueba::Maquina m("escritorio-amd");
  // "nan" parses as a number in many readers, and a comparison with it could spoil the maximum. It
  // must count as no reading, leaving the other module's 43.25.
  m.escribir("sys/class/hwmon/hwmon2/temp1_input", "nan");
  auto s = detectar_sensores();
  EXPECT_EQ(leer_sensores_linux(s).ram_temp, 43.25f);
  // The same detected object is read again: temperatures come fresh from the files, and with both
  // modules failing there is no value.
  m.escribir("sys/class/hwmon/hwmon3/temp1_input", "x");
  EXPECT_EQ(leer_sensores_linux(s).ram_temp, std::nullopt);
}

// Used memory needs both figures. Without MemAvailable the total is dropped too, although MemTotal
// is there, and MemFree is not taken in its place.
TEST(SensoresLinux, SinMemAvailableNoHayMemoria) {
  prueba::Maquina m;
  m.escribir("proc/meminfo", "MemTotal: 16384000 kB\nMemFree: 1 kB\n");
  auto s = detectar_sensores();
  const auto muestra = leer_sensores_linux(s);
  EXPECT_FALSE(muestra.ram_gb);
  EXPECT_FALSE(muestra.ram_total_gb);
}

}  // namespace
}  // namespace zidivur::sensores
