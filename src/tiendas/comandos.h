// The library's page commands and its shared state, as the command table sees them.
#pragma once

#include <string_view>

#include "comandos/estados.h"
#include "tiendas/biblioteca.h"

template <>
inline constexpr std::string_view zidivur::comandos::nombre_estado<zidivur::tiendas::Biblioteca> = "biblioteca";

namespace zidivur::tiendas {

// Gives the library's commands their bodies.
void registrar_comandos();

}  // namespace zidivur::tiendas
