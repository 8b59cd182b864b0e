// Names compared across stores: the reduced name, Xbox names without their platform words, and the
// duplicate key of a game.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "tiendas/juego.h"

namespace zidivur::tiendas {

// Only the Unicode letters and digits of the name, each in Unicode lower case.
std::string nombre_reducido(std::string_view nombre);

// An Xbox title's name without its trailing platform and edition words ("(PC)", "- Windows", "Standard
// Edition", "™", …), removed again and again while one matches.
std::string limpiar_nombre_xbox(std::string_view nombre);

// (store tag, reduced name), the name cleaned first for Xbox titles.
std::pair<std::string, std::string> clave_duplicado(const Juego& j);

}  // namespace zidivur::tiendas
