// Tests: launcher databases left by someone hostile, where a name the reader reads is a view over a query
// that never ends or a virtual table, and a way to run a reader on them that cannot hang the test run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace zidivur::prueba {

// The select of a view that yields two rows of `columnas` (over the counter x) and then counts for ever.
inline std::string sin_fin(const std::string& columnas) {
  return "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT " + columnas +
         " FROM c WHERE x <= 2";
}

// What a reader returned and what it wrote to stderr meanwhile.
template <class T>
struct Leido {
  T valor;
  std::string errores;
};

// Runs the reader with stderr captured. A reader still running after a minute is hung, not slow: the
// program stops with a message (on stdout, stderr being captured), so the run shows a failure instead of
// never ending.
template <class F>
auto leer_sin_colgarse(F&& f) -> Leido<decltype(f())> {
  std::mutex m;
  std::condition_variable cv;
  bool hecho = false;
  std::thread guardia([&] {
    std::unique_lock l(m);
    if (!cv.wait_for(l, std::chrono::minutes(1), [&] { return hecho; })) {
      std::cout << "la lectura de una base hostil no terminó en un minuto" << std::endl;
      std::abort();
    }
  });
  struct Fin {
    std::mutex& m;
    std::condition_variable& cv;
    bool& hecho;
    std::thread& guardia;
    ~Fin() {
      {
        std::lock_guard l(m);
        hecho = true;
      }
      cv.notify_one();
      guardia.join();
    }
  } fin{m, cv, hecho, guardia};
  testing::internal::CaptureStderr();
  auto valor = f();
  return {std::move(valor), testing::internal::GetCapturedStderr()};
}

// Exactly one line, from the SQLite reader, naming the file.
inline testing::AssertionResult una_linea_sobre(const std::string& errores, const std::string& archivo) {
  if (std::count(errores.begin(), errores.end(), '\n') != 1 || !errores.ends_with('\n') ||
      !errores.starts_with("[sqlite] ") || errores.find(archivo) == std::string::npos)
    return testing::AssertionFailure() << "se esperaba una línea [sqlite] sobre " << archivo << ", hubo: «" << errores
                                       << "»";
  return testing::AssertionSuccess();
}

}  // namespace zidivur::prueba
