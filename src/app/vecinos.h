// What the shell uses of subsystems that live in their own modules. Each function belongs to the module
// named in its namespace; those modules are still being built, and until then the bodies in
// vecinos_pendientes.cpp answer what is true without them (no battery known, nothing to stop, no
// destination for contributions). A module that lands moves its function out of that file.
#pragma once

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

namespace potato {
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
struct Destino {
  std::string direccion;
};
std::optional<Destino> destinos_contribucion();
Resultado<void> enviar_registro(const Destino& d, const json::Valor& registro);
// A fresh random version-4 UUID, hyphenated, lower case.
std::string nuevo_uuid();
// The installation id of a contribution settings file, when it has one.
std::optional<std::string> instalacion_de(const std::string& ruta);
}  // namespace contribuir

namespace chat {
// Re-places the docked chat windows around the main window.
void colocar_ventanas_chat();
// Sends the open chat windows the shell's update request.
void actualizar_ventanas_chat();
}  // namespace chat

}  // namespace zidivur
