// Names compared across stores: the reduced name, Xbox names without their platform words, and the
// duplicate key of a game.
#pragma once

#include <string>
#include <vector>
#include <string_view>
#include <utility>

#include "nucleo/json.h"
#include "nucleo/protegido.h"
#include "tiendas/juego.h"

namespace zidivur::tiendas {

// Only the Unicode letters and digits of the name, each in Unicode lower case.
std::string nombre_reducido(std::string_view nombre);

// An Xbox title's name without its trailing platform and edition words ("(PC)", "- Windows", "Standard
// Edition", "™", …), removed again and again while one matches.
std::string limpiar_nombre_xbox(std::string_view nombre);

// (store tag, reduced name), the name cleaned first for Xbox titles.
std::pair<std::string, std::string> clave_duplicado(const Juego& j);

// The ids of library games that are Game Pass titles. Nothing fills it yet: no source of that list is
// known, so it stays empty.
Protegido<std::vector<std::string>>& juegos_game_pass();

// Command xbox_game_pass: the list as a JSON array; a poisoned lock counts as an empty list.
json::Valor xbox_game_pass();

}  // namespace zidivur::tiendas
