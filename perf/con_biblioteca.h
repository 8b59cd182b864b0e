// Benchmarks through WebKit's driver: the program started on the benchmark's home, its library painted.
#pragma once

#include <chrono>
#include <iostream>
#include <string>

#include "../tests/e2e/conductor.h"
#include "../tests/e2e/pagina.h"

namespace zidivur::perf {

// False, said on standard error, when the program did not start or its library of `juegos` games never
// painted (four minutes: a first start on a loaded machine scans and covers them all).
inline bool abrir_con_biblioteca(prueba::Conductor& c, const std::string& programa, int juegos) {
  using namespace std::chrono_literals;
  if (!c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}})) {
    std::cerr << "[perf] el programa no arrancó\n";
    return false;
  }
  c.limite_scripts(120s);
  if (c.esperar_texto(std::string(prueba::buscar_js) + "return Number(buscar('section[data-juegos]')[0]?.dataset.juegos) === " +
                          std::to_string(juegos) + " ? 'sí' : '';",
                      240s)
          .empty()) {
    std::cerr << "[perf] la biblioteca no llegó a pintarse\n";
    return false;
  }
  return true;
}

}  // namespace zidivur::perf
