// Putting one of a game's copies back: the safety copy of what is there now, the copy in place, the undo
// when that fails and the clean-up of the files the copy does not hold.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "nucleo/tareas.h"
#include "rozovaz/copias.h"
#include "ubicaciones/seguro.h"
#include "tiendas/juego.h"

namespace zidivur::tiendas {
class Biblioteca;
}  // namespace zidivur::tiendas

namespace zidivur::rozovaz {

// What the restore and the slot switch ask of the game-session watcher (the shell sets it at start; until
// then no game runs).
struct JuegosEnMarcha {
  std::function<bool(std::string_view id)> esta_jugando;
  std::function<bool()> alguno;
};
void fijar_juegos_en_marcha(JuegosEnMarcha juegos);
bool esta_jugando(std::string_view id);
bool hay_juego_en_marcha();

// The game's registry runner: its Wine prefix, when it has one.
std::optional<Registro> registro_de(const tiendas::Juego& juego);

// A path's text (invalid UTF-8 replaced), "/" turned into "\", lower case.
std::string clave_de_archivo(std::string_view ruta);

// Shared-folder test of one save path against the game's shared folders (comparable forms).
bool toca_carpeta_compartida(const std::vector<std::string>& compartidas, std::string_view ruta);

// What an archive holds: its index with the keys of its folder parts' files, or "unknown" when the index
// cannot vouch that every file was copied.
struct ContenidoCopia {
  Indice indice;
  std::set<std::string> claves;
};
struct Desconocido {};
Resultado<std::variant<ContenidoCopia, Desconocido>> contenido_de_copia(const std::filesystem::path& archivo);

// Every file under a folder (its exclusion set applied, links skipped), appended to `lista`.
void listar_archivos(const std::filesystem::path& carpeta, std::vector<std::filesystem::path>& lista);
// The paths the safety copy holds and the restored copy does not, programs and scripts left alone.
std::vector<std::filesystem::path> elegir_sobrantes(const std::vector<std::filesystem::path>& lista,
                                                    const std::set<std::string>& restaurada,
                                                    const std::set<std::string>& seguridad);
// The live files that a restore leaves over: only inside the restored copy's folder parts that are the
// game's own and not shared.
Resultado<std::vector<std::filesystem::path>> archivos_sobrantes(const std::filesystem::path& restaurada,
                                                                 const std::filesystem::path& seguridad,
                                                                 const std::vector<std::string>& compartidas,
                                                                 const ubicaciones::DestinosDelJuego& destinos);

// Any thread; blocks under bloqueo_operaciones. What would make restaurar_copia refuse the archive at `archivo`
// (damaged, no index, a destination outside the game's places, a link on the way), as its message; nothing
// when it would go ahead. For an archive that is not yet one of the game's copies.
std::optional<std::string> comprobar_copia(const tiendas::Juego& juego, const std::filesystem::path& archivo);

// Any thread; blocks for the whole restore under bloqueo_operaciones. Nothing on success, else the message.
// `omitidos`, when given, gets the archive's files that were not put back and why ("<path> (<reason>)").
std::optional<std::string> restaurar_copia(const tiendas::Juego& juego, std::string_view archivo,
                                           std::vector<std::string>* omitidos = nullptr);

// Blocking; at start, on a thread of its own; takes bloqueo_operaciones. Removes what a restore or slot switch
// ended by a kill left staged beside the saves: putting a copy in place records the folders it stages in
// before it writes there, and removes the record when it ends.
void quitar_restos_de_restauraciones();

// The page command: the game's lookup and the running check here, the restore on the blocking pool; the answer
// lists the files left out ("omitidos").
tareas::Tarea<Resultado<json::Valor>> rozovaz_restaurar(tiendas::Biblioteca& biblioteca, std::string id, std::string archivo);
void registrar_comandos_restaurar();

}  // namespace zidivur::rozovaz
