/*
 * Checks the readers of kernel files in two ways: the parsers get literal text, and the functions
 * that search or open files get a small tree built in the test. Those searches take no root
 * argument, so the `prueba::Maquina` that supplies the tree has to exist before they are called.
 * Unusable input is expected to give an empty optional or container.
 */
#include "sensores/linux/archivos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "maquina.h"

namespace zidivur::sensores {
namespace {

namespace fs = std::filesystem;

TEST(ArchivosDelNucleo, LeenNumerosComoLosEscribeElNucleo) {
  struct Caso {
    std::string_view texto;
    std::optional<double> esperado;
  };
  // The number must fill the whole text once outer blanks are gone: "12 13" and "45000mC" fail
  // instead of yielding their leading digits. One sign is allowed, so "+1.5" reads and "+-5" does
  // not.
  const Caso casos[] = {
      {"45000\n", 45000}, {"  -5 ", -5},  {"+1.5", 1.5},      {"3e2", 300},  {"", std::nullopt},
      {"+", std::nullopt}, {"+-5", std::nullopt}, {"12 13", std::nullopt}, {"0x10", std::nullopt},
      {"45000mC", std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(numero_de_texto(c.texto), c.esperado) << c.texto;
}

TEST(ArchivosDelNucleo, LeenHexadecimalHasta32Bits) {
  struct Caso {
    std::string_view texto;
    std::optional<std::uint32_t> esperado;
  };
  // The prefix may be repeated, so "0x0x10DE" gives 0x10de, but digits must remain after it.
  // "100000000" is 2^32, one more than 32 bits hold, and is refused rather than wrapped to 0.
  const Caso casos[] = {
      {"0x1002\n", 0x1002},       {"0x0x10DE", 0x10de},        {"+ff", 0xff},
      {"ffffffff", 0xffffffff},   {"100000000", std::nullopt}, {"0x", std::nullopt},
      {"", std::nullopt},         {"0x10g", std::nullopt},     {"-1", std::nullopt},
      {"0X1002", std::nullopt},  // only a lower-case prefix is the kernel's
  };
  for (const auto& c : casos)
    EXPECT_EQ(hex_de_texto(c.texto), c.esperado) << c.texto;
}

TEST(ArchivosDelNucleo, MeminfoDejaFueraLasLineasQueNoSeLeen) {
  // Values keep the file's own figure, with no conversion of kB to bytes. A bad line costs only
  // itself: the one without a colon and "x12" vanish, while the last line counts even without a
  // newline.
  const auto m = meminfo_de_texto(
      "MemTotal:       16384000 kB\n"
      "MemAvailable:    +8192000 kB\n"
      "HugePages_Total:       0\n"
      "Sin dos puntos 5\n"
      "Roto:   x12 kB\n"
      " Espacios : 7");
  const std::map<std::string, std::uint64_t> esperado = {
      {"MemTotal", 16384000}, {"MemAvailable", 8192000}, {"HugePages_Total", 0}, {"Espacios", 7}};
  EXPECT_EQ(m, esperado);
}

TEST(ArchivosDelNucleo, StatSumaLosTiemposDeLaPrimeraLinea) {
  struct Caso {
    std::string_view texto;
    std::optional<TiemposCpu> esperado;
  };
  // `TiemposCpu` holds busy time, then total. The total is 100+10+50+800+40 = 1000, and taking
  // away idle 800 and iowait 40 leaves 160. Adding the two guest figures would give 1014.
  const Caso casos[] = {
      // user nice system idle iowait irq softirq steal (guest and guest_nice are not added)
      {"cpu  100 10 50 800 40 0 0 0 7 7\ncpu0 1 1 1 1 1\n", TiemposCpu{160, 1000}},
      {"cpu  100 10 50 800\n", std::nullopt},  // only four numbers
      // a word that is not a number is skipped: the fourth and fifth kept values are idle and iowait
      {"cpu  100 x 10 50 800 40\n", TiemposCpu{160, 1000}},
      {"", std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(tiempos_de_stat(c.texto), c.esperado) << c.texto;
}

TEST(ArchivosDelNucleo, LasTarjetasSonLasCardConVendorPorRuta) {
  prueba::Maquina m;
  m.escribir("sys/class/drm/card10/device/vendor", "0x1002");
  m.escribir("sys/class/drm/card2/device/vendor", "0x10de");
  m.escribir("sys/class/drm/card3/device/device", "0x1234");  // no vendor file
  m.escribir("sys/class/drm/card0-DP-1/device/vendor", "0x1002");
  m.escribir("sys/class/drm/cardX/device/vendor", "0x1002");
  m.escribir("sys/class/drm/renderD128/device/vendor", "0x1002");
  // Paths sort as text, so card10 comes before card2. The result is the device folder, not the
  // card's.
  const std::vector<fs::path> esperado = {m.sys() / "class/drm/card10/device", m.sys() / "class/drm/card2/device"};
  EXPECT_EQ(listar_tarjetas_drm(), esperado);
}

TEST(ArchivosDelNucleo, SinCarpetasNoHayTarjetasNiSensores) {
  prueba::Maquina m;
  EXPECT_TRUE(listar_tarjetas_drm().empty());
  EXPECT_TRUE(buscar_hwmon_por_nombre({"k10temp"}).empty());
  EXPECT_TRUE(leer_meminfo().empty());
  EXPECT_EQ(leer_proc_stat(), std::nullopt);
}

TEST(ArchivosDelNucleo, LosSensoresPorNombreVanOrdenadosPorRuta) {
  prueba::Maquina m;
  m.escribir("sys/class/hwmon/hwmon2/name", "spd5118\n");
  m.escribir("sys/class/hwmon/hwmon10/name", "jc42\n");
  m.escribir("sys/class/hwmon/hwmon1/name", "spd5118x\n");
  m.escribir("sys/class/hwmon/hwmon0/name", "nvme\n");
  // The order follows the path, not the order of the names asked for. The name must match whole,
  // which leaves out "spd5118x".
  const std::vector<fs::path> esperado = {m.sys() / "class/hwmon/hwmon10", m.sys() / "class/hwmon/hwmon2"};
  EXPECT_EQ(buscar_hwmon_por_nombre({"spd5118", "jc42"}), esperado);
}

TEST(ArchivosDelNucleo, LaEtiquetaSeComparaSinMayusculasYSoloEnLos16Canales) {
  prueba::Maquina m;
  const auto h = m.sys() / "class/hwmon/hwmon0";
  m.escribir("sys/class/hwmon/hwmon0/temp1_label", "Tccd1");
  m.escribir("sys/class/hwmon/hwmon0/temp1_input", "55000");
  m.escribir("sys/class/hwmon/hwmon0/temp2_label", "tctl\n");
  m.escribir("sys/class/hwmon/hwmon0/temp2_input", "58500\n");
  m.escribir("sys/class/hwmon/hwmon0/temp17_label", "Tdie");
  m.escribir("sys/class/hwmon/hwmon0/temp17_input", "1");
  EXPECT_EQ(buscar_sensor_hwmon(h, "temp", "Tctl"), 58500);
  EXPECT_EQ(buscar_sensor_hwmon(h, "temp", "Tdie"), std::nullopt);
  // Without a label the first channel answers, whatever its own label says. Values stay as
  // written, unscaled.
  EXPECT_EQ(buscar_sensor_hwmon(h, "temp", std::nullopt), 55000);
  EXPECT_EQ(buscar_sensor_hwmon(h, "fan", std::nullopt), std::nullopt);
}

TEST(ArchivosDelNucleo, UnArchivoAbiertoLeeCadaVezSuValorNuevo) {
  prueba::Maquina m;
  m.escribir("sys/t", "41000\n");
  ArchivoSensor a(m.sys() / "t");
  EXPECT_EQ(a.numero(), 41000);
  m.escribir("sys/t", "38000\n");
  EXPECT_EQ(a.numero(), 38000);
  // An unreadable value gives nothing; the 38000 read before is not repeated.
  m.escribir("sys/t", "no es un número");
  EXPECT_EQ(a.numero(), std::nullopt);
}

// A folder, a pipe or a missing file in a sensor's place: no value, no wait, and no second try to open it.
TEST(ArchivosDelNucleo, LoQueNoEsUnArchivoNoDaValor) {
  prueba::Maquina m;
  fs::create_directories(m.sys() / "carpeta");
  // Nobody writes to this pipe, so an ordinary blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo((m.sys() / "tubo").c_str(), 0600), 0);
  for (const char* nombre : {"carpeta", "tubo", "falta"}) {
    ArchivoSensor a(m.sys() / nombre);
    EXPECT_EQ(a.numero(), std::nullopt) << nombre;
    m.quitar(std::string("sys/") + nombre);
    m.escribir(std::string("sys/") + nombre, "5");
    EXPECT_EQ(a.numero(), std::nullopt) << nombre;
  }
  // The loop left a regular file here, so the path itself is readable now; only the
  // `ArchivoSensor` that failed earlier stays without a value.
  EXPECT_EQ(leer_archivo_texto(m.sys() / "carpeta"), "5");
}

TEST(ArchivosDelNucleo, UnValorQueLlenaElBuferNoEsUnNumero) {
  prueba::Maquina m;
  // A value of 64 bytes may have been cut short, and its digits would still parse as a wrong
  // number. With 63 the end is known to have been reached.
  m.escribir("sys/largo", std::string(64, '1'));
  m.escribir("sys/justo", std::string(63, '1'));
  EXPECT_EQ(ArchivoSensor(m.sys() / "largo").numero(), std::nullopt);
  EXPECT_TRUE(ArchivoSensor(m.sys() / "justo").numero().has_value());
}

TEST(ArchivosDelNucleo, ElTextoSeRecortaYDebeSerUtf8) {
  prueba::Maquina m;
  m.escribir("sys/a", "  Micro-Star International Co., Ltd.\n");
  // The bytes 0xff and 0xfe never occur in UTF-8, so the whole text is refused, not repaired.
  m.escribir("sys/b", "\xff\xfe");
  EXPECT_EQ(leer_archivo_texto(m.sys() / "a"), "Micro-Star International Co., Ltd.");
  EXPECT_EQ(leer_archivo_texto(m.sys() / "b"), std::nullopt);
  EXPECT_EQ(leer_hex(m.sys() / "a"), std::nullopt);
}

}  // namespace
}  // namespace zidivur::sensores
