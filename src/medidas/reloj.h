// The clock of one core, without any sensor: a chain of dependent additions, one per cycle, timed at its
// best over a short window.
#pragma once

#include <cstdint>
#include <optional>

#include "medidas/correr.h"
#include "medidas/lib.h"
#include "nucleo/resultado.h"

namespace zidivur::medidas {

// n iterations of ten dependent 64-bit additions (written in assembly, so no compiler folds the chain),
// between two readings of the monotonic clock; zero when the clock went backwards.
Reloj::duration bucle_sumas(std::uint64_t n);

// The iterations of one timed call, from the warm-up's 200,000 iterations taking `segundos`: about 2 ms a
// call, never fewer than 10,000 (saturating).
std::uint64_t iteraciones_calibradas(double segundos);

// MHz from the best time of n iterations; nothing when the time is not positive and finite or the rate is
// above 7000 MHz (not a plausible clock).
std::optional<double> mhz_de(std::uint64_t n, double mejor_segundos);

// The clock of the core the hook leaves this worker on, over a window of `ms` (at least 4) milliseconds;
// nothing when no plausible value was measured (also when the cancel flag ends the window first). Fails only when the worker failed (its hook threw, or the
// thread could not be started).
Resultado<std::optional<double>> medir_reloj(std::uint64_t ms, const Gancho& gancho);

}  // namespace zidivur::medidas
