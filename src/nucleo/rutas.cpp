#include "nucleo/rutas.h"

namespace zidivur::rutas {

std::string unir_texto(std::string base, std::initializer_list<std::string_view> partes) {
  for (const auto parte : partes) {
    // An absolute part replaces what came before; a relative one follows a separator, unless the text is
    // empty or already ends with one.
    if (parte.starts_with('/'))
      base.clear();
    else if (!base.empty() && base.back() != '/')
      base += '/';
    base += parte;
  }
  return base;
}

}  // namespace zidivur::rutas
