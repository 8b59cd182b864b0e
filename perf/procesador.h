// Processor time (user and system, every thread) of this process and of the children it has reaped: on a
// loaded machine it moves much less than the wall time, and it counts the outside tools' own processes.
#pragma once

#include <sys/resource.h>

namespace zidivur::perf {

inline double segundos_cpu() {
  double total = 0;
  for (const int quien : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    ::getrusage(quien, &u);
    total += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
             static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

}  // namespace zidivur::perf
