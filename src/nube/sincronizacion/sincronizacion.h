// What keeps the drive in step with the local copies without the user asking: the shared index edit, this
// computer's entry in it, uploads streamed from disk, cloud deletions and their queue, the four runs that the
// copies start (a new copy, a slot change, a pin, a deletion) and the queue of copies a run left unuploaded.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nube/conexion.h"
#include "nube/local.h"
#include "nube/proveedores/indice.h"
#include "nucleo/resultado.h"
#include "tiendas/juego.h"

namespace zidivur::nube {

// No more computers than this share one account's index.
inline constexpr std::size_t max_equipos = 99;

// Any thread. This computer's name as other computers see it: "COMPUTERNAME", else the host name file,
// each trimmed; else the translated "Este equipo".
std::string nombre_del_equipo();

// Adds or refreshes this computer in `equipos`; the translated device-limit message when the index already
// holds `limite` other computers.
Resultado<void> registrar_equipo(Indice& indice, const std::string& equipo_id, std::size_t limite,
                                 std::uint64_t sello);

// The local clock in Unix seconds plus the connection's `desfase`; 0 when that is not positive.
std::uint64_t sello_de(const ConexionNube& conexion);

// A change to the index: given the downloaded index and a fresh time stamp, true when there is something to
// write, false to end the edit without an upload, a message to fail it.
using CambioIndice = std::function<Resultado<bool>(Indice& indice, std::uint64_t sello)>;

// Under the caller's bloqueo_nube: download with tag, change, upload conditionally; up to five attempts with
// growing, randomised waits (through the injected sleeper) when another computer wrote meanwhile. `primero`,
// when given, stands for the first attempt's download (an index and tag the caller read just before).
Resultado<void> editar_indice_nube(ConexionNube& conexion, const CambioIndice& cambio,
                                   std::optional<IndiceDescargado> primero = std::nullopt);

// Under bloqueo_nube: streams the local file to `nombre` in the application's area.
Resultado<void> subir_archivo_local(ConexionNube& conexion, std::string_view nombre,
                                    const std::filesystem::path& ruta);

// Under bloqueo_nube: deletes "<carpeta>/<archivo>" from the drive and mends the index around it.
Resultado<void> borrar_copia_nube(ConexionNube& conexion, const Pendiente& pendiente);

// Under bloqueo_nube: retries the queued deletions of "nube.json"; failures stay queued, nothing is reported.
void borrar_pendientes_nube(ConexionNube& conexion);

// --- The runs. Each starter returns at once; the run's thread reads the state first and ends silently when
// it has nothing to do.

// A new copy of a game ("<copias>/<carpeta>/<archivo>") and the game's locally pinned copies.
void sincronizar_nube(std::string id, std::string nombre, std::filesystem::path ruta,
                      std::vector<std::string> fijadas);
// The game's slots changed; `hueco_borrado`: the slot just deleted.
void lanzar_sincronizacion(const tiendas::Juego& juego, std::optional<std::uint32_t> hueco_borrado);
// A copy was pinned or unpinned.
void sincronizar_fijada(std::string id, std::string archivo, bool fijada);
// A copy file was deleted locally.
void hilo_borrar_copia_nube(Pendiente pendiente);

// Under bloqueo_nube: uploads the copies queued in "nube.json" (`subidas`) that are still on disk, the newest
// of each game, as a copy run would (index entry, trimming, "nube" {"subida"} on success); older queued copies
// of a game and copies whose file is gone leave the queue. Nothing at all while sync is off or while a
// provider's "Retry-After" has not passed. Failures stay queued, nothing is reported.
void subir_pendientes_nube(ConexionNube& conexion);
// Any thread; returns at once. Once after start-up: the queued uploads a run ended before finishing.
void reanudar_subidas_nube();

// The copies of a listing that trimming may delete: the ".zip" names pinned neither here nor in the cloud.
std::vector<std::string> copias_recortables(const std::vector<ArchivoRemoto>& listado,
                                            const std::vector<std::string>& fijadas_locales,
                                            const std::vector<std::string>& fijadas_nube);
// Of those, the ones beyond the 3 newest of their group (slot mark, or 1 without one; " durante la partida"
// or not), newest first by name.
std::vector<std::string> copias_sobrantes(std::vector<std::string> nombres);

// Hands the copies' seam the real runs (and the deletion hand-off). Called once at start-up.
void instalar_sincronizacion();

// --- What tests substitute. Each setter with an empty function restores the real one.

// Starts a run's thread; false when none could be started (the copy or deletion then waits in its queue).
// The real one is an unnamed detached thread with the default stack; a test's may run the run at once or
// keep it to join later.
using Lanzador = std::function<bool(std::function<void()> corrida)>;
void fijar_lanzador(Lanzador lanzador);

// Tests: forget that the device limit was reported, as a new process would.
void olvidar_limite_avisado();

// The waits between index attempts (and any other wait of the cloud code that is not a network time-out).
using Dormir = std::function<void(std::chrono::milliseconds)>;
void fijar_dormir(Dormir dormir);
void dormir_nube(std::chrono::milliseconds espera);

// Uniform random 32-bit numbers for the waits' random part.
using Azar = std::function<std::uint32_t()>;
void fijar_azar(Azar azar);
std::uint32_t azar_nube();

}  // namespace zidivur::nube
