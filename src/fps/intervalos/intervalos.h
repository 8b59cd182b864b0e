// The frame-time layer's datagrams as the program reads them and the per-process statistics they feed: the
// check of an "AFP1" datagram's length and count, the live frame rate's window, the counted frames and their
// histogram, and the menu caps of the two games whose menus run at a cap of their own. No file or clock, and
// one receive on a socket handed in (recepcion.cpp): what comes from outside is handed in, so the fuzz target
// drives the same code.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fps/estado/estado.h"
#include "nucleo/reloj.h"

namespace zidivur::fps {

// --- Datagrams --------------------------------------------------------------------------------------------

// The count of intervals of an "AFP1" datagram whose bytes hold them all, or nothing (shorter than 8, another
// magic, or n beyond (length − 8) / 4, computed in 64 bits so that no count wraps). Longer is accepted.
std::optional<std::uint32_t> intervalos_de(std::span<const unsigned char> datagrama);
// The intervals of a whole datagram into `muestras` (resized to them); false, leaving it, when it is not.
bool leer_intervalos(std::span<const unsigned char> datagrama, std::vector<float>& muestras);

// Who sent a datagram, from its SCM_CREDENTIALS: nothing without them.
struct Remitente {
  std::uint32_t pid = 0;  // a value below 1 counts as 0
  uid_t uid = 0;
};

using AlRecibir = std::function<void(std::uint32_t pid, std::span<const float> intervalos)>;

// Blocks for one datagram on `zocalo` and hands its intervals to `al_recibir` when it is whole and comes from a
// process of this program's user: the socket takes datagrams from any user's process in the network
// namespace, and another user's would feed this user's sessions. Descriptors a sender put in the datagram
// (SCM_RIGHTS) arrive close-on-exec and are all closed before anything else is looked at, whoever sent them.
// False when the receive failed (the caller pauses). The one socket call of this file: the fuzz target drives
// it over a socket pair.
bool recibir_un_datagrama(int zocalo, std::vector<unsigned char>& bufer, std::vector<float>& muestras,
                          const AlRecibir& al_recibir);

// --- Per-process statistics -------------------------------------------------------------------------------

// Adds one datagram's intervals to a process's record at `ahora` (the warm-up minute, the window, the
// counted range, the menu-cap batches).
void anotar_intervalos(ProcesoFps& p, std::span<const float> intervalos, reloj::Monotono ahora);

// --- Menu caps --------------------------------------------------------------------------------------------

// The value of a convar line «"key" "value"» (key cut before a "$", ASCII case ignored); the first matching
// line decides, and one whose value is no number makes the key absent.
std::optional<double> valor_convar(std::string_view texto, std::string_view clave);
// The value of an INI line «key = value» anywhere in the text, by the same rules.
std::optional<double> valor_ini(std::string_view texto, std::string_view clave);

// The caps in frames per second, from the texts of the games' settings files.
std::vector<double> topes_cs2_de(std::string_view convars);
std::vector<double> topes_marvel_de(std::string_view ini);

}  // namespace zidivur::fps
