#include "portadas/comandos.h"

#include "comandos/comandos.h"
#include "nucleo/tareas.h"
#include "portadas/propias.h"

namespace zidivur::portadas {
namespace {

// The dialog waits for the user: that wait sits on the blocking pool, never on a worker or the GUI thread.
tareas::Tarea<Resultado<json::Valor>> portada_propia_elegir(std::string id) {
  auto r = co_await tareas::en_bloqueante([&id] { return elegir_portada_propia(id); });
  if (!r)
    co_return std::unexpected(r.error());
  co_return *r ? json::Valor(**r) : json::Valor();
}

Resultado<void> portada_propia_quitar(std::string id) { return quitar_portada_propia(id); }

json::Valor portadas_propias() { return todas_las_portadas_propias(); }

}  // namespace

void registrar_comandos() {
  comandos::registrar<"portada_propia_elegir">(portada_propia_elegir);
  comandos::registrar<"portada_propia_quitar">(portada_propia_quitar);
  comandos::registrar<"portadas_propias">(portadas_propias);
}

}  // namespace zidivur::portadas
