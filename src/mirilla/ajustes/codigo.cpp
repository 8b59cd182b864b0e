/*
 * Turns a crosshair style into its share code and back. Writing zeroes the offset on a copy;
 * reading leaves the format to `codigos::leer`, translates its failure and caps six sizes before
 * the style goes out.
 */
#include "mirilla/ajustes/codigo.h"

#include <algorithm>

#include "nucleo/codigos.h"
#include "nucleo/tr.h"

namespace zidivur::mirilla {

std::string codigo_mirilla(const Mirilla& m) {
  Mirilla sin_posicion = m;
  sin_posicion.dx = 0;
  sin_posicion.dy = 0;
  return codigos::hacer(prefijo_codigo, json::Valor(sin_posicion));
}

Resultado<Mirilla> mirilla_de_codigo(std::string_view codigo) {
  auto m = codigos::leer<Mirilla>(codigo, prefijo_codigo);
  if (!m)
    return fallo(std::string(m.error() == codigos::Fallo::prefijo
                                 ? tr("No es un código de mirilla de Corvalen (empieza por CRVN-MIRA-)")
                                 : tr("El código está incompleto o mal copiado")));
  // Upper limits only: a `grosor` of 500 comes out as 20, while 3 and 0 stay as they are.
  m->grosor = std::min<std::uint32_t>(m->grosor, 20);
  m->largo = std::min<std::uint32_t>(m->largo, 100);
  m->separacion = std::min<std::uint32_t>(m->separacion, 100);
  m->radio = std::min<std::uint32_t>(m->radio, 100);
  m->punto_tam = std::min<std::uint32_t>(m->punto_tam, 20);
  m->contorno = std::min<std::uint32_t>(m->contorno, 5);
  return std::move(*m);
}

}  // namespace zidivur::mirilla
