// The bodies of the copies' page commands (registered in comandos.cpp; tests call them through the table).
#pragma once

#include <filesystem>
#include <string>

#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "nucleo/tareas.h"
#include "rozovaz/ajustes_copias.h"

namespace zidivur::rozovaz {

json::Valor rozovaz_estado();
Resultado<void> rozovaz_cambiar(bool al_cerrar, bool config);
Resultado<void> rozovaz_extra(json::Valor cambio);
bool rozovaz_auto(std::string id);
tareas::Tarea<Resultado<json::Valor>> rozovaz_elegir_carpeta();

// The settings change that rozovaz_extra makes for one "cambio" value.
void aplicar_cambio_extra(AjustesCopias& a, const json::Valor& cambio);
// The copies folder for a folder the user chose: itself when its name says "corvalen", else a subfolder.
std::string carpeta_de_copias_elegida(const std::filesystem::path& elegida);

}  // namespace zidivur::rozovaz

namespace zidivur::tiendas {
class Biblioteca;
struct Juego;
}  // namespace zidivur::tiendas

namespace zidivur::rozovaz {

tareas::Tarea<Resultado<bool>> rozovaz_anadir_carpeta(tiendas::Biblioteca& biblioteca, std::string id);
Resultado<void> rozovaz_quitar_carpeta(tiendas::Biblioteca& biblioteca, std::string id, std::string ruta);
Resultado<void> rozovaz_carpeta_copiar(tiendas::Biblioteca& biblioteca, std::string id, std::string ruta, bool copiar);

tareas::Tarea<Resultado<json::Valor>> rozovaz_partidas(tiendas::Biblioteca& biblioteca, std::string id);
tareas::Tarea<Resultado<void>> rozovaz_abrir_ruta(tiendas::Biblioteca& biblioteca, std::string id, std::string ruta);
Resultado<void> rozovaz_no_es_del_juego(tiendas::Biblioteca& biblioteca, std::string id, std::string ruta);

// Runs the aviso set with fijar_aviso_carpeta_anadida.
void avisar_carpeta_anadida(const tiendas::Juego& juego);

}  // namespace zidivur::rozovaz
