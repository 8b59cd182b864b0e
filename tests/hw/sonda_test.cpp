// The probe on the fixture trees (each against its golden document), on damaged inputs (each row empties only
// its own keys), its text forms on tables, and once on this machine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

#include "../nucleo/temporal.h"
#include "dorados.h"
#include "hw/linux/sonda.h"
#include "maquina.h"

namespace zidivur::hw {
namespace {

namespace fs = std::filesystem;
using prueba::Maquina;

// Compares the document built by detectar_hw_linux with what a known machine should give, and
// calls the text parsers directly on short literals. The tree tests build a Maquina first and then
// call the probe, which takes no argument: the tree in force is shared state, so the object must
// stay alive during the call. The damage tests take the intact tree's own document as their base,
// so a row states just the keys that change. The last test builds no Maquina and reads the real
// machine.
class SondaArbol : public testing::TestWithParam<const char*> {};

TEST_P(SondaArbol, DaSuDocumentoDorado) {
  Maquina m(GetParam());
  prueba::comparar_dorado(GetParam(), "esperado-sonda.json", detectar_hw_linux());
}

INSTANTIATE_TEST_SUITE_P(Arboles, SondaArbol, testing::ValuesIn(prueba::arboles_hw), [](const auto& i) {
  std::string n = i.param;
  // GoogleTest accepts only letters, digits and underscores in these names, so the tree
  // escritorio-amd runs as escritorio_amd.
  std::replace(n.begin(), n.end(), '-', '_');
  return n;
});

TEST(Sonda, ClavesEnSuOrden) {
  Maquina m;
  std::vector<std::string> claves;
  const auto doc = detectar_hw_linux();
  for (const auto& [k, _] : doc.items())
    claves.push_back(k);
  EXPECT_EQ(claves, (std::vector<std::string>{"cpu", "gpus", "ram", "discos", "bateria", "chasis", "ram_kb", "so", "build",
                                              "sistema", "fabricante", "modelo", "tipo", "placa", "bios", "pantallas",
                                              "bars", "monitores", "tamanos", "pais", "paginacion", "paginacion_auto",
                                              "red"}));
}

TEST(Sonda, UnArbolVacioDaValoresVacios) {
  Maquina m;
  const auto doc = detectar_hw_linux();
  EXPECT_EQ(doc["cpu"]["nombre"], "");
  EXPECT_EQ(doc["ram_kb"], 2u * 1048576);  // no MemTotal: 2 GB
  EXPECT_EQ(doc["so"], "Linux");
  EXPECT_EQ(doc["sistema"], "Linux");
  EXPECT_TRUE(doc["red"].is_null());
  // The country comes from the locale variables and not from a file of the tree, so it is present
  // even here.
  EXPECT_EQ(doc["pais"], "ES");
}

// --- Damaged inputs ------------------------------------------------------------------------------------------

void en_su_sitio_una_carpeta(const Maquina& m, const std::string& relativa) {
  // A folder can be opened for reading on Linux, but reading it fails, so this reaches the read
  // error even when the tests run as root, whom permission bits would not stop. The file must go
  // first, because create_directories cannot make a folder where a file stands.
  m.quitar(relativa);
  fs::create_directories(m.raiz() / relativa);
}

struct CasoDanado {
  std::string caso;
  std::string arbol;
  std::function<void(const Maquina&)> danar;
  std::function<void(json::Valor&)> esperado;  // the intact tree's document, changed where the damage shows
};

class SondaDanada : public testing::TestWithParam<CasoDanado> {};

// The probe runs on the same tree twice, intact and damaged, and the whole documents are compared:
// a damage that spreads to a key its row does not name fails the test.
TEST_P(SondaDanada, SoloVaciaSusClaves) {
  const auto& c = GetParam();
  json::Valor esperado;
  {
    // The block ends this tree before the damaged one is built, so two are never in force at once.
    Maquina intacta(c.arbol);
    esperado = detectar_hw_linux();
  }
  Maquina m(c.arbol);
  c.danar(m);
  c.esperado(esperado);
  const auto obtenido = detectar_hw_linux();
  EXPECT_TRUE(json::iguales(obtenido, esperado)) << "esperado:\n" << json::bonito(esperado) << "\nobtenido:\n"
                                                  << json::bonito(obtenido);
}

// The LG screen's EDID cut to n bytes: below 128 it is left out; the 144 Hz timing lives in its extension.
std::vector<CasoDanado> edid_cortado() {
  std::vector<CasoDanado> r;
  // The 257 lengths fall in three groups: 0 to 127 drop the screen, 128 to 255 keep it with the 60
  // Hz timing of its first block, and 256 leaves the document as the intact tree gives it.
  for (std::size_t n = 0; n <= 256; ++n) {
    r.push_back({"edid_de_" + std::to_string(n) + "_bytes", "escritorio-amd",
                 [n](const Maquina& m) {
                   const auto ruta = m.raiz() / "sys/class/drm/card0-HDMI-A-1/edid";
                   prueba::escribir(ruta, prueba::leer(ruta).substr(0, n));
                 },
                 [n](json::Valor& d) {
                   const std::string id = "DISPLAY\\GSM5B7F\\card0-HDMI-A-1";
                   if (n < 128) {
                     // The two lists run in parallel, so the screen leaves both at the same index;
                     // the joined text of pantallas loses it too.
                     d["monitores"].erase(1);
                     d["tamanos"].erase(1);
                     d["pantallas"] = "2560x1440@165|MONITOR\\DELA1F4\\card0-DP-1";
                   } else if (n < 256) {
                     d["pantallas"] = "2560x1440@165|MONITOR\\DELA1F4\\card0-DP-1,1920x1080@60|MONITOR\\GSM5B7F\\card0-HDMI-A-1";
                   }
                 }});
  }
  return r;
}

std::vector<CasoDanado> casos_danados() {
  std::vector<CasoDanado> r = {
      {"sensor_que_falla_al_leer", "escritorio-amd",
       [](const Maquina& m) { en_su_sitio_una_carpeta(m, "sys/class/hwmon/hwmon4/device/eeprom"); },
       [](json::Valor& d) {
         d["ram"][0]["marca"] = "";
         d["ram"][0]["modelo"] = "";
       }},
      {"memoria_de_video_que_falla_al_leer", "escritorio-amd",
       [](const Maquina& m) { en_su_sitio_una_carpeta(m, "sys/class/drm/card0/device/mem_info_vram_total"); },
       [](json::Valor& d) { d["gpus"][0]["vram"] = 0u; }},
      {"disco_quitado_entre_listado_y_lectura", "escritorio-amd",
       [](const Maquina& m) {
         m.quitar("sys/devices/pci0000:00/0000:00:02.1/0000:05:00.0/nvme/nvme1/nvme1n1");
       },
       [](json::Valor& d) { d["discos"].erase(1); }},
      {"disco_usb_tras_un_enlace_relativo", "escritorio-amd",
       [](const Maquina& m) {
         const std::string real = "sys/devices/pci0000:00/0000:00:14.0/usb3/3-2/3-2:1.0/host7/target7:0:0/7:0:0:0/block/sdc";
         // 976773168 sectors of 512 bytes are about 500 GB, and the disk says it is not removable,
         // so neither size nor flag excludes it: what is left to tell it apart is the usb3 step in
         // the path behind the link.
         m.escribir(real + "/size", "976773168\n");
         m.escribir(real + "/removable", "0\n");
         m.escribir(real + "/queue/rotational", "0\n");
         m.escribir(real + "/device/model", "Portable SSD T7\n");
         fs::create_directory_symlink("../devices/pci0000:00/0000:00:14.0/usb3/3-2/3-2:1.0/host7/target7:0:0/7:0:0:0/block/sdc",
                                      m.raiz() / "sys/block/sdc");
       },
       [](json::Valor&) {}},
      {"tarjeta_de_8_gb", "escritorio-amd",
       [](const Maquina& m) {
         const std::string real = "sys/devices/pci0000:00/0000:00:14.3/mmc_host/mmc0/mmc0:0001/block/mmcblk0";
         // 15523840 sectors of 512 bytes are about 7.9 GB, under the 16 GB that the last test
         // requires of a listed disk.
         m.escribir(real + "/size", "15523840\n");
         m.escribir(real + "/removable", "0\n");
         fs::create_directory_symlink("../devices/pci0000:00/0000:00:14.3/mmc_host/mmc0/mmc0:0001/block/mmcblk0",
                                      m.raiz() / "sys/block/mmcblk0");
       },
       [](json::Valor&) {}},
      {"sr_y_loop_grandes", "escritorio-amd",
       [](const Maquina& m) {
         // Each claims 1953525168 sectors, about 1 TB, so it is the kind of device, not the size,
         // that must keep it out of the list.
         for (const char* nombre : {"sr1", "loop9", "dm-0", "md127", "nbd0"}) {
           m.escribir(std::string("sys/devices/virtual/block/") + nombre + "/size", "1953525168\n");
           fs::create_directory_symlink(std::string("../devices/virtual/block/") + nombre,
                                        m.raiz() / "sys/block" / nombre);
         }
       },
       [](json::Valor&) {}},
      {"spd_de_550_bytes", "escritorio-amd",
       [](const Maquina& m) {
         const auto ruta = m.raiz() / "sys/class/hwmon/hwmon5/device/eeprom";
         prueba::escribir(ruta, prueba::leer(ruta).substr(0, 550));
       },
       [](json::Valor& d) {
         // A cut eeprom gives no partial text: both brand and model go empty, as when it cannot be
         // read at all.
         d["ram"][1]["marca"] = "";
         d["ram"][1]["modelo"] = "";
       }},
      {"proc_swaps_ilegible", "portatil-intel",
       [](const Maquina& m) { en_su_sitio_una_carpeta(m, "proc/swaps"); }, [](json::Valor& d) { d["paginacion"] = 0.0; }},
      {"lista_pci_ilegible", "portatil-intel",
       [](const Maquina& m) { en_su_sitio_una_carpeta(m, "usr/share/misc/pci.ids"); },
       [](json::Valor& d) {
         d["gpus"][0]["nombre"] = "";
         d["bars"][0]["nombre"] = "";
       }},
      {"os_release_ilegible", "portatil-intel", [](const Maquina& m) { en_su_sitio_una_carpeta(m, "etc/os-release"); },
       [](json::Valor& d) {
         d["so"] = "Linux";
         d["sistema"] = "Linux / kernel 6.8";
       }},
      {"cpuinfo_ilegible", "portatil-intel", [](const Maquina& m) { en_su_sitio_una_carpeta(m, "proc/cpuinfo"); },
       [](json::Valor& d) { d["cpu"] = json::parsear(R"({"nombre":"","marca":"","nucleos":0,"hilos":0})").value(); }},
      {"ruta_por_defecto_ilegible", "portatil-intel", [](const Maquina& m) { en_su_sitio_una_carpeta(m, "proc/net/route"); },
       [](json::Valor& d) { d["red"] = nullptr; }},
      {"dmi_ilegible", "portatil-intel", [](const Maquina& m) { en_su_sitio_una_carpeta(m, "sys/class/dmi/id/bios_date"); },
       [](json::Valor& d) { d["bios"]["fecha"] = ""; }},
      {"bateria_con_tipo_ilegible", "portatil-intel",
       [](const Maquina& m) { en_su_sitio_una_carpeta(m, "sys/class/power_supply/BAT0/type"); },
       [](json::Valor& d) { d["bateria"] = 0u; }},
  };
  for (auto& c : edid_cortado())
    r.push_back(std::move(c));
  return r;
}

INSTANTIATE_TEST_SUITE_P(Tabla, SondaDanada, testing::ValuesIn(casos_danados()),
                         [](const auto& i) { return i.param.caso; });

// --- Text forms -----------------------------------------------------------------------------------------------

TEST(Sonda, MemoriaInstalada) {
  // MemTotal is below the installed memory because the kernel keeps some for itself, so the figure
  // is rounded up to a size modules come in: 15.5 GB gives 16, and one KB over 16 GB gives 24.
  // Above 2048 GB it rounds up to the next whole GB, so 2100.2 gives 2101.
  for (const auto& [kb, gb] : std::vector<std::pair<std::optional<std::uint64_t>, std::uint64_t>>{
           {std::nullopt, 2},
           {0, 2},
           {static_cast<std::uint64_t>(15.5 * 1048576), 16},
           {16ull * 1048576, 16},
           {16ull * 1048576 + 1, 24},
           {2048ull * 1048576, 2048},
           {2100ull * 1048576, 2100},
           {static_cast<std::uint64_t>(2100.2 * 1048576), 2101}})
    EXPECT_EQ(gb_instalados(kb), gb) << kb.value_or(0);
}

TEST(Sonda, Cpuinfo) {
  // Three lines start with processor, and the last counts though it has no colon. With no core ids
  // to go by, cores equal threads, 3 and 3.
  EXPECT_EQ(cpu_de_cpuinfo("processor : 0\nmodel name : X\nvendor_id : V\nprocessor : 1\nprocessor\n"),
            (CpuLeida{"X", "V", 3, 3}));
  // Two sockets of two cores with two threads: 4 cores, 8 threads; core ids repeat across sockets.
  std::string dos;
  // h is not written to the text, so each pair of socket and core occurs twice: 8 records, but 4
  // distinct pairs. Core ids alone would give 2.
  for (int s = 0; s < 2; ++s)
    for (int h = 0; h < 2; ++h)
      for (int c = 0; c < 2; ++c)
        dos += "processor\t: x\nphysical id\t: " + std::to_string(s) + "\ncore id\t\t: " + std::to_string(c) + "\n\n";
  EXPECT_EQ(cpu_de_cpuinfo(dos).nucleos, 4u);
  EXPECT_EQ(cpu_de_cpuinfo(dos).hilos, 8u);
  EXPECT_EQ(cpu_de_cpuinfo(""), CpuLeida{});
}

TEST(Sonda, Swaps) {
  const std::string cabecera = "Filename Type Size Used Priority\n";
  // Sizes are in KB and the result in MB: 4194304 / 1024 = 4096. The zram device is compressed
  // memory rather than disk and adds nothing.
  EXPECT_EQ(paginacion_de_swaps(cabecera + "/swapfile file 4194304 0 -2\n/dev/zram0 partition 8388604 0 100\n"), 4096.0);
  EXPECT_EQ(paginacion_de_swaps(cabecera), 0.0);
  // Rows with too few fields or a size that is not a number are skipped, and the rest still count:
  // 1024 KB from /c gives 1.
  EXPECT_EQ(paginacion_de_swaps(cabecera + "/a b\n/b partition x 0 1\n/c partition 1024\n"), 1.0);
  EXPECT_EQ(paginacion_de_swaps("/swapfile file 4194304 0 -2\n"), 0.0);  // the first line is the header
}

TEST(Sonda, RutaPorDefecto) {
  const std::string cabecera = "Iface\tDestination\tGateway\n";
  // Destination 00000000 marks the default route; the first such row wins, so wlan0 and not eth1.
  EXPECT_EQ(interfaz_por_defecto(cabecera + "eth0\t0002A8C0\t0\nwlan0\t00000000\t0101A8C0\neth1\t00000000\n"), "wlan0");
  EXPECT_EQ(interfaz_por_defecto(cabecera + "eth0\t0002A8C0\t0\n"), std::nullopt);
  EXPECT_EQ(interfaz_por_defecto("eth0\t00000000\n"), std::nullopt);
  // Linux does not allow these interface names, and as part of a path they would lead to another
  // folder.
  EXPECT_EQ(interfaz_por_defecto(cabecera + "..\t00000000\n"), std::nullopt);
  EXPECT_EQ(interfaz_por_defecto(cabecera + "a/b\t00000000\n"), std::nullopt);
}

TEST(Sonda, PaisDelLocale) {
  EXPECT_EQ(pais_de_locale("es_ES.UTF-8"), "ES");
  EXPECT_EQ(pais_de_locale("C.UTF-8"), "");
  EXPECT_EQ(pais_de_locale("pt_BR"), "BR");
  EXPECT_EQ(pais_de_locale("en.US_x"), "");
}

TEST(Sonda, PaisSegunLasVariables) {
  Maquina m;
  {
    prueba::Variable a("LC_ALL", "en_US.UTF-8"), b("LANG", "es_ES.UTF-8");
    EXPECT_EQ(detectar_hw_linux()["pais"], "US");
  }
  {
    // An empty LC_ALL counts as unset, so LC_MESSAGES decides; its C locale names no country and
    // LANG is not asked.
    prueba::Variable a("LC_ALL", ""), b("LC_MESSAGES", "C.UTF-8"), c("LANG", "es_ES.UTF-8");
    EXPECT_EQ(detectar_hw_linux()["pais"], "");  // only the first variable that is set counts
  }
  {
    prueba::Variable a("LC_ALL", std::nullopt), b("LC_MESSAGES", std::nullopt), c("LANG", std::nullopt);
    EXPECT_EQ(detectar_hw_linux()["pais"], "");
  }
}

TEST(Sonda, Sistema) {
  // The GNU/Linux ending is dropped from the name, and 6.1.0-18-amd64 is cut to its first two
  // numbers.
  EXPECT_EQ(sistema_de("NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "6.1.0-18-amd64"), "Debian 12 / kernel 6.1");
  EXPECT_EQ(sistema_de("NAME=Ubuntu\nVERSION_ID=\"24.04\"\n", "6.8.0-45-generic"), "Ubuntu 24.04 / kernel 6.8");
  EXPECT_EQ(sistema_de("NAME=\"Arch Linux\"\n", "sin-digitos"), "Arch");
  // A name that is just Linux is kept, since cutting the ending would leave nothing; a release
  // without a second number gives no kernel part.
  EXPECT_EQ(sistema_de("NAME=\"Linux\"\n", "6"), "Linux");
  EXPECT_EQ(sistema_de("", ""), "Linux");
  EXPECT_EQ(so_de_os_release("PRETTY_NAME=\"\"Fedora Linux 40\"\"\n"), "Fedora Linux 40");
  EXPECT_EQ(so_de_os_release("PRETTY_NAME= x \n"), " x ");
  EXPECT_EQ(so_de_os_release("NAME=x\n"), "Linux");
}

// --- This machine -----------------------------------------------------------------------------------------------

TEST(Sonda, EnEstaMaquinaDaUnDocumentoBienFormado) {
  const auto doc = detectar_hw_linux();
  ASSERT_TRUE(doc.is_object());
  EXPECT_EQ(doc.size(), 23u);
  EXPECT_TRUE(doc["cpu"]["nombre"].is_string());
  EXPECT_GE(doc["cpu"]["hilos"].get<std::uint64_t>(), 1u);
  EXPECT_GE(doc["cpu"]["nucleos"].get<std::uint64_t>(), 1u);
  // Every processor line of /proc/cpuinfo counts, however many pieces of a page the kernel hands its text in.
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::uint64_t procesadores = 0;
  for (std::string linea; std::getline(cpuinfo, linea);)
    procesadores += linea.starts_with("processor") ? 1 : 0;
  EXPECT_EQ(doc["cpu"]["hilos"].get<std::uint64_t>(), procesadores);
  EXPECT_GE(doc["ram_kb"].get<std::uint64_t>(), 2u * 1048576);
  EXPECT_EQ(doc["ram_kb"].get<std::uint64_t>() % 1048576, 0u);
  for (const char* lista : {"gpus", "ram", "discos", "chasis", "bars", "monitores", "tamanos"})
    EXPECT_TRUE(doc[lista].is_array()) << lista;
  EXPECT_EQ(doc["gpus"].size(), doc["bars"].size());
  EXPECT_EQ(doc["monitores"].size(), doc["tamanos"].size());
  for (const auto& d : doc["discos"])
    EXPECT_GE(d["gb"].get<double>(), 16.0);
  EXPECT_FALSE(doc["build"].get<std::string>().empty());
  // The text written and read again is the same document.
  const auto vuelta = json::parsear_estricto(json::compacto(doc));
  // Stops here on failure, because the next line dereferences the result.
  ASSERT_TRUE(vuelta);
  EXPECT_TRUE(json::iguales(*vuelta, doc));
}

}  // namespace
}  // namespace zidivur::hw
