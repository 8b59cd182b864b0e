// The graphics step on small probe documents (ranking, names, memory, ids, partner, power, Resizable BAR), its
// rules on tables, and nvidia-smi played by a script first on the search path.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "../nucleo/temporal.h"
#include "hw/deteccion.h"
#include "hw/graficas.h"
#include "nucleo/reloj.h"

namespace zidivur::hw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Detection of a document with this processor and these members; the power reader answers 150 W and counts
// its calls.
struct Graficas {
  // Left at its defaults when detection gives no record, so the checks that follow fail without a
  // crash.
  Hw hw;
  // Counted so that a test can tell that the reader was not called from a reader that had no
  // answer.
  int lecturas = 0;
};
// The processor is an argument because the name of an integrated card is worked out from it: a
// plain "AMD Radeon(TM) Graphics" becomes "AMD Radeon 780M" with a Ryzen 7 7840HS.
Graficas detectar(std::string_view cpu, std::string_view miembros) {
  const auto texto = std::string(R"({"cpu":{"nombre":")") + std::string(cpu) + R"("})" +
                     (miembros.empty() ? "" : ",") + std::string(miembros) + "}";
  const auto doc = json::parsear(texto);
  EXPECT_TRUE(doc) << texto;
  Graficas g;
  // The counter is captured by reference, so the calls made during detection are seen in the
  // struct that is returned.
  const auto hw = detectar_hw_de(doc ? *doc : json::Valor(), 1, [&] {
    ++g.lecturas;
    return std::optional<std::uint32_t>(150);
  });
  EXPECT_TRUE(hw) << texto;
  if (hw)
    g.hw = *hw;
  return g;
}

// Takes the memory in GiB and writes it in bytes, as the document has it: 0.5 becomes 536870912.
// The name and the "pnp" text go in unescaped, so a backslash must come already doubled.
std::string gpu(std::string_view nombre, double gib, std::string_view pnp = "") {
  return fmt::format(R"({{"nombre":"{}","vram":{},"pnp":"{}"}})", nombre, static_cast<std::uint64_t>(gib * 1073741824.0),
                     pnp);
}

TEST(Graficas, LaPrincipalYLaLista) {
  struct Caso {
    const char* caso;
    const char* cpu;
    // The raw JSON of the "gpus" member and not a list of cards, so that a case can put something
    // there that is not a list.
    std::string gpus;
    const char* modelo;
    // All the cards joined with " + ", the main one first.
    const char* lista;
    float vram;
  };
  // Shared by the first two cases, which differ only in the order of the two cards.
  const auto radeon = gpu("AMD Radeon(TM) Graphics", 0.5), geforce = gpu("NVIDIA GeForce RTX 4060 Laptop GPU", 8);
  // The main card does not depend on the order of the probe: the GeForce wins before or after the
  // integrated one, and 16 GiB goes before 8. Only cards that rank the same, like "B" and "A",
  // keep their order. Virtual adapters and blank names are left out, while two equal cards are
  // listed twice. Memory is given with one decimal: 15.98 becomes 16.0 and 7.94 becomes 7.9.
  // Memory that is not a number counts as 0 but the card stays.
  const Caso casos[] = {
      {"portatil_geforce_tras_la_integrada", "AMD Ryzen 7 7840HS", "[" + radeon + "," + geforce + "]",
       "NVIDIA GeForce RTX 4060 Laptop GPU", "NVIDIA GeForce RTX 4060 Laptop GPU + AMD Radeon 780M", 8.0f},
      {"portatil_geforce_delante", "AMD Ryzen 7 7840HS", "[" + geforce + "," + radeon + "]",
       "NVIDIA GeForce RTX 4060 Laptop GPU", "NVIDIA GeForce RTX 4060 Laptop GPU + AMD Radeon 780M", 8.0f},
      {"la_de_16_gib_primero", "X", "[" + gpu("AMD Radeon RX 6600", 8) + "," + gpu("AMD Radeon RX 6800", 16) + "]",
       "AMD Radeon RX 6800", "AMD Radeon RX 6800 + AMD Radeon RX 6600", 16.0f},
      {"dos_iguales_se_repiten", "X", "[" + gpu("AMD Radeon RX 6600", 8) + "," + gpu("AMD Radeon RX 6600", 8) + "]",
       "AMD Radeon RX 6600", "AMD Radeon RX 6600 + AMD Radeon RX 6600", 8.0f},
      {"iguales_en_el_orden_de_la_sonda", "X", "[" + gpu("B", 8) + "," + gpu("A", 8) + "]", "B", "B + A", 8.0f},
      {"adaptadores_virtuales_fuera", "X",
       "[" + gpu("Microsoft Basic Display Adapter", 0) + "," + gpu("Parsec Virtual Display Adapter", 0) + "," +
           gpu("NVIDIA GeForce GTX 1660", 6) + "]",
       "NVIDIA GeForce GTX 1660", "NVIDIA GeForce GTX 1660", 6.0f},
      {"sin_nombre_fuera", "X", "[" + gpu(" ", 8) + "," + gpu("Intel UHD Graphics 620", 0) + "]", "Intel UHD Graphics 620",
       "Intel UHD Graphics 620", 0.0f},
      {"15_98_gib", "X", "[" + gpu("A", 15.98) + "]", "A", "A", 16.0f},
      {"7_98_gib", "X", "[" + gpu("A", 7.98) + "]", "A", "A", 8.0f},
      {"7_94_gib", "X", "[" + gpu("A", 7.94) + "]", "A", "A", 7.9f},
      {"vram_que_no_es_numero", "X", R"([{"nombre":"A","vram":"8589934592"}])", "A", "A", 0.0f},
      {"la_integrada_con_su_nombre_real", "Intel Core i5-12400", "[" + gpu("Intel(R) UHD Graphics", 0) + "]",
       "Intel UHD Graphics 730", "Intel UHD Graphics 730", 0.0f},
      {"ninguna", "X", "[]", "", "", 0.0f},
      {"gpus_no_es_lista", "X", R"("nada")", "", "", 0.0f},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const auto g = detectar(c.cpu, R"("gpus":)" + c.gpus);
    EXPECT_EQ(g.hw.gpu_modelo, c.modelo);
    EXPECT_EQ(g.hw.gpus, c.lista);
    EXPECT_EQ(g.hw.gpu_vram_gb, c.vram);
  }
}

TEST(Graficas, MarcaYPotenciaSoloParaNvidia) {
  // The last value is the number of calls expected and also picks the power: 150 W after a call,
  // nothing without one. "Quadro" is known as NVIDIA and "ATI" as AMD although the brand is not
  // written.
  const std::tuple<const char*, const char*, int> casos[] = {
      {"NVIDIA GeForce RTX 4070", "NVIDIA", 1}, {"Quadro RTX 4000", "NVIDIA", 1}, {"AMD Radeon RX 7800 XT", "AMD", 0},
      {"ATI Radeon HD 5450", "AMD", 0},         {"Intel Arc A770", "Intel", 0},   {"ASPEED Graphics Family", "Otra", 0},
  };
  for (const auto& [nombre, marca, lecturas] : casos) {
    const auto g = detectar("X", R"("gpus":[)" + gpu(nombre, 8) + "]");
    EXPECT_EQ(g.hw.gpu_marca, marca) << nombre;
    // The power reader may start an outside program, so for other brands it must not be called at
    // all; looking only at the empty power would not show a needless call.
    EXPECT_EQ(g.lecturas, lecturas) << nombre;
    EXPECT_EQ(g.hw.gpu_w, lecturas ? std::optional<std::uint32_t>(150) : std::nullopt) << nombre;
  }
  // Called directly, because a card with an empty name never becomes the main one in a document.
  EXPECT_EQ(marca_gpu(""), "Otra");
}

TEST(Graficas, IdsYEnsamblador) {
  struct Caso {
    const char* caso;
    // The backslashes are doubled although the string is raw: the text goes into JSON, where "\\"
    // stands for one.
    const char* pnp;
    const char* subsys;
    const char* ensamblador;
    const char* modelo;
  };
  // The subsystem holds the device first and the vendor last, and the result turns them round:
  // E4901DA2 becomes 1DA2:E490. A chip maker's own id names a reference card only on its own chip:
  // 10DE is a Founders Edition on a 10DE card and nobody on a 1002 one. An unknown vendor keeps
  // its ids and has no name. If the device is missing, a digit is not hexadecimal or the subsystem
  // is short, even the ids are empty.
  const Caso casos[] = {
      {"pulse", R"(PCI\\VEN_1002&DEV_7550&SUBSYS_E4901DA2&REV_C0)", "1DA2:E490", "Sapphire", "Pulse"},
      {"sapphire_sin_modelo", R"(PCI\\VEN_1002&DEV_744C&SUBSYS_E4711DA2&REV_C8)", "1DA2:E471", "Sapphire", ""},
      {"minusculas", R"(pci\\ven_1002&dev_7550&subsys_e4901da2&rev_c0)", "1DA2:E490", "Sapphire", "Pulse"},
      {"referencia_amd", R"(PCI\\VEN_1002&DEV_744C&SUBSYS_0E3A1002)", "1002:0E3A", "AMD (referencia)", ""},
      {"founders_edition", R"(PCI\\VEN_10DE&DEV_2786&SUBSYS_16FA10DE)", "10DE:16FA", "NVIDIA Founders Edition", ""},
      {"10de_en_una_amd", R"(PCI\\VEN_1002&DEV_744C&SUBSYS_123410DE)", "10DE:1234", "", ""},
      {"intel_limited_edition", R"(PCI\\VEN_8086&DEV_56A0&SUBSYS_10208086)", "8086:1020", "Intel (Limited Edition)", ""},
      {"8086_en_una_nvidia", R"(PCI\\VEN_10DE&DEV_2786&SUBSYS_10208086)", "8086:1020", "", ""},
      {"msi", R"(PCI\\VEN_10DE&DEV_2786&SUBSYS_51101462)", "1462:5110", "MSI", ""},
      {"vendedor_desconocido", R"(PCI\\VEN_10DE&DEV_2786&SUBSYS_0001ABCD)", "ABCD:0001", "", ""},
      {"subsys_corto", R"(PCI\\VEN_1002&DEV_7550&SUBSYS_E4901DA)", "", "", ""},
      {"sin_dev", R"(PCI\\VEN_1002&SUBSYS_E4901DA2)", "", "", ""},
      {"ven_no_hexadecimal", R"(PCI\\VEN_10G2&DEV_7550&SUBSYS_E4901DA2)", "", "", ""},
      {"vacio", "", "", "", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const auto g = detectar("X", fmt::format(R"("gpus":[{{"nombre":"A","vram":0,"pnp":"{}"}}])", c.pnp));
    EXPECT_EQ(g.hw.gpu_subsys, c.subsys);
    EXPECT_EQ(g.hw.gpu_ensamblador, c.ensamblador);
    EXPECT_EQ(g.hw.gpu_ensamblador_modelo, c.modelo);
  }
  // Here the function gets the text directly, without JSON, so each pair of backslashes in the
  // source is a single one in the string.
  EXPECT_EQ(ids_pnp("PCI\\VEN_1002&DEV_7550&SUBSYS_E4901DA2&REV_C0"), (IdsPci{0x1002, 0x7550, 0x1DA2, 0xE490}));
}

TEST(Graficas, ElPnpDeLaPrincipalPorSuNombre) {
  // The entry of a later adapter with the same name wins, even one the filter leaves out.
  const auto g = detectar("X", R"("gpus":[{"nombre":"A","vram":1,"pnp":"PCI\\VEN_1002&DEV_1&SUBSYS_00011462"},)"
                               R"({"nombre":"A","vram":0,"pnp":"PCI\\VEN_1002&DEV_0002&SUBSYS_00021043"}])");
  // Read from SUBSYS_00021043 of the second entry, although the first is the one that has memory.
  EXPECT_EQ(g.hw.gpu_subsys, "1043:0002");
  EXPECT_EQ(g.hw.gpu_ensamblador, "ASUS");
}

// A card that no name list knows has the empty name: with no main GPU, its ids and window are nobody's.
TEST(Graficas, SinPrincipalNadaDeUnAdaptadorSinNombre) {
  const auto g = detectar("X", R"("gpus":[{"nombre":"","vram":0,"pnp":"PCI\\VEN_1002&DEV_7550&SUBSYS_E4901DA2"}],)"
                               R"("bars":[{"nombre":"","mb":16384}])");
  EXPECT_EQ(g.hw.gpu_modelo, "");
  EXPECT_EQ(g.hw.gpu_subsys, "");
  EXPECT_EQ(g.hw.gpu_ensamblador, "");
  // The value is an optional: this checks that it is empty. One that held false, meaning a small
  // window, would not pass.
  EXPECT_FALSE(g.hw.gpu_rebar);
}

TEST(Graficas, ResizableBar) {
  // Three answers: on, off and not known. The window counts as resized from 1024 MB, so 1023 is
  // off. A size of 0 or one that is not a number is not known, and it still stops the search: a
  // later entry with the same name and 16384 is not looked at.
  const std::pair<const char*, std::optional<bool>> casos[] = {
      {R"([{"nombre":"A","mb":256}])", false},
      {R"([{"nombre":"A","mb":1023}])", false},
      {R"([{"nombre":"A","mb":1024}])", true},
      {R"([{"nombre":"A","mb":16384}])", true},
      {R"([{"nombre":"A","mb":0}])", std::nullopt},
      {R"([{"nombre":"A","mb":"16384"}])", std::nullopt},
      {R"([{"nombre":"B","mb":16384}])", std::nullopt},          // no entry for the main GPU
      {R"([{"nombre":"a","mb":16384}])", std::nullopt},          // the name exactly
      {R"([{"nombre":"A","mb":256},{"nombre":"A","mb":16384}])", false},  // the first entry
      {R"([{"nombre":"A","mb":0},{"nombre":"A","mb":16384}])", std::nullopt},
      {R"("nada")", std::nullopt},
  };
  // The main card is always "A", so only the "bars" member changes from case to case.
  for (const auto& [bars, rebar] : casos)
    EXPECT_EQ(detectar("X", R"("gpus":[)" + gpu("A", 8) + R"(],"bars":)" + bars).hw.gpu_rebar, rebar) << bars;
}

TEST(Graficas, VatiosDeLaSalidaDeNvidiaSmi) {
  // The first field is the default limit and the second the current one; the second is used when
  // the first is not a positive number, as with "[N/A]", "0.00", "-5" or bytes that are no text.
  // 114.50 becomes 115 and 80.4 becomes 80. 1e12 stays at the largest 32-bit value.
  const std::pair<const char*, std::optional<std::uint32_t>> casos[] = {
      {"250.00, 250.00\n", 250},
      {"[N/A], 115.00\n", 115},
      {"[N/A], [N/A]\n", std::nullopt},
      {"[N/A], [N/A]\n250.00, 250.00\n", std::nullopt},  // only the first line
      {"114.50, 200.00", 115},                            // halves away from zero
      {"0.00, 80.4", 80},
      {"-5, 60", 60},
      {" 320 \r\n", 320},
      {"250.00 W, 200", 200},  // a field must be a number and nothing else
      {"1e12", 4294967295u},
      {"", std::nullopt},
      {"\xff\xfe, 90", 90},
  };
  for (const auto& [salida, vatios] : casos)
    EXPECT_EQ(vatios_de_nvidia_smi(salida), vatios) << salida;
}

// --- nvidia-smi played by a script ----------------------------------------------------------------------------

class NvidiaSmiFalso : public testing::Test {
 protected:
  // The script's body after its first line; it goes first on the search path, before the machine's programs.
  void instalar(const std::string& cuerpo) {
    prueba::escribir(carpeta / "nvidia-smi", "#!/bin/sh\n" + cuerpo + "\n");
    // The search path finds only programs that can be run, so the script needs its execute
    // permission; it is set again each time a case rewrites the file.
    fs::permissions(carpeta / "nvidia-smi", fs::perms::owner_all);
  }
  // Must be declared before "camino", whose initial value uses its path: members are built in the
  // order of their declaration.
  prueba::CarpetaTemporal carpeta;
  // The machine's own path stays behind the folder because the scripts need its programs, such as
  // head, tr, sleep and dirname.
  prueba::Variable camino{"PATH", carpeta.ruta().string() + ":" + std::getenv("PATH")};
};

TEST_F(NvidiaSmiFalso, CadaRespuesta) {
  struct Caso {
    const char* caso;
    std::string cuerpo;
    std::optional<std::uint32_t> vatios;
  };
  // The exit matters as much as the output: with status 1 or death by a signal, the printed 250 is
  // discarded. In the case of the arguments the script answers 90 only if it gets exactly the
  // query and the format expected; otherwise it prints nothing and ends with a failure. In the 1
  // MiB case the answer is on the first line and the rest is filler.
  const Caso casos[] = {
      {"los_dos_limites", "echo '250.00, 250.00'", 250},
      {"sin_el_de_fabrica", "echo '[N/A], 115.00'", 115},
      {"ninguno", "echo '[N/A], [N/A]'", std::nullopt},
      {"estado_1", "echo '250.00, 250.00'; exit 1", std::nullopt},
      {"una_segunda_linea", "printf '[N/A], [N/A]\\n300.00, 300.00\\n'", std::nullopt},
      {"los_argumentos", R"([ "$1 $2" = "--query-gpu=power.default_limit,power.limit --format=csv,noheader,nounits" ] && echo 90)",
       90},
      // More than the pipe holds: read while it runs, it ends by itself well before the deadline.
      {"un_mib_de_salida", "echo '170.00, 170.00'; head -c 1048576 /dev/zero | tr '\\0' 'x'", 170},
      {"muerto_por_una_senal", "echo '250.00'; kill -9 $$", std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // Replaces the script of the case before, so the cases must run one after another.
    instalar(c.cuerpo);
    EXPECT_EQ(limite_potencia_nvidia(), c.vatios);
  }
}

TEST_F(NvidiaSmiFalso, SuErrorNoLlegaAlNuestro) {
  instalar("echo 'NVIDIA-SMI has failed' >&2; echo 99");
  // The capture redirects the file descriptor itself, which a child process would inherit, so it
  // also sees what the script writes and not only what this process does.
  testing::internal::CaptureStderr();
  const auto vatios = limite_potencia_nvidia();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // A message on the error output is no failure by itself: with status 0 the answer is still read.
  EXPECT_EQ(vatios, 99u);
}

TEST_F(NvidiaSmiFalso, SinElProgramaNoHayVatios) {
  // Leaves only the folder, in which nothing was installed, so an nvidia-smi that the machine may
  // have is not found either.
  prueba::Variable solo{"PATH", carpeta.ruta().string()};
  EXPECT_EQ(limite_potencia_nvidia(), std::nullopt);
}

// At the deadline (10 s on the program's clock, here a fake one that moves with each 100 ms wait) the program
// is killed and reaped, whether it hangs or never stops writing.
TEST_F(NvidiaSmiFalso, AlPlazoSeMataYSeRecoge) {
  // The first script is silent for longer than the deadline; the second fills the pipe without
  // end, so a reader that waits only for the output to finish would never leave. "exec" puts the
  // program in the place of the shell under the same pid, so the pid written is that of the
  // process to be killed.
  for (const auto* cuerpo : {"echo $$ > \"$(dirname \"$0\")/pid\"; exec sleep 1000",
                             "echo $$ > \"$(dirname \"$0\")/pid\"; exec yes 250"}) {
    SCOPED_TRACE(cuerpo);
    // The file of the previous script would end the wait below at once and give a pid that is
    // already dead.
    fs::remove(carpeta / "pid");
    instalar(cuerpo);
    std::optional<std::uint32_t> vatios;
    // Declared outside the block because the fake clock is gone by the time it is checked.
    reloj::Duracion dormido{};
    {
      reloj::RelojFalso reloj;
      // The fake clock moves only in waits and would reach the deadline before the shell has started: the
      // first wait lets the script write its pid.
      reloj.al_dormir = [&](reloj::Duracion) {
        // This waits in real time, on the thread and not on the program's clock, for 500 × 10 ms =
        // 5 s at most, so a script that never starts cannot hang the test.
        for (int i = 0; i < 500 && !fs::exists(carpeta / "pid"); ++i)
          std::this_thread::sleep_for(10ms);
      };
      vatios = limite_potencia_nvidia();
      dormido = reloj.dormido();
    }
    EXPECT_EQ(vatios, std::nullopt);
    EXPECT_GE(dormido, 10s);
    // Waits of 100 ms reach 10 s after a hundred of them; the margin allows for two more.
    EXPECT_LT(dormido, 10s + 200ms);
    const auto pid = std::stoi(prueba::leer(carpeta / "pid"));
    // Signal 0 sends nothing and only asks whether the pid exists; a killed child that nobody has
    // waited for would still answer 0.
    EXPECT_EQ(::kill(pid, 0), -1);  // neither running nor a zombie
    // ESRCH means that there is no such process. The call also fails with EPERM, for a process
    // that exists and belongs to another user, so -1 alone would not be enough.
    EXPECT_EQ(errno, ESRCH);
  }
}

}  // namespace
}  // namespace zidivur::hw
