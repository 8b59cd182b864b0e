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



namespace chat {
// No chat window exists before the chat module: nothing to place or update.
void colocar_ventanas_chat() {}
void actualizar_ventanas_chat() {}
std::vector<std::string> chats_cargados() {
  return {};
}
AjustesChat leer_ajustes_chat() {
  return {};
}
// No chat window to put away: the hand-off is only recorded.
void ventanas_chat() {
  pendientes::anotar("ventanas_chat");
}
}  // namespace chat

}  // namespace zidivur
