// The Wine prefix a library game runs in, found store by store, and the Windows user inside it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "tiendas/juego.h"

namespace zidivur::graficos {

// The Windows user folder chosen inside a prefix's "drive_c/users": "steamuser" when it is a folder, else
// $USER's folder, else the first folder not named "Public" (any case), else "steamuser" anyway.
std::string usuario_windows_del_prefijo(const std::filesystem::path& prefijo);

// The game's accepted prefix (a folder holding a "drive_c" folder), or nothing.
std::optional<std::filesystem::path> prefijo_del_juego(const tiendas::Juego& juego);

}  // namespace zidivur::graficos
