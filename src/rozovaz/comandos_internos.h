// The bodies of the copies' page commands (registered in comandos.cpp; tests call them through the table).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>
#include <string>

#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "nucleo/tareas.h"
#include "ubicaciones/ajustes_copias.h"

namespace zidivur::rozovaz {

json::Valor rozovaz_estado();
Resultado<void> rozovaz_cambiar(bool al_cerrar, bool config);
Resultado<void> rozovaz_extra(json::Valor cambio);
bool rozovaz_auto(std::string id);
tareas::Tarea<Resultado<json::Valor>> rozovaz_elegir_carpeta();

// The settings change that rozovaz_extra makes for one "cambio" value.
void aplicar_cambio_extra(ubicaciones::AjustesCopias& a, const json::Valor& cambio);
// The copies folder for a folder the user chose: itself when its name says "corvalen", else a subfolder.
std::string carpeta_de_copias_elegida(const std::filesystem::path& elegida);

}  // namespace zidivur::rozovaz

namespace zidivur::tiendas {
class Biblioteca;
struct Juego;
}  // namespace zidivur::tiendas

namespace zidivur::rozovaz {

// A game's save locations as the copies view lists them, and opening one.
tareas::Tarea<Resultado<json::Valor>> rozovaz_partidas(tiendas::Biblioteca& biblioteca, std::string id);
tareas::Tarea<Resultado<void>> rozovaz_abrir_ruta(tiendas::Biblioteca& biblioteca, std::string id, std::string ruta);

// Showing, opening, deleting and exporting copies.
Resultado<void> rozovaz_mostrar_copia(tiendas::Biblioteca& biblioteca, std::string id, std::string archivo);
Resultado<void> rozovaz_abrir_copias(tiendas::Biblioteca& biblioteca, std::optional<std::string> id);
tareas::Tarea<Resultado<void>> rozovaz_borrar(tiendas::Biblioteca& biblioteca, std::string id, std::string archivo);
tareas::Tarea<Resultado<json::Valor>> rozovaz_exportar(tiendas::Biblioteca& biblioteca, std::string modo,
                                                       std::optional<std::string> id);
// The export's body, on the calling thread (asks the folder dialog, then copies).
Resultado<json::Valor> exportar_copias(const std::vector<tiendas::Juego>& juegos, const std::string& modo,
                                       const std::optional<std::string>& id);
// A name rozovaz_mostrar_copia accepts: not empty, no "/", "\" or "..", at least 4 bytes, ends in ".zip".
bool nombre_para_mostrar(std::string_view archivo);
// The game's folder of copies when it exists, else the copies folder (created when missing).
std::filesystem::path carpeta_copias_juego(const tiendas::Juego* juego);

}  // namespace zidivur::rozovaz
