// The compute phase with scripted children standing in for the program (named through the test hook), and
// the graphics section's closing rows.
#include "bench/lab/grafica_calculo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "bench/lab/datos.h"

namespace zidivur::bench {
namespace {

// Runs the compute phase against shell scripts that print a child's JSON lines, and checks the
// data, rows, warnings and curve left in the Lab. The fixture ties a ContextoGpu to its own lab,
// cancel flag and progress list; hijos writes the script and names it in the environment, which
// must happen before the phase starts a child. A counter file chooses the output of each start, so
// a test that plays a second script deletes it first. The closing tests call cerrar_seccion_gpu
// and the command builders directly, without a child.
const Dato* buscar(const Lab& lab, std::string_view id) {
  for (const auto& d : lab.datos)
    if (d.id == id)
      return &d;
  return nullptr;
}
std::optional<std::string> fila(const Lab& lab, std::string_view nombre) {
  for (const auto& a : lab.ajustes)
    if (a.etiqueta == nombre)
      return a.valor;
  return std::nullopt;
}
bool hay_aviso(const Lab& lab, std::string_view id) {
  for (const auto& a : lab.avisos)
    if (a.id == id)
      return true;
  return false;
}

// The sizes and the curve come in as raw JSON text, so a case can pass null or an empty list where
// a number type could not.
std::string calculo(double lectura, std::string_view visible, std::string_view vram, std::string_view curva) {
  return R"({"calculo":{"lectura":)" + std::to_string(lectura) +
         R"(,"escritura":20,"copia":30,"errores_vram":0,"tflops":1.5,"subida":12.5,"bajada":13.5,"visible_mb":)" +
         std::string(visible) + R"(,"vram_mb":)" + std::string(vram) + R"(,"bloque_mb":256,"curva":)" +
         std::string(curva) + "}}";
}

class FaseCalculo : public testing::Test {
 protected:
  // The process id keeps test processes running at the same time from sharing a script or a
  // counter.
  std::string carpeta = testing::TempDir() + "fase_calculo_" + std::to_string(::getpid());
  std::atomic<bool> cancelar{false};
  Lab lab;
  std::vector<std::pair<std::string, double>> avances;
  ContextoGpu c;
  LimitesHijoGpu limites{.silencio = std::chrono::seconds(30), .espera_fin = std::chrono::milliseconds(400),
                         .rebanada = std::chrono::milliseconds(50)};

  void SetUp() override {
    ::mkdir(carpeta.c_str(), 0700);
    c.r = 3;
    // With these two values the phase starts at 0.7 + 3 × 0.05 = 0.85 and divides the remaining
    // 0.15 among the repetitions.
    c.base = 0.7;
    c.escena = 0.05;
    c.lab = &lab;
    c.cancelar = &cancelar;
    // The phase name is copied, since the view need not outlive the call.
    c.progreso = [this](std::string_view f, double a) { avances.emplace_back(std::string(f), a); };
    c.anotar = anotar_dato;
  }
  void TearDown() override {
    ::unsetenv("ZIDIVUR_BENCH_HIJO_GPU");
    std::filesystem::remove_all(carpeta);
  }
  // One script per repetition: the child counts its runs in a file and plays that run's lines.
  void hijos(const std::vector<std::string>& corridas) {
    const std::string guion = carpeta + "/hijo";
    std::ofstream f(guion);
    // A wrong mode or a missing variable ends the child before it prints, so it shows up as a
    // failed repetition. The counter is read before it is raised: the first start finds no file
    // and plays case 0.
    f << "#!/bin/sh\n[ \"$1\" = --bench-gpu-calculo ] || exit 3\n[ \"$DISABLE_CORVALEN_FPS\" = 1 ] || exit 4\nn=$(cat " << carpeta << "/n 2>/dev/null || echo 0)\n"
      << "echo $((n + 1)) > " << carpeta << "/n\ncase $n in\n";
    // The quoted FIN keeps the shell from expanding anything inside the JSON. A start beyond the
    // list matches no case and prints nothing.
    for (std::size_t i = 0; i < corridas.size(); ++i)
      f << i << ") cat <<'FIN'\n" << corridas[i] << "\nFIN\n;;\n";
    f << "esac\n";
    // Closing writes out the buffered text; Linux can also refuse to execute a file that is still
    // open for writing.
    f.close();
    ::chmod(guion.c_str(), 0700);
    ::setenv("ZIDIVUR_BENCH_HIJO_GPU", guion.c_str(), 1);
  }
};

TEST_F(FaseCalculo, LaTerceraFallaYCuentanLasDosPrimeras) {
  hijos({R"({"info":{"tipo":"dedicada"}})"
         "\n{\"avance\":0.5}\n" +
             calculo(100, "256", "8192", "[[16,20.5],[32,30]]"),
         R"({"info":{"tipo":"dedicada"}})"
         "\n" +
             calculo(110, "24576", "24576", "[[16,21.5],[32,31],[64,40.25]]"),
         R"({"info":{"tipo":"dedicada"}})"
         "\n{\"error\":\"dispositivo: perdido\"}"});
  // The third child's error does not fail the phase, because earlier repetitions have already
  // given values.
  ASSERT_TRUE(fase_calculo_gpu(c, limites));
  const Dato* l = buscar(lab, "gpu.vram.lectura");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->valor, 105);
  EXPECT_EQ(l->unidad, "GB/s");
  // Each repetition gives its curve's last point, here at sizes 32 and 64. The middle, 35.125, is
  // rounded to two decimals.
  const Dato* lat = buscar(lab, "gpu.vram.latencia");
  ASSERT_NE(lat, nullptr);
  EXPECT_EQ(lat->valor, 35.13);  // median of 30 and 40.25
  EXPECT_TRUE(lat->menos_mejor);
  const Dato* e = buscar(lab, "gpu.vram.errores");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->valor, 0);
  EXPECT_FALSE(hay_aviso(lab, "vram_errores"));
  EXPECT_NE(buscar(lab, "gpu.pcie.subida"), nullptr);
  EXPECT_NE(buscar(lab, "gpu.tflops"), nullptr);
  // The second run's curve and state.
  EXPECT_EQ(lab.curva_gpu, (std::vector<PuntoCurva>{{16, 21.5f}, {32, 31}, {64, 40.25f}}));
  // 24576 MB / 1024 = 24 GB; the first run's 256 would have read as off.
  EXPECT_EQ(fila(lab, "Resizable BAR"), "on (24 GB)");
  EXPECT_FALSE(hay_aviso(lab, "rebar"));
  // B′ = 0.85; the first run's 0.5 sits halfway through its third of the rest.
  ASSERT_GE(avances.size(), 4u);
  EXPECT_EQ(avances[0].first, "lab_gpu_calculo");
  EXPECT_NEAR(avances[0].second, 0.85, 1e-6);
  EXPECT_NEAR(avances[1].second, 0.85 + 0.5 * 0.15 / 3, 1e-6);
  EXPECT_NEAR(avances[2].second, 0.85 + 0.15 / 3, 1e-6);
}

TEST_F(FaseCalculo, ResizableBar) {
  struct Caso {
    const char *tipo, *visible, *vram;
    std::optional<std::string> fila;
    bool aviso;
  };
  // The limit lies between 512 and 513 MB visible. An off state warns with 8192 MB of memory but
  // not with 1024. An integrated card or an unknown visible size gives no row at all.
  const Caso casos[] = {
      {"dedicada", "513", "8192", "on (1 GB)", false},
      {"dedicada", "512", "8192", "off (512 MB)", true},
      {"dedicada", "256", "8192", "off (256 MB)", true},
      {"dedicada", "256", "1024", "off (256 MB)", false},
      {"integrada", "256", "8192", std::nullopt, false},
      {"dedicada", "null", "8192", std::nullopt, false},
  };
  for (const auto& k : casos) {
    lab = {};
    // With the old counter the new script would start at case 1, which it does not have, and print
    // nothing.
    std::filesystem::remove(carpeta + "/n");
    c.r = 1;
    hijos({std::string(R"({"info":{"tipo":")") + k.tipo + "\"}}\n" + calculo(1, k.visible, k.vram, "[]")});
    ASSERT_TRUE(fase_calculo_gpu(c, limites));
    EXPECT_EQ(fila(lab, "Resizable BAR"), k.fila) << k.visible << " " << k.tipo;
    EXPECT_EQ(hay_aviso(lab, "rebar"), k.aviso) << k.visible << " " << k.vram;
    EXPECT_EQ(buscar(lab, "gpu.vram.latencia"), nullptr);
  }
}

TEST_F(FaseCalculo, PrimerHijoFallidoNoDejaNadaYErroresAvisan) {
  hijos({R"({"error":"sin_vulkan"})"});
  // A failure of the very first child still returns success and only leaves the section empty.
  ASSERT_TRUE(fase_calculo_gpu(c, limites));
  EXPECT_TRUE(lab.datos.empty());
  EXPECT_TRUE(lab.curva_gpu.empty());

  std::filesystem::remove(carpeta + "/n");
  c.r = 2;
  auto con_errores = calculo(1, "256", "2048", "[]");
  // The 16 is the length of the text being replaced, from the opening quote up to and including
  // the 0.
  con_errores.replace(con_errores.find("\"errores_vram\":0"), 16, "\"errores_vram\":8");
  hijos({con_errores, con_errores});
  ASSERT_TRUE(fase_calculo_gpu(c, limites));
  const Dato* e = buscar(lab, "gpu.vram.errores");
  ASSERT_NE(e, nullptr);
  // Errors are added up over the repetitions, 8 + 8 = 16, where the median used for other values
  // would give 8.
  EXPECT_EQ(e->valor, 16);
  ASSERT_TRUE(hay_aviso(lab, "vram_errores"));
  EXPECT_EQ(lab.avisos.front().n, 16.0f);
}

TEST_F(FaseCalculo, CancelarFallaLaPrueba) {
  // The text closes the here-document early so that the child can sleep, then opens another one to
  // take the FIN that hijos appends; without it the script would not parse as intended.
  hijos({R"({"info":{"tipo":"dedicada"}})"
         "\nFIN\nexec sleep 600\ncat <<'FIN'"});
  // The cancel comes once the repetition has begun, while its child waits.
  c.progreso = [this](std::string_view, double) { cancelar = true; };
  const auto r = fase_calculo_gpu(c, limites);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Prueba cancelada");
  // Already set when the phase would begin: skipped, and the run goes on.
  EXPECT_TRUE(fase_calculo_gpu(c, limites));
}

TEST(CierreGpu, FilasDelFinal) {
  Lab lab;
  lab.gpu = {{.id = "1080p"}, {.id = "1440p", .mhz = 2450}, {.id = "4k", .mhz = 2300}};
  // The highest reading of the resolutions counts, so 78.6 gives 79 °C. ram.temp is hotter but has
  // no gpu prefix and must stay out. The voltage 1.1234 ends as 1.120: two decimals kept, three
  // printed.
  lab.datos = {anotar_dato("gpu.1080p.temp", std::vector{71.4}, "°C", true),
               anotar_dato("gpu.4k.temp", std::vector{78.6}, "°C", true),
               anotar_dato("gpu.4k.vram_temp", std::vector{90.2}, "°C", true),
               anotar_dato("gpu.1080p.voltaje", std::vector{1.1234}, "V", true),
               anotar_dato("ram.temp", std::vector{99.0}, "°C", true)};
  cerrar_seccion_gpu(lab, {.errores = 3, .frenos = {"consumo", "calor"}, .mhz_memoria = 2000, .ventilador = 1650});
  const std::vector<ParTextos> filas = {{"Gráfica frenada por", "consumo, calor"},
                                        {"Gráfica MHz", "2450 MHz"},
                                        {"VRAM MHz", "2000 MHz"},
                                        {"Gráfica temp. máx.", "79 °C"},
                                        {"Gráfica temp. memoria máx.", "90 °C"},
                                        {"Gráfica voltaje máx.", "1.120 V"},
                                        {"Gráfica ventilador máx.", "1650 RPM"}};
  EXPECT_EQ(lab.ajustes, filas);
  ASSERT_EQ(lab.avisos.size(), 1u);
  EXPECT_EQ(lab.avisos[0].id, "errores_gpu");
  EXPECT_EQ(lab.avisos[0].n, 3.0f);

  // Without readings no row is written, not even one with a zero.
  Lab vacio;
  cerrar_seccion_gpu(vacio, {});
  EXPECT_TRUE(vacio.ajustes.empty());
  EXPECT_TRUE(vacio.avisos.empty());
}

TEST(CierreGpu, ElGanchoCambiaSoloElEjecutable) {
  ::unsetenv("ZIDIVUR_BENCH_HIJO_GPU");
  // On Linux this path leads to the running program itself, so the child is the same executable in
  // another mode.
  EXPECT_EQ(orden_calculo().ejecutable, "/proc/self/exe");
  ::setenv("ZIDIVUR_BENCH_HIJO_GPU", "/tmp/otro", 1);
  // The variable is read again on each call, so a change takes effect at once.
  EXPECT_EQ(orden_calculo().ejecutable, "/tmp/otro");
  EXPECT_EQ(orden_calculo().argumentos, std::vector<std::string>{"--bench-gpu-calculo"});
  EXPECT_EQ(orden_escena(1920, 1080, 2).ejecutable, "/tmp/otro");
  ::unsetenv("ZIDIVUR_BENCH_HIJO_GPU");
}

}  // namespace
}  // namespace zidivur::bench
