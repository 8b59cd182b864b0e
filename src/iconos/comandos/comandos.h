// The page command of game icons.
#pragma once

#include <filesystem>
#include <optional>

#include "tiendas/juego.h"

namespace zidivur::iconos {

// The executable whose icon stands for the game: its own program, or for launchers that record a client
// (and for games known only by their folder) the main executable of the install folder.
std::optional<std::filesystem::path> ejecutable_para_icono(const tiendas::Juego& juego);

void registrar_comandos();

}  // namespace zidivur::iconos
