#include "potato/banderas.h"

namespace zidivur::potato {

Banderas& banderas() {
  static Banderas b;
  return b;
}

Protegido<ProgresoBench>& ultimo_progreso_bench() {
  static Protegido<ProgresoBench> p;
  return p;
}

}  // namespace zidivur::potato
