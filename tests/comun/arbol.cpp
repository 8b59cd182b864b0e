// The one file that names the folder the tree lies in (ZIDIVUR_RAIZ_ARBOL, from cmake/rutas_arbol.cmake).
#include "arbol.h"

#include <map>
#include <mutex>
#include <string>

namespace zidivur::arbol {

const char* ruta(const char* relativa) {
  static std::mutex cerrojo;
  static std::map<std::string, std::string> rutas;
  std::lock_guard bloqueo(cerrojo);
  auto [i, nueva] = rutas.try_emplace(relativa);
  if (nueva)
    i->second = std::string(ZIDIVUR_RAIZ_ARBOL) + "/" + relativa;
  return i->second.c_str();
}

}  // namespace zidivur::arbol
