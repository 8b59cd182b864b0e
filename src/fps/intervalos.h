// The frame-time layer's datagrams as the program reads them and the per-process statistics they feed: the
// check of an "AFP1" datagram's length and count, the live frame rate's window, the counted frames and their
// histogram, and the menu caps of the two games whose menus run at a cap of their own. No file, socket or
// clock: what comes from outside is handed in, so the fuzz target drives the same code.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fps/estado.h"
#include "nucleo/reloj.h"

namespace zidivur::fps {

// --- Datagrams --------------------------------------------------------------------------------------------

// The count of intervals of an "AFP1" datagram whose bytes hold them all, or nothing (shorter than 8, another
// magic, or n beyond (length − 8) / 4, computed in 64 bits so that no count wraps). Longer is accepted.
std::optional<std::uint32_t> intervalos_de(std::span<const unsigned char> datagrama);
// The intervals of a whole datagram into `muestras` (resized to them); false, leaving it, when it is not.
bool leer_intervalos(std::span<const unsigned char> datagrama, std::vector<float>& muestras);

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
