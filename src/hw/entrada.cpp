#include "hw/entrada.h"

#include <string>

#include "nucleo/texto.h"

namespace zidivur::hw {

bool es_concentrador(std::string_view nombre) {
  const auto bajo = texto::minusculas(nombre);
  std::string palabra;
  for (std::size_t i = 0; i <= bajo.size();) {
    const auto antes = i;
    const bool fin = i == bajo.size();
    const char32_t c = fin ? U' ' : texto::siguiente_caracter(bajo, i);
    if (fin)
      ++i;
    if (!fin && texto::es_alfanumerico(c)) {
      palabra.append(bajo, antes, i - antes);
      continue;
    }
    if (palabra == "hub")
      return true;
    palabra.clear();
  }
  return false;
}

}  // namespace zidivur::hw
