// The program itself in its window mode, on a display of its own with lavapipe, read as the lab reads it.
#include <gtest/gtest.h>

#include <future>
#include <sstream>

#include "../comun/arbol.h"
#include "nucleo/proceso.h"

namespace zidivur {
namespace {

using proceso::Orden;
using proceso::Salida;

const std::vector<std::pair<std::string, std::string>> validacion = {
    {"VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation"},
    {"VK_LAYER_ENABLES", "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT"}};

Orden corrida(bool permitir_cpu) {
  Orden o{.argumentos = {ZIDIVUR_PROGRAMA, "--bench-gpu", "--res=640x360", "--pasadas=1", "--calentar=1"},
          .limite = std::chrono::minutes(5),
          .entorno = validacion};
  if (permitir_cpu)
    o.entorno.emplace_back("ZIDIVUR_BENCH_PERMITIR_CPU", "1");
  return o;
}

std::vector<std::string> lineas(const std::string& texto) {
  std::vector<std::string> r;
  std::istringstream f(texto);
  for (std::string l; std::getline(f, l);)
    r.push_back(l);
  return r;
}

// Runs xdotool on the program's window once it exists.
void en_la_ventana(std::vector<std::string> orden) {
  std::vector<std::string> a = {"xdotool", "search", "--sync", "--name", "Corvalen BenchQor"};
  a.insert(a.end(), orden.begin(), orden.end());
  const auto s = proceso::ejecutar({.argumentos = a, .limite = std::chrono::minutes(2)});
  ASSERT_TRUE(s && s->exito()) << (s ? s->error : s.error());
}

void comprobar_corrida(const Salida& s) {
  EXPECT_EQ(s.codigo, 0) << s.error;
  // Nothing from the GPU layer's messenger: the validation layer found nothing.
  EXPECT_EQ(s.error.find("vulkan: "), std::string::npos) << s.error;
  const auto l = lineas(s.salida);
  ASSERT_GE(l.size(), 2u) << s.salida;
  EXPECT_EQ(l.front().rfind(R"({"info":{"adaptador":")", 0), 0u) << l.front();
  EXPECT_NE(l.front().find(R"("tipo":"otra","presentacion":")"), std::string::npos) << l.front();
  EXPECT_NE(l.front().find(R"(,"version":2}})"), std::string::npos) << l.front();
  double antes = 0;
  for (std::size_t i = 1; i + 1 < l.size(); ++i) {
    ASSERT_EQ(l[i].rfind(R"({"avance":)", 0), 0u) << l[i];
    const double p = std::stod(l[i].substr(10));
    EXPECT_GE(p - antes, 0.01) << l[i];
    EXPECT_EQ(l[i].size(), std::string(R"({"avance":0.123})").size()) << l[i];
    antes = p;
  }
}

TEST(BenchGpuExtremo, CorridaCompleta) {
  const auto s = proceso::ejecutar(corrida(true));
  ASSERT_TRUE(s) << s.error();
  comprobar_corrida(*s);
  const auto l = lineas(s->salida);
  // The run lasts its seconds whatever the device's pace: on a busy machine lavapipe draws only a few frames,
  // and one progress line is what is sure.
  EXPECT_GE(l.size(), 3u) << "sin líneas de avance";
  const auto& fin = l.back();
  EXPECT_EQ(fin.rfind(R"({"fin":{"fps":[)", 0), 0u) << fin;
  EXPECT_NE(fin.find(R"(,"medida":"gpu","errores":0,"gemas":28953}})"), std::string::npos) << fin;
}

TEST(BenchGpuExtremo, SinElPermisoElProcesadorNoVale) {
  const auto s = proceso::ejecutar(corrida(false));
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->codigo, 0);
  EXPECT_EQ(s->salida, "{\"error\":\"sin_vulkan\"}\n");
}

TEST(BenchGpuExtremo, SinPantalla) {
  auto o = corrida(true);
  o.entorno.emplace_back("DISPLAY", ":1999");
  o.entorno.emplace_back("WAYLAND_DISPLAY", "no-existe-74");
  const auto s = proceso::ejecutar(o);
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->codigo, 0);
  const auto l = lineas(s->salida);
  ASSERT_EQ(l.size(), 1u) << s->salida;
  EXPECT_EQ(l[0].rfind(R"({"error":"ventana: )", 0), 0u) << l[0];
}

TEST(BenchGpuExtremo, EscapeCancela) {
  auto corre = std::async(std::launch::async, [] { return proceso::ejecutar(corrida(true)); });
  en_la_ventana({"key", "Escape"});
  const auto s = corre.get();
  ASSERT_TRUE(s) << s.error();
  comprobar_corrida(*s);
  EXPECT_EQ(lineas(s->salida).back(), R"({"cancelada":true})");
}

TEST(BenchGpuExtremo, CambiarElTamanoNoCortaLaCorrida) {
  auto corre = std::async(std::launch::async, [] { return proceso::ejecutar(corrida(true)); });
  en_la_ventana({"windowsize", "800", "800"});
  const auto s = corre.get();
  ASSERT_TRUE(s) << s.error();
  comprobar_corrida(*s);
  EXPECT_EQ(lineas(s->salida).back().rfind(R"({"fin":)", 0), 0u) << s->salida;
}

TEST(BenchGpuExtremo, ElLabSeVaYElHijoTerminaConUno) {
  // The reader takes the first line and goes: the next line the child writes fails, and it ends with 1.
  const auto s = proceso::ejecutar(
      {.argumentos = {"bash", "-c", std::string("'") + ZIDIVUR_PROGRAMA +
                                        "' --bench-gpu --res=640x360 --pasadas=1 --calentar=1 | head -n 1 >/dev/null; "
                                        "echo ${PIPESTATUS[0]}"},
       .limite = std::chrono::minutes(5),
       .entorno = {{"ZIDIVUR_BENCH_PERMITIR_CPU", "1"}}});
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->salida, "1\n");
}

}  // namespace
}  // namespace zidivur
