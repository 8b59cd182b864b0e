/*
 * Checks how the sensor service turns processor registers and driver files into its JSON reply,
 * without real hardware. A test fills a FuenteSimulada with registers and files, changes one
 * input, and asks for a reply through una_respuesta or cpu_de, which read the text back with the
 * application's own parser. Smaller tests call the steps behind a reply directly: CPUID decoding,
 * the choice of table layout and the memory timing registers. What detection learns lives in a
 * Deteccion, so tests about remembering share one between requests while the others start from a
 * new one. The last tests drive Respondedor with a clock they move by hand.
 */
#include "servicio-sensores/lectura.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fuente_simulada.h"
#include "sensores/datos.h"

namespace zidivur::servicio_sensores {
namespace {

using namespace std::chrono_literals;
using prueba::FuenteSimulada;
using prueba::palabra_le;
using prueba::tabla_pm;
using sensores::Cpu;
using sensores::Datos;
using sensores::Limite;
using sensores::Ram;

// Neither value is a usable reading: the tests expect such a float in the table to drop its field,
// and a NaN in the diagnostic listing to become null.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Every reply must read back through the application's strict reader.
Datos leido(const std::string& texto) {
  // A reply that does not parse is recorded as a failure with its text, and the caller gets an
  // empty Datos so that it can go on to its own checks.
  auto d = sensores::leer_datos(texto);
  EXPECT_TRUE(d) << texto;
  return d.value_or(Datos{});
}

// The Deteccion is new on every call, so a test may change the table version or the memory
// registers between two calls and have both detected again.
Datos una_respuesta(FuenteSimulada& f, std::string_view palabra = "leer") {
  Deteccion d;
  return leido(responder(palabra, d, f));
}

// A missing cpu is recorded as a failure but yields an empty Cpu, so the caller's comparisons
// still run without dereferencing an empty optional.
Cpu cpu_de(FuenteSimulada& f) {
  const auto d = una_respuesta(f);
  EXPECT_TRUE(d.cpu);
  return d.cpu.value_or(Cpu{});
}

// Builds a control temperature word: eighths of a degree from bit 21 up, and bit 19 to say that 49
// °C must be taken off. 360 eighths are 45 °C. Only 11 bits are left above bit 21, so octavos must
// stay below 2048.
std::uint32_t tctl(std::uint32_t octavos, bool menos_49 = false) {
  return octavos << 21 | (menos_49 ? 1u << 19 : 0);
}
// A die temperature word: the valid bit and the value in eighths, 49 °C added.
std::uint32_t ccd(double grados) {
  // 52.5 °C gives 101.5 × 8 = 812 (0x32C), which becomes 0xB2C with the valid bit. The argument
  // must lie from -49 up to just under 207, where the eighths reach 0x800 and run into the valid
  // bit.
  return 0x800 | static_cast<std::uint32_t>((grados + 49) * 8);
}
// The code sits at bit 16 and the voltage is 1.55 - code × 0.00625, so code 32 gives 1.35 V. The
// low 1 keeps the word from being zero: a word of 0 counts as no reading, while code 0 with the 1
// set means 1.55 V.
std::uint32_t svi2(std::uint32_t codigo) {
  return codigo << 16 | 1;
}

// Zen 3 desktop (family 19h model 21h, DDR4) with table layout 0x380805: every source of a reply answers.
FuenteSimulada escritorio_zen3() {
  FuenteSimulada f;
  f.cpu = {"AuthenticAMD", 0x19, 0x21};
  // The timing words pack several values at byte boundaries: 0x50204 holds CL 16 in its low byte
  // and tRAS 36 in the next. The rate is 48 × 200 / 3 = 3200 MT/s. The word at 0x5995C would read
  // as 50.125 °C if its missing valid bit were ignored, and a third die would appear in the reply.
  f.smn = {
      {0x59800, tctl(360)},  // 45 °C
      {0x59954, ccd(52.5)},
      {0x59958, ccd(50.125)},
      {0x5995C, 793},  // no valid bit
      {0x5A00C, svi2(32)},  // core plane: 1.35 V
      {0x5A010, svi2(72)},  // SoC plane: 1.1 V
      // memory channel 0: 3200 MT/s, gear-down on, 1T, 16-18-18-36
      {0x50200, 0x30 | 1u << 11},
      {0x50204, 16 | 36u << 8 | 18u << 16},
      {0x50208, 54 | 18u << 16},
      {0x5020C, 4 | 6u << 8 | 12u << 24},
      {0x50210, 24},
      {0x50214, 16 | 4u << 8 | 12u << 16},
      {0x50218, 24},
      {0x50260, 0x21060138},  // a placeholder, skipped
      {0x50264, 0x123452D0},  // 720 below the DDR4 mask
  };
  // The version file is four raw bytes, lowest first: 05 08 38 00.
  f.archivos["pm_table_version"] = palabra_le(0x380805);
  // The SoC voltage at 0x0B4 differs on purpose from the 1.1 V of the SVI2 plane, so a test can
  // tell which source a reply used. Limits come before their values: 142 at 0x000 is the PPT limit
  // and 88.5 at 0x004 the PPT reading.
  f.archivos["pm_table"] = tabla_pm(0x400, {{0x000, 142},   {0x004, 88.5f},  {0x008, 95},    {0x00C, 60.25f},
                                            {0x020, 140},   {0x024, 121.75f}, {0x0C0, 1800},  {0x0C8, 1800},
                                            {0x0CC, 1800},  {0x0B4, 1.0875f}, {0x224, 0.9f},  {0x228, 1.05f},
                                            {0x22C, 0.95f}});
  return f;
}

TEST(Procesador, LasHojasDeLaInstruccionDanFabricanteFamiliaYModelo) {
  struct Caso {
    std::uint32_t eax1;
    std::uint32_t familia, modelo;
  };
  // In 0x00B40F40 the base family is 0xF and the extended one 0xB, which add up to 0x1A; model 4
  // plus 16 × 4 gives 0x44. In 0x00190670 the base family is 6, so the extended 1 is left out, and
  // the model is 7 + 16 × 9 = 0x97.
  const Caso casos[] = {
      {0x00A20F10, 0x19, 0x21},  // base family 0xF plus extended 0xA; model 1 plus 16 × 2
      {0x00800F82, 0x17, 0x08},
      {0x00B40F40, 0x1A, 0x44},
      {0x00190670, 0x6, 0x97},  // the extended family counts only under 0xF; the extended model always
  };
  for (const auto& c : casos) {
    // The vendor words are passed in the order that spells the name, four letters in each, lowest
    // byte first: 0x68747541 is "Auth".
    const auto p = decodificar_cpuid(0x68747541, 0x69746E65, 0x444D4163, c.eax1);
    EXPECT_EQ(p.fabricante, "AuthenticAMD");
    EXPECT_EQ(p.familia, c.familia) << std::hex << c.eax1;
    EXPECT_EQ(p.modelo, c.modelo) << std::hex << c.eax1;
  }
  EXPECT_EQ(decodificar_cpuid(0x756E6547, 0x49656E69, 0x6C65746E, 0).fabricante, "GenuineIntel");
}

TEST(Procesador, SoloSeMidenLasFamiliasDeAmdDe17hA1Ah) {
  struct Caso {
    Procesador p;
    bool medido;
  };
  // The AMD cases sit on both sides of each end of the range, 0x16 and 0x17, then 0x1A and 0x1B.
  // The other two have a family inside the range, so only the vendor name can refuse them.
  const Caso casos[] = {
      {{"AuthenticAMD", 0x16, 0}, false}, {{"AuthenticAMD", 0x17, 0x71}, true}, {{"AuthenticAMD", 0x18, 0}, true},
      {{"AuthenticAMD", 0x19, 0x61}, true}, {{"AuthenticAMD", 0x1A, 0x44}, true}, {{"AuthenticAMD", 0x1B, 0}, false},
      {{"GenuineIntel", 0x19, 0}, false}, {{"HygonGenuine", 0x18, 0}, false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(procesador_medido(c.p), c.medido) << c.p.fabricante << ' ' << std::hex << c.p.familia;
}

TEST(Disposicion, CadaVersionDeTablaTomaSuColumna) {
  using Campo = std::optional<std::uint32_t> DisposicionPm::*;
  struct Caso {
    std::uint32_t version;
    Campo campo;
    std::optional<std::uint32_t> desplazamiento;
  };
  // The offsets are bytes from the start of the table, and nullopt means that this layout does not
  // carry the value. Versions that differ only in their low digits can move a column: the fabric
  // clock is at 0x0C0 for 0x240903 but at 0x0B0 for 0x240904.
  const Caso casos[] = {
      {0x620205, &DisposicionPm::ppt_limite, 0x008}, {0x620205, &DisposicionPm::edc_valor, 0x100},
      {0x620205, &DisposicionPm::misc_v, 0x0EC},     {0x620205, &DisposicionPm::bloque_nucleo, 0x0C0},
      {0x540108, &DisposicionPm::fclk, 0x118},       {0x540108, &DisposicionPm::ppt_limite, std::nullopt},
      {0x540108, &DisposicionPm::bloque_nucleo, 0x0B8}, {0x540208, &DisposicionPm::fclk, 0x11C},
      {0x540208, &DisposicionPm::vddp, 0x434},       {0x540208, &DisposicionPm::vddg_iod, std::nullopt},
      {0x380805, &DisposicionPm::ppt_limite, 0x000}, {0x380805, &DisposicionPm::fclk, 0x0C0},
      {0x380805, &DisposicionPm::vddg_ccd, 0x22C},   {0x380805, &DisposicionPm::misc_v, std::nullopt},
      {0x2D0008, &DisposicionPm::mclk, 0x0C8},       {0x2D0008, &DisposicionPm::vddg_ccd, std::nullopt},
      {0x240802, &DisposicionPm::fclk, 0x0BC},       {0x240802, &DisposicionPm::vddp, 0x1F0},
      {0x240903, &DisposicionPm::fclk, 0x0C0},       {0x240903, &DisposicionPm::vddg_iod, 0x1F8},
      {0x240904, &DisposicionPm::fclk, 0x0B0},       {0x240904, &DisposicionPm::soc_v, 0x0A4},
      {0x240907, &DisposicionPm::uclk, 0x0B8},       {0x240905, &DisposicionPm::edc_limite, 0x020},
  };
  for (const auto& c : casos) {
    // The assertion has to stop the test here, because the next line dereferences the layout.
    const auto d = disposicion_pm(c.version);
    ASSERT_TRUE(d) << std::hex << c.version;
    EXPECT_EQ((*d).*c.campo, c.desplazamiento) << std::hex << c.version;
  }
  // 0x630000 and 0x250003 lie just beyond versions that have a layout. They must get none, since a
  // guessed layout would read unrelated floats as clocks and voltages.
  for (const std::uint32_t desconocida : {0x3F0000u, 0u, 0x630000u, 0x250003u})
    EXPECT_FALSE(disposicion_pm(desconocida)) << std::hex << desconocida;
}

TEST(Disposicion, LaVersion540208LoTieneTodoCuatroBytesMasAllaQueLa540108) {
  const auto antes = disposicion_pm(0x540108), despues = disposicion_pm(0x540208);
  ASSERT_TRUE(antes && despues);
  // Starts from the older layout and moves its present offsets by 4, so fclk goes from 0x118 to
  // 0x11C while an absent field stays absent. An offset added to DisposicionPm has to join this
  // list, or it stays unshifted in esperada.
  auto esperada = *antes;
  for (auto campo : {&DisposicionPm::ppt_limite, &DisposicionPm::ppt_valor, &DisposicionPm::tdc_limite,
                     &DisposicionPm::tdc_valor, &DisposicionPm::edc_limite, &DisposicionPm::edc_valor,
                     &DisposicionPm::fclk, &DisposicionPm::uclk, &DisposicionPm::mclk, &DisposicionPm::soc_v,
                     &DisposicionPm::vddp, &DisposicionPm::vddg_iod, &DisposicionPm::vddg_ccd, &DisposicionPm::misc_v,
                     &DisposicionPm::bloque_nucleo})
    if (esperada.*campo)
      *(esperada.*campo) += 4;
  EXPECT_EQ(*despues, esperada);
}

// The same table holds a different clock at every column's fabric-clock offset: the reply shows the one its
// version points at.
TEST(Respuesta, ElRelojDeLaTelaSaleDeLaColumnaDeLaVersion) {
  struct Caso {
    std::uint32_t version;
    double fclk;
  };
  // The five clocks planted below all lie within the accepted 300 to 4000 range, so reading the
  // wrong column gives a wrong number here and not merely an absent one.
  const Caso casos[] = {{0x620205, 1500}, {0x540108, 1400}, {0x540208, 1500}, {0x380805, 1300}, {0x2D0108, 1200},
                        {0x240802, 1200}, {0x240903, 1300}, {0x240904, 1100}};
  for (const auto& c : casos) {
    auto f = escritorio_zen3();
    f.archivos["pm_table_version"] = palabra_le(c.version);
    f.archivos["pm_table"] =
        tabla_pm(0x500, {{0x0B0, 1100}, {0x0BC, 1200}, {0x0C0, 1300}, {0x118, 1400}, {0x11C, 1500}});
    EXPECT_EQ(cpu_de(f).fclk, c.fclk) << std::hex << c.version;
  }
}

TEST(Respuesta, UnEscritorioZen3ConTodoLoQueDaElDriver) {
  auto f = escritorio_zen3();
  Deteccion d;
  const auto texto = responder("leer", d, f);
  // Compares the whole text, which fixes key order and number format as well as values. The core
  // voltage is the SVI2 plane's 1.35 V, but soc_v is the table's 1.0875 and not the plane's 1.1.
  // 0.9f widened to double would print as 0.8999999761581421, so the expected 0.9 also checks that
  // table values are rounded.
  EXPECT_EQ(texto,
            R"({"version":11,"pawnio":true,"bloqueado":null,"cpu":{"marca":"AMD","temp":45.0,"temps":[52.5,50.125],)"
            R"("vatios":null,"nucleos":[],"ram":{"ddr5":false,"mts":3200,"cl":16,"trcd":18,"trp":18,"tras":36,"trc":54,)"
            R"("trrds":4,"trrdl":6,"tfaw":24,"twtrs":4,"twtrl":12,"twr":24,"trfc":720,"cwl":16,"trtp":12,"gdm":true,)"
            R"("cmd2t":false},"vcore":1.35,"vid":null,"amperios":null,"vrm_temp":null,"soc_v":1.0875,"misc_v":null,)"
            R"("vddp":0.9,"vddg_iod":1.05,"vddg_ccd":0.95,"fclk":1800.0,"uclk":1800.0,"mclk":1800.0,)"
            R"("ppt":{"valor":88.5,"limite":142.0},"tdc":{"valor":60.25,"limite":95.0},)"
            R"("edc":{"valor":121.75,"limite":140.0},"pl1":null,"pl2":null,"tjmax":null},"ram_temps":[],)"
            R"("placa":null,"diagnostico":null})");
  const auto datos = leido(texto);
  ASSERT_TRUE(datos.cpu);
  EXPECT_EQ(datos.cpu->temp, 45.0);
  EXPECT_EQ(datos.cpu->ppt, (Limite{88.5, 142}));
}

TEST(Respuesta, UnaVersionDeTablaDesconocidaDejaSoloLoQueDanLosRegistros) {
  auto f = escritorio_zen3();
  // The table file is still there and full of plausible values; only its version has no layout,
  // and that alone must keep its values out of the reply.
  f.archivos["pm_table_version"] = palabra_le(0x3F0000);
  const auto c = cpu_de(f);
  EXPECT_EQ(c.temp, 45.0);
  EXPECT_EQ(c.temps, (std::vector<double>{52.5, 50.125}));
  EXPECT_EQ(c.vcore, 1.35);
  EXPECT_EQ(c.soc_v, 1.1);  // the SVI2 plane's, no table
  EXPECT_TRUE(c.ram);
  for (auto campo : {&Cpu::fclk, &Cpu::uclk, &Cpu::mclk, &Cpu::vddp, &Cpu::vddg_iod, &Cpu::vddg_ccd, &Cpu::misc_v})
    EXPECT_FALSE(c.*campo);
  EXPECT_FALSE(c.ppt || c.tdc || c.edc);
}

TEST(Respuesta, SinArchivoDeVersionOConMenosDeCuatroBytesLaTablaNoCuenta) {
  // The second version has the right first three bytes. Padding it with a zero would give 0x380805
  // and bring the table back, so the short file must be refused as it stands.
  for (const auto& version : std::vector<std::optional<std::string>>{std::nullopt, std::string("\x05\x08\x38")}) {
    auto f = escritorio_zen3();
    if (version)
      f.archivos["pm_table_version"] = *version;
    else
      f.archivos.erase("pm_table_version");
    const auto c = cpu_de(f);
    EXPECT_EQ(c.temp, 45.0);
    EXPECT_FALSE(c.fclk || c.ppt);
  }
}

TEST(Respuesta, UnaTablaMasCortaQueUnDesplazamientoSoloPierdeEseValor) {
  auto f = escritorio_zen3();
  // The cut at 0x100 keeps the limits and the clocks, up to 0x0CC, and loses the voltages from
  // 0x224 on.
  f.archivos["pm_table"].resize(0x100);
  auto c = cpu_de(f);
  EXPECT_EQ(c.fclk, 1800.0);
  EXPECT_EQ(c.edc, (Limite{121.75, 140}));
  EXPECT_FALSE(c.vddp);
  EXPECT_FALSE(c.vddg_ccd);
  // The bytes past the last whole float are ignored: 0xC2 bytes hold 48 floats, and the clock is the 49th.
  f.archivos["pm_table"].resize(0xC2);
  c = cpu_de(f);
  EXPECT_FALSE(c.fclk);
  EXPECT_EQ(c.soc_v, 1.0875);  // 0xB4 is the 46th
}

TEST(Respuesta, SinElArchivoDeLaTablaQuedanLosValoresDeLosRegistros) {
  auto f = escritorio_zen3();
  // The version is still known here. Without the table's bytes soc_v falls back to the SVI2
  // plane's 1.1 V.
  f.archivos.erase("pm_table");
  const auto c = cpu_de(f);
  EXPECT_EQ(c.soc_v, 1.1);
  EXPECT_FALSE(c.fclk || c.ppt);
}

// One value alone in a table of the given layout, on the Zen 3 desktop (whose SVI2 planes a core block replaces).
TEST(Respuesta, CadaValorDeLaTablaTieneSuIntervalo) {
  using Campo = std::optional<double> Cpu::*;
  struct Caso {
    std::uint32_t version;
    Campo campo;
    std::uint32_t desplazamiento;
    float valor;
    std::optional<double> esperado;
  };
  // The intervals include their ends: 300 and 4000 are valid fabric clocks, 299 and 4001 are not.
  // The upper bound belongs to the field, since uclk goes up to 5000. Voltages from the first
  // layout start at 0.3 V but the VID starts at 0.2 V, and a current of 0 counts as no reading.
  const Caso casos[] = {
      {0x380805, &Cpu::fclk, 0xC0, 299, std::nullopt},  {0x380805, &Cpu::fclk, 0xC0, 300, 300.0},
      {0x380805, &Cpu::fclk, 0xC0, 4000, 4000.0},       {0x380805, &Cpu::fclk, 0xC0, 4001, std::nullopt},
      {0x380805, &Cpu::fclk, 0xC0, nan, std::nullopt},  {0x380805, &Cpu::fclk, 0xC0, -1800, std::nullopt},
      {0x380805, &Cpu::uclk, 0xC8, 5000, 5000.0},       {0x380805, &Cpu::uclk, 0xC8, 5001, std::nullopt},
      {0x380805, &Cpu::mclk, 0xCC, 300, 300.0},         {0x380805, &Cpu::vddp, 0x224, 0.3f, 0.3},
      {0x380805, &Cpu::vddp, 0x224, 0.29f, std::nullopt}, {0x380805, &Cpu::vddp, 0x224, 2.0f, 2.0},
      {0x380805, &Cpu::vddg_iod, 0x228, 2.01f, std::nullopt}, {0x380805, &Cpu::vddg_ccd, 0x22C, inf, std::nullopt},
      {0x380805, &Cpu::vddg_ccd, 0x22C, 0, std::nullopt},
      // The 0x62 layout's core block at 0xC0.
      {0x620205, &Cpu::vid, 0xC0, 0.2f, 0.2},           {0x620205, &Cpu::vid, 0xC0, 0.19f, std::nullopt},
      {0x620205, &Cpu::vcore, 0xC4, 2.0f, 2.0},         {0x620205, &Cpu::amperios, 0xC8, 0, std::nullopt},
      {0x620205, &Cpu::amperios, 0xC8, 1000, 1000.0},   {0x620205, &Cpu::amperios, 0xC8, 1000.5f, std::nullopt},
      {0x620205, &Cpu::vrm_temp, 0xD0, 1, 1.0},         {0x620205, &Cpu::vrm_temp, 0xD0, 150, 150.0},
      {0x620205, &Cpu::vrm_temp, 0xD0, 150.5f, std::nullopt}, {0x620205, &Cpu::vrm_temp, 0xD0, 0.5f, std::nullopt},
  };
  for (const auto& c : casos) {
    auto f = escritorio_zen3();
    f.archivos["pm_table_version"] = palabra_le(c.version);
    // The rest of the table is zeros, so a value that shows up in the field under test can only
    // come from the offset written here.
    f.archivos["pm_table"] = tabla_pm(0x500, {{c.desplazamiento, c.valor}});
    EXPECT_EQ(cpu_de(f).*c.campo, c.esperado) << std::hex << c.version << ' ' << c.desplazamiento << ' ' << c.valor;
  }
}

TEST(Respuesta, UnLimiteSoloCuentaConValorYLimiteSensatos) {
  struct Caso {
    float limite, valor;
    std::optional<Limite> esperado;
  };
  // The limit must lie above 1 and below 2000, and the value between 0 and twice the limit: with
  // 88, 176 passes and 200 does not. The first two columns follow the table, limit first, while
  // Limite takes the value first, hence Limite{176, 88}.
  const Caso casos[] = {
      {88, 200, std::nullopt},  // more than twice the limit
      {88, 176, Limite{176, 88}},
      {2000, 100, std::nullopt},
      {1999, 100, Limite{100, 1999}},
      {1, 0.5f, std::nullopt},
      {1.5f, 0, Limite{0, 1.5}},
      {88, -1, std::nullopt},
      {nan, 5, std::nullopt},
      {88, inf, std::nullopt},
  };
  for (const auto& c : casos) {
    auto f = escritorio_zen3();
    // Overwrites two floats in place, so the table keeps its length and its other values, and only
    // the PPT pair can change.
    f.archivos["pm_table"].replace(0x0, 4, palabra_le(std::bit_cast<std::uint32_t>(c.limite)));
    f.archivos["pm_table"].replace(0x4, 4, palabra_le(std::bit_cast<std::uint32_t>(c.valor)));
    EXPECT_EQ(cpu_de(f).ppt, c.esperado) << c.limite << ' ' << c.valor;
  }
}

TEST(Respuesta, LaTemperaturaDeControlEnOctavosConOSinLos49Grados) {
  struct Caso {
    std::optional<std::uint32_t> palabra;
    std::optional<double> temp;
  };
  // 600 eighths are 75 °C, or 26 °C when the flag takes off 49. Readings from 1 °C to just under
  // 150 °C count: 8 eighths pass and 7 do not, 1199 pass and 1200 do not. 392 eighths with the
  // flag come to exactly 0 °C and are dropped. The last case has no register at all.
  const Caso casos[] = {
      {tctl(600, true), 26.0}, {tctl(600), 75.0},   {tctl(8), 1.0},           {tctl(7), std::nullopt},
      {tctl(1199), 149.875},   {tctl(1200), std::nullopt}, {tctl(392, true), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : casos) {
    auto f = escritorio_zen3();
    if (c.palabra)
      f.smn[0x59800] = *c.palabra;
    else
      f.smn.erase(0x59800);
    EXPECT_EQ(cpu_de(f).temp, c.temp) << std::hex << c.palabra.value_or(0);
  }
}

TEST(Respuesta, CadaFamiliaLeeSuBancoDeTemperaturasDeLosChiplets) {
  struct Caso {
    std::uint32_t familia, modelo;
    bool banco_nuevo;
  };
  // The 0x19 family changes bank between models 0x5F and 0x60, so the family alone is not enough
  // to choose.
  const Caso casos[] = {{0x17, 0x71, false}, {0x18, 0x11, false}, {0x19, 0x21, false}, {0x19, 0x5F, false},
                        {0x19, 0x60, true},  {0x19, 0x61, true},  {0x1A, 0x44, true}};
  for (const auto& c : casos) {
    FuenteSimulada f;
    f.cpu = {"AuthenticAMD", c.familia, c.modelo};
    // Both banks answer with different temperatures, so reading the wrong one shows. Each has a
    // gap before its second value, which must not end the scan, and the 200 °C word has its valid
    // bit but is out of range and must be left out.
    f.smn = {{0x59954, ccd(40)}, {0x5995C, ccd(41)}, {0x59B08, ccd(60)}, {0x59B10, ccd(61)}, {0x59B14, ccd(200)}};
    const std::vector<double> esperadas = c.banco_nuevo ? std::vector<double>{60, 61} : std::vector<double>{40, 41};
    EXPECT_EQ(cpu_de(f).temps, esperadas) << std::hex << c.familia << '/' << c.modelo;
  }
}

TEST(Respuesta, LosPlanosSvi2SegunFamiliaYModelo) {
  struct Caso {
    std::uint32_t familia, modelo;
    std::optional<double> vcore, soc_v;
  };
  // 0x5A00C carries code 32 (1.35 V), 0x5A010 code 72 (1.1 V).
  const Caso casos[] = {
      {0x17, 0x71, 1.35, 1.1}, {0x17, 0x31, 1.35, 1.1}, {0x17, 0x11, 1.1, 1.35}, {0x17, 0x18, 1.1, 1.35},
      {0x17, 0x20, 1.1, 1.35}, {0x17, 0x60, 1.1, 1.35}, {0x17, 0x68, 1.1, 1.35}, {0x18, 0x11, 1.35, 1.1},
      {0x19, 0x21, 1.35, 1.1}, {0x19, 0x50, 1.1, 1.35}, {0x19, 0x61, std::nullopt, std::nullopt},
      {0x1A, 0x44, std::nullopt, std::nullopt},
  };
  for (const auto& c : casos) {
    FuenteSimulada f;
    f.cpu = {"AuthenticAMD", c.familia, c.modelo};
    // The registers are the same in every case, so a model with its planes the other way round
    // shows the two voltages exchanged. Family 0x18 model 0x11 keeps the usual order although 0x17
    // model 0x11 does not, and the last two cases must ignore the planes even though they answer.
    f.smn = {{0x5A00C, svi2(32)}, {0x5A010, svi2(72)}};
    const auto cpu = cpu_de(f);
    EXPECT_EQ(cpu.vcore, c.vcore) << std::hex << c.familia << '/' << c.modelo;
    EXPECT_EQ(cpu.soc_v, c.soc_v) << std::hex << c.familia << '/' << c.modelo;
  }
}

TEST(Respuesta, ElCodigoSvi2DaLaTension) {
  struct Caso {
    std::uint32_t palabra;
    std::optional<double> v;
  };
  // Code 0x50 is 80, and 1.55 - 80 × 0.00625 = 1.05 V. Code 216 gives exactly the lowest accepted
  // 0.2 V; 217 would give 0.19375 V and is dropped.
  const Caso casos[] = {{svi2(0x50), 1.05}, {svi2(0), 1.55},         {0, std::nullopt},
                        {svi2(216), 0.2},   {svi2(217), std::nullopt}, {0xFFFFFFFF, std::nullopt}};
  for (const auto& c : casos) {
    FuenteSimulada f;
    f.cpu = {"AuthenticAMD", 0x17, 0x71};
    f.smn = {{0x5A00C, c.palabra}};
    EXPECT_EQ(cpu_de(f).vcore, c.v) << std::hex << c.palabra;
  }
}

// Family 19h model 50h has SVI2 planes (its core plane at 0x5A010: 1.3 V; SoC 1.1 V) and here the 0x62 layout,
// whose core block at 0xC0 holds VID, core voltage, current and regulator temperature; its +24 is the layout's
// SoC offset, 0xD8.
TEST(Respuesta, ConBloqueDeNucleosLaTablaSustituyeALosPlanosSvi2) {
  struct Caso {
    float vcore, soc;
    std::optional<double> vcore_esperado, soc_esperado;
  };
  // The planes say 1.3 V and 1.1 V, figures that no case expects, so either of them in a reply
  // means that the registers were used after all.
  const Caso casos[] = {
      {1.2f, 1.05f, 1.2, 1.05},
      {5.0f, 1.05f, std::nullopt, 1.05},  // replaced even when the table's value is not valid
      {1.2f, 0, 1.2, std::nullopt},       // the SoC plane's 1.1 V does not come back
  };
  for (const auto& c : casos) {
    FuenteSimulada f;
    f.cpu = {"AuthenticAMD", 0x19, 0x50};
    f.smn = {{0x5A010, svi2(40)}, {0x5A00C, svi2(72)}};
    f.archivos["pm_table_version"] = palabra_le(0x620205);
    f.archivos["pm_table"] = tabla_pm(0x500, {{0xC0, 1.25f}, {0xC4, c.vcore}, {0xC8, 45.5f}, {0xD0, 52},
                                              {0xD8, c.soc}, {0xEC, 1.8f}});
    const auto cpu = cpu_de(f);
    EXPECT_EQ(cpu.vcore, c.vcore_esperado) << c.vcore;
    EXPECT_EQ(cpu.soc_v, c.soc_esperado) << c.soc;
    EXPECT_EQ(cpu.vid, 1.25);
    EXPECT_EQ(cpu.amperios, 45.5);
    EXPECT_EQ(cpu.vrm_temp, 52.0);
    EXPECT_EQ(cpu.misc_v, 1.8);
  }
}

TEST(Memoria, ElTipoSaleDeLaFamiliaYElModelo) {
  struct Caso {
    std::uint32_t familia, modelo;
    bool ddr5;
  };
  // The cases stand at the edges of the DDR5 model ranges in family 0x19: 0x10 to 0x1F, 0x60 to
  // 0x7F and 0xA0 to 0xAF. A wrong answer here makes leer_memoria decode the rate, the mode bits
  // and the refresh time by the wrong rules.
  const Caso casos[] = {{0x17, 0x71, false}, {0x19, 0x0F, false}, {0x19, 0x10, true},  {0x19, 0x1F, true},
                        {0x19, 0x21, false}, {0x19, 0x5F, false}, {0x19, 0x60, true},  {0x19, 0x7F, true},
                        {0x19, 0x80, false}, {0x19, 0xA0, true},  {0x19, 0xAF, true},  {0x19, 0xB0, false},
                        {0x1A, 0x00, true},  {0x1A, 0x44, true}};
  for (const auto& c : casos)
    EXPECT_EQ(memoria_ddr5(c.familia, c.modelo), c.ddr5) << std::hex << c.familia << '/' << c.modelo;
}

TEST(Memoria, LaVelocidadYLosBitsDeModoSegunElTipo) {
  struct Caso {
    bool ddr5;
    std::uint32_t w0;
    std::uint32_t mts;
    bool gdm, cmd2t;
  };
  // DDR4 keeps a ratio in the low seven bits: 49 × 200 / 3 = 3266.67, shown as 3267, with bit 11
  // for gear-down and bit 10 for 2T. DDR5 keeps half the rate, so 3000 means 6000 MT/s, and has
  // its mode bits at 17 and 18. The last case sets higher bits that must not leak into the rate.
  const Caso casos[] = {
      {false, 48, 3200, false, false},
      {false, 0x80 | 49 | 1u << 11, 3267, true, false},  // 3266.67 rounded; bit 7 is not part of the rate
      {false, 50 | 1u << 10, 3333, false, true},
      {true, 3000, 6000, false, false},
      {true, 3200 | 1u << 18 | 1u << 17, 6400, true, true},
      {true, 0x12300000 | 2800, 5600, false, false},
  };
  for (const auto& c : casos) {
    FuenteSimulada f;
    // The second word cannot be 0, because that marks an empty channel. The others may be 0 but
    // must answer, or the channel is passed over.
    f.smn = {{0x50200, c.w0}, {0x50204, 22}, {0x50208, 0}, {0x5020C, 0}, {0x50210, 0}, {0x50214, 0}, {0x50218, 0}};
    const auto r = leer_memoria(f, c.ddr5);
    ASSERT_TRUE(r) << std::hex << c.w0;
    EXPECT_EQ(r->mts, c.mts) << std::hex << c.w0;
    EXPECT_EQ(r->gdm, c.gdm) << std::hex << c.w0;
    EXPECT_EQ(r->cmd2t, c.cmd2t) << std::hex << c.w0;
    EXPECT_EQ(r->ddr5, c.ddr5);
    EXPECT_EQ(r->cl, 22u);
  }
}

TEST(Memoria, ElRefrescoEsLaPrimeraPalabraQueNoEsDeRelleno) {
  struct Caso {
    bool ddr5;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> refresco;
    std::uint32_t trfc;
  };
  // The words at 0x60 to 0x6C are tried in order, passing over zeros, the two placeholder values
  // and addresses that do not answer. In the first case 0x68 gives 0x2D0 and the 0x100 after it is
  // not used. DDR5 takes the low 16 bits. When nothing is left the result is 0, and the other
  // timings are still returned.
  const Caso casos[] = {
      {false, {{0x60, 0x21060138}, {0x64, 0}, {0x68, 0x123452D0}, {0x6C, 0x100}}, 0x2D0},
      {false, {{0x64, 0x00C00138}, {0x6C, 0x3FF}}, 0x3FF},  // 0x60 and 0x68 do not answer
      {true, {{0x60, 0x1234ABCD}}, 0xABCD},
      {true, {{0x60, 0}, {0x64, 0x21060138}, {0x68, 0x00C00138}}, 0},
      {true, {}, 0},
  };
  for (const auto& c : casos) {
    FuenteSimulada f;
    f.smn = {{0x50200, 48}, {0x50204, 16}, {0x50208, 0}, {0x5020C, 0}, {0x50210, 0}, {0x50214, 0}, {0x50218, 0}};
    for (const auto& [desplazamiento, palabra] : c.refresco)
      f.smn[0x50200 + desplazamiento] = palabra;
    const auto r = leer_memoria(f, c.ddr5);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->trfc, c.trfc);
  }
}

TEST(Memoria, SeUsaElPrimerCanalConSusSietePalabras) {
  FuenteSimulada f;
  // Fills one channel, whose base moves by 0x100000 per channel, so channel 5 starts at 0x550200.
  // Its seven words are 48 except the second, which carries the CL; an incomplete channel lacks
  // the sixth.
  const auto canal = [&](std::uint32_t c, std::uint32_t w1, bool completo = true) {
    const std::uint32_t base = 0x50200 + c * 0x100000;
    for (std::uint32_t i = 0; i < 7; ++i)
      if (completo || i != 5)
        f.smn[base + 4 * i] = i == 1 ? w1 : 48;
  };
  canal(0, 0);           // W1 of 0: an empty channel
  canal(1, 20, false);   // one word does not answer
  canal(3, 0xFFFFFFFF);  // never read as a value
  canal(5, 18);
  canal(6, 19);
  // Channels 2 and 4 do not answer at all, and the search must go past them as well as past the
  // three bad ones. Channel 5 wins with CL 18, before channel 6 with 19.
  const auto r = leer_memoria(f, false);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->cl, 18u);

  FuenteSimulada vacia;
  EXPECT_FALSE(leer_memoria(vacia, false));
}

TEST(Respuesta, SinCanalDeMemoriaElRestoDelProcesadorSigue) {
  auto f = escritorio_zen3();
  // Removing one of the seven words is enough to discard channel 0, and no other channel answers
  // in this fixture.
  f.smn.erase(0x50204);
  const auto c = cpu_de(f);
  EXPECT_FALSE(c.ram);
  EXPECT_EQ(c.temp, 45.0);
  EXPECT_EQ(c.fclk, 1800.0);
}

TEST(Respuesta, LaMemoriaSeLeeUnaVezYCadaRespuestaCuestaOnceRegistros) {
  auto f = escritorio_zen3();
  // Both requests share this Deteccion, which is where the memory found by the first one is kept
  // for the second.
  Deteccion d;
  const auto primera = leido(responder("leer", d, f));
  // Without this check the comparison below could pass with no memory in either reply.
  ASSERT_TRUE(primera.cpu && primera.cpu->ram);
  // Forgets the addresses of the first reply, detection included, so that the count below covers
  // the second one only.
  f.direcciones.clear();
  f.smn[0x50204] = 0;  // changed memory is only seen by the next process
  const auto segunda = leido(responder("leer", d, f));
  EXPECT_EQ(segunda.cpu->ram, primera.cpu->ram);
  EXPECT_EQ(f.direcciones.size(), 11u);
  // A channel's words lie at 0x50200 + c × 0x100000, up to 0x6C beyond.
  for (const auto direccion : f.direcciones)
    EXPECT_FALSE(direccion >= 0x50200 && ((direccion - 0x50200) & 0xFFFFF) <= 0x6C) << std::hex << direccion;
}

TEST(Respuesta, SinProcesadorMedidoODriverNoHayCpu) {
  struct Caso {
    Procesador p;
    bool driver;
    std::string_view esperado;
  };
  // The "pawnio" field reports whether the driver is present, whatever the processor: it is true
  // for the Intel case, which still gets no cpu.
  const Caso casos[] = {
      {{"GenuineIntel", 6, 0x97}, true,
       R"({"version":11,"pawnio":true,"bloqueado":null,"cpu":null,"ram_temps":[],"placa":null,"diagnostico":null})"},
      {{"AuthenticAMD", 0x16, 0}, false,
       R"({"version":11,"pawnio":false,"bloqueado":null,"cpu":null,"ram_temps":[],"placa":null,"diagnostico":null})"},
      {{"AuthenticAMD", 0x1B, 0}, true,
       R"({"version":11,"pawnio":true,"bloqueado":null,"cpu":null,"ram_temps":[],"placa":null,"diagnostico":null})"},
      {{"AuthenticAMD", 0x19, 0x21}, false,
       R"({"version":11,"pawnio":false,"bloqueado":null,"cpu":null,"ram_temps":[],"placa":null,"diagnostico":null})"},
  };
  for (const auto& c : casos) {
    auto f = escritorio_zen3();
    f.cpu = c.p;
    f.driver = c.driver;
    Deteccion d;
    const auto texto = responder("leer", d, f);
    EXPECT_EQ(texto, c.esperado);
    // Only version and pawnio are set, so the equality also proves that everything else in the
    // reply reads back as its default.
    Datos esperados;
    esperados.version = 11;
    esperados.pawnio = c.driver;
    EXPECT_EQ(leido(texto), esperados);
  }
}

TEST(Respuesta, UnDriverCargadoDespuesSeEncuentraEnLaSiguientePeticion) {
  auto f = escritorio_zen3();
  f.driver = false;
  Deteccion d;
  EXPECT_FALSE(leido(responder("leer", d, f)).cpu);
  // A missing driver must leave the state undetected. If the failure were remembered, the second
  // request would not look again and a driver loaded in the meantime would stay unseen.
  EXPECT_EQ(d.estado, Deteccion::Estado::sin_detectar);
  f.driver = true;
  const auto despues = leido(responder("leer", d, f));
  ASSERT_TRUE(despues.cpu);
  EXPECT_EQ(despues.cpu->fclk, 1800.0);
  EXPECT_EQ(d.estado, Deteccion::Estado::conocida);
}

TEST(Diagnostico, ElObjetoDeDiagnosticoConLosArchivosDelDriver) {
  auto f = escritorio_zen3();
  f.cpu = {"AuthenticAMD", 0x19, 0x61};
  f.archivos["codename"] = " Raphael\n";
  f.archivos["drv_version"] = "0.1.5\n";
  // Twelve bytes make three floats. The diagnostic lists them as stored, so 0.1f appears with its
  // full double expansion instead of being rounded as in the cpu fields, and NaN becomes null
  // because JSON cannot write it.
  f.archivos["pm_table"] = tabla_pm(12, {{0, 0.1f}, {4, nan}, {8, 45}});
  // Only the first four bytes are the version, and the text after them must not disturb it.
  f.archivos["pm_table_version"] = palabra_le(0x540108) + "resto";
  Deteccion d;
  const auto texto = responder("diagnostico", d, f);
  const auto datos = leido(texto);
  EXPECT_EQ(json::compacto(datos.diagnostico),
            R"({"codename":"Raphael","driver":"0.1.5","familia":"0x19","modelo":"0x61",)"
            R"("pm_table":[0.10000000149011612,null,45.0],"pm_table_version":"0x540108","smu":null})");
  // The rest as for "leer".
  ASSERT_TRUE(datos.cpu);
  EXPECT_EQ(datos.cpu->temp, 45.0);
  // Asking with the same Deteccion shows that the diagnostic belongs to its own request and does
  // not stay for the next "leer".
  EXPECT_TRUE(leido(responder("leer", d, f)).diagnostico.is_null());
}

TEST(Diagnostico, ArchivosQueFaltanCortosOConBytesQueNoSonUtf8) {
  FuenteSimulada f;
  // The processor is not one that is measured, yet the diagnostic object must still be filled in.
  f.cpu = {"GenuineIntel", 6, 0x97};
  f.archivos["codename"] = "Gran\xffito";
  f.archivos["version"] = " \t\n";
  f.archivos["pm_table"] = "abc";
  f.archivos["pm_table_version"] = "abc";
  Deteccion d;
  const auto datos = leido(responder("diagnostico", d, f));
  // The invalid byte 0xFF becomes the replacement character, EF BF BD in UTF-8, so the reply stays
  // valid JSON. A file holding only blanks gives an empty string and a missing one gives null.
  // Three bytes are too few for a float or a version, and both fields are null.
  EXPECT_EQ(json::compacto(datos.diagnostico),
            "{\"codename\":\"Gran\xef\xbf\xbdito\",\"driver\":null,\"familia\":\"0x6\",\"modelo\":\"0x97\","
            "\"pm_table\":null,\"pm_table_version\":null,\"smu\":\"\"}");
  EXPECT_FALSE(datos.cpu);
}

// Two requests 0.1 s apart read the hardware once; 0.5 s after the reading it is read again.
TEST(Reuso, UnaLecturaDeMenosDeMedioSegundoSeSirveOtraVez) {
  auto f = escritorio_zen3();
  auto ahora = Respondedor::Reloj::time_point{} + 1h;
  // The clock lambda captures ahora by reference, so adding to that variable moves the responder's
  // time without sleeping.
  Respondedor r(f, 500ms, [&] { return ahora; });
  const auto primera = r.responder("leer");
  const int leidas = f.lecturas_smn;
  // The register now says 50 °C, so a reply equal to the first one can only be the stored text.
  f.smn[0x59800] = tctl(400);
  ahora += 100ms;
  EXPECT_EQ(r.responder("leer"), primera);
  // The age is now 499 ms, counted from the reading and not from the last request. If the request
  // at 100 ms renewed it, the one at exactly 500 ms below would still get the old text.
  ahora += 399ms;
  EXPECT_EQ(r.responder("leer"), primera);
  EXPECT_EQ(f.lecturas_smn, leidas);
  ahora += 1ms;
  const auto nueva = leido(r.responder("leer"));
  EXPECT_EQ(nueva.cpu->temp, 50.0);
  EXPECT_GT(f.lecturas_smn, leidas);
}

TEST(Reuso, ElDiagnosticoSiempreLeeYNoCambiaLoQueSeReusa) {
  auto f = escritorio_zen3();
  auto ahora = Respondedor::Reloj::time_point{} + 1h;
  Respondedor r(f, 500ms, [&] { return ahora; });
  const auto leer = r.responder("leer");
  // The clock does not move in this test, so the stored "leer" is still fresh when the diagnostic
  // arrives.
  f.smn[0x59800] = tctl(400);
  const auto diagnostico = leido(r.responder("diagnostico"));
  EXPECT_EQ(diagnostico.cpu->temp, 50.0);
  EXPECT_FALSE(diagnostico.diagnostico.is_null());
  // Still the 45 °C text: the diagnostic's newer reading must not replace what is stored, or a
  // "leer" client could receive the diagnostic object.
  EXPECT_EQ(r.responder("leer"), leer);
}

}  // namespace
}  // namespace zidivur::servicio_sensores
