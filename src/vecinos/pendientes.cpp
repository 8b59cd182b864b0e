// Bodies of neighbours' operations whose modules are not built yet. Each answers what holds without its
// module; none pretends to have done work it cannot do.
#include <iostream>
#include <mutex>

#include "vecinos/vecinos.h"

namespace zidivur {

namespace bench_gpu {
Resultado<void> ejecutar_bench_calculo() {
  return fallo("la prueba de cálculo de GPU no está disponible en esta versión");
}
}  // namespace bench_gpu

namespace lootqor {
// No offers module yet: nothing to refresh.
bool disponible() {
  return false;
}
void actualizar_ofertas() {}
}  // namespace lootqor


}  // namespace zidivur
