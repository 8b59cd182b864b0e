/*
 * Defines the process-wide flag of a running test, initially clear.
 */
#include "bench/estado.h"

namespace zidivur::bench {

std::atomic<bool> prueba_en_curso{false};

}  // namespace zidivur::bench
