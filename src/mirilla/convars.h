// Counter-Strike 2's crosshair settings as the game keeps them in a user's convars file: lines of quoted
// name and value pairs. Only the names are read here; the page turns them into a style.
#pragma once

#include <cstddef>
#include <string_view>

#include "nucleo/json.h"

namespace zidivur::mirilla {

// The game's file is a few KiB; a larger one is not the file we look for.
inline constexpr std::size_t limite_convars = std::size_t{4} << 20;

// Pure; linear in the text. Each line split at double quotes: with four pieces or more, a second piece
// (trimmed) that begins with "cl_crosshair" names a setting whose value is the fourth piece, trimmed. A
// later line of the same name replaces the value. An object of texts, in the order of first appearance.
json::Valor leer_convars_cs2(std::string_view texto);

}  // namespace zidivur::mirilla
