#include "potato/banderas.h"

namespace zidivur::potato {

Banderas& banderas() {
  static Banderas b;
  return b;
}

Protegido<AvanceNativo>& avance_nativo() {
  static Protegido<AvanceNativo> p;
  return p;
}

}  // namespace zidivur::potato
