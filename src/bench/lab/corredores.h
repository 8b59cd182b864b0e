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

#include "bench/cpu.h"
#include "bench/entorno/topologia.h"
#include "bench/ram.h"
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
  // The one-way latency between the lowest CPUs of two cores, ns; 0 when nothing was measured.
  std::function<double(const NucleoFisico&, const NucleoFisico&)> latencia_par;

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

// The two-thread ping of one core pair: both pinned, a two-party barrier, bursts of 2000 round trips
// within 15 ms; the smallest one-way time in ns, 0 when no burst was completed.
double medir_latencia_par(const NucleoFisico& a, const NucleoFisico& b);

}  // namespace zidivur::bench
