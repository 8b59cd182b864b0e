// The program's side of the frame-time layer: the socket its datagrams arrive on, the check of each datagram
// and its sender, and the per-process statistics the session keeps (the live frame rate's window, the counted
// frames and their histogram, the menu caps of the games it knows).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fps/estado/estado.h"
#include "fps/intervalos/intervalos.h"
#include "nucleo/reloj.h"
#include "nucleo/resultado.h"

namespace zidivur::fps {

// The socket bound to this user's name (capa-fps/protocolo.h) with the senders' credentials switched on; the
// system's text when the name is taken or an option cannot be set.
Resultado<int> abrir_receptor();

// The thread "fps-capa": receives for ever, 50 ms of pause after a failed receive.
[[noreturn]] void recibir_fps_capa(int zocalo, AlRecibir al_recibir);

// --- Per-process statistics -------------------------------------------------------------------------------

// Files a datagram under its sender in the running session (nothing without one): identifies a process the
// first time it is seen (its real program through Wine, and the menu caps of Counter-Strike 2 and Marvel
// Rivals), then adds the intervals.
void registrar_fps_proceso(std::uint32_t pid, std::span<const float> intervalos);

// --- Menu caps --------------------------------------------------------------------------------------------

// Blocks on the disk. The caps of the program of this name: Counter-Strike 2's newest machine convars under
// Steam's "userdata", Marvel Rivals' GameUserSettings.ini under LOCALAPPDATA; nothing for any other.
std::vector<double> topes_de_programa(std::string_view nombre);

}  // namespace zidivur::fps
