/*
 * A function-local static: built on first use, thread-safely, whatever the start-up order.
 */
#include "rozovaz/operaciones.h"

namespace zidivur::rozovaz {

std::mutex& bloqueo_operaciones() {
  static std::mutex m;
  return m;
}

}  // namespace zidivur::rozovaz
