/*
 * Turns a look into share-code text and back. Encoding hands the record over untouched, while
 * every decoded look passes through acotar before the caller gets it.
 */
#include "hud/ajustes/codigo.h"

#include <algorithm>

#include "nucleo/codigos.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::hud {
namespace {

constexpr std::size_t filas_maximas = 12;
constexpr std::size_t pilas_maximas = 20;
constexpr std::size_t nombre_pila_maximo = 16;

Hud acotar(Hud h) {
  // The cut comes before completion, so the result may hold more than 12 rows: 12 rows with none
  // of the default ids end as 22, once the ten defaults are appended.
  if (h.elementos.size() > filas_maximas)
    h.elementos.resize(filas_maximas);
  if (h.baterias.size() > pilas_maximas)
    h.baterias.resize(pilas_maximas);
  for (auto& p : h.baterias)
    p.nombre = std::string(texto::cortar(p.nombre, nombre_pila_maximo));
  h.tam = std::clamp<std::uint32_t>(h.tam, 8, 48);
  h.intervalo_ms = std::clamp<std::uint32_t>(h.intervalo_ms, 250, 5000);
  return completar_elementos(std::move(h));
}

}  // namespace

std::string codigo_hud(const Hud& h) {
  return codigos::hacer(prefijo_codigo, json::Valor(h));
}

Resultado<Hud> hud_de_codigo(std::string_view codigo) {
  auto h = codigos::leer<Hud>(codigo, prefijo_codigo);
  // Only a wrong prefix gets its own message; every other failure shares the second one.
  if (!h)
    return fallo(std::string(h.error() == codigos::Fallo::prefijo
                                 ? tr("No es un código de HUD de Corvalen (empieza por CRVN-HUD-)")
                                 : tr("El código está incompleto o mal copiado")));
  return acotar(std::move(*h));
}

}  // namespace zidivur::hud
