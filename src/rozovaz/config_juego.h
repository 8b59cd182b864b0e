// A game's save locations as other modules see them: each path with a mark telling whether the copies can
// rely on it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tiendas/juego.h"

namespace zidivur::rozovaz {

// A location guessed from the game's title only: the slot check refuses to rely on it alone.
inline constexpr std::uint8_t ubicacion_dudosa = 1;
inline constexpr std::uint8_t ubicacion_segura = 0;

// Any thread; blocks on the disk and the copy settings. The game's save locations in the order the location
// finder gives them, without those the user left out of its copies (ASCII case ignored), each with its mark.
std::vector<std::pair<std::string, std::uint8_t>> rozovaz_config_juego(const tiendas::Juego& juego);

}  // namespace zidivur::rozovaz
