/*
 * Converts curve points and text pairs to and from two-element JSON arrays, and parses a bench
 * file's text once its size and nesting are within limits.
 */
#include "bench/piezas.h"

namespace zidivur::bench {
namespace {

void exigir_par(const json::Valor& j) {
  if (!j.is_array() || j.size() != 2)
    throw json::ErrorRegistro("se esperaba una lista de dos elementos");
}

}  // namespace

void to_json(json::Valor& j, const PuntoCurva& p) {
  // registro::valor writes a y that is not finite as 0 instead of null.
  j = json::Valor::array({registro::valor(p.x), registro::valor(p.y)});
}

void from_json(const json::Valor& j, PuntoCurva& p) {
  exigir_par(j);
  json::convertir(j[0], p.x);
  json::convertir(j[1], p.y);
}

void to_json(json::Valor& j, const ParTextos& p) {
  j = json::Valor::array({p.etiqueta, p.valor});
}

void from_json(const json::Valor& j, ParTextos& p) {
  exigir_par(j);
  json::convertir(j[0], p.etiqueta);
  json::convertir(j[1], p.valor);
}

Resultado<json::Valor> documento_bench(std::string_view texto) {
  // The size is tested first, so an oversized text is refused before the nesting check goes
  // through it.
  if (texto.size() > tamano_maximo)
    return fallo("más de " + std::to_string(tamano_maximo >> 20) + " MiB");
  if (json::anida_mas_de(texto, profundidad_maxima))
    return fallo("anidado a más de " + std::to_string(profundidad_maxima) + " niveles");
  return json::parsear_estricto(texto);
}

}  // namespace zidivur::bench
