// The lab run's pure pieces as tables: the options, the native window's percentage, the data points, the
// progress bar, the scores and validity, the processor lists and the texts of the settings rows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bench/entorno/cpus.h"
#include "bench/entorno/entorno.h"
#include "bench/prueba/control.h"
#include "bench/lab/datos.h"
#include "bench/lab/fin.h"
#include "bench/lab/opciones.h"
#include "bench/lab/preparacion.h"

namespace zidivur::bench {
namespace {

// An object is matched by member name, so order is free and unknown members such as "otra" are
// passed over, while an array is read in field order. Types are strict: 1 is no bool, and null is
// no text. repeticiones must be a whole number that fits 32 bits: 4294967295 is accepted,
// 4294967296 is refused.
TEST(OpcionesLab, LecturaDeLaPagina) {
  struct Caso {
    const char* json;
    std::optional<Opciones> esperado;  // none: refused
    const char* campo = "";            // the field the refusal names
  };
  const Caso casos[] = {
      {R"({"cpu":true,"ram":false,"gpu":true,"repeticiones":2,"etiqueta":"a"})", Opciones{true, false, true, 2, "a"}},
      {R"({"etiqueta":"","repeticiones":0,"gpu":false,"ram":true,"cpu":false,"otra":[1]})",
       Opciones{false, true, false, 0, ""}},
      {R"([true,true,false,4294967295,"x"])", Opciones{true, true, false, 4'294'967'295u, "x"}},
      {R"({"cpu":true,"ram":false,"gpu":true,"repeticiones":2})", std::nullopt, "etiqueta"},
      {R"({"cpu":1,"ram":false,"gpu":true,"repeticiones":2,"etiqueta":"a"})", std::nullopt, "cpu"},
      {R"({"cpu":true,"ram":false,"gpu":true,"repeticiones":2.5,"etiqueta":"a"})", std::nullopt, "repeticiones"},
      {R"({"cpu":true,"ram":false,"gpu":true,"repeticiones":-1,"etiqueta":"a"})", std::nullopt, "repeticiones"},
      {R"({"cpu":true,"ram":false,"gpu":true,"repeticiones":4294967296,"etiqueta":"a"})", std::nullopt,
       "repeticiones"},
      {R"({"cpu":true,"ram":false,"gpu":true,"repeticiones":2,"etiqueta":null})", std::nullopt, "etiqueta"},
      {R"([true,true,false,1])", std::nullopt, ""},
      {R"("cpu")", std::nullopt, ""},
  };
  for (const auto& c : casos) {
    const auto v = json::parsear(c.json);
    // The text has to parse first, so that a refusal further down comes from opciones_de_json and
    // not from bad JSON.
    ASSERT_TRUE(v) << c.json;
    const auto o = opciones_de_json(*v);
    if (c.esperado) {
      ASSERT_TRUE(o) << c.json << ": " << o.error();
      EXPECT_EQ(*o, *c.esperado) << c.json;
    } else {
      ASSERT_FALSE(o) << c.json;
      // An empty campo is found in any string, so the rows without a field name check only that
      // the options are refused.
      EXPECT_NE(o.error().find(c.campo), std::string::npos) << c.json << ": " << o.error();
    }
  }
  // The stored request may hold any 32-bit number; the runs made are held between 1 and 3. So 0
  // still runs once and 5 runs three times.
  for (const auto& [pedidas, hechas] : {std::pair{0u, 1u}, {1u, 1u}, {2u, 2u}, {3u, 3u}, {5u, 3u}})
    EXPECT_EQ(repeticiones_de({.repeticiones = pedidas}), hechas) << pedidas;
}

// The percentage moves in steps of 2, to the nearest even number, with a tie going up: 0.505 is
// 50.5 and stays at 50, 0.51 lies midway between 50 and 52 and gives 52, and 0.009 falls back to
// 0. Values outside 0 to 1 are clamped, infinity included, and NaN reads 0.
TEST(ProgresoLab, PorcentajeDeLaVentanaNativa) {
  const std::pair<float, std::uint32_t> casos[] = {
      {0.0f, 0},   {0.5f, 50},  {0.505f, 50}, {0.51f, 52},  {0.01f, 2},  {0.009f, 0}, {1.0f, 100},
      {1.5f, 100}, {-0.2f, 0},  {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 100}};
  for (const auto& [avance, p] : casos)
    EXPECT_EQ(porcentaje_nativo(avance), p) << avance;
}

TEST(DatosLab, AnotarDato) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Caso {
    std::vector<double> muestras;
    double valor;
    float ruido;
  };
  // The value is the median, to two decimals; the noise is the spread as a percentage of that
  // median, to one decimal. For 10, 11, 12 that is (12 - 10) / 11 = 18.2 %. A NaN sorts last and
  // still counts as a sample, so the last row's median is (11 + 12) / 2 = 11.5, but it is kept out
  // of the spread: 2 / 11.5 = 17.4 %.
  const Caso casos[] = {
      {{}, 0, 0},
      {{7.126}, 7.13, 0},
      {{10, 11, 12}, 11, 18.2f},
      {{12, 10}, 11, 18.2f},
      {{1.005, 1.005}, 1.0, 0},  // 1.005 is 1.00499… in binary: two decimals read 1.0
      {{0, 0, 0}, 0, 0},
      {{-3, -1, -2}, -2, 0},  // a median not above 0 has no noise
      {{10, nan, 12, 11}, 11.5, 17.4f},
  };
  for (const auto& c : casos) {
    const auto d = anotar_dato("k", c.muestras, "pts", true);
    EXPECT_DOUBLE_EQ(d.valor, c.valor) << testing::PrintToString(c.muestras);
    EXPECT_FLOAT_EQ(d.ruido, c.ruido) << testing::PrintToString(c.muestras);
    EXPECT_EQ(d.id, "k");
    EXPECT_EQ(d.unidad, "pts");
    EXPECT_TRUE(d.menos_mejor);
  }
}

// Halves round away from zero, where printf would turn 2.5 into "2". A negative that rounds to
// zero loses its sign, and a value that is not finite becomes a bare "0", whatever decimals were
// asked for.
TEST(DatosLab, TextosSinPrintf) {
  const std::tuple<double, int, const char*> casos[] = {
      {1.25, 3, "1.250"}, {2.5, 0, "3"}, {-2.5, 0, "-3"}, {0.04, 1, "0.0"}, {-0.04, 1, "0.0"},
      {0.05, 0, "0"},     {1234.5678, 2, "1234.57"},     {NAN, 2, "0"},    {INFINITY, 0, "0"}, {0.001, 3, "0.001"}};
  for (const auto& [x, d, texto] : casos)
    EXPECT_EQ(texto_decimales(x, d), texto) << x << " " << d;
  // The largest 64-bit number must come out digit for digit; passing through a double would round
  // it to 2^64.
  EXPECT_EQ(texto_entero(18'446'744'073'709'551'615u), "18446744073709551615");
}

// The bar is split into shares by estimated weight: C for the processor, R for memory and what
// remains for the graphics card. The milestones below pin where each phase ends, so that the next
// one starts there and the bar neither jumps nor goes back.
TEST(DatosLab, PesosYBarra) {
  // r = 1, G = 2, N = 8: P = 28; w_cpu = 33.6 + 11 + 8 + 0.56 = 53.16, w_ram = 16, w_gpu = 57.
  const auto a = avances_de({.cpu = true, .ram = true, .gpu = true}, 1, 2, 8);
  const double t = 53.16 + 16 + 57;
  EXPECT_NEAR(a.C, 53.16 / t, 1e-12);
  EXPECT_NEAR(a.R, 16 / t, 1e-12);
  EXPECT_EQ(a.pares, 28u);
  EXPECT_NEAR(a.cpu(21), 0.6 * a.C, 1e-12);  // S = 7 × 3 × 1 runs: all done is 60 % of the share
  // The scaling phase starts at the same 60 % where cpu(21) ended.
  EXPECT_NEAR(a.escala(0, 4), 0.6 * a.C, 1e-12);
  EXPECT_NEAR(a.nucleo(8), 0.9 * a.C, 1e-12);
  EXPECT_NEAR(a.latencia(28), a.C, 1e-12);
  EXPECT_NEAR(a.ram_curva(19), a.C + a.R, 1e-12);
  // The three scenes take 51 of the graphics part's 57 units, 17 each; the last 6 are left for
  // what follows them.
  EXPECT_NEAR(a.gpu_base() + 3 * a.gpu_escena(), a.C + a.R + (1 - a.C - a.R) * 51.0 / 57.0, 1e-12);

  struct Caso {
    Opciones o;
    std::uint32_t r, g, n;
    double c, ram;
  };
  // A part that is not asked for weighs nothing, and the shares are taken over the remaining
  // parts. With no part at all the total weight is 0, and both shares must still come out as 0 and
  // not as NaN.
  const Caso casos[] = {
      {{}, 1, 1, 4, 0, 0},             // nothing measured: the bar is the end's
      {{.ram = true}, 1, 1, 4, 0, 1},  // no processor part: memory starts at 0
      {{.cpu = true}, 3, 1, 0, 1, 0},  // no cores read: N counts as 1, no pairs
      // 32 cores: P = 31; w_cpu = 21 × 2 + 11 + 32 + 0.62, w_ram = 20.
      {{.cpu = true, .ram = true}, 2, 1, 32, 85.62 / 105.62, 20 / 105.62},
  };
  for (const auto& c : casos) {
    const auto b = avances_de(c.o, c.r, c.g, c.n);
    EXPECT_NEAR(b.C, c.c, 1e-12) << c.n;
    EXPECT_NEAR(b.R, c.ram, 1e-12) << c.n;
  }
  // Up to 24 cores each pair is measured, n(n - 1) / 2, so 24 cores give 276. From 25 on the count
  // drops to n - 1, which keeps the phase short on large processors: 25 cores give 24 pairs, not
  // 300.
  for (const auto& [n, p] : {std::pair{0u, 0u}, {1u, 0u}, {2u, 1u}, {24u, 276u}, {25u, 24u}, {32u, 31u}})
    EXPECT_EQ(pares_latencia(n), p) << n;
}

// A set of results that scores exactly 1000 in each part and in the total. The tests below change
// one thing at a time from it, so a change to the reference rates of the scoring has to be made
// here too.
std::vector<Dato> datos_de_referencia() {
  std::vector<Dato> d;
  for (const auto* k : {"comprimir", "resumenes", "fisica", "logica", "juego"}) {
    d.push_back({.id = std::string("cpu.") + k + ".1", .valor = 1000});
    d.push_back({.id = std::string("cpu.") + k + ".n", .valor = 9850});
  }
  for (const auto& [k, v] : {std::pair{"cpu.vectorial.1", 331.8}, {"cpu.vectorial.n", 2638.2}, {"ram.lectura", 63.9},
                             {"ram.latencia", 91.7}, {"ram.latencia_carga", 180.2}, {"gpu.1080p.fps", 295.5},
                             {"gpu.1440p.fps", 223.0}, {"gpu.4k.fps", 137.3}, {"gpu.tflops", 15.2},
                             {"gpu.vram.lectura", 565.0}})
    d.push_back({.id = k, .valor = v});
  return d;
}

// The four members of Puntos are total, processor, memory and graphics, in that order. A part that
// lacks one of its values has no score and takes the total with it, while the other parts keep
// theirs. A value of 0 or below counts as missing.
TEST(FinLab, PuntosYValidez) {
  const auto referencia = datos_de_referencia();
  EXPECT_EQ(puntuar(referencia), (Puntos{1000, 1000, 1000, 1000}));
  const auto sin = [&](std::string_view id) {
    auto d = referencia;
    std::erase_if(d, [&](const Dato& x) { return x.id == id; });
    return d;
  };
  const auto con = [&](std::string_view id, double v) {
    auto d = referencia;
    for (auto& x : d)
      if (x.id == id)
        x.valor = v;
    return d;
  };
  // The reference rate doubled in every single-thread kind: its part doubles, the score by 2^(1/4).
  auto doble = referencia;
  // The vector rate is left as it was, so just one part of the processor score moves: 1000 ×
  // 2^(1/4) = 1189.
  for (auto& x : doble)
    if (x.id.starts_with("cpu.") && x.id.ends_with(".1") && x.id != "cpu.vectorial.1")
      x.valor *= 2;
  const std::pair<std::vector<Dato>, Puntos> casos[] = {
      {sin("gpu.4k.fps"), {std::nullopt, 1000, 1000, std::nullopt}},
      {sin("ram.latencia_carga"), {std::nullopt, 1000, std::nullopt, 1000}},
      {con("cpu.logica.n", 0), {std::nullopt, std::nullopt, 1000, 1000}},
      {con("ram.latencia", -5), {std::nullopt, 1000, std::nullopt, 1000}},
      {doble, {1063, 1189, 1000, 1000}},
      {{}, {}},
  };
  for (const auto& [d, p] : casos)
    EXPECT_EQ(puntuar(d), p) << testing::PrintToString(p.total) << testing::PrintToString(p.cpu);

  // Each of these notices is enough by itself to make a run invalid. A noisy run or one short of
  // memory stays valid, and the flag in the second argument invalidates a run even without
  // notices.
  for (const auto* id : {"carga", "sin_enchufe", "ahorro", "errores", "parada_calor", "afinidad", "pruebas"})
    EXPECT_FALSE(valida({{.id = id}}, false)) << id;
  EXPECT_TRUE(valida({{.id = "variacion", .n = 7}, {.id = "poca_ram_lab", .n = 1.5f}}, false));
  EXPECT_FALSE(valida({}, true));
}

// The notices come in a fixed order: errors, heat stop, variation. However many scored values are
// noisy, there is one variation notice, and it carries the largest noise among them: 9.1 here, not
// 6.5 and not the unscored 40.
TEST(FinLab, AvisosDelFinal) {
  std::vector<Dato> datos = {{.id = "cpu.fisica.1", .ruido = 6.5f},
                             {.id = "cpu.mhz_1", .ruido = 40},  // not scored: its noise does not matter
                             {.id = "ram.lectura", .ruido = 9.1f},
                             {.id = "gpu.4k.fps", .ruido = 5.0f}};
  const auto a = avisos_fin(datos, {.errores_cpu = 3, .parada_por_calor = true, .fase_calor = "lab_escala"});
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].id, "errores");
  EXPECT_EQ(a[0].n, 3.0f);
  EXPECT_EQ(a[1].id, "parada_calor");
  EXPECT_EQ(a[1].texto, "lab_escala");
  EXPECT_EQ(a[2].id, "variacion");
  EXPECT_EQ(a[2].n, 9.1f);
  // A noise of exactly 5.0 is still accepted: the notice needs more than that.
  EXPECT_TRUE(avisos_fin({{.id = "gpu.4k.fps", .ruido = 5.0f}}, {}).empty());
}

// The result is sorted and free of duplicates whatever the order of the text. A piece that cannot
// be read, or a range that runs backwards, is dropped without losing its neighbours: "x,2,-,1-y"
// still gives 2.
TEST(CpusLab, ListasDelNucleo) {
  using V = std::vector<std::uint32_t>;
  const std::pair<const char*, V> casos[] = {
      {"0-3", {0, 1, 2, 3}},
      {" 0-1, 4 ,6-7\n", {0, 1, 4, 6, 7}},
      {"5,1-2,2", {1, 2, 5}},
      {"+3", {3}},
      {"3-1", {}},
      {"x,2,-,1-y", {2}},
      {"", {}},
      {"64-66", {64, 65, 66}},
  };
  for (const auto& [t, v] : casos)
    EXPECT_EQ(leer_lista_cpus(t), v) << t;
  // A range from the input is cut at 4,096 past its start, not walked to 4 billion.
  EXPECT_EQ(leer_lista_cpus("0-4294967295").size(), 4097u);
}

TEST(PreparacionLab, TextosDeLaMemoria) {
  // Two ways to find the speed: after KF, in either case, a generation digit and then the speed in
  // hundreds (KF560 is 60 × 100 = 6000); otherwise a run of exactly four digits. HX421 has a
  // similar shape but another prefix and gives nothing, and the five digits of "12345" are passed
  // over to reach 2133.
  const std::pair<const char*, std::optional<std::uint32_t>> fabrica[] = {
      {"KF560C36-16", 6000}, {"kf432c16bb/8", 3200}, {"CMK32GX5M2B5600C36", 5600}, {"F4-3600C16-8GVKC", 3600},
      {"M378A1K43CB2-CTD", std::nullopt},                 // no run of exactly four digits in range
      {"BL2K16G36C16U4B", std::nullopt}, {"HX421C14FB/4", std::nullopt}, {"12345 2133", 2133}};
  for (const auto& [m, v] : fabrica)
    EXPECT_EQ(mts_de_fabrica(m), v) << m;

  // Missing pieces leave no gap or stray separator. The speed is joined to the type by a hyphen
  // when there is one, and carries its own unit when there is not.
  const std::pair<hw::Hw, const char*> ram[] = {
      {{.ram_gb = 32, .ram_tipo = "DDR5", .ram_mts = 6000, .ram_cl = 30}, "32 GB DDR5-6000 CL30"},
      {{.ram_gb = 16, .ram_mts = 3200}, "16 GB 3200 MT/s"},
      {{.ram_tipo = "DDR4"}, "DDR4"},
      {{}, ""},
  };
  for (const auto& [h, t] : ram)
    EXPECT_EQ(ram_texto(h), t);
}

// The order of the rows is checked as well as their text. The power and current rows show the
// limit and not the present reading: PPT is 142 W, not 80.
TEST(PreparacionLab, FilasDeUnaRespuestaCompletaDelServicio) {
  sensores::Datos d;
  d.cpu.emplace();
  auto& c = *d.cpu;
  c.ppt = sensores::Limite{.valor = 80, .limite = 142};
  c.tdc = sensores::Limite{.valor = 50, .limite = 95};
  c.edc = sensores::Limite{.valor = 90, .limite = 140};
  c.tjmax = 95;
  c.fclk = 2000;
  c.uclk = 3000;
  c.mclk = 3000;
  c.soc_v = 1.2004;
  c.ram.emplace();
  c.ram->mts = 6000;
  c.ram->cl = 30;
  c.ram->trcd = 36;
  c.ram->trp = 36;
  c.ram->tras = 76;
  c.ram->trc = 112;
  c.ram->trfc = 884;
  c.ram->cmd2t = true;
  const hw::Hw h{.cpu_nucleos = 8, .cpu_hilos = 16, .ram_gb = 32, .ram_tipo = "DDR5", .ram_marca = "Kingston",
                 .ram_modelo = "KF560C30-16", .ram_modulos = 2};
  // Some rows are derived: two modules in 32 GB give 2×16 GB, equal UCLK and MCLK give 1:1, the
  // factory speed is read from the module's model, and tRFC in time is 884 cycles at 3000 MHz,
  // 294.7 ns, shown as 295.
  const auto filas = filas_preparacion(h, "avx2", d, d, std::string("performance"));
  std::vector<std::pair<std::string, std::string>> v;
  for (const auto& f : filas)
    v.emplace_back(f.etiqueta, f.valor);
  const std::vector<std::pair<std::string, std::string>> esperado = {
      {"Núcleos / hilos", "8 / 16"},
      {"Instrucciones", "avx2"},
      {"PPT", "142 W"},
      {"TDC", "95 A"},
      {"EDC", "140 A"},
      {"TjMax", "95 °C"},
      {"FCLK", "2000 MHz"},
      {"UCLK", "3000 MHz"},
      {"MCLK", "3000 MHz"},
      {"VSOC", "1.200 V"},
      {"UCLK:MCLK", "1:1"},
      {"Capacidad", "32 GB DDR5 (2×16 GB)"},
      {"Módulos", "Kingston KF560C30-16"},
      {"RAM de fábrica", "6000 MT/s"},
      {"RAM", "6000 MT/s"},
      {"tCL-tRCD-tRP-tRAS", "30-36-36-76"},
      {"tRC", "112"},
      {"tRFC", "884"},
      {"GDM", "off"},
      {"Command Rate", "2T"},
      {"tRFC (ns)", "295 ns"},
      {"Plan de energía", "Alto rendimiento"},
  };
  EXPECT_EQ(v, esperado);
}

TEST(EntornoLab, PiezasPuras) {
  // P from the affinity, O online, A available: hilos and hilos_quitados.
  const std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t> hilos[] = {
      {16, 16, 16, 16, 0}, {4, 16, 4, 4, 12}, {16, 16, 6, 6, 0}, {0, 16, 8, 8, 0}, {4, 0, 4, 4, 0}, {0, 0, 0, 1, 0}};
  // The thread count follows A and is at least 1. The removed threads are O minus P, 16 - 4 = 12,
  // and only when both are known: with A at 6 but the affinity whole, the count falls to 6 and
  // nothing is reported as removed.
  for (const auto& [p, o, a, h, q] : hilos)
    EXPECT_EQ(hilos_de(p, o, a), std::pair(h, q)) << p << " " << o << " " << a;

  // A comma works as the decimal point and a unit after the number is ignored, but "1.2.3" is
  // refused rather than cut to 1.2.
  const std::pair<const char*, std::optional<float>> numeros[] = {
      {"45,5 °C", 45.5f}, {" 1.2 V", 1.2f}, {"-3", -3.0f}, {"°C", std::nullopt}, {"", std::nullopt}, {"1.2.3", std::nullopt}};
  for (const auto& [t, v] : numeros)
    EXPECT_EQ(numero_sensor(t), v) << t;

  // The value is what follows the opening quote; a missing closing quote is tolerated, a missing
  // opening one is not.
  EXPECT_EQ(valor_de_busctl("s \"power-saver\"\n"), "power-saver");
  EXPECT_EQ(valor_de_busctl("s \"abierto"), "abierto");
  EXPECT_EQ(valor_de_busctl("s balanced"), std::nullopt);
  EXPECT_EQ(perfil_de_firmware("low-power"), "power-saver");
  EXPECT_EQ(perfil_de_firmware("balanced-performance"), "balanced");
  EXPECT_EQ(perfil_de_firmware("custom"), std::nullopt);
  EXPECT_EQ(sin_exe("quemar.exe.exe"), "quemar");
  EXPECT_EQ(sin_exe(".exe"), "");

  // Two readings 1.5 s apart of a four-CPU machine: 400 ticks in all, the busy program at 50 of them. A
  // kernel worker renames itself between them (the same process: 2 ticks), and an id is taken again by a new
  // process (all of its 12 ticks are the window's).
  MuestraProcesos a{.ocupado = 1000, .total = 4000, .procesadores = 4,
                    .procesos = {{1, "init", 10, 1}, {7, "quemar.exe", 100, 50}, {9, "yo", 0, 60}, {11, "poco", 0, 70},
                                 {20, "kworker/u60:1+ext4", 9000, 2}, {21, "viejo", 500, 3}}};
  MuestraProcesos b{.ocupado = 1300, .total = 4400, .procesadores = 4,
                    .procesos = {{1, "init", 11, 1}, {7, "quemar.exe", 150, 50}, {9, "yo", 300, 60}, {11, "poco", 3, 70},
                                 {12, "nuevo", 20, 80}, {13, "otro", 10, 81}, {20, "kworker/u60:1-writeback", 9002, 2},
                                 {21, "reusado", 12, 90}}};
  // The load is 300 busy ticks of 400, 75 %, and each program's share is its own ticks over the
  // same 400: 50 give 12.5 %. Process 9, passed as the caller's own, is left out of the list in
  // spite of its 300 ticks. Processes are matched by id and start time together: by id alone
  // "reusado" would come out with fewer ticks than before, and by name the renamed worker would be
  // charged its whole 9002.
  const auto [carga, lista] = carga_entre(a, b, 9);
  EXPECT_FLOAT_EQ(carga, 75.0f);
  const std::vector<std::pair<std::string, float>> esperado = {{"quemar", 12.5f}, {"nuevo", 5.0f}, {"reusado", 3.0f}};
  EXPECT_EQ(lista, esperado);
}

// The affinity notice carries the threads removed and the machine's total, 12 of 4 + 12 = 16. A
// load of exactly 15 % gives no notice.
TEST(EntornoLab, AvisosDelEntorno) {
  const EntornoBench e{.carga_pct = 40.5f, .procesos = {{"quemar", 30}, {"x", 2}}, .sin_enchufe = true,
                       .ahorro = true, .hilos = 4, .hilos_quitados = 12};
  const auto a = avisos_entorno(e);
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0].id, "carga");
  EXPECT_EQ(a[0].texto, "quemar, x");
  EXPECT_EQ(a[1].id, "sin_enchufe");
  EXPECT_EQ(a[2].id, "ahorro");
  EXPECT_EQ(a[3].id, "afinidad");
  EXPECT_EQ(a[3].n, 12.0f);
  EXPECT_EQ(a[3].m, 16.0f);
  EXPECT_TRUE(avisos_entorno({.carga_pct = 15}).empty());
  // JSON has no NaN, so an unknown load is written as null. The whole text is compared, which
  // fixes the member names, their order and the form of each program as a [name, percent] pair.
  json::Valor j = EntornoBench{.carga_pct = NAN, .procesos = {{"a", 1.5f}}, .hilos = 2};
  EXPECT_EQ(json::compacto(j),
            R"({"juego_abierto":false,"carga_pct":null,"procesos":[["a",1.5]],"sin_enchufe":false,"ahorro":false,)"
            R"("ram_libre_gb":0.0,"sensores":[],"hilos":2,"hilos_quitados":0})");
}

}  // namespace
}  // namespace zidivur::bench
