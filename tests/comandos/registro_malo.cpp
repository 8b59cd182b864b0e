// Must not compile: the body takes a text where the command declares a boolean. The test suite builds it
// and expects the compiler to refuse it with the table's own message.
#include "comandos/comandos.h"

namespace {
void discord_cambiar_mal(std::string activo) {
  (void)activo;
}
}  // namespace

void registrar_mal() {
  zidivur::comandos::registrar<"discord_cambiar">(discord_cambiar_mal);
}
