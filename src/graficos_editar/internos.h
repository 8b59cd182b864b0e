// What the option builders and the writers of one engine share: the tables that both read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "nucleo/json.h"

namespace zidivur::graficos_editar {

// The values each overall level of Source (0 to 3) sets.
struct FilaPresetSource {
  std::string_view clave;
  std::string_view valores[4];
};
extern const FilaPresetSource preset_source[8];

// RAGE's quality elements and the highest level of each (the enhanced edition widens two).
struct FilaCalidadRage {
  std::string_view elemento;
  unsigned tope, tope_enhanced;
};
extern const FilaCalidadRage calidades_rage[9];
// The settings path, lower-cased, names the enhanced edition.
bool ruta_es_enhanced(std::string_view ruta);

// A JSON text as itself, any other value as its JSON text.
std::string texto_valor_json(const json::Valor& v);

// Where a Dunia profile keeps its resolution: the element and its width and height attributes.
struct LugarResolucionDunia {
  std::string_view elemento, ancho, alto;
};
std::optional<LugarResolucionDunia> claves_resolucion_dunia(std::string_view texto);

}  // namespace zidivur::graficos_editar
