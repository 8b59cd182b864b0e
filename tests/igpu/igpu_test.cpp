// The integrated-graphics names: the two model tables, the common name form, the integrated test and the
// naming rules in their order, and the expressions shared by many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <tuple>
#include <thread>
#include <vector>

#include "igpu/expresiones.h"
#include "igpu/igpu.h"

namespace zidivur::igpu {

// GoogleTest finds this printer by argument-dependent lookup, so it must stay in the namespace of
// Igpu and outside the unnamed one below. It makes a failed comparison show the finding in words:
// a result with no row and one without graphics print fixed texts, and anything else prints the
// name it holds.
void PrintTo(const Igpu& i, std::ostream* os) {
  *os << (i.hallazgo == Hallazgo::sin_fila ? "sin fila" : i.hallazgo == Hallazgo::sin_grafica ? "sin gráfica" : i.nombre);
}

namespace {

// Builds the expected value of a case that does find a name. Igpu is compared as a whole in the
// tables below, so the finding has to be set along with the text.
Igpu nombre(std::string n) {
  return {Hallazgo::nombre, std::move(n)};
}
// A processor known to have no graphics is a different answer from one the tables do not list:
// 8700kf expects this value, while 5775c expects sin_fila. Merging the two would hide a lost table
// row.
const Igpu ninguna{Hallazgo::sin_grafica, {}};
// The default-constructed Igpu serves as the "not listed" answer, so a change to the default
// members of Igpu changes what these cases expect.
const Igpu sin_fila{};

// Each of the twelve compiles and captures its groups; a group that took no part is none.
TEST(Expresiones, CadaUnaCapturaSusGrupos) {
  using G = std::vector<std::optional<std::string_view>>;
  // The texts are already in the form normalizar_nombre_hw gives, lower case and without trademark
  // signs, because buscar is called here directly. Expected groups are listed from the first
  // capture on: core_ultra splits 155h into "1", "55" and "h", after the level "7". Both ryzen_ai
  // and ryzen_z appear twice, to cover an optional group present and absent.
  const std::tuple<Patron, const char*, G> casos[] = {
      {Patron::radeon, "amd ryzen 7 7840hs w/ radeon 780m graphics", {"780", "m"}},
      {Patron::radeon_vega, "amd ryzen 5 pro 4650g with radeon vega 7", {"7"}},
      {Patron::ryzen_ai, "amd ryzen ai max+ 395 w/ radeon 8060s", {"max+", "395"}},
      {Patron::ryzen_ai, "amd ryzen ai 9 hx 370", {std::nullopt, "370"}},
      {Patron::ryzen_z, "amd ryzen z2 go", {"2", "go"}},
      {Patron::ryzen_z, "amd ryzen z1", {"1", std::nullopt}},
      {Patron::athlon, "amd athlon silver 3050u with radeon graphics", {"3050u"}},
      {Patron::ryzen, "amd ryzen 9 7950x3d", {"7950", "x3d"}},
      {Patron::core_ultra, "intel core ultra 7 155h", {"7", "1", "55", "h"}},
      {Patron::core, "intel core 5 120u", {"5", "1", "20", "u"}},
      {Patron::intel_n, "intel core i3-n305", {"305"}},
      {Patron::pentium_celeron_g, "intel pentium gold g6405", {"6405"}},
      // With its clock after it, as /proc/cpuinfo writes it.
      {Patron::core_i, "intel core i7-8750h cpu @ 2.20ghz", {"7", "8750", "h"}},
      {Patron::arc, "intel arc a770 graphics", {"a770"}},
  };
  for (const auto& [patron, texto, grupos] : casos) {
    const auto g = buscar(patron, texto);
    // The assertion ends the whole test on a failed match, because the loop below dereferences the
    // result and an empty one must not be read.
    ASSERT_TRUE(g) << texto;
    // Captures start at index 1 of the result, so grupos[0] is compared with (*g)[1]. The loop
    // runs over the expected list, so a capture beyond its end would go unnoticed.
    for (std::size_t i = 0; i < grupos.size(); ++i)
      EXPECT_EQ((*g)[i + 1], grupos[i]) << texto << " grupo " << i + 1;
  }
  // Three digits are too few for core_i, although 8750h with four matches above.
  EXPECT_FALSE(buscar(Patron::core_i, "intel core i7-875h"));
  // The arc expression needs a model such as a770. The plain name must not match, since
  // marca_grafica has to count it as integrated further down.
  EXPECT_FALSE(buscar(Patron::arc, "intel arc graphics"));
}

// Checks identificar_igpu on its own, with the pieces core_i would capture: the level, the digits
// and the lower-case suffix. The rows are grouped by generation, and several sit next to a
// neighbour that differs in just one piece, to pin the rule that separates them.
TEST(Igpu, TablaIntel) {
  struct Caso {
    std::uint32_t nivel;
    // The model stays text because it need not be a number: "6y54" is passed as it stands and has
    // to come back as sin_fila.
    const char* digitos;
    const char* sufijo;
    Igpu esperado;
  };
  // The generation follows from the leading digits: 8700 is of the 8th and 10900 of the 10th,
  // while the four-digit 1035, 1135, 1240 and 1355 belong to the 10th to the 13th. Within one, the
  // suffix can decide, as 12600k has UHD 770 and 12600kf nothing, and so can the digits, as 12450h
  // has 48 EU and 12650h has 64 at the same level.
  const Caso casos[] = {
      {7, "8700", "k", nombre("Intel UHD Graphics 630")},
      {7, "8700", "kf", ninguna},
      {7, "6700", "hq", nombre("Intel HD Graphics 530")},
      {7, "6770", "hq", nombre("Intel Iris Pro Graphics 580")},
      {9, "10980", "xe", ninguna},
      {5, "1135", "g7", nombre("Intel Iris Xe Graphics (80 EU)")},
      {7, "1165", "g7", nombre("Intel Iris Xe Graphics (96 EU)")},
      {3, "10110", "u", nombre("Intel UHD Graphics (23 EU)")},
      {5, "10210", "u", nombre("Intel UHD Graphics (24 EU)")},
      {5, "12400", "", nombre("Intel UHD Graphics 730")},
      {5, "12600", "k", nombre("Intel UHD Graphics 770")},
      {7, "5775", "c", sin_fila},  // generation 5 is not in the table
      // Generation 6: the desktop i7 without graphics, the one numbered model, the Iris SKUs.
      {7, "6800", "k", ninguna},
      {3, "6098", "p", nombre("Intel HD Graphics 510")},
      {5, "6260", "u", nombre("Intel Iris Graphics 540")},
      {7, "6567", "u", nombre("Intel Iris Graphics 550")},
      {5, "6200", "u", nombre("Intel HD Graphics 520")},
      {5, "6y54", "", sin_fila},  // not digits
      {7, "6500", "y", nombre("Intel HD Graphics 515")},
      // Generation 7 and 8.
      {7, "7700", "", nombre("Intel HD Graphics 630")},
      {7, "7660", "u", nombre("Intel Iris Plus Graphics 640")},
      {5, "7267", "u", nombre("Intel Iris Plus Graphics 650")},
      {7, "7500", "u", nombre("Intel HD Graphics 620")},
      {7, "7700", "hq", nombre("Intel HD Graphics 630")},
      {5, "8259", "u", nombre("Intel Iris Plus Graphics 655")},
      {5, "8250", "u", nombre("Intel UHD Graphics 620")},
      {7, "8705", "g", nombre("Intel HD Graphics 630")},
      {7, "8750", "h", nombre("Intel UHD Graphics 630")},
      {9, "9900", "ks", nombre("Intel UHD Graphics 630")},
      {7, "9700", "te", nombre("Intel UHD Graphics 630")},
      {5, "9400", "p", nombre("Intel UHD Graphics 630")},  // "p" is a desktop suffix before the tenth
      {7, "9750", "hf", ninguna},
      // Generation 10: the tenth's four-digit laptops are read as generation 10 too.
      {9, "10900", "k", nombre("Intel UHD Graphics 630")},
      {7, "10750", "h", nombre("Intel UHD Graphics (24 EU)")},
      {5, "1035", "g1", nombre("Intel UHD Graphics (32 EU)")},
      {5, "1035", "g4", nombre("Intel Iris Plus Graphics (48 EU)")},
      {7, "1065", "g7", nombre("Intel Iris Plus Graphics (64 EU)")},
      {9, "10900", "x", ninguna},
      // Generation 11.
      {5, "11400", "", nombre("Intel UHD Graphics 730")},
      {7, "11700", "k", nombre("Intel UHD Graphics 750")},
      {5, "11300", "h", nombre("Intel Iris Xe Graphics (80 EU)")},
      {7, "11370", "h", nombre("Intel Iris Xe Graphics (96 EU)")},
      {7, "11800", "h", nombre("Intel UHD Graphics (16 EU)")},
      {3, "1115", "g4", nombre("Intel UHD Graphics (48 EU)")},
      // Generations 12 to 14.
      {3, "12100", "", nombre("Intel UHD Graphics 730")},
      {7, "13700", "k", nombre("Intel UHD Graphics 770")},
      {5, "13450", "hx", nombre("Intel UHD Graphics (16 EU)")},
      {9, "14900", "hx", nombre("Intel UHD Graphics (32 EU)")},
      {5, "12450", "h", nombre("Intel UHD Graphics (48 EU)")},
      {5, "12650", "h", nombre("Intel UHD Graphics (64 EU)")},
      {3, "12300", "h", nombre("Intel UHD Graphics (48 EU)")},
      {7, "12700", "h", nombre("Intel Iris Xe Graphics (96 EU)")},
      {5, "1240", "p", nombre("Intel Iris Xe Graphics (80 EU)")},
      {3, "1215", "u", nombre("Intel UHD Graphics (64 EU)")},
      {7, "1355", "u", nombre("Intel Iris Xe Graphics (96 EU)")},
      {5, "12600", "kf", ninguna},
      {7, "15700", "k", sin_fila},  // beyond generation 14
  };
  for (const auto& c : casos)
    EXPECT_EQ(identificar_igpu(c.nivel, c.digitos, c.sufijo), c.esperado) << "i" << c.nivel << " " << c.digitos << c.sufijo;
}

// Checks igpu_amd, which takes the model as a number and the suffix as text but, unlike its Intel
// counterpart, no level: the 7 in "Ryzen 7" plays no part in the answer.
TEST(Igpu, TablaAmd) {
  struct Caso {
    std::uint32_t modelo;
    const char* sufijo;
    Igpu esperado;
  };
  // Neither model nor suffix is enough alone. The same 4800 gives Vega 8 with "u" and Vega 7 with
  // "h", and x3d means no graphics on 5700 but 2 CU on 7800. In the 7000 mobiles the last two
  // digits matter as well: 7520u, 7530u, 7535u and 7545u expect 610M, Vega 7, 660M and 740M.
  const Caso casos[] = {
      {5600, "g", nombre("AMD Radeon Vega 7")},
      {5600, "x", ninguna},
      {5600, "h", nombre("AMD Radeon Vega 7")},
      {4800, "u", nombre("AMD Radeon Vega 8")},
      {4800, "h", nombre("AMD Radeon Vega 7")},
      {7840, "hs", nombre("AMD Radeon 780M")},
      {7640, "u", nombre("AMD Radeon 760M")},
      {7945, "hx", nombre("AMD Radeon 610M")},
      {7800, "x3d", nombre("AMD Radeon Graphics (2 CU)")},
      {8500, "g", nombre("AMD Radeon 740M")},
      {1800, "x", ninguna},
      {2400, "g", nombre("AMD Radeon Vega 11")},
      {2200, "g", nombre("AMD Radeon Vega 8")},
      {2500, "u", nombre("AMD Radeon Vega 8")},
      {3200, "g", nombre("AMD Radeon Vega 8")},
      {3400, "ge", nombre("AMD Radeon Vega 11")},
      {3580, "u", nombre("AMD Radeon Vega 9")},
      {3600, "", ninguna},
      {3650, "u", sin_fila},  // a mobile model the table does not list
      {4650, "g", nombre("AMD Radeon Vega 7")},
      {4300, "u", nombre("AMD Radeon Vega 5")},
      {5700, "u", nombre("AMD Radeon Vega 8")},
      {5600, "gt", nombre("AMD Radeon Vega 7")},
      {5700, "x3d", ninguna},
      {5600, "f", ninguna},
      {6800, "h", nombre("AMD Radeon 680M")},
      {6600, "u", nombre("AMD Radeon 660M")},
      {6800, "", sin_fila},
      {7520, "u", nombre("AMD Radeon 610M")},
      {7530, "u", nombre("AMD Radeon Vega 7")},
      {7730, "u", nombre("AMD Radeon Vega 8")},
      {7330, "u", nombre("AMD Radeon Vega 6")},
      {7430, "u", nombre("AMD Radeon Vega 7")},
      {7735, "hs", nombre("AMD Radeon 680M")},
      {7535, "u", nombre("AMD Radeon 660M")},
      {7545, "u", nombre("AMD Radeon 740M")},
      {7600, "", nombre("AMD Radeon Graphics (2 CU)")},
      {7600, "g", sin_fila},
      {8700, "g", nombre("AMD Radeon 780M")},
      {8645, "hs", nombre("AMD Radeon 760M")},
      {8600, "", sin_fila},
      {9950, "x3d", nombre("AMD Radeon Graphics (2 CU)")},
      {9955, "hx", nombre("AMD Radeon 610M")},
  };
  for (const auto& c : casos)
    EXPECT_EQ(igpu_amd(c.modelo, c.sufijo), c.esperado) << c.modelo << c.sufijo;
}

// Pins the exact spelling of the built names, which other tests compare as whole strings, and the
// normalised form that the expressions are written for.
TEST(Igpu, FormasDeLosNombres) {
  EXPECT_EQ(formatear_igpu_intel("UHD Graphics", 24), "Intel UHD Graphics (24 EU)");
  EXPECT_EQ(formatear_vega(8), "AMD Radeon Vega 8");
  // Normalising drops (R), (TM), ® and ™, lowers the case, turns a run of spaces or tabs into one
  // space and trims the ends, so "  INTEL®  Arc(TM)\tA770  " becomes "intel arc a770". Other signs
  // stay, such as the "@" and the "w/". The temporary list lives until the loop ends, so the
  // references into it remain valid.
  for (const auto& [entrada, esperado] : std::vector<std::pair<std::string, std::string>>{
           {"Intel(R) Core(TM) i7-8750H CPU @ 2.20GHz", "intel core i7-8750h cpu @ 2.20ghz"},
           {"AMD Ryzen™ 7 7840HS w/ Radeon™ 780M", "amd ryzen 7 7840hs w/ radeon 780m"},
           {"  INTEL®  Arc(TM)\tA770  ", "intel arc a770"},
           {"", ""}})
    EXPECT_EQ(normalizar_nombre_hw(entrada), esperado) << entrada;
}

TEST(Igpu, CualesSonIntegradas) {
  // The word "graphics" alone does not decide: ASPEED has it and is rejected for its maker, while
  // an Arc with a model number is rejected despite it. On the AMD side a bare model such as 780M
  // or 8060S is enough without the word, but an RX card is not integrated.
  const std::pair<const char*, bool> casos[] = {
      {"AMD Radeon Graphics", true},
      {"AMD Radeon(TM) 780M", true},
      {"AMD Radeon 8060S", true},
      {"AMD Custom GPU 0405", true},
      {"AMD Radeon RX 7900 XTX", false},
      {"AMD Raphael", false},  // neither "graphics" nor a model of the Radeon pattern
      {"Intel(R) UHD Graphics 630", true},
      {"Intel(R) Arc(TM) Graphics", true},
      {"Intel(R) Arc(TM) A770 Graphics", false},
      {"Intel Arc B580", false},
      {"NVIDIA GeForce RTX 4070", false},
      {"ASPEED Graphics Family", false},
      {"", false},
  };
  for (const auto& [gpu, integrada] : casos)
    EXPECT_EQ(marca_grafica(gpu), integrada) << gpu;
}

// Follows the whole path: the graphics name is tested for being a generic integrated one, the
// processor name is matched against the expressions of its maker, and the captures are turned into
// a name. When a step gives nothing, the graphics name that came in is the answer.
TEST(Igpu, NombreDeLaIntegradaPorElProcesador) {
  struct Caso {
    const char* gpu;
    const char* cpu;
    // For a case with no answer this repeats the input exactly, with its "(R)" and "(TM)", which
    // shows that the normalised text is used for matching and is not what comes back.
    const char* esperado;
  };
  // One case traced: "Intel(R) UHD Graphics" has no digits, so the processor is consulted;
  // i7-8750H gives level 7, digits 8750 and suffix h, and the Intel table answers "Intel UHD
  // Graphics 630". A known lack of graphics, as in the Ryzen 5 3600, is treated like an unknown
  // model here: both leave the name alone.
  const Caso casos[] = {
      {"AMD Radeon Graphics", "AMD Ryzen 7 7840HS w/ Radeon 780M Graphics", "AMD Radeon 780M"},
      {"AMD Radeon 780M", "AMD Ryzen 5 5600G", "AMD Radeon 780M"},  // digits in the name: unchanged
      {"NVIDIA GeForce RTX 4070", "AMD Ryzen 7 7840HS", "NVIDIA GeForce RTX 4070"},
      {"Intel(R) Arc(TM) A770 Graphics", "Intel(R) Core(TM) Ultra 7 155H", "Intel(R) Arc(TM) A770 Graphics"},
      // Core Ultra.
      {"Intel(R) Graphics", "Intel(R) Core(TM) Ultra 5 125H", "Intel Arc Graphics (7 Xe)"},
      {"Intel(R) Graphics", "Intel(R) Core(TM) Ultra 7 155H", "Intel Arc Graphics (8 Xe)"},
      {"Intel(R) Graphics", "Intel(R) Core(TM) Ultra 7 165U", "Intel Graphics (4 Xe)"},
      {"Intel(R) Graphics", "Intel(R) Core(TM) Ultra 9 285K", "Intel Graphics (4 Xe)"},
      {"Intel(R) Graphics", "Intel(R) Core(TM) Ultra 5 225", "Intel Graphics (2 Xe)"},
      {"Intel(R) Graphics", "Intel(R) Core(TM) Ultra 5 235T", "Intel Graphics (3 Xe)"},
      {"Intel(R) Graphics", "Intel(R) Core(TM) Ultra 7 265KF", "Intel(R) Graphics"},
      {"Intel(R) Graphics", "Intel(R) Core(TM) Ultra 5 225H", "Intel Arc 130T"},
      {"Intel(R) Graphics", "Intel(R) Core(TM) Ultra 7 258V", "Intel Arc 140V"},
      {"Intel(R) Graphics", "Intel(R) Core(TM) Ultra X7 358H", "Intel(R) Graphics"},  // series 3 is not listed
      // Core 3/5/7.
      {"Intel(R) Graphics", "Intel(R) Core(TM) 7 150U", "Intel Graphics (96 EU)"},
      {"Intel(R) Graphics", "Intel(R) Core(TM) 5 220H", "Intel Graphics (80 EU)"},
      {"Intel(R) Graphics", "Intel(R) Core(TM) 5 120H", "Intel(R) Graphics"},
      // The N series.
      {"Intel(R) UHD Graphics", "Intel(R) N100", "Intel UHD Graphics (24 EU)"},
      {"Intel(R) UHD Graphics", "Intel(R) Core(TM) i3-N305", "Intel UHD Graphics (32 EU)"},
      {"Intel(R) UHD Graphics", "Intel(R) Celeron(R) N95", "Intel UHD Graphics (16 EU)"},
      {"Intel(R) UHD Graphics", "Intel(R) N50", "Intel(R) UHD Graphics"},
      // Pentium and Celeron G.
      {"Intel(R) UHD Graphics", "Intel(R) Pentium(R) Gold G6405 CPU @ 4.10GHz", "Intel UHD Graphics 610"},
      {"Intel(R) UHD Graphics", "Intel(R) Celeron(R) G5925 CPU @ 3.60GHz", "Intel UHD Graphics 610"},
      // As the inventory passes it, cleaned of " CPU" (with it, nothing stands between "pentium" and the model).
      {"Intel(R) HD Graphics", "Intel Pentium G4560", "Intel HD Graphics 610"},
      {"Intel(R) UHD Graphics", "Intel(R) Celeron(R) G6900", "Intel UHD Graphics 710"},
      // Core i, through the table.
      {"Intel(R) UHD Graphics", "Intel(R) Core(TM) i7-8750H CPU @ 2.20GHz", "Intel UHD Graphics 630"},
      {"Intel(R) Iris(R) Xe Graphics", "11th Gen Intel(R) Core(TM) i5-1135G7 @ 2.40GHz", "Intel Iris Xe Graphics (80 EU)"},
      // Ryzen AI and Z.
      {"AMD Radeon(TM) Graphics", "AMD RYZEN AI MAX+ 395 w/ Radeon 8060S", "AMD Radeon 8060S"},
      {"AMD Radeon(TM) Graphics", "AMD Ryzen AI Max+ 395", "AMD Radeon 8060S"},
      {"AMD Radeon(TM) Graphics", "AMD Ryzen AI Max 390", "AMD Radeon 8050S"},
      {"AMD Radeon(TM) Graphics", "AMD Ryzen AI 9 HX 370", "AMD Radeon 890M"},
      {"AMD Radeon(TM) Graphics", "AMD Ryzen AI 5 340", "AMD Radeon 840M"},
      {"AMD Radeon(TM) Graphics", "AMD Ryzen AI 7 355", "AMD Radeon(TM) Graphics"},
      {"AMD Radeon(TM) Graphics", "AMD Ryzen Z1", "AMD Radeon 740M"},
      {"AMD Radeon(TM) Graphics", "AMD Ryzen Z1 Extreme", "AMD Radeon 780M"},
      {"AMD Radeon(TM) Graphics", "AMD Ryzen Z2", "AMD Radeon Graphics (12 CU, RDNA 3)"},
      {"AMD Radeon(TM) Graphics", "AMD Ryzen Z2 Extreme", "AMD Radeon Graphics (16 CU, RDNA 3.5)"},
      {"AMD Radeon(TM) Graphics", "AMD Ryzen Z2 Go", "AMD Radeon Graphics (12 CU, RDNA 2)"},
      // Athlon.
      {"AMD Radeon(TM) Graphics", "AMD Athlon Silver 3050U with Radeon Graphics", "AMD Radeon Vega 2"},
      {"AMD Radeon(TM) Vega Graphics", "AMD Athlon 3000G with Radeon Vega Graphics", "AMD Radeon Vega 3"},
      {"AMD Radeon(TM) Graphics", "AMD Athlon Gold 7220U", "AMD Radeon 610M"},
      {"AMD Radeon(TM) Graphics", "AMD Athlon 5150", "AMD Radeon(TM) Graphics"},
      // The Vega number in the processor's name, and the Ryzen table.
      {"AMD Radeon(TM) Graphics", "AMD Ryzen 5 PRO 4650G with Radeon Vega 7", "AMD Radeon Vega 7"},
      {"AMD Radeon(TM) Graphics", "AMD Ryzen 5 5600G with Radeon Graphics", "AMD Radeon Vega 7"},
      {"AMD Radeon(TM) Graphics", "AMD Ryzen 9 7950X3D 16-Core Processor", "AMD Radeon Graphics (2 CU)"},
      {"AMD Radeon(TM) Graphics", "AMD Ryzen 5 3600", "AMD Radeon(TM) Graphics"},  // none: the name stays
      // A processor of neither family.
      {"AMD Radeon(TM) Graphics", "Qualcomm Snapdragon X Elite", "AMD Radeon(TM) Graphics"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(grafica_integrada_de_cpu(c.gpu, c.cpu), c.esperado) << c.gpu << " / " << c.cpu;
}

// The first expression of a family that matches decides alone, even when its table has no name and a later
// expression would give one.
TEST(Igpu, LaPrimeraExpresionQueCoincideDecideSola) {
  // The Ryzen AI expression captures 355, for which there is no name, and the search ends there.
  // The 7840HS later in the text would have given a Radeon 780M.
  EXPECT_EQ(grafica_integrada_de_cpu("AMD Radeon Graphics", "AMD Ryzen AI 7 355 / Ryzen 7 7840HS"), "AMD Radeon Graphics");
  // The same rule for Intel: Core Ultra matches 265KF, which yields no name, so the i7-8750H is
  // not tried.
  EXPECT_EQ(grafica_integrada_de_cpu("Intel UHD Graphics", "Intel Core Ultra 7 265KF / Core i7-8750H"), "Intel UHD Graphics");
  // Radeon Vega 8 comes first in the text and still loses to Radeon 780M, so the order in which
  // the expressions are tried decides, not the position of the match.
  EXPECT_EQ(grafica_integrada_de_cpu("AMD Radeon Graphics", "AMD Ryzen 7 7840HS w/ Radeon Vega 8 / Radeon 780M"),
            "AMD Radeon 780M");
}

TEST(Igpu, UnNombreDemasiadoLargoNoSeBusca) {
  // The text is 18 + 2000 + 1 = 2019 characters long. Collapsing its spaces would leave a short
  // name that matches, so the limit has to be applied to the name as given, before it is
  // normalised. The exact limit is not pinned here.
  const std::string largo = "AMD Ryzen 7 7840HS" + std::string(2000, ' ') + "x";
  EXPECT_EQ(grafica_integrada_de_cpu("AMD Radeon Graphics", largo), "AMD Radeon Graphics");
  // Without the padding this same name counts as integrated, so the length alone makes the answer
  // false.
  EXPECT_FALSE(marca_grafica("AMD Radeon Graphics" + std::string(2000, ' ')));
}

// The compiled expressions are shared; each thread matches with its own data.
TEST(Igpu, MuchosHilosALaVezDanLoMismo) {
  // Two names of each maker, chosen so that the threads go through different expressions and
  // tables at the same time.
  const std::pair<const char*, const char*> pares[] = {
      {"AMD Ryzen 7 7840HS", "AMD Radeon 780M"},
      {"Intel(R) Core(TM) i7-8750H", "Intel UHD Graphics 630"},
      {"AMD Ryzen 5 5600G", "AMD Radeon Vega 7"},
      {"Intel(R) N100", "Intel UHD Graphics (24 EU)"},
  };
  std::vector<std::thread> hilos;
  // The threads only count their mismatches, and the main thread makes the single check at the
  // end. The counter is atomic because several of them may add to it at once.
  std::atomic<int> fallos{0};
  // Eight threads make 500 calls each, 4000 in all. The lambda copies h, since the loop goes on
  // changing it, but refers to pares and fallos, which outlive the threads thanks to the joins
  // below.
  for (int h = 0; h < 8; ++h)
    hilos.emplace_back([&, h] {
      for (int i = 0; i < 500; ++i) {
        // The offset h makes neighbouring threads start on different pairs: thread 0 begins with
        // pair 0 and thread 1 with pair 1. Over its 500 turns each thread uses every pair 125
        // times.
        const auto& [cpu, esperado] = pares[(h + i) % 4];
        // The graphics name must be generic and of the processor's maker, or the call would return
        // it without reaching the shared expressions that give the expected name.
        const auto gpu = std::string_view(cpu).starts_with("AMD") ? "AMD Radeon Graphics" : "Intel(R) UHD Graphics";
        if (grafica_integrada_de_cpu(gpu, cpu) != esperado)
          ++fallos;
      }
    });
  // Joining comes before the counter is read, so that the total is final, and before the vector is
  // destroyed, because destroying a thread that is still joinable ends the program.
  for (auto& h : hilos)
    h.join();
  EXPECT_EQ(fallos.load(), 0);
}

// Two names are the same hardware when their letters and digits are, whatever the case, the signs and the
// script: Unicode's letters and digits count, lower-cased each on its own.
TEST(Igpu, MismosAlfanumericos) {
  struct Caso {
    const char* a;
    const char* b;
    bool iguales;
  };
  // Signs and spaces vanish before the comparison, but letters inside brackets count: "(TM)" is
  // equal to "tm", whereas "™" is dropped. That makes "RTX 40 90 Ti" into rtx4090ti, which differs
  // from rtx4090, and makes a name of signs alone equal to the empty one. A capital sigma at the
  // end of a word becomes σ and not the final ς, and accents are kept, so é is not e.
  const std::vector<Caso> casos = {
      {"GeForce RTX-4090", "geforce rtx 4090", true},
      {"Intel(R) Core(TM) i5", "intel r core tm i5", true},
      {"Radeon™ 780M", "RADEON 780m", true},
      {"ΣΊΣΥΦΟΣ", "σίσυφοσ", true},
      {"ÉXITO", "éxito", true},
      {"Видеокарта 1", "видеокарта-1", true},
      {"٣", "٣", true},
      {"RTX 4090", "RTX 4080", false},
      {"RTX 4090", "RTX 40 90 Ti", false},
      {"", "™ - ()", true},
      {"é", "e", false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(iguales_alfanumericos(c.a, c.b), c.iguales) << c.a << " / " << c.b;
}

// Compares the equipment recorded in a session with a given pair of graphics and processor. An
// empty session field is not held against the match, while two filled fields that differ are
// enough to reject it.
TEST(Igpu, ElMismoEquipo) {
  struct Caso {
    const char* nombre;
    // The session side may hold a generic name, which is made specific with the session's own
    // processor before it is compared.
    const char* gpu_sesion;
    const char* cpu_sesion;
    const char* gpu;
    const char* cpu;
    bool mismo;
  };
  // In the first case the session's "AMD Radeon Graphics" becomes "AMD Radeon 780M" through the
  // 7840HS and so equals the other side. In the last one the session resolves the same way, but
  // the other name is compared as it stands, still generic, and they differ. With no session
  // processor nothing can be resolved, so the two generic names are compared directly and match.
  const std::vector<Caso> casos = {
      {"una integrada genérica por su modelo", "AMD Radeon Graphics", "AMD Ryzen 7 7840HS w/ Radeon 780M Graphics",
       "AMD Radeon 780M", "AMD Ryzen 7 7840HS w/ Radeon 780M Graphics", true},
      {"sin procesador en la sesión", "AMD Radeon Graphics", "", "amd radeon graphics", "AMD Ryzen 5 5600X", true},
      {"otra gráfica", "NVIDIA GeForce RTX 4070", "", "NVIDIA GeForce RTX 4080", "", false},
      {"otro procesador", "NVIDIA GeForce RTX 4070", "AMD Ryzen 5 5600X", "NVIDIA GeForce RTX 4070",
       "AMD Ryzen 7 5800X", false},
      {"sin gráfica en la sesión", "", "AMD Ryzen 5 5600X", "NVIDIA GeForce RTX 4070", "AMD Ryzen 5 5600X", true},
      {"la integrada genérica no es la discreta", "AMD Radeon Graphics", "AMD Ryzen 7 7840HS w/ Radeon 780M Graphics",
       "AMD Radeon Graphics", "AMD Ryzen 7 7840HS w/ Radeon 780M Graphics", false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(coincide_equipo(c.gpu_sesion, c.cpu_sesion, c.gpu, c.cpu), c.mismo) << c.nombre;
}

}  // namespace
}  // namespace zidivur::igpu
