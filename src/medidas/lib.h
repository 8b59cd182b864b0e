// The measurement library's shared pieces: the process-wide cancel flag, the start hooks, the median and
// the result of a run. No GTK or GLib here: the lab run calls this from its own
// thread, and the library knows nothing of windows or events.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

namespace zidivur::medidas {

// Set by the lab's cancel command and the native window's cancel message; cleared by the lab run before it
// starts measuring. The runners only read it: every timed loop ends at its next check once it is set.
extern std::atomic<bool> cancelar_prueba;

// Called once on each worker, first of all, before the worker allocates or touches its data. Empty: none.
using Gancho = std::function<void()>;

// The calling thread's affinity: CPU grupo × 64 + b for every bit b of the mask, CPUs from 1024 on
// skipped, applied with sched_setaffinity on a 1024-CPU set. The call's result is not looked at: a CPU
// the system took away leaves the thread where it was, and the measurement goes on.
void anclar_hilo(std::uint32_t grupo, std::uint64_t mascara);
// A hook that pins each worker to that set.
Gancho gancho_anclar(std::uint32_t grupo, std::uint64_t mascara);

// A runner's answer: the summed rate (calls per second, GFLOPS or GB/s) and the units whose check value
// differed from their worker's first one.
struct Medida {
  double tasa = 0;
  std::uint64_t errores = 0;
};

// 0.0 for no samples; otherwise the middle of a sorted copy in IEEE-754 total order (negative NaN first,
// −0.0 before +0.0, positive NaN last), the mean of the two middle ones for an even count.
double mediana(std::span<const double> muestras);

}  // namespace zidivur::medidas
