// Which executable of an install folder is the game, and which processes only run beside games.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace zidivur::tiendas {

// Any thread; only lists folders and reads sizes. The game's main executable in the folder, or nothing.
std::optional<std::filesystem::path> exe_principal(const std::filesystem::path& carpeta);

// Whether the file name (after the last "/" or "\") is a known launcher, anti-cheat, overlay or crash
// reporter process.
bool es_proceso_auxiliar(std::string_view ruta);

// Whether the file name is a generic or helper executable name ("game.exe", "launcher.exe", …).
bool es_game_exe(std::string_view ruta);

}  // namespace zidivur::tiendas
