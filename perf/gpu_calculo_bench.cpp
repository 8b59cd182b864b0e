// The GPU benchmark's compute mode and the lab's graphics phases, on lavapipe:
// - the child's read rate against a bare timed loop of the same read dispatch in the same process (goal ≥ 0.97);
// - that read rate against likwid-bench's load kernel on every CPU this process may use, in the same run
//   (reported: lavapipe's device memory is host memory);
// - the lab phases' own processor time (spawning, reading lines, sampling the card) against the run time of
//   scripted children that only wait, goal under 1 %.
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "bench/lab/datos.h"
#include "bench/lab/grafica_escena.h"
#include "bench_gpu/calculo.h"
#include "likwid.h"
#include "mediana.h"

namespace {

using namespace zidivur;
using Reloj = std::chrono::steady_clock;

double cpu_propia() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

unsigned cpus_propias() {
  cpu_set_t c;
  CPU_ZERO(&c);
  ::sched_getaffinity(0, sizeof c, &c);
  return static_cast<unsigned>(CPU_COUNT(&c));
}

double segundos(Reloj::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The bare loop: one submission of c read dispatches timed by the clock around it, best of seven, c sized to
// about 80 ms as the child sizes its batches.
double lectura_desnuda(bench_gpu::BancoCalculo& b) {
  const auto medir = [&](std::uint32_t c) {
    const auto t0 = Reloj::now();
    bench_gpu::despachar_lecturas(b, c);
    return segundos(Reloj::now() - t0);
  };
  medir(1);
  const std::uint32_t c = bench_gpu::operaciones_lote(medir(1));
  double mejor = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 7; ++i)
    mejor = std::min(mejor, medir(c) / c);
  return static_cast<double>(bench_gpu::bytes_de(b)) / 1e9 / mejor;
}

}  // namespace

int main() {
  ::setenv("ZIDIVUR_BENCH_PERMITIR_CPU", "1", 1);
  auto abierto = bench_gpu::abrir_banco(true, [](const bench_gpu::BancoAbierto&) {});
  if (auto* e = std::get_if<std::string>(&abierto)) {
    std::fprintf(stderr, "sin dispositivo: %s\n", e->c_str());
    return 1;
  }
  auto& b = *std::get<bench_gpu::BancoAbierto>(abierto).banco;
  bench_gpu::llenar_bloques(b);
  const auto nota = Reloj::now();
  while (Reloj::now() - nota < std::chrono::seconds(1))
    bench_gpu::despachar_lecturas(b, 8);
  std::vector<double> hijo, desnuda;
  for (int i = 0; i < 3; ++i) {
    hijo.push_back(bench_gpu::medir_lectura(b));
    desnuda.push_back(lectura_desnuda(b));
  }
  const double lectura = perf::mediana(hijo), base = perf::mediana(desnuda);
  std::printf("lectura del hijo: %.2f GB/s; bucle desnudo del mismo despacho: %.2f GB/s (%.3f, objetivo >= 0.97)\n",
              lectura, base, lectura / base);
  const unsigned n = cpus_propias();
  const double likwid = perf::likwid("load", n);
  if (likwid > 0)
    std::printf("likwid-bench load en %u CPU: %.2f GB/s; lectura del hijo / likwid: %.3f\n", n, likwid,
                lectura / likwid);
  else
    std::printf("likwid-bench load en %u CPU: no se pudo medir\n", n);

  // The phases with children that only wait a second before their final line.
  char plantilla[] = "/tmp/gpu-calculo-bench.XXXXXX";
  if (!::mkdtemp(plantilla))
    return 1;
  const std::string carpeta = plantilla, guion = carpeta + "/hijo";
  std::ofstream(guion) << R"(#!/bin/sh
if [ "$1" = --bench-gpu-calculo ]; then
  echo '{"info":{"tipo":"dedicada"}}'; sleep 1
  echo '{"calculo":{"lectura":1,"escritura":1,"copia":1,"errores_vram":0,"tflops":1,"curva":[[16,1]]}}'
else
  echo '{"info":{"adaptador":"x","tipo":"dedicada","version":2}}'; echo '{"avance":0.2}'; sleep 1
  echo '{"fin":{"fps":[60],"p99_ms":20,"p999_ms":25,"errores":0}}'
fi
)";
  ::chmod(guion.c_str(), 0700);
  ::setenv("ZIDIVUR_BENCH_HIJO_GPU", guion.c_str(), 1);
  hw::Hw hw;
  bench::Lab lab;
  std::atomic<bool> cancelar{false};
  bench::ContextoGpu c;
  c.r = 3;
  c.base = 0.7;
  c.escena = 0.05;
  c.hw = &hw;
  c.lab = &lab;
  c.cancelar = &cancelar;
  c.progreso = [](std::string_view, double) {};
  c.anotar = bench::anotar_dato;
  const double cpu0 = cpu_propia();
  const auto t0 = Reloj::now();
  const auto r = bench::fases_gpu(c, bench::sensores_escena_reales());
  const double pared = segundos(Reloj::now() - t0), cpu = cpu_propia() - cpu0;
  std::remove(guion.c_str());
  ::rmdir(carpeta.c_str());
  if (!r) {
    std::fprintf(stderr, "las fases fallaron: %s\n", r.error().c_str());
    return 1;
  }
  std::printf("fases de la gráfica con hijos que esperan: %.3f s de procesador propio en %.2f s (%.2f %%, objetivo < 1)\n",
              cpu, pared, 100.0 * cpu / pared);
  return 0;
}
