// Starting a library game and opening its folder: the commands lanzar_juego and abrir_carpeta.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "nucleo/resultado.h"
#include "tiendas/biblioteca.h"
#include "tiendas/juego.h"

namespace zidivur::lanzar {

// How a URI or a folder reaches the desktop's default handler (tests put a recorder in its place).
struct Abridor {
  std::function<Resultado<void>(const std::string&)> uri;
  std::function<Resultado<void>(const std::filesystem::path&)> carpeta;
};
// The desktop's opener, reached on the GUI thread.
Abridor abridor_del_escritorio();

// Whether a launch URI is one that the library's readers write: a store's own scheme (steam:,
// heroic:, …). Anything else, file: above all, would let a forged saved library run a local program.
bool uri_de_tienda(std::string_view uri);

// Any thread but the GUI thread; blocks only to start the program. Starts the game as its launcher says
// and answers without waiting for it.
Resultado<void> lanzar(const tiendas::Juego& juego, const Abridor& abridor);
Resultado<void> abrir_carpeta_de(const tiendas::Juego& juego, const Abridor& abridor);

// The commands' bodies.
Resultado<void> lanzar_juego(std::string id, tiendas::Biblioteca& b);
Resultado<void> abrir_carpeta(std::string id, tiendas::Biblioteca& b);

}  // namespace zidivur::lanzar
