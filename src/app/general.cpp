#include "app/general.h"

#include "app/autoarranque.h"
#include "nucleo/archivos.h"

namespace zidivur::app {

Resultado<void> general_cambiar(bool bandeja, bool con_windows) {
  if (auto g = general_modificar([bandeja](General& x) { x.bandeja = bandeja; }); !g)
    return std::unexpected(g.error());
  const auto activo = autoarranque::activo();
  if (!activo && !con_windows)
    return {};
  if (activo && *activo == con_windows)
    return {};
  if (activo && !con_windows)
    return autoarranque::desactivar();
  if (auto r = autoarranque::activar(); !r)
    return r;
  autoarranque::autoarranque_escribir();
  return {};
}

Resultado<void> configuracion_interfaz(const json::Valor& ajustes) {
  const auto ruta = archivos::ruta_datos("interfaz.json");
  if (ruta && !archivos::escribir_atomico(*ruta, json::compacto(ajustes)))
    return fallo(texto_no_guardado());
  return {};
}

}  // namespace zidivur::app
