// What other modules read of a lab run while it goes on: whether one runs.
#pragma once

#include <atomic>

namespace zidivur::bench {

// Set by the run's task for the run's length, with an atomic swap so that exactly one caller wins; the
// update check and installation, the public-database refresh, contributions and the environment check wait,
// skip or refuse while it holds.
extern std::atomic<bool> prueba_en_curso;

}  // namespace zidivur::bench
