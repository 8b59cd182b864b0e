// What this process uses. Processor time (user and system, every thread) of this process and of the children
// it has reaped: on a loaded machine it moves much less than the wall time, and it counts the outside tools'
// own processes. Memory: a field of /proc/self/status in KiB, and its peak started afresh.
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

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

// The calling thread's processor time alone, for a benchmark that measures one thread's work.
inline double cpu_del_hilo() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The reaped children's processor time alone, for a baseline that is an outside tool.
inline double cpu_de_los_hijos() {
  rusage u{};
  ::getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline std::uint64_t kib_de(const char* campo) {
  std::ifstream f("/proc/self/status");
  std::string l;
  while (std::getline(f, l))
    if (l.rfind(campo, 0) == 0)
      return std::strtoull(l.c_str() + std::strlen(campo), nullptr, 10);
  return 0;
}

// The peak resident size starts again from the current one (Linux's "5" to clear_refs).
inline void reiniciar_pico() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace zidivur::perf
