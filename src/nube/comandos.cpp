/*
 * Ties the page's connect and cancel commands to the sign-in: a provider name must resolve before
 * the sign-in starts, and cancelling only raises a shared atomic flag.
 */
#include "nube/comandos.h"

#include "comandos/comandos.h"
#include "nube/acceso.h"
#include "nucleo/tr.h"

namespace zidivur::nube {

Resultado<void> nube_conectar(std::string proveedor) {
  const auto p = proveedor_de_nombre(proveedor);
  if (!p) return fallo(std::string(tr("Nube desconocida")));
  return iniciar_sesion_nube(*p);
}

void nube_cancelar_conectar() { cancelar_inicio().store(true); }

void registrar_comandos() {
  comandos::registrar<"nube_conectar">(nube_conectar);
  comandos::registrar<"nube_cancelar_conectar">(nube_cancelar_conectar);
}

}  // namespace zidivur::nube
