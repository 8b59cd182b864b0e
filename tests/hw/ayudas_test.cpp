// Each of the inventory's small text rules on a table of its cases.
#include <gtest/gtest.h>

#include "hw/entrada.h"
#include "hw/linux/ayudas.h"
#include "maquina.h"

namespace zidivur::hw {
namespace {

using Palabras = std::vector<std::string>;

// Trimming comes first and takes the no-break space (bytes C2 A0) along with plain blanks; what
// remains is compared without regard to case. "OEM" is refused as a complete text while "OEM
// Board" passes, so a filler word inside a longer name does not discard it. "To be filled" is
// refused by its beginning, with either ending shown here.
TEST(Ayudas, DmiValido) {
  for (const auto& [entrada, esperado] : std::vector<std::pair<std::string, std::string>>{
           {"  To Be Filled By O.E.M.  ", ""},
           {"Default string", ""},
           {"OEM", ""},
           {"oem", ""},
           {"N/A", ""},
           {"System Product Name", ""},
           {"System manufacturer", ""},
           {"Base Board", ""},
           {"None", ""},
           {"Not Applicable", ""},
           {"Not Available", ""},
           {"to be filled later", ""},
           {"", ""},
           {"   ", ""},
           {"  Micro-Star International Co., Ltd.  ", "Micro-Star International Co., Ltd."},
           {"OEM Board", "OEM Board"},
           {"\xc2\xa0" "ASUS\xc2\xa0", "ASUS"}})
    EXPECT_EQ(dmi_valido(entrada), esperado) << entrada;
}

// The letter must open the word and exactly n digits must follow, with no further digit: "g502x"
// passes because the x ends the run, "g5020" fails on its fourth digit and "g50" is one digit
// short.
TEST(Ayudas, LetraConDigitos) {
  struct Caso {
    const char* palabra;
    char letra;
    std::size_t n;
    bool esperado;
  };
  for (const auto& c : {Caso{"g502", 'g', 3, true}, Caso{"g502x", 'g', 3, true}, Caso{"g5020", 'g', 3, false},
                        Caso{"g50", 'g', 3, false}, Caso{"k70", 'k', 2, true}, Caso{"k70", 'g', 2, false},
                        Caso{"", 'g', 3, false}, Caso{"gx02", 'g', 3, false}, Caso{"m720", 'm', 3, true}})
    EXPECT_EQ(letra_con_digitos(c.palabra, c.letra, c.n), c.esperado) << c.palabra;
}

// Both ids are needed, so one marker alone gives nullopt. A marker with no hex digit behind it is
// passed over and the search goes on: in "VID_XYZ&VID&12&PID_1" the first VID_ yields nothing and
// "VID&" then yields 0x12.
TEST(Ayudas, IdsUsbYHexTrasMarca) {
  using Par = std::optional<std::pair<std::uint16_t, std::uint16_t>>;
  for (const auto& [texto, esperado] : std::vector<std::pair<std::string, Par>>{
           {"USB\\VID_046D&PID_C52B&MI_00", Par{{0x046D, 0xC52B}}},
           {"vid_046d&pid_c52b", Par{{0x046D, 0xC52B}}},
           {"BTHENUM\\{x}_VID&0002054c_PID&0ce6", Par{{0x054C, 0x0CE6}}},
           {"VID_046D", std::nullopt},
           {"PID_C52B", std::nullopt},
           {"VID_&PID_C52B", std::nullopt},
           {"VID_XYZ&VID&12&PID_1", Par{{0x0012, 0x0001}}},
           {"", std::nullopt}})
    EXPECT_EQ(ids_usb(texto), esperado) << texto;
  // A run of more than four hex digits keeps its low 16 bits: 12345678 gives 0x5678, just as
  // "0002054c" gives 0x054C in the table above.
  EXPECT_EQ(hex_tras_marca("ABC VID_12345678", "VID_"), 0x5678);
  EXPECT_EQ(hex_tras_marca("VID_G", "VID_"), std::nullopt);
}

// A word is dropped when it is a number with a unit, such as "1.92TB", "500G" or "12B", or when it
// is NVMe in any case. Number and unit are both needed, so "980" and "TB" stay, and the complete
// word must match, so "NVMeX" stays. A word that starts with a non-ASCII letter is dropped too.
TEST(Ayudas, PalabrasModeloDisco) {
  for (const auto& [modelo, esperado] : std::vector<std::pair<std::string, Palabras>>{
           {"Samsung SSD 980 PRO 1TB", {"Samsung", "SSD", "980", "PRO"}},
           {"WD_BLACK SN850X NVMe 2TB", {"WD_BLACK", "SN850X"}},
           {"Disco 12B", {"Disco"}},
           {"B", {"B"}},
           {"960G 1.92TB 2T 500G 512GB", {}},
           {"nvme NVME NVMeX", {"NVMeX"}},
           {"Modelo \xc3\xa9xito", {"Modelo"}},
           {"  espacios\tvarios \n ", {"espacios", "varios"}},
           {"TB GB", {"TB", "GB"}}})
    EXPECT_EQ(palabras_modelo_disco(modelo), esperado) << modelo;
}

// The id is cut at each "&", and parts such as "MI_01" and "COL02" are left out; "MI", "CO" and
// the lower-case "col1" survive. Empty parts are kept, so an empty id gives one empty part, not an
// empty list.
TEST(Ayudas, PartesIdDispositivo) {
  EXPECT_EQ(partes_id_dispositivo("VID_046D&PID_C52B&MI_01&COL02"), (Palabras{"VID_046D", "PID_C52B"}));
  EXPECT_EQ(partes_id_dispositivo("A&&MI&CO&col1"), (Palabras{"A", "", "MI", "CO", "col1"}));
  EXPECT_EQ(partes_id_dispositivo(""), (Palabras{""}));
}

// The first module without a latency ends the walk: for "AL36C18", "M323R4GA3BB0-CQKOL",
// "KF432C16" the result is {18} with falta true, and the 16 of the last module is not collected.
TEST(Ayudas, LatenciaDeModulos) {
  struct Caso {
    Palabras partes;
    std::vector<std::uint32_t> esperadas;
    bool falta;
  };
  for (const auto& c : std::vector<Caso>{
           {{"KF432C16BB/8", "CMK16GX4M2B3200C16"}, {16, 16}, false},
           {{"F4-3600C18D-16GTZN"}, {18}, false},
           {{"BL8G32C16U4B"}, {16}, false},
           {{"cmk32gx4m2b3200c16"}, {16}, false},
           {{"C16X"}, {}, true},           // the first character never counts
           {{"X3200C8"}, {}, true},        // one digit
           {{"X3200C161"}, {}, true},      // three digits
           {{"X3200C61", "Y"}, {}, true},  // out of range
           {{"F5-6000J3038F16G"}, {}, true},
           {{"AL36C18", "M323R4GA3BB0-CQKOL", "KF432C16"}, {18}, true},
           {{"XAC99H09C30"}, {30}, false}})  // after "A" a C does not count; "C30" does
  {
    // Starts false for each case, so a true left by the case before cannot pass for this one's
    // answer.
    bool falta = false;
    EXPECT_EQ(latencia_de_modulos(c.partes, falta), c.esperadas) << c.partes.front();
    EXPECT_EQ(falta, c.falta) << c.partes.front();
  }
}

TEST(Ayudas, GraficasReales) {
  const auto gpus = json::parsear(R"([
    {"nombre": "  AMD Radeon RX 7900 XTX ", "vram": 25753026560},
    {"nombre": "Microsoft Basic Render Driver", "vram": 0},
    {"nombre": "Virtual Display Adapter"},
    {"nombre": "Meta Virtual Monitor"},
    {"nombre": "NVIDIA GeForce RTX 4070", "vram": -1073741824},
    {"nombre": "Intel UHD Graphics", "vram": "mucha"},
    {"nombre": ""},
    "no es un objeto",
    {"vram": 1}
  ])");
  ASSERT_TRUE(gpus);
  const auto r = graficas_reales(*gpus);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].first, "AMD Radeon RX 7900 XTX");
  // Bytes are turned into GiB: 25753026560 / 1073741824 = 23.984375.
  EXPECT_FLOAT_EQ(r[0].second, 23.984375f);
  EXPECT_EQ(r[1].first, "NVIDIA GeForce RTX 4070");
  EXPECT_FLOAT_EQ(r[1].second, -1.0f);
  EXPECT_EQ(r[2].first, "Intel UHD Graphics");
  // A memory size that is not a number counts as 0 and does not cost the card its place in the
  // list.
  EXPECT_EQ(r[2].second, 0.0f);
  EXPECT_TRUE(graficas_reales(json::Valor("x")).empty());
}

TEST(Ayudas, LeerPrimero) {
  prueba::Maquina m;
  m.escribir("b", "segundo");
  m.escribir("c", "tercero");
  m.escribir("mal", "\xff\xfe");
  // The missing "a" and the invalid UTF-8 of "mal" are both passed over, so the order of the list
  // decides between "b" and "c".
  EXPECT_EQ(leer_primero({m.raiz() / "a", m.raiz() / "mal", m.raiz() / "b", m.raiz() / "c"}), "segundo");
  EXPECT_EQ(leer_primero({m.raiz() / "a", m.raiz() / "sys"}), "");
}

TEST(Ayudas, CamposLineaIds) {
  using Campos = std::vector<std::string_view>;
  // The third field takes the rest of the line, commas included, because a product name may
  // contain one.
  EXPECT_EQ(campos_linea_ids("744C,\tC8,\tAMD Radeon, RX"), (Campos{"744C", "C8", "AMD Radeon, RX"}));
  EXPECT_EQ(campos_linea_ids("1.0.0"), (Campos{"1.0.0"}));
  EXPECT_EQ(campos_linea_ids(" a , b "), (Campos{"a", "b"}));
  // The limit counts the fields returned, not the cuts made: with 1 nothing is cut.
  EXPECT_EQ(partir_campos("a,b,c", ',', 1), (Campos{"a,b,c"}));
}

// Both ends are inclusive, so the size is end - start + 1: 0xEFFFFFFF - 0xE0000000 + 1 =
// 0x10000000 bytes, or 256 MiB. An end not above its start gives nullopt, while a valid range
// under one MiB gives 0. A plus sign is accepted before bare digits but not before "0x", and a
// value beyond 64 bits is refused.
TEST(Ayudas, TamanoBarMib) {
  for (const auto& [linea, esperado] : std::vector<std::pair<std::string, std::optional<std::uint64_t>>>{
           {"0x00000000e0000000 0x00000000efffffff 0x000000000014220c", 256},
           {"E0000000 EFFFFFFF", 256},
           {"+E0000000 +EFFFFFFF", 256},
           {"+0xE0000000 0xEFFFFFFF", std::nullopt},
           {"0x0000007800000000 0x0000007fffffffff 0x14220c", 32768},
           {"0x0000000000000000 0x0000000000000000 0x0000000000000000", std::nullopt},
           {"0x1000 0x1000", std::nullopt},
           {"0x2000 0x1000", std::nullopt},
           {"0x0x10 0x20", std::nullopt},
           {"0x1000 0x10000000000000000", std::nullopt},
           {"0x1000 0xZZ", std::nullopt},
           {"0x1000", std::nullopt},
           {"0xf000 0xf0ff", 0},
           {"", std::nullopt}})
    EXPECT_EQ(tamano_bar_mib(linea), esperado) << linea;
}

TEST(Ayudas, CampoCpuinfoYOsRelease) {
  const std::string cpuinfo = "processor\t: 0\nsin dos puntos\nmodel name\t: AMD Ryzen 9: X \nmodel name\t: otro\n";
  // The line is cut at its first colon, so the one inside the value survives, and the first "model
  // name" wins over the later one.
  EXPECT_EQ(campo_cpuinfo(cpuinfo, "model name"), "AMD Ryzen 9: X");
  EXPECT_EQ(campo_cpuinfo(cpuinfo, "vendor_id"), "");
  const std::string os = "PRETTY_NAME=\"Debian GNU/Linux 12\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID= \"\"12\"\" \nNAMEX=y\n";
  EXPECT_EQ(campo_os_release(os, "NAME"), "Debian GNU/Linux");
  // Blanks and repeated quotes are stripped from both ends, so ""12"" with its spaces comes out as
  // 12.
  EXPECT_EQ(campo_os_release(os, "VERSION_ID"), "12");
  EXPECT_EQ(campo_os_release("PRETTY_NAME=x\n", "NAME"), "");
  EXPECT_EQ(campo_os_release("NAME\nNAME=sin comillas", "NAME"), "sin comillas");
}

TEST(Ayudas, ConectoresConectados) {
  prueba::Maquina m("escritorio-amd");
  m.escribir("sys/class/drm/card0-DP-3/status", "connected\n");
  m.escribir("sys/class/drm/card0-DP-4/status", "Connected\n");
  // A directory in the place of the status file: it exists but cannot be read as text, so the
  // connector does not count.
  std::filesystem::create_directories(m.raiz() / "sys/class/drm/card0-DP-5/status");
  auto r = conectores_conectados();
  std::vector<std::string> nombres;
  for (const auto& p : r)
    nombres.push_back(p.filename().string());
  // Directory iteration has no defined order, so the names are sorted before the comparison.
  std::sort(nombres.begin(), nombres.end());
  EXPECT_EQ(nombres, (Palabras{"card0-DP-1", "card0-DP-3", "card0-HDMI-A-1"}));
}

// "hub" must stand as a word of its own, in any case: a digit, dot, dash or blank may surround it
// in the name, but a letter touching it, as in "GitHub" or "Hubble", rules it out.
TEST(Ayudas, EsConcentrador) {
  for (const auto& [nombre, esperado] : std::vector<std::pair<std::string, bool>>{
           {"USB2.0 Hub", true},
           {"Genesys Logic HUB", true},
           {"hub-4 ports", true},
           {"Terminus.hub.", true},
           {"GitHub Pad", false},
           {"Hubble Controller", false},
           {"Sony DualSense", false},
           {"Über Hub", true},
           {"ÜberhubX", false},
           {"", false}})
    EXPECT_EQ(es_concentrador(nombre), esperado) << nombre;
}

}  // namespace
}  // namespace zidivur::hw
