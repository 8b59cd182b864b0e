// The copies' page commands, as the command table sees them.
#pragma once

#include <functional>
#include <string>

namespace zidivur::rozovaz {

// Gives the copies' commands their bodies (the save locations' own are ubicaciones::registrar_comandos).
void registrar_comandos();

// Called on a detached thread of its own after a copy file was deleted, with the game's id, the name of its
// folder of copies and the copy's name: cloud sync deletes it from the drive. Nothing while none is set.
using BorradoEnNube = std::function<void(const std::string& id, const std::string& carpeta, const std::string& archivo)>;
void fijar_borrado_en_nube(BorradoEnNube borrar);

}  // namespace zidivur::rozovaz
