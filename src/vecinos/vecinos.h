// What the program uses of subsystems that are not built yet. Each function belongs to the module named in
// its namespace and keeps that module's name, so that its callers stay as they are when the module lands;
// until then the bodies in pendientes.cpp answer what is true without them (no names for batteries, nothing
// to stop, no contribution cycle). A module that lands moves its functions out of this folder.
// Everything here depends on the toolkit only, so any module may call it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/protegido.h"
#include "nucleo/reloj.h"
#include "nucleo/resultado.h"

namespace zidivur {

namespace pendientes {
// Any thread. Every call into a neighbour that is not built yet leaves a line here ("respaldar_juego
// steam:1 al_cerrar ninguno"), oldest first, the newest 256 kept: the hand-offs that a coming module
// takes over stay visible to tests, and nothing pretends to have done the work.
std::vector<std::string> llamadas();
void olvidar_llamadas();
void anotar(std::string llamada);
}  // namespace pendientes


namespace replay {
// Stops the clip recorder, waiting at most 5 s for its reply.
void detener_replay();
// Tells the clip recorder which games run; dropped while no recorder listens.
void orden_replay_juegos(const std::vector<std::string>& en_marcha);
// Any thread. The last saved clip: its name and when it was saved. Nothing fills it until the recorder
// lands; the HUD shows its name for under 5 s.
Protegido<std::optional<std::pair<std::string, reloj::Monotono>>>& ultimo_clip();
}  // namespace replay

namespace lootqor {
// Whether the offers module is built.
bool disponible();
// Refreshes the free-game offers and announces new ones.
void actualizar_ofertas();
}  // namespace lootqor

namespace contribuir {
// Whether failure reports are uploaded (the failure queue of the community module is not built yet).
bool disponible();
// A fresh random version-4 UUID, hyphenated, lower case.
std::string nuevo_uuid();
// The panic hook's body: queues one anonymised failure report for an exception that ended a thread.
void registrar_fallo_panico(std::string_view hilo, std::string_view mensaje);
// Uploads the queued failure reports once.
void registrar_fallo();
// Runs one contribution cycle over these library games.
void enviar_contribuciones(std::vector<json::Valor> juegos);
// Any thread; returns at once. One contribution cycle with these extra items on a thread of its own;
// `sin_esperas` skips the minimum intervals between contributions (the first hardware record uses it).
void contribuir_en_segundo_plano(std::vector<json::Valor> extras, bool sin_esperas);
// The same, after a game closed (or the welcome ended): the text says how the send went.
std::string enviar_contribuciones(std::vector<json::Valor> juegos, bool tras_jugar);
// The installation id of a contribution settings file, when it has one.
std::optional<std::string> instalacion_de(const std::string& ruta);
}  // namespace contribuir

namespace requisitos {
// Brings the system-requirements cache up to date for these games (one pass).
void refrescar_requisitos(std::vector<json::Valor> juegos);
}  // namespace requisitos

namespace chat {
// Re-places the docked chat windows around the main window.
void colocar_ventanas_chat();
// Sends the open chat windows the shell's update request.
void actualizar_ventanas_chat();
// The chat services whose windows exist ("teamspeak", …).
std::vector<std::string> chats_cargados();
struct AjustesChat {
  bool acoplado = true;  // the chats are docked into the main window
};
AjustesChat leer_ajustes_chat();
// GUI thread. Hides every chat window.
void ventanas_chat();
}  // namespace chat

}  // namespace zidivur
