// A folder the user picks as a game's saves: the checks it passes before it joins the game's locations, and
// the shell's notice once it did.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "nucleo/resultado.h"
#include "tiendas/juego.h"

namespace zidivur::ubicaciones {

// Same length and equal once ASCII letters are lower case on both sides (how chosen paths are compared).
bool igual_sin_mayusculas_ascii(std::string_view a, std::string_view b);

// The checks on a folder the user picked as a game's saves, in their order: it exists; it is no folder that
// holds far more than one game's saves; it is none of the application's own. The message says which.
Resultado<void> comprobar_carpeta_de_partidas(const std::filesystem::path& carpeta);

// A slot switch empties a game's save folders, and putting a slot back refuses programs and scripts: a folder
// that holds any (a game's install folder above all) would lose them. Refuses the install folder of any library
// game, a folder inside another game's, and a folder holding a program or script (its first few levels, to a
// bounded count of entries). Blocks: walks the folder.
Resultado<void> comprobar_carpeta_sin_programas(const std::filesystem::path& carpeta, const tiendas::Juego& juego,
                                                const std::vector<tiendas::Juego>& biblioteca);

// Called (on the command's thread) with the game whose folder the user just added; the shell starts the
// community send from it. Nothing is called while none is set.
void fijar_aviso_carpeta_anadida(std::function<void(const tiendas::Juego&)> aviso);
// Runs the aviso set with fijar_aviso_carpeta_anadida.
void avisar_carpeta_anadida(const tiendas::Juego& juego);

}  // namespace zidivur::ubicaciones
