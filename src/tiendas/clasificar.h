// Taking games out of the library and letting them back: the user's marks (comunidad/marcas) on library
// games. A marked game leaves the library at once and stays out of every scan while its mark exists.
#pragma once

#include <string>

#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "tiendas/biblioteca.h"

namespace zidivur::tiendas {

// Any thread; blocks. Marks the library game `id` with the user's answer (a replaced mark is unsent again),
// writes the marks and takes the game out of the shared library. Fails with the lookup's message when the
// game is not in the library, or with the write's when the marks cannot be written; either way nothing
// changed. A game added by hand keeps its entry among the launcher-less games: the mark alone keeps it out,
// so that giving it back brings it back.
Resultado<void> clasificar_quitar(Biblioteca& b, const std::string& id, bool es_juego);

// Any thread; blocks. Removes the mark of `id` (nothing when it has none); the game returns at the next scan.
Resultado<void> clasificar_devolver(const std::string& id);

// Any thread; blocks. The hidden games as {"id", "nombre", "tienda", "es_juego"}, by name in lower case.
json::Valor clasificar_ocultos();

}  // namespace zidivur::tiendas
