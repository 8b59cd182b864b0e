// Detection on each fixture tree's probe document (against its golden record) and the steps' rules on tables
// of small documents.
#include <gtest/gtest.h>

#include "dorados.h"
#include "hw/deteccion.h"
#include "hw/linux/sonda.h"
#include "maquina.h"

namespace zidivur::hw {
namespace {

using prueba::Maquina;

// A text that does not parse fails the test with the text printed, but does not stop it: the
// caller gets a default value, so a typo in a table never dereferences an empty result.
json::Valor doc(std::string_view texto) {
  auto v = json::parsear(texto);
  EXPECT_TRUE(v) << texto;
  return v ? *v : json::Valor();
}

// A document with a processor name and the given members.
Hw detectar(std::string_view miembros) {
  // The first raw string leaves the outer brace open and the last "}" closes it. The comma goes in
  // only when there are members, since {"cpu":{"nombre":"X"},} would not parse; an empty argument
  // gives {"cpu":{"nombre":"X"}}.
  auto d = doc(std::string(R"({"cpu":{"nombre":"X"})") + (miembros.empty() ? "" : ",") + std::string(miembros) + "}");
  // The second argument becomes the record's date; a fixed one keeps the result independent of the
  // clock.
  auto hw = detectar_hw_de(d, 1);
  EXPECT_TRUE(hw);
  return hw ? *hw : Hw{};
}

// The parameter is the name of a fixture tree, which serves both to build the machine and to find
// the folder of its golden record.
class DeteccionArbol : public testing::TestWithParam<const char*> {};

TEST_P(DeteccionArbol, DaSuRegistroDorado) {
  Maquina m(GetParam());
  // The probe reads the tree and the steps turn its document into the record. The date is constant
  // because it is part of the record that is compared with the golden file.
  const auto hw = detectar_hw_de(detectar_hw_linux(), 1700000000);
  ASSERT_TRUE(hw);
  prueba::comparar_dorado(GetParam(), "esperado-hw.json", json::Valor(*hw));
}

// One test is generated for each name in the list of trees, so a new tree there needs its own
// esperado-hw.json.
INSTANTIATE_TEST_SUITE_P(Arboles, DeteccionArbol,
                         testing::ValuesIn(prueba::arboles_hw),
                         [](const auto& i) {
                           // GoogleTest takes only letters, digits and underscores in a test name,
                           // so "escritorio-amd" is shown as "escritorio_amd". The change is made
                           // on a copy; the parameter keeps its hyphens, which the folder name
                           // needs.
                           std::string n = i.param;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

// Without a processor name there is no record at all, whether the name is missing, empty or a
// number, or the processor or the whole document is not an object.
TEST(Deteccion, SinNombreDeProcesadorNoHayRegistro) {
  for (const auto* texto : {R"({})", R"({"cpu":{}})", R"({"cpu":{"nombre":""}})", R"({"cpu":{"nombre":7}})",
                            R"({"cpu":"AMD"})", R"([])"})
    EXPECT_FALSE(detectar_hw_de(doc(texto), 1)) << texto;
  // A single space is enough for a record: the name is tested for emptiness as it comes, not after
  // trimming.
  EXPECT_TRUE(detectar_hw_de(doc(R"({"cpu":{"nombre":" "}})"), 1));
}

// Runs on the real machine, whose values are unknown here, so it checks only lower bounds, fields
// that must not be empty and the round trip through text.
TEST(Deteccion, EnEstaMaquinaDaUnRegistro) {
  const auto hw = detectar_hw();
  ASSERT_TRUE(hw);
  EXPECT_FALSE(hw->cpu_modelo.empty());
  // Equal is allowed, for processors with one thread per core.
  EXPECT_GE(hw->cpu_hilos, hw->cpu_nucleos);
  EXPECT_GE(hw->ram_gb, 2u);
  // This many seconds since 1970 falls in September 2020, so a zero or unset date fails.
  EXPECT_GT(hw->fecha, 1'600'000'000u);
  EXPECT_FALSE(hw->so_build.empty());
  // Written as indented text and read back, the record must come out equal, so a field that is
  // compared but lost in writing or reading shows up here.
  const auto vuelta = leer_hw(texto_indentado(*hw));
  ASSERT_TRUE(vuelta) << vuelta.error();
  EXPECT_EQ(*vuelta, *hw);
}

TEST(Deteccion, NombresDeProcesador) {
  // The trademark marks, the clock after "@", the word "CPU" and the closing "Processor" go, and
  // runs of spaces become one. "16-Core" goes with its number, but from "Quad-Core Processor" the
  // word "Quad" stays, and "-Core Processor" leaves nothing.
  for (const auto& [nombre, esperado] : std::vector<std::pair<std::string, std::string>>{
           {"Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz", "Intel Core i7-9700K"},
           {"AMD Ryzen 9 7950X3D 16-Core Processor", "AMD Ryzen 9 7950X3D"},
           {"AMD Ryzen 7 5800X 8-Core Processor", "AMD Ryzen 7 5800X"},
           {"12th Gen Intel(R) Core(TM) i5-12400F", "12th Gen Intel Core i5-12400F"},
           {"Intel(R) Xeon(R) Gold 6338 CPU @ 2.00GHz", "Intel Xeon Gold 6338"},
           {"AMD Custom APU 0405", "AMD Custom APU 0405"},
           {"Quad-Core Processor", "Quad"},
           {"-Core Processor", ""},
           {"AMD Athlon(tm) II X4 640 Processor", "AMD Athlon II X4 640"},
           {"  Pentium   Dual  ", "Pentium Dual"}})
    EXPECT_EQ(limpiar_modelo_cpu(nombre), esperado) << nombre;
  // A member that no step knows does not disturb the record.
  const auto hw = detectar(R"("x":1)");
  EXPECT_EQ(hw.cpu_modelo, "X");
  // The vendor id is turned into a short brand for Intel and AMD; another id, such as HygonGenuine
  // below, is kept as it is.
  EXPECT_EQ(detectar_hw_de(doc(R"({"cpu":{"nombre":"A","marca":"GenuineIntel","nucleos":4.9,"hilos":-2}})"), 1)->cpu_marca,
            "Intel");
  // Counts are cut, not rounded, and do not wrap: 4.9 cores give 4 and -2 threads give 0.
  const auto h = detectar_hw_de(doc(R"({"cpu":{"nombre":"A","marca":"AuthenticAMD","nucleos":4.9,"hilos":-2}})"), 1);
  EXPECT_EQ(h->cpu_marca, "AMD");
  EXPECT_EQ(h->cpu_nucleos, 4u);
  EXPECT_EQ(h->cpu_hilos, 0u);
  EXPECT_EQ(detectar_hw_de(doc(R"({"cpu":{"nombre":"A","marca":"HygonGenuine","hilos":1e12}})"), 1)->cpu_marca,
            "HygonGenuine");
  // 1e12 does not fit in 32 bits and stays at the largest value, 4294967295, instead of wrapping
  // to a small number that would look real.
  EXPECT_EQ(detectar_hw_de(doc(R"({"cpu":{"nombre":"A","hilos":1e12}})"), 1)->cpu_hilos, 4294967295u);
}

TEST(Deteccion, Memoria) {
  struct Caso {
    const char* caso;
    const char* miembros;
    // The total size, the speed and the number of modules expected; 0 means that the document does
    // not tell.
    std::uint32_t gb, mts, modulos;
    const char* tipo;
    bool mezclada;
    // Empty when the latency cannot be told for all the modules, which is not the same as a
    // latency of 0.
    std::optional<std::uint32_t> cl;
  };
  // Sizes add up and the slowest module sets the speed: with "mts" at 0 or below, "max" is used,
  // so 3200 and 3600 give 3200. With no module sizes the total comes from "ram_kb": 16315842 /
  // 1048576 = 15.56, rounded to 16. A known type code wins (34 is DDR5, 35 LPDDR5); otherwise the
  // speed decides, as 1600 for DDR3 and 4800 for DDR5. Of the latencies C16 and C18 the larger
  // stays, but one module without a latency leaves none. Models that differ in more than letter
  // case count as mixed.
  for (const auto& c : std::vector<Caso>{
           {"ddr4_por_velocidad", R"("ram":[{"gb":16,"mts":0,"max":3200,"modelo":"F4-3200C16-16GVK"},{"gb":16,"mts":0,"max":3600,"modelo":"F4-3200C16-16GVK"}])",
            32, 3200, 2, "DDR4", false, 16},
           {"sin_gb_va_a_ram_kb", R"("ram":[{"mts":0}],"ram_kb":16315842)", 16, 0, 1, "", false, std::nullopt},
           {"sin_modulos", R"("ram_kb":16777216)", 16, 0, 0, "", false, std::nullopt},
           {"ram_kb_no_numero", R"("ram_kb":"16")", 0, 0, 0, "", false, std::nullopt},
           {"mayusculas_no_mezclan", R"("ram":[{"gb":8,"modelo":"F4-3200C16-8GVKB","mts":3200},{"gb":8,"modelo":"f4-3200c16-8gvkb","mts":3200}])",
            16, 3200, 2, "DDR4", false, 16},
           {"vacio_y_modelo_mezclan", R"("ram":[{"gb":8,"modelo":"","mts":3200},{"gb":8,"modelo":"X","mts":3200}])", 16, 3200, 2,
            "DDR4", true, std::nullopt},
           {"tipo_smbios", R"("ram":[{"gb":16,"tipo":34,"modelo":"F5-6000J3038F16G"}])", 16, 0, 1, "DDR5", false,
            std::nullopt},
           {"tipo_lpddr5", R"("ram":[{"gb":16,"tipo":35,"max":6400}])", 16, 6400, 1, "LPDDR5", false, std::nullopt},
           {"tipo_desconocido_por_velocidad", R"("ram":[{"gb":16,"tipo":99,"mts":4800}])", 16, 4800, 1, "DDR5", false,
            std::nullopt},
           {"ddr3", R"("ram":[{"gb":4,"mts":1600}])", 4, 1600, 1, "DDR3", false, std::nullopt},
           {"latencia_mayor", R"("ram":[{"gb":8,"modelo":"KF432C16BB/8","mts":3200},{"gb":8,"modelo":"CMK16GX4M2B3200C18","mts":3600}])",
            16, 3200, 2, "DDR4", true, 18},
           {"un_modulo_sin_latencia", R"("ram":[{"gb":8,"modelo":"KF432C16BB/8"},{"gb":8,"modelo":"M378A1K43CB2"}])", 16, 0, 2,
            "", true, std::nullopt},
           {"un_solo_valor_no_lista", R"("ram":{"gb":8,"mts":2666})", 8, 2666, 1, "DDR4", false, std::nullopt},
           {"mts_negativo_usa_max", R"("ram":[{"gb":8,"mts":-1,"max":2400}])", 8, 2400, 1, "DDR4", false, std::nullopt},
           {"gb_enormes_saturan", R"("ram":[{"gb":4294967295},{"gb":10}])", 4294967295u, 0, 2, "", false, std::nullopt}}) {
    const auto hw = detectar(c.miembros);
    SCOPED_TRACE(c.caso);
    EXPECT_EQ(hw.ram_gb, c.gb);
    EXPECT_EQ(hw.ram_mts, c.mts);
    EXPECT_EQ(hw.ram_modulos, c.modulos);
    EXPECT_EQ(hw.ram_tipo, c.tipo);
    EXPECT_EQ(hw.ram_mezclada, c.mezclada);
    EXPECT_EQ(hw.ram_cl, c.cl);
  }
  // Spaces around the brand and the model are trimmed.
  const auto hw = detectar(R"("ram":[{"gb":16,"marca":" G.Skill ","modelo":" F5-6000J3038F16G "}])");
  EXPECT_EQ(hw.ram_marca, "G.Skill");
  EXPECT_EQ(hw.ram_modelo, "F5-6000J3038F16G");
}

TEST(Deteccion, ModelosDeDisco) {
  // Capacities and bus endings such as "ATA Device" go, and the word "SSD" too unless nothing else
  // would be left. A missing brand is found from the start of the model: "CT1000..." is Crucial
  // and "ST2000..." Seagate, but "STX-1" stays as it is. The part after the hyphen is cut for WD
  // and Seagate and kept for Samsung's MZVL21T0HCLR-00B00. The result has 60 characters at most.
  for (const auto& [modelo, esperado] : std::vector<std::pair<std::string, std::string>>{
           {"Samsung SSD 980 PRO 1TB", "Samsung 980 PRO"},
           {"Samsung SSD 870 EVO 1TB", "Samsung 870 EVO"},
           {"WDC WD10EZEX-08WN4A0", "WD WD10EZEX"},
           {"WD10EZEX-08WN4A0", "WD WD10EZEX"},
           {"ST2000DM008-2FR102", "Seagate ST2000DM008"},
           {"KINGSTON SA400S37240G", "Kingston SA400S37240G"},
           {"SA400S37240G", "Kingston SA400S37240G"},
           {"WD_BLACK SN850X 1000GB", "WD BLACK SN850X"},
           {"CT1000MX500SSD1", "Crucial CT1000MX500SSD1"},
           {"MZVL21T0HCLR-00B00", "Samsung MZVL21T0HCLR-00B00"},
           {"HFM512GD3JX013N", "SK hynix HFM512GD3JX013N"},
           {"SNV2S1000G", "Kingston SNV2S1000G"},
           {"INTEL SSDPE2KX040T8", "Intel SSDPE2KX040T8"},
           {"KIOXIA KXG60ZNV512G NVMe 512GB", "Kioxia KXG60ZNV512G"},
           {"TOSHIBA MG08ACA16TE", "Toshiba MG08ACA16TE"},
           {"Phison ESMP512GKB4C3-E13TS", "Phison ESMP512GKB4C3-E13TS"},
           {"SSD 2TB", "SSD"},
           {"Generic SSD X", "Generic X"},
           {"SAMSUNG", "Samsung"},
           {"Samsung SSD 860 ATA Device", "Samsung 860"},
           {"Kingston DataTraveler USB Device", "Kingston DataTraveler"},
           {"Virtual SCSI Disk Device", "Virtual"},
           {"", ""},
           {"STX-1", "STX-1"},
           {std::string(70, 'A'), std::string(60, 'A')}})
    EXPECT_EQ(limpiar_modelo_disco(modelo), esperado) << modelo;
}

TEST(Deteccion, ClasesDeDisco) {
  // The bus is looked at before the medium, so the "HDD" on "nvme" counts as NVMe, and letter case
  // does not matter. The disk with an unspecified medium falls in no class.
  const auto hw = detectar(R"("discos":[
      {"medio":"SSD","bus":"NVMe","gb":1000.0,"modelo":"Samsung SSD 980 PRO 1TB"},
      {"medio":"HDD","bus":"nvme","gb":500,"modelo":"X"},
      {"medio":"ssd","bus":"SATA","gb":480.4,"modelo":"KINGSTON SA400S37480G"},
      {"medio":"HDD","bus":"SATA","gb":2000,"modelo":"ST2000DM008-2FR102"},
      {"medio":"Unspecified","bus":"SATA","gb":64,"modelo":"Y"},
      {"medio":"hdd","gb":"mucho"}])");
  EXPECT_EQ(hw.nvme_n, 2u);
  // 1000 + 500, the second being the one marked as HDD.
  EXPECT_EQ(hw.nvme_gb, 1500u);
  EXPECT_EQ(hw.ssd_n, 1u);
  EXPECT_EQ(hw.ssd_gb, 480u);
  EXPECT_EQ(hw.hdd_n, 2u);
  // The last disk's size is text and counts as 0, but the disk itself is still counted.
  EXPECT_EQ(hw.hdd_gb, 2000u);
  // Six disks less the unspecified one. It must be an ASSERT, as the next checks index the list.
  ASSERT_EQ(hw.discos.size(), 5u);
  EXPECT_EQ(hw.discos[0], (Disco{"NVMe", "Samsung 980 PRO", 1000}));
  // The sixth disk of the document is at index 4 because the fifth was left out.
  EXPECT_EQ(hw.discos[4], (Disco{"HDD", "", 0}));
}

TEST(Deteccion, FechasDeBios) {
  // Two forms are read: month/day/year, padded to two digits, and eight digits at the start, with
  // whatever follows ignored. Neither checks ranges: "20231315abc" gives month 13, and the empty
  // parts of "//2024" become 00. A year of two digits, a month of three, a fourth part or only
  // seven digits give an empty date.
  for (const auto& [fecha, esperado] : std::vector<std::pair<std::string, std::string>>{
           {"05/17/2024", "2024-05-17"},
           {"5/7/2024", "2024-05-07"},
           {"20230915", "2023-09-15"},
           {"20231315abc", "2023-13-15"},
           {"2024/05/17", ""},
           {"05/17/24", ""},
           {"05/17/2024/1", ""},
           {"123/1/2024", ""},
           {"//2024", "2024-00-00"},
           {"2023091", ""},
           {"", ""}})
    EXPECT_EQ(fecha_bios(fecha), esperado) << fecha;
}

TEST(Deteccion, Placas) {
  struct Caso {
    const char* marca;
    const char* modelo;
    const char* esperada;
    const char* modelo_esperado;
  };
  // Long company names become the short brand, and an unlisted one is kept. Firmware filler is
  // treated differently by field: in the brand it empties the model too, so "B450M" is lost, while
  // in the model it leaves the brand "ASRock".
  for (const auto& c : {Caso{"ASUSTeK COMPUTER INC.", "ROG STRIX X670E-E", "ASUS", "ROG STRIX X670E-E"},
                        Caso{"Micro-Star International Co., Ltd.", "MAG B550", "MSI", "MAG B550"},
                        Caso{"Gigabyte Technology Co., Ltd.", "B650 AORUS", "Gigabyte", "B650 AORUS"},
                        Caso{"Hewlett-Packard", "8603", "HP", "8603"},
                        Caso{"LENOVO", "20XW00ABUS", "Lenovo", "20XW00ABUS"},
                        Caso{"Valve", "Jupiter", "Valve", "Jupiter"},
                        Caso{"Framework", "FRANMACP04", "Framework", "FRANMACP04"},
                        Caso{"Pegatron", "2AB5", "Pegatron", "2AB5"},
                        Caso{"To Be Filled By O.E.M.", "B450M", "", ""},
                        Caso{"ASRock", "Default string", "ASRock", ""}}) {
    // The texts go into the JSON unescaped, so a case must not contain quotes or backslashes.
    const auto hw = detectar(std::string(R"("placa":{"marca":")") + c.marca + R"(","modelo":")" + c.modelo + "\"}");
    EXPECT_EQ(hw.placa_marca, c.esperada) << c.marca;
    EXPECT_EQ(hw.placa_modelo, c.modelo_esperado) << c.marca;
  }
  // A board that is not an object gives empty fields and does not keep the firmware data from
  // being read.
  const auto hw = detectar(R"("bios":{"version":" 2204 ","fecha":"05/17/2024"},"placa":"no es objeto")");
  EXPECT_EQ(hw.bios_version, "2204");
  EXPECT_EQ(hw.bios_fecha, "2024-05-17");
  EXPECT_EQ(hw.placa_marca, "");
}

TEST(Deteccion, Portatiles) {
  struct Caso {
    const char* miembros;
    // What is expected of steam_deck and portatil; a Steam Deck is also a portable.
    bool deck, portatil;
  };
  // "tipo" decides when present: 2 is portable, while 1 and 3 are not, even with a battery.
  // Without it, a battery or a chassis number such as 10 or 31 is enough, and a battery wins over
  // chassis 3. The number must be an integer, so 10.0 does not match, but it may come outside a
  // list. A Steam Deck needs both the maker and one of its two models: "Index" from Valve is
  // neither.
  for (const auto& c : std::vector<Caso>{
           {R"("bateria":1)", false, true},
           {R"("bateria":1,"chasis":[3])", false, true},
           {R"("chasis":[3])", false, false},
           {R"("chasis":[3],"bateria":0)", false, false},
           {R"("chasis":[10])", false, true},
           {R"("chasis":[31])", false, true},
           {R"("chasis":[10.0])", false, false},
           {R"("chasis":[-10])", false, false},
           {R"("chasis":10)", false, true},
           {R"("tipo":2)", false, true},
           {R"("tipo":3,"bateria":1)", false, false},
           {R"("tipo":1,"bateria":1)", false, false},
           {R"("bateria":"1")", false, false},
           {R"("fabricante":"Valve","modelo":"Jupiter")", true, true},
           {R"("fabricante":"VALVE Corporation","modelo":"Galileo")", true, true},
           {R"("fabricante":"Valve","modelo":"Index")", false, false}}) {
    const auto hw = detectar(c.miembros);
    EXPECT_EQ(hw.steam_deck, c.deck) << c.miembros;
    EXPECT_EQ(hw.portatil, c.portatil) << c.miembros;
  }
}

TEST(Deteccion, PaisMemoriaVirtualYRed) {
  // 4096 MB / 1024 = 4 GB. The link speed is cut, 866.7 to 866, and 802.11 in the medium means
  // Wi-Fi.
  auto hw = detectar(R"("pais":" es ","paginacion":4096,"paginacion_auto":true,"red":{"medio":"IEEE 802.11ax","enlace":866.7})");
  EXPECT_EQ(hw.pais, "ES");
  EXPECT_EQ(hw.memoria_virtual_gb, 4.0f);
  EXPECT_TRUE(hw.memoria_virtual_auto);
  EXPECT_EQ(hw.red_tipo, "Wi-Fi");
  EXPECT_EQ(hw.red_enlace_mbps, 866u);
  // 1587.2 / 1024 = 1.55, kept with one decimal as 1.6. A network with an empty medium is still a
  // network, hence "Otra", and a negative link speed becomes 0.
  hw = detectar(R"("paginacion":1587.2,"red":{"medio":"","enlace":-1})");
  EXPECT_EQ(hw.memoria_virtual_gb, 1.6f);
  EXPECT_EQ(hw.red_tipo, "Otra");
  EXPECT_EQ(hw.red_enlace_mbps, 0u);
  EXPECT_EQ(detectar(R"("red":{"medio":"802.3"})").red_tipo, "Ethernet");
  EXPECT_EQ(detectar(R"("red":{"medio":"Wireless"})").red_tipo, "Wi-Fi");
  // With no network object the type is empty, not "Otra". The number 1 is not taken as true: the
  // flag must be a JSON boolean.
  hw = detectar(R"("red":null,"paginacion":"x","paginacion_auto":1)");
  EXPECT_EQ(hw.red_tipo, "");
  EXPECT_EQ(hw.memoria_virtual_gb, 0.0f);
  EXPECT_FALSE(hw.memoria_virtual_auto);
}

TEST(Deteccion, SistemaOperativo) {
  // The system name is trimmed and loses "Microsoft", while the build keeps its spaces.
  auto hw = detectar(R"("so":" Microsoft Windows 11 Pro ","sistema":"Debian 12 / kernel 6.1","build":" 6.1.0 ")");
  EXPECT_EQ(hw.so, "Windows 11 Pro");
  EXPECT_EQ(hw.sistema, "Debian 12 / kernel 6.1");
  EXPECT_EQ(hw.so_build, " 6.1.0 ");
  // A build given as a number is turned into text.
  EXPECT_EQ(detectar(R"("build":22631)").so_build, "22631");
  EXPECT_EQ(detectar("").so_build, "");
}

// What only the refresh, the user or a speed test give stays empty; on Linux so do the input devices, which the
// probe does not list.
TEST(Deteccion, LoQueLaDeteccionNoLlenaQuedaVacio) {
  Maquina m("escritorio-amd");
  const auto hw = detectar_hw_de(detectar_hw_linux(), 5);
  ASSERT_TRUE(hw);
  EXPECT_EQ(hw->fecha, 5u);
  // Without this check the loop below would pass on an empty list having looked at nothing.
  EXPECT_FALSE(hw->monitores.empty());
  for (const auto& monitor : hw->monitores)
    EXPECT_EQ(monitor.panel, "") << monitor.codigo;
  EXPECT_EQ(hw->pantalla_panel, "");
  EXPECT_EQ(hw->teclado, "");
  EXPECT_EQ(hw->raton, "");
  EXPECT_EQ(hw->mandos, "");
  EXPECT_EQ(hw->ram_tiempos, "");
  // The three speed figures are optional, so not measured is told apart from a measured 0.
  EXPECT_FALSE(hw->red_bajada_mbps);
  EXPECT_FALSE(hw->red_subida_mbps);
  EXPECT_FALSE(hw->red_ping_ms);
  EXPECT_EQ(hw->red_fecha, 0u);
  EXPECT_FALSE(hw->tienda);
}

}  // namespace
}  // namespace zidivur::hw
