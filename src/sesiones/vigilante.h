// The game-session watcher's face to the rest of the program: whether games run, the presence wake-up,
// and the process-wide slots that the watcher writes and others read. The watcher itself is in
// vigilante_sesion.h; it is the sole owner of "en_curso.json".
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/protegido.h"

namespace zidivur::sesiones {

// Body of the thread "vigilante": follows the running library games for the life of the process.
void vigilar_sesion();

// Any thread. Whether a library game runs; false when the slot's lock is poisoned.
bool hay_juego_en_marcha();
// Any thread. Whether this game (its id, byte for byte) runs; false when the lock is poisoned.
bool esta_jugando(std::string_view id);

// Any thread. Wakes the Discord presence thread so that it makes its next pass at once.
void despertar_presencia();
// Any thread; blocks. The presence thread's pause: true when woken before `limite` (the wake is taken).
bool esperar_presencia(std::chrono::milliseconds limite);

// The ids of the running games, in the order of the watcher's sessions; replaced whole on each change.
Protegido<std::vector<std::string>>& juegos_en_marcha();
// Sessions in progress inherited across a restart or a crash: a game's id to its start (Unix seconds). The
// setup step fills it from a restart's record; the watcher takes each start when it sees the game again.
Protegido<std::map<std::string, std::uint64_t>>& inicios_sesion();
// A copy of the watcher's sessions (game id to start, Unix seconds), for a restart's record.
Protegido<std::optional<std::map<std::string, std::uint64_t>>>& sesiones_en_curso();
// The games found running at the first scan with a known library; only shrinks afterwards.
Protegido<std::optional<std::set<std::string>>>& jugando_al_arrancar();
// For each game whose session ended: the programs (relative to its folder, lower case) seen during it.
Protegido<std::optional<std::map<std::string, std::vector<std::string>>>>& exes_cerrados();

}  // namespace zidivur::sesiones
