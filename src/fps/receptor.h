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

#include "fps/estado.h"
#include "fps/intervalos.h"
#include "nucleo/reloj.h"
#include "nucleo/resultado.h"

namespace zidivur::fps {

// Who sent a datagram, from its SCM_CREDENTIALS: nothing without them.
struct Remitente {
  std::uint32_t pid = 0;  // a value below 1 counts as 0
  uid_t uid = 0;
};

// The socket bound to the layer's abstract name with the senders' credentials switched on; the system's text
// when the name is taken or an option cannot be set.
Resultado<int> abrir_receptor();

using AlRecibir = std::function<void(std::uint32_t pid, std::span<const float> intervalos)>;

// Blocks for one datagram and hands its intervals to `al_recibir` when it is whole and comes from a process of
// this program's user: the socket takes datagrams from any user's process in the network namespace, and
// another user's would feed this user's sessions. False when the receive failed (the caller pauses).
bool recibir_un_datagrama(int zocalo, std::vector<unsigned char>& bufer, std::vector<float>& muestras,
                          const AlRecibir& al_recibir);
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
