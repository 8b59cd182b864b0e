// The live sample's cost: processor time of one tomar_lectura (the HUD takes one per refresh, the page one
// per second) on the AMD desktop's fixture tree behind the system's roots and on this machine's own /sys and
// /proc, against the processor time of one `sensors -j` run (lm-sensors) in the same run, the plainest way
// to read a machine's sensors. No sensor service listens: its connection fails at once, once per 0.9 s.
// Goals: under 200 µs per sample, and at most 0.05 times sensors -j.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "../tests/comun/arbol.h"
#include "nucleo/proceso.h"
#include "sensores/muestra.h"
#include "sensores/servicio.h"
#include "informe.h"
#include "procesador.h"

namespace {
namespace fs = std::filesystem;
using namespace zidivur;
using perf::cpu_de_los_hijos;
using perf::cpu_del_hilo;

// The AMD desktop's tree in a temporary folder (the fixture is not touched), with an empty run root.
struct Arbol {
  fs::path raiz = fs::temp_directory_path() / ("zidivur-sensores-" + std::to_string(::getpid()));
  Arbol() {
    fs::copy(fs::path(ZIDIVUR_DATOS_SENSORES) / "escritorio-amd", raiz, fs::copy_options::recursive);
    fs::create_directories(raiz / "run");
  }
  ~Arbol() {
    std::error_code ec;
    fs::remove_all(raiz, ec);
  }
};

void medir(benchmark::State& s) {
  sensores::olvidar_tomar_lectura();
  sensores::olvidar_lectura_servicio();
  (void)sensores::tomar_lectura(true);  // detection, once per sampling loop
  for (auto _ : s) {
    const auto antes = cpu_del_hilo();
    benchmark::DoNotOptimize(sensores::tomar_lectura(true));
    s.SetIterationTime(cpu_del_hilo() - antes);
  }
}

void BM_TomarLecturaEscritorioAmd(benchmark::State& s) {
  static Arbol arbol;
  ::setenv("ZIDIVUR_RAIZ_SYS", (arbol.raiz / "sys").c_str(), 1);
  ::setenv("ZIDIVUR_RAIZ_PROC", (arbol.raiz / "proc").c_str(), 1);
  ::setenv("ZIDIVUR_RAIZ_RUN", (arbol.raiz / "run").c_str(), 1);
  medir(s);
}
BENCHMARK(BM_TomarLecturaEscritorioAmd)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_TomarLecturaEstaMaquina(benchmark::State& s) {
  for (const char* v : {"ZIDIVUR_RAIZ_SYS", "ZIDIVUR_RAIZ_PROC", "ZIDIVUR_RAIZ_RUN"})
    ::unsetenv(v);
  medir(s);
}
BENCHMARK(BM_TomarLecturaEstaMaquina)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SensorsJ(benchmark::State& s) {
  for (auto _ : s) {
    const auto antes = cpu_de_los_hijos();
    // "No sensors found" (status 1) on a machine without sensor chips is still a full run.
    auto r = proceso::ejecutar({.argumentos = {"sensors", "-j"}, .limite = std::chrono::seconds(30)});
    if (!r || r->senal != 0 || r->agotado)
      s.SkipWithError("sensors -j no funciona (¿falta lm-sensors? scripts/setup lo instala)");
    s.SetIterationTime(cpu_de_los_hijos() - antes);
  }
}
BENCHMARK(BM_SensorsJ)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  perf::Informe informe;  // manual time: CPU, in µs
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = perf::sin_figuras(informe))
    return *estado;
  const auto sensors = informe.mediana("BM_SensorsJ");
  for (const auto& [nombre, texto] : {std::pair{"BM_TomarLecturaEscritorioAmd", "escritorio AMD"},
                                      std::pair{"BM_TomarLecturaEstaMaquina", "esta máquina"}}) {
    const auto nuestro = informe.mediana(nombre);
    std::printf("tomar_lectura, %s: %.1f µs de CPU por muestra (meta < 200)\n", texto, nuestro);
    if (sensors > 0)
      std::printf("  / sensors -j (%.0f µs) = %.4f (meta <= 0.05)\n", sensors, nuestro / sensors);
  }
  benchmark::Shutdown();
  return 0;
}
