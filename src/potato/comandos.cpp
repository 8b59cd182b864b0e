#include "potato/comandos.h"

#include "comandos/comandos.h"
#include "general/general.h"
#include "potato/lanzador.h"

namespace zidivur::potato {
namespace {

// The reply may never reach the page: the program exits right after.
void potato_entrar() {
  relanzar_en_modo(Modo::potato);
}
void potato_plus_entrar() {
  relanzar_en_modo(Modo::potato_plus);
}

}  // namespace

Resultado<void> potato_al_iniciar(bool activo, std::optional<bool> plus) {
  auto r = general::general_modificar([&](general::General& g) {
    g.potato_al_iniciar = activo;
    g.potato_plus = activo && plus.value_or(g.potato_plus);
  });
  if (!r)
    return std::unexpected(r.error());
  return {};
}

Resultado<void> potato_al_jugar(bool cerrar_ventana, bool cerrar_chat) {
  auto r = general::general_modificar([&](general::General& g) {
    g.cerrar_ventana_al_jugar = cerrar_ventana;
    g.cerrar_chat_al_jugar = cerrar_chat;
  });
  if (!r)
    return std::unexpected(r.error());
  return {};
}

void registrar_comandos() {
  comandos::registrar<"potato_entrar">(potato_entrar);
  comandos::registrar<"potato_plus_entrar">(potato_plus_entrar);
  comandos::registrar<"potato_al_iniciar">(potato_al_iniciar);
  comandos::registrar<"potato_al_jugar">(potato_al_jugar);
}

}  // namespace zidivur::potato
