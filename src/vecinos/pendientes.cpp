// Bodies of neighbours' operations whose modules are not built yet. Each answers what holds without its
// module; none pretends to have done work it cannot do.
#include <iostream>
#include <mutex>

#include "vecinos/vecinos.h"

namespace zidivur {

namespace lootqor {
// No offers module yet: nothing to refresh.
bool disponible() {
  return false;
}
void actualizar_ofertas() {}
}  // namespace lootqor


}  // namespace zidivur
