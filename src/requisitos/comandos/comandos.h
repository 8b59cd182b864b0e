// The page's requirement commands: every game's level against this PC, and one game's level with its records.
#pragma once

#include <optional>
#include <string>

#include "requisitos/niveles.h"

namespace zidivur::requisitos {
// Blocks (the inventory's cached read). The stored inventory on the requirement scales; nothing without one.
std::optional<PuntosEquipo> puntos_guardados();
// The level of a requirement pair that did not come from the cache (an offer's sheet); "sin_datos" without a
// stored inventory.
std::string requisitos_con_hw(const std::optional<Req>& minimo, const std::optional<Req>& recomendado);
void registrar_comandos();
}  // namespace zidivur::requisitos
