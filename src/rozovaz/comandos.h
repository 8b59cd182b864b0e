// The copies' page commands, as the command table sees them.
#pragma once

#include <functional>
#include <string>

namespace zidivur::tiendas {
struct Juego;
}  // namespace zidivur::tiendas

namespace zidivur::rozovaz {

// Gives the copy settings' and save locations' commands their bodies.
void registrar_comandos();

// Called (on the command's thread) with the game whose folder the user just added; the shell starts the
// community send from it. Nothing is called while none is set.
void fijar_aviso_carpeta_anadida(std::function<void(const tiendas::Juego&)> aviso);

// Called on a detached thread of its own after a copy file was deleted, with the game's id, the name of its
// folder of copies and the copy's name: cloud sync deletes it from the drive. Nothing while none is set.
using BorradoEnNube = std::function<void(const std::string& id, const std::string& carpeta, const std::string& archivo)>;
void fijar_borrado_en_nube(BorradoEnNube borrar);

}  // namespace zidivur::rozovaz
