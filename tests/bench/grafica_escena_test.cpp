// The scene phase with scripted children in place of the program's window mode (named through the test
// hook), a fake AMD card tree for the heat stop, and the graphics section as a whole.
#include "bench/lab/grafica_escena.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "bench/lab/datos.h"

namespace zidivur::bench {
namespace {

namespace fs = std::filesystem;

// Runs the scene phase, alone or through fases_gpu together with the compute phase, with a shell
// script as the child, and checks the points, data, rows, warnings and messages that come out. The
// fixture replaces the sensors with empty samples and no AMD card; the heat test puts in a card
// read from files it changes while the child runs. hijo has to be called before the phase, since
// it writes the script and sets the variable that names it. The closing tests give hand-made
// values straight to identidad_gpu, muestra_gpu and resumir.
const Dato* buscar(const Lab& lab, std::string_view id) {
  for (const auto& d : lab.datos)
    if (d.id == id)
      return &d;
  return nullptr;
}

// Replaces the whole file and creates missing folders. The temporary stream closes at the end of
// its statement, so the text is on file when the function returns and a script can be run.
void escribir(const fs::path& p, std::string_view v) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << v;
}

class FaseEscena : public testing::Test {
 protected:
  fs::path carpeta = fs::path(testing::TempDir()) / ("fase_escena_" + std::to_string(::getpid()));
  std::atomic<bool> cancelar{false};
  Lab lab;
  hw::Hw hw;
  ContextoGpu c;
  SensoresEscena sensores;
  LimitesHijoGpu limites{.silencio = std::chrono::seconds(30), .espera_fin = std::chrono::milliseconds(400),
                         .rebanada = std::chrono::milliseconds(50)};

  void SetUp() override {
    fs::create_directories(carpeta);
    hw.cpu_modelo = "AMD Ryzen 7 7700X";
    hw.gpu_modelo = "Radeon RX 7800 XT";
    c.r = 3;
    c.base = 0.7;
    c.escena = 0.05;
    // The context holds pointers into the fixture, so a test that assigns lab = {} empties the
    // very object the phase fills.
    c.hw = &hw;
    c.lab = &lab;
    c.cancelar = &cancelar;
    c.progreso = [](std::string_view, double) {};
    c.anotar = anotar_dato;
    sensores.abrir = [] { return std::function<sensores::Muestra()>([] { return sensores::Muestra{}; }); };
    sensores.amd = [] { return std::nullopt; };
    // At 50 ms several samples fall within each 0.2 s temperature step of the heat test.
    sensores.periodo = std::chrono::milliseconds(50);
  }
  void TearDown() override {
    ::unsetenv("ZIDIVUR_BENCH_HIJO_GPU");
    fs::remove_all(carpeta);
  }
  // The child's shell body; $1 is the mode, $2 the resolution.
  void hijo(const std::string& cuerpo) {
    const auto guion = carpeta / "hijo";
    // Without the frame-time layer's off switch the child says nothing: the phase would fail.
    escribir(guion, "#!/bin/sh\n[ \"$DISABLE_CORVALEN_FPS\" = 1 ] || exit 4\n" + cuerpo + "\n");
    ::chmod(guion.c_str(), 0700);
    ::setenv("ZIDIVUR_BENCH_HIJO_GPU", guion.c_str(), 1);
  }
};

// The driver name in brackets does not make this another card: it still matches the inventory's
// Radeon RX 7800 XT and raises no warning.
constexpr const char* info_amd =
    R"x(echo '{"info":{"adaptador":"AMD Radeon RX 7800 XT (RADV NAVI32)","driver":"radv Mesa 24","tipo":"dedicada","presentacion":"Fifo","version":2}}')x";

TEST_F(FaseEscena, TresResolucionesYSusPuntos) {
  // The same script answers for each resolution. Its plain text line is not JSON and must be
  // passed over without failing the phase.
  hijo(std::string(info_amd) + R"(
echo 'una línea de registro'
echo '{"avance":0.5}'
echo '{"fin":{"fps":[100,102,98],"p99_ms":12.5,"p999_ms":0,"medida":"gpu","errores":1}}')");
  const auto s = fase_escena_gpu(c, sensores, limites);
  ASSERT_TRUE(s) << s.error();
  ASSERT_EQ(lab.gpu.size(), 3u);
  EXPECT_EQ(lab.gpu[0].id, "1080p");
  EXPECT_EQ(lab.gpu[1].id, "1440p");
  EXPECT_EQ(lab.gpu[2].id, "4k");
  // The middle value of 100, 102 and 98.
  EXPECT_EQ(lab.gpu[0].fps, 100.0f);
  // The slowest frames are given as a time and kept as a rate: 1000 / 12.5 ms = 80. A time of 0
  // means no value, so fps_01 stays empty.
  EXPECT_EQ(lab.gpu[0].fps_1, 80.0f);
  EXPECT_FALSE(lab.gpu[0].fps_01);
  EXPECT_EQ(lab.version_gpu, 2u);
  const Dato* fps = buscar(lab, "gpu.1080p.fps");
  ASSERT_NE(fps, nullptr);
  EXPECT_EQ(fps->valor, 100);
  // The spread in percent: (102 - 98) / 100 = 4.
  EXPECT_EQ(fps->ruido, 4.0f);
  EXPECT_NE(buscar(lab, "gpu.4k.fps_1"), nullptr);
  EXPECT_EQ(buscar(lab, "gpu.1080p.fps_01"), nullptr);
  EXPECT_EQ(buscar(lab, "gpu.1080p.fps_vatio"), nullptr);
  // One error from each of the three children.
  EXPECT_EQ(s->cierre.errores, 3u);
  EXPECT_TRUE(lab.avisos.empty());  // the inventory's card
  EXPECT_EQ(lab.ajustes, (std::vector<ParTextos>{{"Driver", "radv Mesa 24"}}));
}

TEST_F(FaseEscena, ParadaPorCalorSaltaElCalculo) {
  const auto d = carpeta / "tarjeta", h = carpeta / "tarjeta/hwmon/hwmon0";
  escribir(d / "vendor", "0x1002\n");
  escribir(h / "temp1_label", "edge\n");
  // The hwmon files give thousandths of a degree, so this is 70 °C.
  escribir(h / "temp1_input", "70000\n");
  const auto tarjeta = tarjeta_amd_de(d, h);
  ASSERT_TRUE(tarjeta);
  // The lambda keeps its own copy of the card but reads the files anew on each call, which is how
  // the script's writes reach the phase.
  sensores.amd = [t = *tarjeta] { return leer_sensores_amd_de(t); };
  // The card warms while the child renders and never ends by itself; a compute child would leave a mark.
  hijo("[ \"$1\" = --bench-gpu-calculo ] && { touch " + (carpeta / "calculo").string() + "; exit 0; }\necho $$ > " +
       (carpeta / "pid").string() + "\n" + info_amd + R"(
echo '{"avance":0.2}'
for t in 80000 85000 89900 90000; do echo $t > )" + (h / "temp1_input").string() + R"(; sleep 0.2; echo '{"avance":0.3}'; done
exec sleep 600)");
  const auto s = fases_gpu(c, sensores, limites);
  ASSERT_TRUE(s) << s.error();
  // A stop for heat is a successful result with this flag set, not an error; the flag is what
  // keeps the compute phase from starting.
  EXPECT_TRUE(s->parada_calor_escena);
  ASSERT_EQ(lab.avisos.size(), 1u);
  EXPECT_EQ(lab.avisos[0].id, "parada_calor_gpu");
  // The warning carries the reading that caused the stop; stopping one step earlier would have
  // left 89.9.
  EXPECT_EQ(lab.avisos[0].n, 90.0f);
  EXPECT_FALSE(lab.avisos[0].m);
  EXPECT_TRUE(lab.gpu.empty());
  EXPECT_TRUE(lab.datos.empty());
  EXPECT_FALSE(fs::exists(carpeta / "calculo"));
  pid_t pid = 0;
  // exec keeps the process id, so the number the shell wrote also belongs to the sleep that
  // replaced it.
  std::ifstream(carpeta / "pid") >> pid;
  ASSERT_GT(pid, 0);
  // Signal 0 delivers nothing and only asks whether the process exists; a dead child nobody had
  // waited for would still answer 0.
  EXPECT_NE(::kill(pid, 0), 0);  // killed and reaped
}

TEST_F(FaseEscena, FallosDelHijo) {
  struct Caso {
    std::string cuerpo;
    std::string mensaje;
    std::chrono::milliseconds silencio{30000};
  };
  // A missing Vulkan has its own message, while other errors show their code in brackets. A child
  // that ends without a result counts as cerrada, and one that reports being cancelled gives the
  // same text as the user's cancel.
  const Caso casos[] = {
      {R"(echo '{"error":"sin_vulkan"}')",
       "Tu gráfica no tiene Vulkan (o su driver es muy antiguo): actualiza el driver de la gráfica para pasar esta "
       "prueba."},
      {std::string(info_amd) + "\necho '{\"error\":\"gpu_colgada\"}'",
       "La prueba de la gráfica falló (gpu_colgada). Actualiza el driver de la gráfica y vuelve a probar."},
      {std::string(info_amd) + "\necho 'registro'\nexec sleep 600",
       "La prueba de la gráfica falló (sin_respuesta). Actualiza el driver de la gráfica y vuelve a probar.",
       std::chrono::milliseconds(300)},
      {std::string(info_amd), "La prueba de la gráfica falló (cerrada). Actualiza el driver de la gráfica y vuelve a probar."},
      {std::string(info_amd) + "\necho '{\"cancelada\":true}'", "Prueba cancelada"},
  };
  for (const auto& k : casos) {
    lab = {};
    hijo(k.cuerpo);
    // Set in each round, so the 300 ms of the silent case does not carry over to the next one.
    limites.silencio = k.silencio;
    const auto s = fases_gpu(c, sensores, limites);
    ASSERT_FALSE(s) << k.cuerpo;
    EXPECT_EQ(s.error(), k.mensaje);
  }
  // The cancel flag, seen between waits.
  hijo(std::string(info_amd) + "\nexec sleep 600");
  // The silence limit is back at 30 s here, so it is the flag and not a timeout that ends the
  // sleeping child.
  c.progreso = [this](std::string_view, double) { cancelar = true; };
  const auto s = fases_gpu(c, sensores, limites);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "Prueba cancelada");
}

TEST(IdentidadGpu, TablaDeTarjetas) {
  struct Caso {
    const char *cpu, *inventario, *adaptador, *tipo;
    std::optional<std::string> aviso;
    std::string modelo;
  };
  // The generic "AMD Radeon Graphics" takes its model from the processor: a 7840HS makes it a
  // 780M, which then agrees or not with the inventory. An empty inventory has nothing to
  // contradict, so there is no warning and the model stays empty.
  const Caso casos[] = {
      {"AMD Ryzen 7 7700X", "Radeon RX 7800 XT", "AMD Radeon RX 7800 XT", "dedicada", std::nullopt, "Radeon RX 7800 XT"},
      {"AMD Ryzen 7 7840HS", "NVIDIA GeForce RTX 4070", "AMD Radeon 780M", "integrada", "integrada_en_vez",
       "AMD Radeon 780M"},
      {"AMD Ryzen 7 7840HS", "NVIDIA GeForce RTX 4070", "AMD Radeon Graphics", "integrada", "integrada_en_vez",
       "AMD Radeon 780M"},
      {"AMD Ryzen 7 7840HS", "AMD Radeon 780M", "AMD Radeon Graphics", "integrada", std::nullopt,
       "AMD Radeon 780M"},
      {"Intel Core i5-12400", "NVIDIA GeForce RTX 3060", "AMD Radeon RX 6600", "dedicada", "otra_grafica",
       "AMD Radeon RX 6600"},
      {"Intel Core i5-12400", "", "llvmpipe", "dedicada", std::nullopt, ""},
  };
  for (const auto& k : casos) {
    Lab lab;
    lab.piezas = Piezas{};
    lab.piezas->gpu_modelo = k.inventario;
    // A brand that no card has, so the branch without a warning can show that it was left alone.
    lab.piezas->gpu_marca = "X";
    hw::Hw hw;
    hw.cpu_modelo = k.cpu;
    hw.gpu_modelo = k.inventario;
    identidad_gpu(lab, hw, {.adaptador = k.adaptador, .driver = "", .tipo = k.tipo}, EnlacePcie{4, 16});
    if (k.aviso) {
      ASSERT_EQ(lab.avisos.size(), 1u) << k.adaptador;
      EXPECT_EQ(lab.avisos[0].id, *k.aviso);
      EXPECT_EQ(lab.avisos[0].texto, k.adaptador);
      EXPECT_EQ(lab.piezas->gpu_marca, k.adaptador[0] == 'A' ? "AMD" : "NVIDIA");
    } else {
      EXPECT_TRUE(lab.avisos.empty()) << k.adaptador;
      EXPECT_EQ(lab.piezas->gpu_marca, "X");
    }
    EXPECT_EQ(lab.piezas->gpu_modelo, k.modelo) << k.adaptador;
    EXPECT_EQ(lab.gpu_modelo, k.modelo);
    // The link row appears in each case, but the empty driver text gives no Driver row.
    EXPECT_EQ(lab.ajustes, (std::vector<ParTextos>{{"PCIe", "4.0 x16"}}));
  }
}

TEST(ResumenGpu, MuestrasYRazones) {
  sensores::Muestra v;
  v.gpu_consumo = 98;
  v.gpu_consumo_w = 0.8f;
  // A clock of 0 counts as no reading.
  v.gpu_mhz = 0;
  LecturaAmd amd;
  amd.razones = {"calor", "otra"};
  amd.vddgfx = 1.05f;
  const auto m = muestra_gpu(v, amd);
  // The load of 98, the reason "calor" and the unknown "otra" together set all three bits, which
  // resumir turns into consumo, calor and hardware.
  EXPECT_EQ(m.frenos, 1 | 2 | 4);
  EXPECT_FALSE(m.mhz);
  // One power-limited sample of four is a reason; one of five is not.
  std::vector<MuestraGpu> ms(4);
  ms[0] = m;
  ms[1].vatios = 1.4f;
  auto r = resumir(ms);
  EXPECT_EQ(r.frenos, (std::vector<std::string>{"consumo", "calor", "hardware"}));
  EXPECT_EQ(r.vatios, 1.0f);
  EXPECT_EQ(r.voltaje, 1.05f);
  // The fifth sample lowers the share from 25 to 20 percent, and the other two reasons drop out
  // along with the power limit.
  ms.emplace_back();
  EXPECT_TRUE(resumir(ms).frenos.empty());
  ms[2].enlace = EnlacePcie{4, 8};
  ms[3].enlace = EnlacePcie{3, 16};
  ms[4].enlace = EnlacePcie{4, 16};
  // The result is highest in both generation and width, not 4.0 x8 or 3.0 x16.
  EXPECT_EQ(resumir(ms).enlace, (EnlacePcie{4, 16}));
}

}  // namespace
}  // namespace zidivur::bench
