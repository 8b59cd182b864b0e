// Time for the whole program: wall clock, monotonic clock and sleep, replaceable by tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace zidivur::reloj {

using Sistema = std::chrono::system_clock::time_point;
using Monotono = std::chrono::steady_clock::time_point;
using Duracion = std::chrono::nanoseconds;

// Any thread. Wall-clock time (UTC), for dates that are stored or shown.
Sistema ahora();
// Any thread. Monotonic time, for intervals.
Monotono monotono();
// Any thread. Blocks for the duration (with a fake clock: advances it and returns at once).
void dormir(Duracion d);
// Any thread. Wall-clock now as Unix seconds.
std::int64_t unix_segundos();

// Any thread. True while a RelojFalso is installed.
bool es_falso();

// A clock that only moves when told to. Installing one replaces the real clock for every thread until
// the guard is destroyed; dormir advances it by the asked duration, then calls al_dormir if set.
class RelojFalso {
 public:
  explicit RelojFalso(Sistema inicio = Sistema{std::chrono::seconds{1'700'000'000}});
  ~RelojFalso();
  RelojFalso(const RelojFalso&) = delete;
  RelojFalso& operator=(const RelojFalso&) = delete;

  void avanzar(Duracion d);
  // Called after every fake sleep with the duration slept; tests use it to change the world meanwhile.
  std::function<void(Duracion)> al_dormir;
  // Total time slept through dormir.
  Duracion dormido() const;

  Sistema ahora() const;
  Monotono monotono() const;

 private:
  friend void dormir(Duracion);
  void dormir_falso(Duracion d);
  struct Estado;
  Estado* estado_;
};

}  // namespace zidivur::reloj
