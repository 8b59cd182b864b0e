// What a lab run measures with: one table of function objects over the measurement library, so that tests
// script rates and durations. Every runner stops early once the process-wide cancel flag is set.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "medidas/cpu.h"
#include "bench/entorno/topologia.h"
#include "medidas/ram.h"
#include "nucleo/resultado.h"

namespace zidivur::bench {

// Where a worker runs: a CPU set, or wherever the system puts it.
using Afinidad = std::optional<ConjuntoCpu>;
// The thread pinned there: sched_setaffinity on a 1024-CPU set; nothing without a set.
void anclar(const Afinidad& a);

using Bloque = std::vector<std::uint64_t>;
using CadenaLab = std::shared_ptr<const medidas::Cadena>;

struct Corredores {
  // probar_cpu without a shared data set (the warm-up).
  std::function<Resultado<medidas::Medida>(medidas::TipoCpu, unsigned, const Afinidad&, double)> cpu;
  // probar_carga: kind 4 over a 48 MiB particle set.
  std::function<Resultado<medidas::Medida>(medidas::TipoCpu, unsigned, const Afinidad&, double)> carga;
  std::function<Resultado<medidas::Medida>(std::size_t mb, unsigned, const Afinidad&, double)> juego_cache;
  std::function<Resultado<medidas::Medida>(unsigned, const Afinidad&, double)> flops;
  std::function<Resultado<std::optional<double>>(std::uint64_t ms, const Afinidad&)> reloj;
  // The one-way latency between two cores, ns; none when the pair could not be measured.
  std::function<std::optional<double>(const NucleoFisico&, const NucleoFisico&)> latencia_par;

  // A refused allocation is a failure, never the end of the program.
  std::function<Resultado<Bloque>(std::size_t mb)> bloque;
  std::function<Resultado<CadenaLab>(std::size_t bytes)> cadena;
  std::function<Resultado<double>(std::span<std::uint64_t>, medidas::TipoRam, unsigned, const Afinidad&, double)> ram;
  // On the calling thread, already pinned: ns per load.
  std::function<double(const medidas::Cadena&, double)> latencia;
  // The load thread's body: pins itself, reads its piece until `hecho` or the cancel flag.
  std::function<void(const Afinidad&, const std::atomic<bool>& hecho, std::span<const std::uint64_t>)> carga_lectura;
  // The latency thread's body under load: pins itself, waits 100 ms, measures for the seconds.
  std::function<double(const Afinidad&, const medidas::Cadena&, double)> latencia_pausa;
};

// The measurement library's.
Corredores corredores_reales();

// The lowest CPU of a core among those the calling thread may run on (its affinity mask, which a thread
// inherits from the one that started it); none when the core has no such CPU.
std::optional<ConjuntoCpu> cpu_propia(const NucleoFisico& n);
// The two-thread ping of one core pair, each thread pinned to its core's cpu_propia, a two-party barrier,
// bursts of 2000 round trips within a 15 ms window. A burst during which either thread was off its CPU is not
// counted, and a window without one clean burst (the CPUs busy with other work) is tried again, up to 64.
// The smallest one-way time of the clean bursts in ns; none when a core has no CPU of the mask, both come to
// the same CPU, no window gave a clean burst, or the cancel flag was set.
std::optional<double> medir_latencia_par(const NucleoFisico& a, const NucleoFisico& b);

}  // namespace zidivur::bench
