#include "sensores/conector.h"

#include "nucleo/reloj.h"

namespace zidivur::sensores {

Protegido<std::optional<AlertaConector>>& alerta_hud() {
  static Protegido<std::optional<AlertaConector>> a;
  return a;
}

void vigilar_conector() {
  using namespace std::chrono_literals;
  for (;;) {
    // An alarm that nobody places again is gone within 15 s; a lock left poisoned still empties.
    alerta_hud().tomar()->reset();
    reloj::dormir(15s);
  }
}

}  // namespace zidivur::sensores
