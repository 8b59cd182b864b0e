// After a counted session of a game with copies on close: did the game end normally or crash? Then the
// copy of its saves with the matching motive.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rozovaz/respaldo.h"
#include "tiendas/juego.h"

namespace zidivur::sesiones {

enum class Final { normal, crasheo };

// How long the core-dump query may take before it is ended and the end counts as normal.
inline constexpr std::chrono::seconds limite_coredumpctl{10};

// The argument vector of the core-dump query for a session of that many seconds.
std::vector<std::string> orden_volcados(std::uint64_t segundos);

// The game's programs: those seen in the session that just ended, else those of earlier runs.
std::vector<std::string> programas_del_juego(const std::string& id);

// Blocks (the query). From the game's programs (paths relative to its folder): a crash when an error
// reporter of the game ran, or when the core-dump journal holds a dump of one of its programs by this
// user during the session. A missing, failing, hanging or unreadable query means a normal end.
Final decidir_final(const std::vector<std::string>& programas, std::uint64_t segundos, std::uint64_t uid,
                    std::chrono::milliseconds limite = limite_coredumpctl);

// Body of the crash check's thread: waits 4 s for the system to write a dump, decides and asks for the
// copy ("al_cerrar", or "cierre_inesperado" marked "crasheo").
void detectar_cierre_anomalo(const tiendas::Juego& juego, std::uint64_t segundos);

// Who makes the copy after a game closed: rozovaz::respaldar_juego unless a test sets a recorder (an empty
// one gives the real copy back).
using Copiador = std::function<void(const tiendas::Juego&, rozovaz::Motivo, rozovaz::Cierre)>;
void fijar_copiador(Copiador copiador);

}  // namespace zidivur::sesiones
