// The three decoders on bytes and texts made here, and the EDID reader against Debian's edid-decode on every
// EDID of the fixture trees.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include <fmt/format.h>

#include "../nucleo/temporal.h"
#include "edid_prueba.h"
#include "hw/linux/decodificadores.h"
#include "maquina.h"
#include "nucleo/proceso.h"

namespace zidivur::hw {
namespace {

namespace fs = std::filesystem;
using namespace prueba;

// One lookup: the ids, the two list texts and the name expected. caso becomes the end of the
// test's name, so it must be unique and made of letters, digits and underscores.
struct CasoNombre {
  const char* caso;
  std::uint32_t vendedor, dispositivo, revision;
  // Text of the AMD list, with lines of device, revision and name separated by commas.
  const char* amd;
  // Text in the pci.ids format: vendors at the margin, their devices after one tab, subsystems
  // after two.
  const char* pci;
  const char* esperado;
};

// The bracketed name covers two cards. The part before the slash is kept and the brand put in
// front, so it reads "AMD Radeon RX 7900 XT".
const char* const pci_amd = "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n\t744c  Navi 31 [Radeon RX 7900 XT/7900 XTX]\n";

class NombreGpu : public testing::TestWithParam<CasoNombre> {};

// The AMD list is tried first and needs vendor, device and revision to match; otherwise the name
// comes from the PCI list. That is why revision 0xcc gets the less precise name although the
// device is in both.
TEST_P(NombreGpu, DaElNombreEsperado) {
  const auto& c = GetParam();
  EXPECT_EQ(buscar_nombre_gpu(c.vendedor, c.dispositivo, c.revision, c.amd, c.pci), c.esperado);
}

// In the PCI list a vendor's block ends at an empty line or at the next vendor, while comments and
// subsystem lines are passed over. The brand is added for the known vendors unless the name
// already starts with it in any case, as "nvidia GeForce RTX 3090" does. Id 0x10001 must not be
// cut to 16 bits, or it would match device 0001.
INSTANTIATE_TEST_SUITE_P(
    Casos, NombreGpu,
    testing::Values(
        CasoNombre{"lista_amd", 0x1002, 0x744c, 0xc8, "744C,\tC8,\tAMD Radeon RX 7900 XTX\n", pci_amd, "AMD Radeon RX 7900 XTX"},
        CasoNombre{"lista_amd_vacia_va_a_pci", 0x1002, 0x744c, 0xc8, "", pci_amd, "AMD Radeon RX 7900 XT"},
        CasoNombre{"otra_revision_va_a_pci", 0x1002, 0x744c, 0xcc, "744C,\tC8,\tAMD Radeon RX 7900 XTX\n", pci_amd,
                   "AMD Radeon RX 7900 XT"},
        CasoNombre{"lineas_cortas_o_no_hex_se_saltan", 0x1002, 0x744c, 0xc8,
                   "# comentario\n1.0.0\nZZZZ,\tC8,\tMala\n744C,\t,\tVacia\n+,\tC8,\tSolo signo\n744C,\tC8,\tBuena, con coma\n",
                   "", "Buena, con coma"},
        CasoNombre{"mas_delante_y_retorno_de_carro", 0x1002, 0x744c, 0xc8, "+744c,\t+c8,\tCon signo\r\n", "", "Con signo"},
        CasoNombre{"nombres_amd_sin_prefijo", 0x1002, 0x744c, 0xc8, "744C, C8, Radeon Especial\n", "", "Radeon Especial"},
        CasoNombre{"lista_amd_solo_para_amd", 0x10de, 0x744c, 0xc8, "744C,\tC8,\tAMD Radeon RX 7900 XTX\n", "", ""},
        CasoNombre{"nvidia_con_corchetes", 0x10de, 0x2786, 0, "",
                   "10de  NVIDIA Corporation\n\t2782  AD104 [GeForce RTX 4070 Ti]\n\t2786  AD104 [GeForce RTX 4070]\n",
                   "NVIDIA GeForce RTX 4070"},
        CasoNombre{"ya_lleva_la_marca", 0x10de, 0x2204, 0, "", "10de  NVIDIA Corporation\n\t2204  GA102 [nvidia GeForce RTX 3090]\n",
                   "nvidia GeForce RTX 3090"},
        CasoNombre{"intel", 0x8086, 0x9a49, 1, "", "8086  Intel Corporation\n\t9a49  TigerLake-LP GT2 [Iris Xe Graphics]\n",
                   "Intel Iris Xe Graphics"},
        CasoNombre{"sin_corchetes_hasta_la_barra", 0x1234, 0x0001, 0, "", "1234  Alguien\n\t0001  Some GPU/Other\n", "Some GPU"},
        CasoNombre{"corchete_sin_cerrar", 0x1234, 0x0001, 0, "", "1234  Alguien\n\t0001  Foo [Bar\n", "Foo [Bar"},
        CasoNombre{"comentarios_y_subsistemas_en_el_bloque", 0x1234, 0x0002, 0, "",
                   "1234  Alguien\n\t0001  Uno\n\t\t1234 0002  Sub\n# comentario\n\t0002  Dos\n", "Dos"},
        CasoNombre{"linea_vacia_acaba_el_bloque", 0x1234, 0x0002, 0, "", "1234  Alguien\n\t0001  Uno\n\n\t0002  Dos\n", ""},
        CasoNombre{"otro_vendedor_acaba_el_bloque", 0x1234, 0x0002, 0, "", "1234  Alguien\n1235  Otro\n\t0002  Dos\n", ""},
        CasoNombre{"dispositivo_desconocido", 0x1234, 0x0009, 0, "", "1234  Alguien\n\t0001  Uno\n", ""},
        CasoNombre{"id_de_mas_de_16_bits", 0x1234, 0x10001, 0, "", "1234  Alguien\n\t0001  Uno\n", ""},
        CasoNombre{"sin_listas", 0x1002, 0x744c, 0xc8, "", "", ""}),
    [](const auto& i) { return std::string(i.param.caso); });

// --- EDID ---------------------------------------------------------------------------------------------------

std::string nombre(std::string_view texto) {
  // 0xFC is the EDID tag of a descriptor that holds the display's product name.
  return descriptor_texto(0xFC, texto);
}

TEST(Edid, MenosDe128BytesOCabeceraMalaNoDanNada) {
  const auto b = edid_base("DEL", 0x4123, {dtd(14850, 1920, 280, 1080, 45)});
  // 128 bytes is one EDID block; every shorter length is tried, the empty text included.
  for (std::size_t n = 0; n < 128; ++n)
    EXPECT_FALSE(leer_edid(b.substr(0, n))) << n;
  auto mala = b;
  // Byte 7 closes the fixed header 00 FF FF FF FF FF FF 00, so this spoils the header and nothing
  // else.
  mala[7] = 1;
  EXPECT_FALSE(leer_edid(mala));
  EXPECT_TRUE(leer_edid(b));
}

TEST(Edid, LetrasYCodigoDeProductoLittleEndian) {
  const auto e = leer_edid(edid_base("DEL", 0x4123, {nombre("DELL U2720Q")}, 60, 34));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->fabricante, "DEL");
  // The product code is stored low byte first, as 23 41, and written as four hex digits after the
  // letters. Read the other way round it would give DEL2341.
  EXPECT_EQ(e->producto, "DEL4123");
  EXPECT_EQ(e->nombre, "DELL U2720Q");
  EXPECT_EQ(e->ancho_cm, 60u);
  EXPECT_EQ(e->alto_cm, 34u);
  EXPECT_EQ(e->modo, "");  // no timing counts
}

TEST(Edid, NombreHastaElSaltoRecortadoEnLatin1) {
  EXPECT_EQ(leer_edid(edid_base("DEL", 1, {nombre("DELL U2720Q\n  ")}))->nombre, "DELL U2720Q");
  // The descriptor's bytes are Latin-1, so E9 becomes the two UTF-8 bytes C3 A9.
  EXPECT_EQ(leer_edid(edid_base("ACR", 1, {nombre("Pantalla \xe9")}))->nombre, "Pantalla \xc3\xa9");
  // The first name that is not empty wins.
  EXPECT_EQ(leer_edid(edid_base("ACR", 1, {nombre("   "), nombre("Segundo"), nombre("Tercero")}))->nombre, "Segundo");
}

TEST(Edid, ModoNativoConLaMayorFrecuenciaDeSuTamano) {
  // 1920x1080 at 60 Hz, then at 143.98 Hz in the extension, then 2560x1440 at 165 Hz.
  const auto b = edid_base("GSM", 1, {dtd(14850, 1920, 280, 1080, 45), nombre("LG")}) +
                 extension_cta(4, {dtd(35634, 1920, 280, 1080, 45), dtd(65427, 2560, 80, 1440, 62)});
  // The first timing fixes the size, and the highest rate found for that size in either block is
  // taken: 35634 × 10⁴ / (2200 × 1125) = 143.98, rounded to 144. The larger 2560x1440 is not the
  // native size, so its 165 Hz do not count.
  EXPECT_EQ(leer_edid(b)->modo, "1920x1080@144");
}

TEST(Edid, UnTiempoSinPixelesActivosNoCuenta) {
  const auto b = edid_base("GSM", 1, {dtd(14850, 0, 280, 1080, 45), dtd(14850, 1920, 280, 1080, 45)});
  // If the timing with no width were taken as the first, it would fix the size and the real mode
  // would be lost.
  EXPECT_EQ(leer_edid(b)->modo, "1920x1080@60");
}

// Six 1920x1080 timings from offset 4 of the extension, the last the fastest; the base block's is at 60 Hz.
std::string con_seis(unsigned char inicio, unsigned char etiqueta = 2) {
  std::vector<std::string> seis;
  for (std::uint32_t i = 0; i < 6; ++i)
    seis.push_back(dtd(14850 + 1000 * (i + 1), 1920, 280, 1080, 45));
  auto ext = extension_cta(4, seis, etiqueta);
  // Changes the stated offset of the timings but leaves them where they are, from byte 4, so a
  // test can point the reader elsewhere.
  ext[2] = static_cast<char>(inicio);
  return edid_base("GSM", 1, {dtd(14850, 1920, 280, 1080, 45)}) + ext;
}

TEST(Edid, LaExtensionCtaDesdeSuByte2) {
  // 4: six slices, the sixth at (14850 + 6000) × 10⁴ / 2475000 ≈ 84 Hz.
  EXPECT_EQ(leer_edid(con_seis(4))->modo, "1920x1080@84");
  // Offsets 0, 2 and 3 fall inside the extension's four-byte header, and 127 leaves no room for an
  // 18-byte timing. The mode then comes from the base block alone.
  for (const unsigned char fuera : {0, 2, 3, 127})
    EXPECT_EQ(leer_edid(con_seis(fuera))->modo, "1920x1080@60") << int(fuera);
  // Not a CTA block: nothing read from it.
  EXPECT_EQ(leer_edid(con_seis(4, 0x70))->modo, "1920x1080@60");
  // An extension cut short is not read either.
  EXPECT_EQ(leer_edid(con_seis(4).substr(0, 200))->modo, "1920x1080@60");
}

TEST(Edid, UnaRodajaQueAcabaEnElByte127SeLee) {
  // From 110: one slice, bytes 110 to 127; from 111 it would end past the block.
  auto b = edid_base("GSM", 1, {dtd(14850, 1920, 280, 1080, 45)}) + std::string(128, '\0');
  b[128] = 2;
  // Byte 130 is byte 2 of the extension, where its timings begin. 110 + 18 = 128, so the slice
  // fits exactly.
  b[130] = 110;
  b.replace(128 + 110, 18, dtd(29700, 1920, 280, 1080, 45));
  EXPECT_EQ(leer_edid(b)->modo, "1920x1080@120");
  // 111 + 18 = 129, one byte past the block, so the faster timing is no longer read.
  b[130] = 111;
  EXPECT_EQ(leer_edid(b)->modo, "1920x1080@60");
}

// --- SPD ------------------------------------------------------------------------------------------------------

std::string spd(unsigned char banco, unsigned char codigo, std::string_view parte, std::size_t tamano = 1024) {
  // The buffer is made at least 551 bytes long so the writes below fit whatever size is asked for;
  // the cut to tamano comes last. The part number takes bytes 521 to 550.
  std::string b(std::max<std::size_t>(tamano, 551), '\0');
  // The maker is a pair of bytes, bank and code. The top bit of the bank is parity and is ignored
  // by the reader: 0x84 counts as bank 4 and 0x80 as bank 0.
  b[512] = static_cast<char>(banco);
  b[513] = static_cast<char>(codigo);
  b.replace(521, std::min<std::size_t>(parte.size(), 30), parte.substr(0, 30));
  return b.substr(0, tamano);
}

// An image and the module it must give. An empty esperado stands for an image that is refused as a
// whole.
struct CasoSpd {
  const char* caso;
  std::string imagen;
  ModuloSpd esperado;
};

class Spd : public testing::TestWithParam<CasoSpd> {};

TEST_P(Spd, DaFabricanteYModelo) {
  EXPECT_EQ(leer_spd_ddr5(GetParam().imagen), GetParam().esperado);
}

// The model decides whether anything is returned: an unknown maker still gives its model, but a
// blank model, a control character or a high byte inside it discards the known maker too. Trimming
// comes before that check, so a leading A0 does no harm. At 550 bytes the last byte of the part
// number is missing and nothing is read.
INSTANTIATE_TEST_SUITE_P(
    Casos, Spd,
    testing::Values(CasoSpd{"gskill", spd(0x84, 0xCD, "F5-6000J3038F16G              "), {"G.Skill", "F5-6000J3038F16G"}},
                    CasoSpd{"bit_de_paridad_fuera", spd(0x80, 0xCE, "M323R4GA3BB0-CQKOL"), {"Samsung", "M323R4GA3BB0-CQKOL"}},
                    CasoSpd{"kingston", spd(1, 0x98, "KF560C36-16"), {"Kingston", "KF560C36-16"}},
                    CasoSpd{"crucial", spd(5, 0x9B, "CT16G56C46U5.M8A1"), {"Crucial", "CT16G56C46U5.M8A1"}},
                    CasoSpd{"fabricante_desconocido", spd(7, 0x01, "XYZ-123"), {"", "XYZ-123"}},
                    CasoSpd{"hasta_el_primer_cero", spd(0, 0x2C, std::string("MTC8C1084S1UC48BA1\0BASURA", 25)),
                            {"Micron", "MTC8C1084S1UC48BA1"}},
                    CasoSpd{"550_bytes", spd(4, 0xCD, "F5-6000J3038F16G", 550), {}},
                    CasoSpd{"exactamente_551", spd(4, 0xCD, "F5-6000J3038F16G", 551), {"G.Skill", "F5-6000J3038F16G"}},
                    CasoSpd{"modelo_en_blanco", spd(4, 0xCD, "                              "), {}},
                    CasoSpd{"modelo_vacio", spd(4, 0xCD, ""), {}},
                    CasoSpd{"caracter_de_control", spd(4, 0xCD, "F5\x01" "6000"), {}},
                    CasoSpd{"byte_alto", spd(4, 0xCD, "F5-6000\xe9"), {}},
                    CasoSpd{"espacio_duro_al_principio_se_recorta", spd(4, 0xCD, "\xa0" "F5-6000"), {"G.Skill", "F5-6000"}}),
    [](const auto& i) { return std::string(i.param.caso); });

// --- Against edid-decode ------------------------------------------------------------------------------------------

struct Decodificado {
  std::string fabricante;
  std::uint32_t modelo = 0;
  std::uint32_t ancho = 0, alto = 0;
  std::string nombre;
  // Width, height and rate in Hz, in the order printed; the first entry stands for the native
  // size.
  std::vector<std::tuple<std::uint32_t, std::uint32_t, double>> tiempos;
};

// Picks the needed fields out of the tool's text. A line that is not there leaves its field empty
// or zero, which is also what our reader is expected to give for it.
Decodificado decodificar(const std::string& salida) {
  Decodificado d;
  std::smatch m;
  // Static, so the expressions are compiled once and not for each EDID. The one for the model is
  // tied to a line start and its indentation, so "Model:" elsewhere in the text does not match.
  static const std::regex fabricante(R"(Manufacturer: (\S+))"), modelo(R"(\n    Model: (\d+))"),
      tamano(R"(Maximum image size: (\d+) cm x (\d+) cm)"), nombre(R"(Display Product Name: '([^']*)')"),
      dtd(R"(DTD +\d+: +(\d+)x(\d+) +([0-9.]+) Hz)");
  if (std::regex_search(salida, m, fabricante))
    d.fabricante = m[1];
  if (std::regex_search(salida, m, modelo))
    d.modelo = static_cast<std::uint32_t>(std::stoul(m[1]));
  if (std::regex_search(salida, m, tamano)) {
    d.ancho = static_cast<std::uint32_t>(std::stoul(m[1]));
    d.alto = static_cast<std::uint32_t>(std::stoul(m[2]));
  }
  if (std::regex_search(salida, m, nombre))
    d.nombre = m[1];
  for (std::sregex_iterator it(salida.begin(), salida.end(), dtd), fin; it != fin; ++it)
    d.tiempos.emplace_back(std::stoul((*it)[1]), std::stoul((*it)[2]), std::stod((*it)[3]));
  return d;
}

TEST(EdidDecode, CoincideEnCadaEdidDeLosArboles) {
  int vistos = 0, cortados = 0;
  for (const auto& e : fs::recursive_directory_iterator(datos_hw())) {
    // A connector with nothing attached has an empty edid file; it says nothing about the reader
    // and is left out of both counts.
    if (e.path().filename() != "edid" || !e.is_regular_file() || e.file_size() == 0)
      continue;
    const auto bytes = leer(e.path());
    const auto propio = leer_edid(bytes);
    // A block cut short (a connector whose read stopped early) is no EDID for either reader.
    if (bytes.size() < 128) {
      EXPECT_FALSE(propio) << e.path();
      ++cortados;
      continue;
    }
    ++vistos;
    ASSERT_TRUE(propio) << e.path();
    // The limit keeps a tool that hangs from holding up the test run.
    const auto r = proceso::ejecutar({.argumentos = {"edid-decode", e.path().string()}, .limite = std::chrono::seconds(20)});
    ASSERT_TRUE(r) << "edid-decode (scripts/setup lo instala): " << r.error();
    const auto d = decodificar(r->salida);
    // Adds the path to any failure below, since the same checks run for many files.
    SCOPED_TRACE(e.path().string());
    EXPECT_EQ(propio->fabricante, d.fabricante);
    // The tool prints the model in decimal and our reader uses four hex digits: 16675 becomes
    // 4123.
    EXPECT_EQ(propio->producto, d.fabricante + fmt::format("{:04X}", d.modelo));
    EXPECT_EQ(propio->ancho_cm, d.ancho);
    EXPECT_EQ(propio->alto_cm, d.alto);
    EXPECT_EQ(propio->nombre, d.nombre);
    std::string modo;
    if (!d.tiempos.empty()) {
      // The mode is worked out again from the tool's timings by the reader's own rule: the size of
      // the first, the highest rate of that size, then rounding.
      const auto [ancho, alto, _] = d.tiempos.front();
      double hz = 0;
      for (const auto& [a, h, f] : d.tiempos)
        if (a == ancho && h == alto)
          hz = std::max(hz, f);
      modo = fmt::format("{}x{}@{}", ancho, alto, static_cast<int>(std::round(hz)));
    }
    EXPECT_EQ(propio->modo, modo);
  }
  // Without a lower bound the test would pass on an empty folder, with no EDID compared; the next
  // line does the same for the blocks cut short.
  EXPECT_GE(vistos, 5);
  EXPECT_GE(cortados, 1);
}

}  // namespace
}  // namespace zidivur::hw
