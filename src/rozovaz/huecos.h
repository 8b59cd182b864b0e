// A game's save slots on disk: sole owner of its slots folder "Huecos", the journal "huecos.json" and the
// slot archives "Hueco n.zip". Every step of a switch that changes the disk is journalled before it is done,
// so that a switch cut short by a crash is undone the next time the slots are loaded. Every caller holds
// bloqueo_operaciones for its whole operation; nothing here takes a lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::tiendas {
struct Juego;
}  // namespace zidivur::tiendas

namespace zidivur::rozovaz {

struct Hueco {
  std::uint32_t n = 1;
  std::string nombre;
  std::uint64_t fecha = 0;   // Unix seconds of the last write of its archive; 0: created empty
  std::uint64_t tamano = 0;  // bytes of its archive at that write
  bool operator==(const Hueco&) const = default;
};

// One destination set aside by a switch: a save path, or a registry key ("HKCU\…") as text.
struct Apartado {
  std::string original;
  bool existia = false;  // something was at the path when it was set aside (always true for a key)
  bool operator==(const Apartado&) const = default;
};

// The journal's record. `lista` is kept sorted by `n`.
struct Archivo {
  std::uint32_t activo = 1;
  std::vector<Hueco> lista;
  std::vector<std::string> rutas;          // destinations of the last switch (they include the earlier ones)
  std::optional<std::uint32_t> cambiando;  // the slot being switched to while a switch runs
  std::vector<Apartado> apartados;         // what the running switch set aside, in order
  bool operator==(const Archivo&) const = default;
};

// The three states a journal can be left in on disk.
enum class EstadoDiario {
  inactivo,    // cambiando null, apartados empty
  cambiando,   // a switch to `cambiando` is under way
  confirmado,  // activo names the new slot; the set-aside copies still exist
};
EstadoDiario estado_del_diario(const Archivo& archivo);

// The journal as written: two-space indentation, keys in table order.
std::string huecos_a_texto(const Archivo& archivo);
// Strict reading: repeated keys, a missing required key (activo, lista, n, nombre, original, existia), a
// wrong type or text after the object refuse it with the parser's message. Unknown keys are ignored.
// Inputs over 4 MiB or nested deeper than 16 levels are refused.
Resultado<Archivo> leer_huecos_texto(std::string_view texto);

// "Hueco {n}" through tr.
std::string nombre_de_hueco(std::uint32_t n);
// activo 1, one slot 1 named nombre_de_hueco(1), nothing else.
Archivo huecos_por_defecto();

// The slots folder (not created): <copies folder>/<game's folder>/Huecos.
std::filesystem::path carpeta_huecos(const std::filesystem::path& copias, std::string_view nombre_juego);
// The same from the copy settings' copies folder and the game's name.
std::filesystem::path carpeta_huecos(const tiendas::Juego& juego);
// "Hueco {n}.zip" in the slots folder; never translated.
std::filesystem::path ruta_zip_hueco(const std::filesystem::path& carpeta, std::uint32_t n);
// The archive of slot n while it is written: "Hueco {n}.zip.parcial".
std::filesystem::path ruta_parcial_hueco(const std::filesystem::path& carpeta, std::uint32_t n);
// "Anteriores" in the slots folder: slot archives that were replaced without the journal vouching for them.
std::filesystem::path carpeta_anteriores(const std::filesystem::path& carpeta);
// P's last component + ".corvalen-apartado" beside P (".corvalen-apartado" alone when P has none).
std::filesystem::path carpeta_apartado(const std::filesystem::path& ruta);

// Any thread; blocks. Reads "huecos.json". Missing: none, nothing else. Unreadable or not a journal: moved
// aside as "huecos.json.dañado" with a "[saveqor] " line, then none (when it cannot be moved, later writes
// of the journal fail instead of replacing it).
std::optional<Archivo> leer_huecos(const std::filesystem::path& carpeta);
// leer_huecos, else the default state.
Archivo huecos_o_defecto(const std::filesystem::path& carpeta);
// Any thread; blocks. Writes the journal through "huecos.json.parcial": created folder, flushed file,
// rename, flushed folder. Any failing step fails with the system's text; the old journal then stays.
Resultado<void> guardar_huecos(const std::filesystem::path& carpeta, const Archivo& archivo);

// Whether a copy made now carries a slot mark, and which: slots are in use when a journal can be read and it
// lists two or more slots or its active slot is not 1; the current slot is then `activo`.
struct UsoHuecos {
  bool en_uso = false;
  std::uint32_t actual = 1;
};
UsoHuecos uso_de_huecos(const std::filesystem::path& carpeta);

// What the journal needs of the restore module; the caller supplies them bound to the game.
struct AccionesHuecos {
  // The destination check, with the game's allowed set (its save locations, the journal's rutas, its Wine
  // prefix's user folders). A refusal is the message.
  std::function<Resultado<void>(std::string_view destino)> comprobar;
  // Deletes a registry key; a failure is ignored by the journal.
  std::function<Resultado<void>(std::string_view clave)> borrar_clave;
  // Puts a slot archive's content in place (used after a rollback that deleted registry keys).
  std::function<Resultado<void>(const std::filesystem::path& archivo)> aplicar;
};
// "HKCU\" at the start (ASCII case ignored).
bool es_clave_de_registro(std::string_view destino);

// Any thread; blocks. Settles a journal left half done: switching -> rolled back; committed -> set-aside
// copies deleted and the journal idle; idle or none -> nothing.
Resultado<void> cargar_huecos(const std::filesystem::path& carpeta, const AccionesHuecos& acciones);
// Sets the destinations aside under a journal whose `cambiando` the caller has already written; every entry
// is journalled before its path moves. Messages: "Quedan restos de un cambio anterior en {destino}.
// Revísalo antes de cambiar de hueco." and "No se pudo apartar {r}: {e}", or a refusal of `comprobar`.
Resultado<void> apartar_destinos(const std::filesystem::path& carpeta, Archivo& archivo,
                                 const std::vector<std::string>& destinos, const AccionesHuecos& acciones);
// Rolls the switch under way back and writes the journal idle; a failure leaves it switching.
Resultado<void> deshacer_cambio_pendiente(const std::filesystem::path& carpeta, Archivo& archivo,
                                          const AccionesHuecos& acciones);
// Removes the set-aside copies (existia, not keys); failures ignored.
void borrar_apartados(const std::vector<Apartado>& apartados);
// Removes a folder with its contents, else a file; a symbolic link is removed itself, never what it points
// to. A path that cannot be examined counts as gone.
Resultado<void> borrar_ruta(const std::filesystem::path& ruta);

// Any thread; blocks. Puts a finished archive (a flushed file in the slots folder, usually
// ruta_parcial_hueco) in place as slot n's archive, durably. An existing "Hueco n.zip" is replaced only when
// the journal lists slot n with fecha > 0; any other is first moved into "Anteriores" (under a free name).
Resultado<void> colocar_zip_hueco(const std::filesystem::path& carpeta, const Archivo& archivo, std::uint32_t n,
                                  const std::filesystem::path& terminado);
// Any thread; blocks. Copies the file `desde` to `hacia` through the disk seam and flushes the copy; `hacia` is
// opened with O_WRONLY | O_CREAT | O_CLOEXEC | `crear` (O_EXCL or O_TRUNC), with `modo` (less the umask). A copy
// that fails after `hacia` was opened is removed. For slot archives set aside or copied where a hard link cannot
// serve, and for the programs a switch copies back (their own permission bits).
Resultado<void> copiar_archivo_sincronizado(const std::filesystem::path& desde, const std::filesystem::path& hacia,
                                            int crear,
                                            std::filesystem::perms modo = static_cast<std::filesystem::perms>(0666));
// Copies an archive (Z of a switch in mode "copia") to slot n's archive through its ".parcial" file, flushed,
// then colocar_zip_hueco. A failure leaves no partial file behind.
Resultado<void> copiar_zip_hueco(const std::filesystem::path& carpeta, const Archivo& archivo, std::uint32_t n,
                                 const std::filesystem::path& origen);

}  // namespace zidivur::rozovaz
