// Play time's page commands and its shared state, as the command table sees them.
#pragma once

#include <string_view>

#include "comandos/estados.h"
#include "horas/horas.h"

template <>
inline constexpr std::string_view zidivur::comandos::nombre_estado<zidivur::horas::Horas> = "horas";

namespace zidivur::horas {

// Gives play time's commands their bodies.
void registrar_comandos();

}  // namespace zidivur::horas
