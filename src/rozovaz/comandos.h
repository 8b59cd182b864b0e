// The copies' page commands, as the command table sees them.
#pragma once

#include <functional>

namespace zidivur::tiendas {
struct Juego;
}  // namespace zidivur::tiendas

namespace zidivur::rozovaz {

// Gives the copy settings' and save locations' commands their bodies.
void registrar_comandos();

// Called (on the command's thread) with the game whose folder the user just added; the shell starts the
// community send from it. Nothing is called while none is set.
void fijar_aviso_carpeta_anadida(std::function<void(const tiendas::Juego&)> aviso);

}  // namespace zidivur::rozovaz
