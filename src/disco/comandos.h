// DiskQor's page commands and the guard that keeps them inside the game libraries; the speed test's commands.
#pragma once

#include <string>
#include <vector>

#include "tiendas/juego.h"

namespace zidivur::discos {

// Any thread; blocks (canonical paths). Whether the path names something inside a library folder of the
// games, or inside one of their game folders (a game linked to another disk): ".." anywhere refuses, and
// otherwise the path's canonical form must lie, whole components and case kept, inside one of those
// folders' canonical forms. A path that does not exist is refused.
bool es_de_biblioteca(const std::vector<tiendas::Juego>& juegos, const std::string& ruta);

// Gives the disk commands and the speed test's two their bodies.
void registrar_comandos();

}  // namespace zidivur::discos
