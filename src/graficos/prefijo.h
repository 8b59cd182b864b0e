// The Wine prefix a library game runs in, found store by store, and the game's path-template variables
// with every Windows token pointing inside it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "ubicaciones/plantillas.h"
#include "tiendas/juego.h"

namespace zidivur::graficos {

// Any thread; only reads the stores' files, keeps nothing between calls. The game's variables inside its
// prefix (Proton for Steam games, Heroic for GOG, Epic, Amazon and side-loaded games, Lutris for its own,
// then umu for a game started by a Windows executable); without a prefix exactly what
// ubicaciones::variables_de_ruta answers, Windows tokens empty. Never fails.
ubicaciones::VariablesRuta resolver_prefijo_juego(const tiendas::Juego& juego);

// The Windows user folder chosen inside a prefix's "drive_c/users": "steamuser" when it is a folder, else
// $USER's folder, else the first folder not named "Public" (any case), else "steamuser" anyway.
std::string usuario_windows_del_prefijo(const std::filesystem::path& prefijo);

// The game's accepted prefix (a folder holding a "drive_c" folder), or nothing.
std::optional<std::filesystem::path> prefijo_del_juego(const tiendas::Juego& juego);

}  // namespace zidivur::graficos
