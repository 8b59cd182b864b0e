// The measurement library against plain baselines in the same run. The two sides of a ratio run in pairs,
// one right after the other and in alternating order, and the figure is the median of the pairs' ratios:
// on a shared machine the rate of one core moves by several per cent from second to second, and two runs
// side by side see the same weather. (1) probar_ram's read, write and copy on one thread and on every CPU
// against likwid-bench's load, store and copy_mem_sse on the same CPUs and the same 10^9 bytes; likwid counts
// the bytes loaded plus the bytes stored, so our copy (which counts the bytes copied) is doubled; goal within
// ±5 %. (2) Each CPU workload and the vector rate over five one-thread runs on one core: spread (max − min)
// / median, goal ≤ 2 %. (3) Each runner on one pinned thread against a bare loop of its own unit on the same
// data (a counted loop, timed once: no clock per unit, no cancel flag, no check): goal ≥ 0.99.
// `--solo=ram|cpu|corredores` runs one part; `--hilos=N` only that thread count of (1).
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "medidas/cpu.h"
#include "medidas/lab.h"
#include "medidas/ram.h"
#include "likwid.h"
#include "mediana.h"
#include "nucleo/proceso.h"

namespace {
using namespace zidivur;
using namespace zidivur::medidas;
using Reloj = std::chrono::steady_clock;

constexpr int repeticiones = 5;

unsigned cpus() {
  cpu_set_t c;
  CPU_ZERO(&c);
  ::sched_getaffinity(0, sizeof c, &c);
  return static_cast<unsigned>(CPU_COUNT(&c));
}

// Pins the i-th worker that calls it to CPU i, as likwid-bench places its threads.
Gancho en_orden(std::atomic<unsigned>& siguiente) {
  return [&siguiente] {
    const unsigned cpu = siguiente++;
    anclar_hilo(cpu / 64, std::uint64_t{1} << (cpu % 64));
  };
}

struct Comparacion {
  double nuestro = 0;  // medians of each side
  double base = 0;
  double razon = 0;    // median of the pairs' ratios
};

// `pares` pairs of (ours, baseline), the order alternating from pair to pair.
Comparacion comparar(int pares, const std::function<double()>& nuestro, const std::function<double()>& base) {
  std::vector<double> a, b, r;
  for (int i = 0; i < pares; ++i) {
    double x, y;
    if (i % 2 == 0) {
      x = nuestro();
      y = base();
    } else {
      y = base();
      x = nuestro();
    }
    a.push_back(x);
    b.push_back(y);
    r.push_back(y > 0 ? x / y : 0);
  }
  return {perf::mediana(a), perf::mediana(b), perf::mediana(r)};
}

double spread(const std::vector<double>& v) {
  const auto [mn, mx] = std::minmax_element(v.begin(), v.end());
  const double m = perf::mediana(v);
  return m > 0 ? (*mx - *mn) / m : 0;
}

// --- (1) Memory against likwid-bench.

void memoria(unsigned solo_hilos) {
  // 10^9 bytes, as likwid-bench's "1GB": the same halves for the copy, 500,000,000 bytes apart.
  std::vector<std::uint64_t> bloque(125'000'000, 1);
  struct Tipo {
    TipoRam tipo;
    const char* nombre;
    const char* likwid;
    double factor;  // what likwid counts over what we count
  };
  const Tipo tipos[] = {{TipoRam::lectura, "lectura", "load", 1},
                        {TipoRam::escritura, "escritura", "store", 1},
                        {TipoRam::copia, "copia", "copy_mem_sse", 2}};
  for (const unsigned hilos : {1U, cpus()}) {
    if (solo_hilos != 0 && hilos != solo_hilos)
      continue;
    for (const auto& t : tipos) {
      std::atomic<unsigned> siguiente{0};
      const auto c = comparar(
          repeticiones,
          [&] {
            siguiente = 0;
            return probar_ram(bloque, t.tipo, hilos, en_orden(siguiente), 1.0).value() * t.factor;
          },
          [&] { return perf::likwid(t.likwid, hilos); });
      const double a = c.nuestro, b = c.base;
      if (b <= 0) {
        std::printf("likwid-bench -t %s no funciona (¿falta likwid? scripts/setup lo instala)\n", t.likwid);
        continue;
      }
      std::printf("probar_ram %s, %u hilos: %.2f GB/s / likwid-bench %s %.2f GB/s = %.3f (meta 0.95–1.05)\n",
                  t.nombre, hilos, a, t.likwid, b, c.razon);
    }
  }
}

// --- (2) The spread of five one-thread runs.

void dispersion() {
  const auto anclar = gancho_anclar(0, 1);
  struct Corrida {
    const char* nombre;
    std::function<double()> correr;
  };
  std::vector<Corrida> corridas;
  for (int k = 0; k < 5; ++k)
    corridas.push_back({nullptr, [k, &anclar] {
                          const double s = k == 4 ? 0.6 : 2.0;
                          return probar_carga(static_cast<TipoCpu>(k), 1, anclar, s).value().tasa;
                        }});
  corridas.push_back({"vectorial", [&anclar] { return probar_flops(1, anclar, 1.0).value().tasa; }});
  const char* nombres[] = {"tipo 0 (compresión)", "tipo 1 (SHA-256)", "tipo 2 (cuerpos)", "tipo 3 (rejilla)",
                           "tipo 4 (partículas)", "vectorial"};
  for (std::size_t c = 0; c < corridas.size(); ++c) {
    std::vector<double> v;
    for (int i = 0; i < repeticiones; ++i)
      v.push_back(corridas[c].correr());
    std::printf("%s, un hilo: mediana %.1f, dispersión %.2f %% (meta <= 2 %%)\n", nombres[c], perf::mediana(v),
                spread(v) * 100);
  }
}

// --- (3) Each runner against a bare loop of its unit.

// Units per second of `unidad` run n times in a counted loop, timed once.
template <class F>
double bucle_desnudo(std::uint64_t n, F&& unidad) {
  const auto antes = Reloj::now();
  for (std::uint64_t i = 0; i < n; ++i)
    unidad();
  const double s = std::chrono::duration<double>(Reloj::now() - antes).count();
  return static_cast<double>(n) / s;
}

void corredores() {
  constexpr double segundos = 0.1;
  constexpr int pares_corredores = 41;
  const auto anclar = gancho_anclar(0, 1);
  anclar_hilo(0, 1);  // the bare loops run here, on the runner's core
  auto particulas = datos_particulas(48);
  std::vector<std::uint64_t> rebanada(std::size_t{64} << 17, 1);  // 64 MiB: memory, not the caches
  struct Corredor {
    const char* nombre;
    std::function<double()> corredor;  // units per second
    std::function<void()> unidad;
  };
  auto datos = crear_datos_cpu(particulas);
  volatile std::uint64_t sumidero = 0;
  std::uint64_t pasada = 0;
  std::vector<Corredor> lista;
  const char* tipos[] = {"probar_cpu tipo 0", "probar_cpu tipo 1", "probar_cpu tipo 2", "probar_cpu tipo 3",
                         "probar_cpu tipo 4"};
  for (int k = 0; k < 5; ++k) {
    const auto t = static_cast<TipoCpu>(k);
    lista.push_back({tipos[k],
                     [=, &anclar] { return probar_cpu(t, particulas, 1, anclar, segundos).value().tasa; },
                     [=, &datos, &sumidero] { sumidero = carga_cpu(t, datos); }});
  }
  const auto nombre = nombre_instrucciones(caracteristicas_cpu());
  const double por_llamada = static_cast<double>(elegir_kernel_flops(nombre).operaciones) / 1e9;
  lista.push_back({"probar_flops", [&] { return probar_flops(1, anclar, segundos).value().tasa / por_llamada; },
                   [&] { sumidero = elegir_kernel_flops(nombre).comprobacion; }});
  const double gb = static_cast<double>(rebanada.size() * 8) / 1e9;
  const TipoRam ram[] = {TipoRam::lectura, TipoRam::escritura, TipoRam::copia};
  const char* nombres_ram[] = {"probar_ram lectura", "probar_ram escritura", "probar_ram copia"};
  for (int k = 0; k < 3; ++k) {
    const double por_pasada = k == 2 ? gb / 2 : gb;
    lista.push_back({nombres_ram[k],
                     [&, k, por_pasada] { return probar_ram(rebanada, ram[k], 1, anclar, segundos).value() / por_pasada; },
                     [&, k] {
                       if (k == 0)
                         sumidero = sumar_palabras(rebanada);
                       else if (k == 1)
                         llenar_palabras(rebanada, ++pasada);
                       else
                         copiar_mitad(rebanada);
                     }});
  }
  for (auto& c : lista) {
    // As many bare units as the runner's rate fits in the same time.
    c.unidad();
    const auto n = static_cast<std::uint64_t>(std::max(1.0, c.corredor() * segundos));
    const auto r = comparar(pares_corredores, c.corredor, [&] { return bucle_desnudo(n, c.unidad); });
    std::printf("%s: %.1f unidades/s / bucle desnudo %.1f = %.4f (meta >= 0.99)\n", c.nombre, r.nuestro, r.base,
                r.razon);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view solo;
  unsigned hilos = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a(argv[i]);
    if (a.starts_with("--solo="))
      solo = a.substr(7);
    else if (a.starts_with("--hilos="))
      hilos = static_cast<unsigned>(std::stoul(std::string(a.substr(8))));
  }
  if (solo.empty() || solo == "ram")
    memoria(hilos);
  if (solo.empty() || solo == "cpu")
    dispersion();
  if (solo.empty() || solo == "corredores")
    corredores();
  return 0;
}
