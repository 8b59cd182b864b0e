// The Amazon Games client's installed titles, from its SQLite database under $LOCALAPPDATA.
#pragma once

#include <optional>
#include <vector>

#include "tiendas/juego.h"

namespace zidivur::sqlite {
class Fila;
}

namespace zidivur::tiendas {

std::vector<Juego> juegos_amazon();

// One row of (Id, ProductTitle, InstallDirectory): the game, or nothing when a column is not text or the
// folder is gone.
std::optional<Juego> juego_amazon_de_fila(const sqlite::Fila& fila);

}  // namespace zidivur::tiendas
