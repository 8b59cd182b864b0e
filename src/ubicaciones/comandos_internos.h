// The bodies of the save locations' page commands (registered in comandos.cpp; tests call them through the
// table).
#pragma once

#include <string>

#include "nucleo/resultado.h"
#include "nucleo/tareas.h"

namespace zidivur::tiendas {
class Biblioteca;
}  // namespace zidivur::tiendas

namespace zidivur::ubicaciones {

tareas::Tarea<Resultado<bool>> rozovaz_anadir_carpeta(tiendas::Biblioteca& biblioteca, std::string id);
Resultado<void> rozovaz_quitar_carpeta(tiendas::Biblioteca& biblioteca, std::string id, std::string ruta);
Resultado<void> rozovaz_carpeta_copiar(tiendas::Biblioteca& biblioteca, std::string id, std::string ruta, bool copiar);
Resultado<void> rozovaz_no_es_del_juego(tiendas::Biblioteca& biblioteca, std::string id, std::string ruta);

}  // namespace zidivur::ubicaciones
