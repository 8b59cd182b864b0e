// One full hardware detection on this machine (probe and record, as a refresh runs it, without the sensor
// service) against the two usual inventory tools in the same run: `lshw -short` and `inxi -Fxz`. Wall time is
// what a user waits for; processor time (ours: the calling thread's; theirs: the reaped children's) is printed
// beside it. Goal: at most 0.1 times lshw -short's wall time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "hw/deteccion.h"
#include "informe.h"
#include "mediana.h"
#include "nucleo/proceso.h"
#include "procesador.h"

namespace {
using namespace zidivur;

std::map<std::string, std::vector<double>>& cpu_ms() {
  static std::map<std::string, std::vector<double>> m;
  return m;
}

double ahora() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_DetectarHw(benchmark::State& s) {
  for (auto _ : s) {
    const auto cpu = perf::cpu_del_hilo();
    const auto t = ahora();
    benchmark::DoNotOptimize(hw::detectar_hw());
    s.SetIterationTime(ahora() - t);
    cpu_ms()["BM_DetectarHw"].push_back((perf::cpu_del_hilo() - cpu) * 1e3);
  }
}
BENCHMARK(BM_DetectarHw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void herramienta(benchmark::State& s, const char* nombre, std::vector<std::string> argumentos) {
  for (auto _ : s) {
    const auto cpu = perf::cpu_de_los_hijos();
    const auto t = ahora();
    // Standard output is read whole, as a reader of the report would; a non-zero status still ran in full.
    auto r = proceso::ejecutar({.argumentos = argumentos, .limite = std::chrono::seconds(120)});
    s.SetIterationTime(ahora() - t);
    if (!r || r->senal != 0 || r->agotado || r->salida.empty())
      s.SkipWithError((std::string(argumentos[0]) + " no funciona (scripts/setup lo instala)").c_str());
    cpu_ms()[nombre].push_back((perf::cpu_de_los_hijos() - cpu) * 1e3);
  }
}

void BM_LshwShort(benchmark::State& s) {
  herramienta(s, "BM_LshwShort", {"lshw", "-short"});
}
BENCHMARK(BM_LshwShort)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_InxiFxz(benchmark::State& s) {
  // -c 0: no colours, so the output is the same text whatever the terminal.
  herramienta(s, "BM_InxiFxz", {"inxi", "-Fxz", "-c", "0"});
}
BENCHMARK(BM_InxiFxz)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  perf::Informe informe;  // manual time: wall, in ms
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = perf::sin_figuras(informe))
    return *estado;
  const auto nuestro = informe.mediana("BM_DetectarHw");
  const auto cpu = perf::mediana(cpu_ms()["BM_DetectarHw"]);
  std::printf("detectar_hw: %.2f ms de reloj, %.2f ms de CPU\n", nuestro, cpu);
  for (const auto& [nombre, texto, meta] : {std::tuple{"BM_LshwShort", "lshw -short", " (meta <= 0.1)"},
                                            std::tuple{"BM_InxiFxz", "inxi -Fxz", ""}}) {
    const auto suyo = informe.mediana(nombre);
    if (suyo > 0)
      std::printf("  / %s (%.1f ms de reloj, %.1f ms de CPU) = %.4f de reloj%s, %.4f de CPU\n", texto, suyo,
                  perf::mediana(cpu_ms()[nombre]), nuestro / suyo, meta, cpu / perf::mediana(cpu_ms()[nombre]));
  }
  benchmark::Shutdown();
  return 0;
}
