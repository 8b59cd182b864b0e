// A store reader never fails: whatever goes wrong inside one (an exception included) makes that source
// contribute nothing, and the scan goes on with the next.
#pragma once

#include <vector>

#include "tiendas/juego.h"

namespace zidivur::tiendas {

template <class F>
std::vector<Juego> sin_excepciones(F&& lector) noexcept {
  try {
    return lector();
  } catch (...) {
    return {};
  }
}

}  // namespace zidivur::tiendas
