// The HUD's share code: "CRVN-HUD-" and the look's compact JSON in URL-safe Base64, without padding. No
// compression, version or checksum: a look goes out as it is and comes back bounded and completed.
#pragma once

#include <string>
#include <string_view>

#include "hud/ajustes/ajustes.h"
#include "nucleo/resultado.h"

namespace zidivur::hud {

inline constexpr std::string_view prefijo_codigo = "CRVN-HUD-";

// Pure. The code of a look, unchanged: every key, in the record's order.
std::string codigo_hud(const Hud& h);

// Pure but for the translation of its messages. The look of a code: its first 12 rows and 20 battery
// entries (names cut to 16 characters), `tam` held to 8–48 and `intervalo_ms` to 250–5000, then the rows it
// lacks appended, switched off. Fails with the translated "No es un código de HUD de Corvalen (empieza por
// CRVN-HUD-)" or "El código está incompleto o mal copiado".
Resultado<Hud> hud_de_codigo(std::string_view codigo);

}  // namespace zidivur::hud
