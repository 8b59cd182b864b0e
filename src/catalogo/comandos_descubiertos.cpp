#include "catalogo/comandos_descubiertos.h"

#include "catalogo/descubiertos.h"
#include "comandos/comandos.h"
#include "tiendas/comandos.h"  // the library's shared state, handed over by type

namespace zidivur::catalogo {

void registrar_comandos_descubiertos() {
  comandos::registrar<"descubiertos_pendientes">(descubiertos_pendientes);
  comandos::registrar<"descubierto_responder">(aplicar_respuesta_descubierto);
}

}  // namespace zidivur::catalogo
