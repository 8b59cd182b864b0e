// The crosshair's share code: "CRVN-MIRA-" and the style's compact JSON in URL-safe Base64, without
// padding. A code never carries the offset from the centre.
#pragma once

#include <string>
#include <string_view>

#include "mirilla/ajustes/ajustes.h"
#include "nucleo/resultado.h"

namespace zidivur::mirilla {

inline constexpr std::string_view prefijo_codigo = "CRVN-MIRA-";

// Pure. The code of a style, with `dx` and `dy` set to 0.
std::string codigo_mirilla(const Mirilla& m);

// Pure but for the translation of its messages. The style of a code, with `grosor` and `punto_tam` held to
// at most 20, `largo`, `separacion` and `radio` to 100, `contorno` to 5. Fails with the translated "No es un
// código de mirilla de Corvalen (empieza por CRVN-MIRA-)" or "El código está incompleto o mal copiado".
Resultado<Mirilla> mirilla_de_codigo(std::string_view codigo);

}  // namespace zidivur::mirilla
