// Stands in for the copies module's settings until it lands: the defaults, since nothing writes
// "rozovaz.json" before it.
#include "rozovaz/ajustes_copias.h"

#include "nucleo/archivos.h"
#include "nucleo/texto.h"

namespace zidivur::rozovaz {

std::string carpeta_por_defecto() {
  const auto casa = archivos::carpeta_personal();
  const std::filesystem::path documentos = casa ? *casa / "Documents" : std::filesystem::path("/tmp");
  return texto::reparar_utf8((documentos / "Corvalen ZidiVur" / "Copias").string());
}

AjustesCopias ajustes_por_defecto() {
  AjustesCopias a;
  a.carpeta = carpeta_por_defecto();
  return a;
}

AjustesCopias leer_ajustes_copias() {
  return ajustes_por_defecto();
}

std::string carpeta_de_copias() {
  return leer_ajustes_copias().carpeta;
}

}  // namespace zidivur::rozovaz
