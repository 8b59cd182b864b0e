// The reader of the settings and play-history files that come down from the cloud drive: another program
// (or another computer's older version) wrote them, so their size and nesting are bounded before parsing.
#include "app/eleccion.h"

#include <string>

namespace zidivur::app {

Resultado<json::Valor> interpretar_configuracion_nube(std::string_view bytes) {
  if (bytes.size() > limite_configuracion_nube)
    return fallo("más de " + std::to_string(limite_configuracion_nube) + " bytes");
  if (json::anida_mas_de(bytes, profundidad_configuracion_nube))
    return fallo("anidamiento de más de " + std::to_string(profundidad_configuracion_nube) + " niveles");
  return json::parsear(bytes);
}

}  // namespace zidivur::app
