#include "nube/proveedores/onedrive.h"

#include "nube/proveedores/marco.h"

namespace zidivur::nube {

std::string ruta_onedrive(std::string_view nombre) {
  static constexpr char hex[] = "0123456789ABCDEF";
  const auto ruta = ruta_en_carpeta(nombre);
  std::string r;
  r.reserve(ruta.size() * 3);
  for (const char c : ruta) {
    const auto b = static_cast<unsigned char>(c);
    const bool queda = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '(' ||
                       b == ')' || b == '-' || b == '.' || b == '_' || b == '~' || b == '/';
    if (queda) {
      r += c;
    } else {
      r += '%';
      r += hex[b >> 4];
      r += hex[b & 0xF];
    }
  }
  return r;
}

}  // namespace zidivur::nube
