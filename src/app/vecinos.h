// What the shell uses of subsystems that live in their own modules. Each function belongs to the module
// named in its namespace; those modules are still being built, and until then the bodies in
// vecinos_pendientes.cpp answer what is true without them (no battery known, nothing to stop, no
// destination for contributions). A module that lands moves its function out of that file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur {

namespace hw {
struct Bateria {
  std::optional<int> nivel;  // percent, when known
  bool enchufado = false;
  std::string nombre;
};
std::vector<Bateria> listar_baterias();
// Whether listar_baterias reads a real source (false while the module is missing).
bool baterias_disponibles();
}  // namespace hw

namespace hud {
struct Ajustes;
// The display name of a battery-powered device as the HUD shows it.
std::string nombre_dispositivo_bateria(const hw::Bateria& b);
}  // namespace hud

namespace fps {
// Ends and stores the frame-time session in progress, if any.
void registrar_sesion_fps();
}  // namespace fps

namespace replay {
// Stops the clip recorder, waiting at most 5 s for its reply.
void detener_replay();
}  // namespace replay

namespace lootqor {
// Whether the offers module is built.
bool disponible();
// Refreshes the free-game offers and announces new ones.
void actualizar_ofertas();
}  // namespace lootqor

namespace potato {
// Ends the temporary native window when it stands in for the webview.
void salir_potato_temporal();
// Starts the lightweight window's child unless one runs.
void lanzar_potato();
// Entry of the lightweight window's child process; returns its exit status.
int ejecutar_potato_ui(const std::vector<std::string>& argumentos);
}  // namespace potato

namespace bench_gpu {
Resultado<void> ejecutar_bench_calculo();
void ejecutar_bench_gpu();
// The text as a JSON string with its quotes: " and \ escaped, other characters below U+0020 as a blank.
std::string escapar_json(std::string_view texto);
// One line on standard output, under its lock, flushed.
void emitir_linea(std::string_view texto);
}  // namespace bench_gpu

namespace contribuir {
// Whether the community module (failure uploads, catalogue contributions) is built.
bool disponible();
struct Destino {
  std::string direccion;
};
std::optional<Destino> destinos_contribucion();
Resultado<void> enviar_registro(const Destino& d, const json::Valor& registro);
// A fresh random version-4 UUID, hyphenated, lower case.
std::string nuevo_uuid();
// The panic hook's body: queues one anonymised failure report for an exception that ended a thread.
void registrar_fallo_panico(std::string_view hilo, std::string_view mensaje);
// Uploads the queued failure reports once.
void registrar_fallo();
// Contributes what the local catalogue knows about these games; the number of games sent.
Resultado<int> contribuir_catalogo(const std::vector<json::Valor>& juegos, bool al_cerrar_juego);
// Switches contributions on or off ("activado" of "contribuir.json"); fails when the file cannot be written.
Resultado<void> contribuir_activar(bool activo);
// Runs one contribution cycle over these library games.
void enviar_contribuciones(std::vector<json::Valor> juegos);
// The installation id of a contribution settings file, when it has one.
std::optional<std::string> instalacion_de(const std::string& ruta);
}  // namespace contribuir

namespace rozovaz {
// The main executable of a game's install folder, or nothing when it holds none.
std::optional<std::filesystem::path> exe_principal(const std::filesystem::path& carpeta);
}  // namespace rozovaz

namespace requisitos {
// Brings the system-requirements cache up to date for these games (one pass).
void refrescar_requisitos(std::vector<json::Valor> juegos);
}  // namespace requisitos

namespace vigilante {
// Whether the session watcher is built.
bool disponible();
// Body of the thread "vigilante": follows the running library games.
void vigilar_sesion();
// Whether a library game is running.
bool hay_juego_en_marcha();
// Wakes the Discord presence thread so that it applies the switch at once.
void despertar_presencia();
}  // namespace vigilante

namespace chat {
// Re-places the docked chat windows around the main window.
void colocar_ventanas_chat();
// Sends the open chat windows the shell's update request.
void actualizar_ventanas_chat();
}  // namespace chat

}  // namespace zidivur
