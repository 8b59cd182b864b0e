// The frame-time counter's sessions: kept in step with the running games (the receiving thread "fps-capa"
// started at the first session, the peaks thread "memoria" for each), and ended by the recorder, which turns
// each game's statistics into a stored session of "fps.json".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fps/estado/estado.h"
#include "fps/sesiones/sesion.h"
#include "hw/hw.h"
#include "nucleo/json.h"
#include "tiendas/juego.h"

namespace zidivur::fps {

// What the counter needs from the floors above it and from the world, installed by the shell at start;
// tests replace parts. Empty members keep their defaults.
struct EntornoFps {
  // The lightweight window's "plus" variant: while it is on, no session starts.
  std::function<bool()> plus;
  // The watcher's running games (fps_activar starts measuring at once with them).
  std::function<std::vector<std::string>()> juegos_en_marcha;
  // The event "fps" to every webview.
  std::function<void(const json::Valor&)> emitir;
  // The body of the thread "memoria" (sensores::vigilar_picos_partida).
  std::function<void(std::shared_ptr<std::atomic<bool>>, std::shared_ptr<Protegido<PicosPartida>>)> vigilar_memoria;
  // The graphics summary of a game as its settings file says now (a JSON object; by default the settings
  // lookup of graficos_juego), and whether a frame-generation add-on lies beside that settings file or in the
  // game's folder (by default an ".ini" naming a technique there, else a DLL within the install folder). The
  // recorder asks both with no lock of its own held: they read the game's files.
  std::function<std::optional<json::Valor>(const tiendas::Juego&)> resumen_graficos;
  std::function<bool(const tiendas::Juego&, const std::optional<json::Valor>& resumen)> generacion_en_carpetas;
  // One contribution cycle on its own thread once sessions are stored.
  std::function<void()> contribuir;
};
void fijar_entorno_fps(EntornoFps entorno);
// The installed hooks, each empty one filled with its default.
EntornoFps entorno_fps();

// Any thread; blocks on the disk when a session starts. Keeps the session in step with `en_marcha`, the ids of
// the library games running now: records their folders, starts a session when games run and the counter is on
// (installing the layer again, binding the receiver once), adds the games to it, and hands it to the recorder
// on a thread of its own once none runs. Never fails toward the caller.
void iniciar_servicio_fps(const std::vector<std::string>& en_marcha);

// Any thread. Why the receiver's socket could not be bound or its thread started at the last try ("Address
// already in use (os error 98)" when another program holds this user's name); nothing once it runs, or before
// any try.
std::optional<std::string> fallo_receptor_fps();

// Any thread; blocks on the disk. Ends the running session, if any, and stores a session for each game that
// one of its processes belongs to; the event "fps" tells the page. A call without a session does nothing.
void registrar_sesion_fps();

// --- The recorder's rules, for tests ---------------------------------------------------------------------

// The game of each process with enough counted frames: by the longest install folder that holds its program,
// else by its program's name found in a measured game's folder; of two processes of one game, the one with
// more counted frames (the first on a tie). Library order decides ties between folders.
std::vector<std::pair<std::string, ProcesoFps>> asignar_procesos(std::vector<ProcesoFps> procesos,
                                                                  const std::vector<tiendas::Juego>& juegos,
                                                                  const std::vector<std::string>& medidos);

// The stored session of one game's process at `fecha`, with the session's peaks, the inventory and the
// game's graphics summary when there is one.
// `generacion_en_carpetas` is asked only when neither the frames nor the summary tell of frame generation.
graficos::Sesion construir_sesion(const ProcesoFps& p, const tiendas::Juego& juego, const PicosPartida& picos,
                                  const std::optional<hw::Hw>& hw, const std::optional<json::Valor>& resumen,
                                  const std::function<bool()>& generacion_en_carpetas, std::uint64_t fecha);

}  // namespace zidivur::fps
