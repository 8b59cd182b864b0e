// Tests: the cache's list once a refresh that a read starts has run to its end.
#pragma once

#include <string>
#include <vector>

#include "sensores/baterias_internas.h"

namespace zidivur::sensores {

inline std::vector<Bateria> tras_refresco(CacheBaterias& cache) {
  cache.leer();
  cache.esperar_refresco();
  return cache.leer();
}

// Each device as "<name> <level>" (the name alone without a level), in the list's order.
inline std::vector<std::string> niveles(const std::vector<Bateria>& lista) {
  std::vector<std::string> r;
  for (const auto& b : lista)
    r.push_back(b.nombre + (b.nivel ? " " + std::to_string(*b.nivel) : ""));
  return r;
}

}  // namespace zidivur::sensores
