// The lab's side of the GPU children: each kind of line read into its record, and whole children played by
// small shell scripts (the real child is started the same way, as a program with arguments).
#include "bench/lab/hijo_gpu.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <thread>

namespace zidivur::bench {
namespace {

TEST(MensajesGpu, TablaDeLineas) {
  struct Caso {
    const char* linea;
    bool mensaje;
    std::function<void(const MensajeGpu&)> comprobar = nullptr;
  };
  const Caso casos[] = {
      {R"({"avance":0.25,"otro":{"x":[1,2]}})", true, [](auto& m) { EXPECT_EQ(m.avance, 0.25f); }},
      {" \t{\"avance\":1}\r\n ", true, [](auto& m) { EXPECT_EQ(m.avance, 1.0f); }},
      {R"({"avance":"0.25"})", false},
      {R"({"fin":{"p99_ms":null}})", false},
      {"hola mundo", false},
      {"", false},
      {R"({"avance":1} x)", false},
      {R"([{"avance":1}])", false},
      {R"({"error":null})", true,
       [](auto& m) { EXPECT_TRUE(!m.error && !m.fin && !m.info && !m.avance && !m.cancelada); }},
      {R"({"fin":{}})", true, [](auto& m) { ASSERT_TRUE(m.fin); EXPECT_TRUE(m.fin->fps.empty()); }},
      {R"({"cancelada":false})", true, [](auto& m) { EXPECT_EQ(m.cancelada, false); }},
      {R"({"cancelada":1})", false},
      {R"({"avance":0.1,"avance":0.2})", false},
      {R"({"info":{"tipo":"otra","tipo":"dedicada"}})", false},
      {R"({"info":{"adaptador":null}})", false},
      {R"({"info":{"version":4294967296}})", false},
      {R"({"fin":{"errores":-1}})", false},
      {R"({"fin":{"errores":1.5}})", false},
      {R"({"fin":{"fps":[60.5,"x"]}})", false},
      {R"({"info":{"adaptador":"llvmpipe","driver":"","tipo":"otra","presentacion":"Fifo","version":2}})", true,
       [](auto& m) {
         ASSERT_TRUE(m.info);
         EXPECT_EQ(m.info->adaptador, "llvmpipe");
         EXPECT_EQ(m.info->version, 2u);
       }},
      {R"({"fin":{"fps":[59.50,61.25],"p99_ms":20.125,"p999_ms":33.000,"fotogramas":1400,"medida":"gpu",)"
       R"("errores":0,"gemas":28953},"error":"x"})",
       true,
       [](auto& m) {
         ASSERT_TRUE(m.fin);
         EXPECT_EQ(m.fin->fps, (std::vector<double>{59.5, 61.25}));
         EXPECT_EQ(m.fin->p99_ms, 20.125);
         EXPECT_EQ(m.fin->medida, "gpu");
         EXPECT_EQ(m.error, "x");
       }},
  };
  for (const auto& c : casos) {
    const auto m = leer_mensaje_gpu(c.linea);
    EXPECT_EQ(m.has_value(), c.mensaje) << c.linea;
    if (m && c.comprobar)
      c.comprobar(*m);
  }
  // A nesting deeper than any line of the child's is refused without walking it.
  EXPECT_FALSE(leer_mensaje_gpu(std::string(100000, '[') + std::string(100000, ']')));
  EXPECT_FALSE(leer_mensaje_gpu(R"({"avance":0.5,"x":")" + std::string(largo_maximo_linea, 'a') + "\"}"));
}

TEST(MensajesGpu, LineasDelCalculo) {
  const auto m = leer_mensaje_calculo(
      R"({"calculo":{"lectura":410.25,"escritura":380.00,"copia":350.10,"errores_vram":null,"tflops":12.500,)"
      R"("subida":null,"bajada":24.60,"visible_mb":256,"vram_mb":8192,"bloque_mb":512,"curva":[[16,85.3],[32,120]]}})");
  ASSERT_TRUE(m && m->calculo);
  EXPECT_EQ(m->calculo->lectura, 410.25);
  EXPECT_FALSE(m->calculo->errores_vram);
  EXPECT_FALSE(m->calculo->subida);
  EXPECT_EQ(m->calculo->bajada, 24.6);
  EXPECT_EQ(m->calculo->vram_mb, 8192u);
  ASSERT_EQ(m->calculo->curva.size(), 2u);
  EXPECT_EQ(m->calculo->curva[1], (std::pair<std::uint32_t, float>{32, 120.0f}));
  EXPECT_FALSE(leer_mensaje_calculo(R"({"calculo":{"curva":[[16]]}})"));
  EXPECT_FALSE(leer_mensaje_calculo(R"({"calculo":{"curva":[[-16,85.3]]}})"));
  EXPECT_FALSE(leer_mensaje_calculo(R"({"calculo":{"lectura":null}})"));
  // The window mode's members mean nothing here and are not read.
  EXPECT_TRUE(leer_mensaje_calculo(R"({"cancelada":"sí","fin":3,"avance":0.05})"));
}

TEST(MensajesGpu, Utf8) {
  EXPECT_TRUE(utf8_valido("añadido € 𝄞"));
  for (const char* malo : {"\xff", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "a\xc3"})
    EXPECT_FALSE(utf8_valido(malo)) << malo;
}

// A child played by the shell: its lines are the script's.
OrdenHijoGpu guion(const std::string& texto) {
  return {.ejecutable = "/bin/sh", .argumentos = {"-c", texto}};
}

// Whether a process of this number still runs (a zombie, killed but not yet reaped by whoever adopted
// it, does not).
bool vive(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string linea;
  if (!std::getline(f, linea))
    return false;
  const auto p = linea.rfind(')');
  return p != std::string::npos && p + 2 < linea.size() && linea[p + 2] != 'Z';
}

pid_t leer_pid(const std::string& ruta) {
  std::ifstream f(ruta);
  pid_t p = -1;
  f >> p;
  return p;
}

class HijoGpuPrueba : public testing::Test {
 protected:
  std::atomic<bool> cancelar{false};
  std::vector<float> avances;
  std::function<void(float)> anotar = [this](float p) { avances.push_back(p); };
  // Silence is given up on only after 30 s, so that a loaded machine's slow start is no failure; the one test
  // of silence shortens it.
  LimitesHijoGpu limites{.silencio = std::chrono::seconds(30), .espera_fin = std::chrono::milliseconds(400),
                         .rebanada = std::chrono::milliseconds(50)};
  std::string pids = testing::TempDir() + "hijo_gpu_pids_" + std::to_string(::getpid());
  void TearDown() override { std::remove(pids.c_str()); }
};

TEST_F(HijoGpuPrueba, CorridaCompleta) {
  const auto s = correr_hijo_escena(guion(R"(
    echo '{"info":{"adaptador":"llvmpipe","driver":"llvmpipe Mesa","tipo":"otra","presentacion":"Fifo","version":2}}'
    echo 'una línea que no es un mensaje'
    echo '{"avance":0.010}'
    printf '{"avance":0.500}\r\n'
    echo '{"fin":{"fps":[61.20],"p99_ms":18.000,"p999_ms":20.000,"fotogramas":700,"medida":"gpu","errores":0,"gemas":28953}}'
    echo '{"error":"no se lee"}'
  )"),
                                    cancelar, anotar, limites);
  ASSERT_TRUE(s.resultado) << s.fallo.value_or("");
  EXPECT_FALSE(s.fallo);
  EXPECT_EQ(s.resultado->fps, std::vector<double>{61.2});
  ASSERT_TRUE(s.info);
  EXPECT_EQ(s.info->tipo, "otra");
  EXPECT_EQ(avances, (std::vector<float>{0.01f, 0.5f}));
}

TEST_F(HijoGpuPrueba, FinalesDelHijo) {
  struct Caso {
    const char* guion;
    bool resultado, cancelada;
    std::optional<std::string> fallo;
  } const casos[] = {
      {R"(echo '{"fin":{},"error":"ignorado"}')", true, false, std::nullopt},
      {R"(echo '{"error":"sin_vulkan"}')", false, false, "sin_vulkan"},
      {R"(echo '{"info":{}}'; echo '{"cancelada":false}')", false, true, std::nullopt},
      {R"(echo '{"info":{}}')", false, false, "cerrada"},
      // The reader stops at bytes that are not text: what follows them is never seen.
      {R"(printf '\377\n{"fin":{}}\n')", false, false, "cerrada"},
      // Its standard input and error are the null device.
      {R"(echo "{\"error\":\"$(readlink /proc/$$/fd/0) $(readlink /proc/$$/fd/2)\"}")", false, false,
       "/dev/null /dev/null"},
  };
  for (const auto& c : casos) {
    const auto s = correr_hijo_escena(guion(c.guion), cancelar, anotar, limites);
    EXPECT_EQ(s.resultado.has_value(), c.resultado) << c.guion;
    EXPECT_EQ(s.cancelada, c.cancelada) << c.guion;
    EXPECT_EQ(s.fallo, c.fallo) << c.guion;
  }
  const auto s = correr_hijo_escena({.ejecutable = "/no/existe", .argumentos = {}}, cancelar, anotar, limites);
  EXPECT_EQ(s.fallo, "No such file or directory");
}

TEST_F(HijoGpuPrueba, HijoCalladoSeMata) {
  limites.silencio = std::chrono::milliseconds(400);
  // The child and what it started share its group: both are gone when the lab gives up.
  const auto s = correr_hijo_escena(
      guion("echo $$ > " + pids + "; echo '{\"info\":{}}'; sleep 600 & echo $! >> " + pids + "; wait"), cancelar,
      anotar, limites);
  EXPECT_EQ(s.fallo, "sin_respuesta");
  std::ifstream f(pids);
  pid_t a = -1, b = -1;
  f >> a >> b;
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_FALSE(vive(a));
  // The grandchild was killed with the group, but dies on its own time slice.
  for (int i = 0; i < 500 && vive(b); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(vive(b));
}

TEST_F(HijoGpuPrueba, CancelarMataAlHijo) {
  anotar = [this](float) { cancelar = true; };
  const auto s = correr_hijo_escena(guion("echo $$ > " + pids + "; echo '{\"avance\":0.100}'; exec sleep 600"),
                                    cancelar, anotar, limites);
  EXPECT_TRUE(s.cancelada);
  EXPECT_FALSE(s.fallo);
  EXPECT_FALSE(vive(leer_pid(pids)));
}

TEST_F(HijoGpuPrueba, HijoQueIgnoraTermSeMataTrasSuFin) {
  const auto antes = std::chrono::steady_clock::now();
  const auto s = correr_hijo_calculo(
      guion("trap '' TERM; echo $$ > " + pids + R"(; echo '{"calculo":{"tflops":1.5}}'; exec sleep 600)"), cancelar,
      anotar, limites);
  ASSERT_TRUE(s.resultado);
  EXPECT_EQ(s.resultado->tflops, 1.5);
  EXPECT_FALSE(vive(leer_pid(pids)));
  // It was given its time to end before it was killed.
  EXPECT_GE(std::chrono::steady_clock::now() - antes, limites.espera_fin);
}

TEST(OrdenesGpu, ArgumentosDelLab) {
  EXPECT_EQ(orden_escena(2560, 1440, 2).argumentos,
            (std::vector<std::string>{"--bench-gpu", "--res=2560x1440", "--pasadas=2", "--calentar=3"}));
  EXPECT_EQ(orden_escena(2560, 1440, 2).ejecutable, "/proc/self/exe");
  EXPECT_EQ(orden_calculo().argumentos, std::vector<std::string>{"--bench-gpu-calculo"});
}

}  // namespace
}  // namespace zidivur::bench
