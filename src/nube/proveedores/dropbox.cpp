#include "nube/proveedores/dropbox.h"

#include "nube/proveedores/marco.h"

namespace zidivur::nube {

std::string ruta_dropbox(std::string_view nombre) {
  return "/" + ruta_en_carpeta(nombre);
}

}  // namespace zidivur::nube
