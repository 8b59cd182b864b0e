/*
 * Scans the text of a CS2 convars file line by line and gathers its crosshair settings. The pieces
 * are views into the text; a name and its value are copied once the line is accepted.
 */
#include "mirilla/convars.h"

#include <array>
#include <string>

#include "nucleo/texto.h"

namespace zidivur::mirilla {

json::Valor leer_convars_cs2(std::string_view texto) {
  auto r = json::Valor::object();
  std::size_t desde = 0;
  while (desde <= texto.size()) {
    auto fin = texto.find('\n', desde);
    if (fin == std::string_view::npos)
      fin = texto.size();
    const auto linea = texto.substr(desde, fin - desde);
    desde = fin + 1;
    // Only the first four pieces are looked at; the rest of the line is not split.
    std::array<std::string_view, 4> piezas;
    std::size_t n = 0;
    std::size_t p = 0;
    while (n < piezas.size()) {
      const auto comilla = linea.find('"', p);
      piezas[n++] = linea.substr(p, comilla == std::string_view::npos ? std::string_view::npos : comilla - p);
      if (comilla == std::string_view::npos)
        break;
      p = comilla + 1;
    }
    // `"cl_crosshairsize" "2.5"` splits into the indentation, the name, the gap and 2.5. A line
    // with a single quoted word gives three pieces and is skipped.
    if (n < piezas.size())
      continue;
    const auto nombre = texto::recortar(piezas[1]);
    if (!nombre.starts_with("cl_crosshair"))
      continue;
    r[std::string(nombre)] = std::string(texto::recortar(piezas[3]));
  }
  return r;
}

}  // namespace zidivur::mirilla
