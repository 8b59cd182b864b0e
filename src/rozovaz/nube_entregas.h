// What the copies hand to cloud sync once their local work is done. Until cloud sync exists each hand-off
// is recorded (newest 256 kept) and does nothing else, so tests see what would have been sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zidivur::rozovaz::nube {

// Any thread; returns at once. A new ordinary copy: its full path and the game's pinned copies.
void sincronizar_nube(const std::string& id, const std::string& nombre, const std::string& ruta,
                      const std::vector<std::string>& fijadas);
// Any thread; returns at once. A copy was pinned or unpinned.
void fijar_en_nube(const std::string& id, const std::string& archivo, bool fijar);
// Any thread; returns at once. Start the game's cloud synchronisation (after a restore or a slot change).
void lanzar_sincronizacion(const std::string& id, std::optional<std::uint32_t> hueco_borrado);

// The recorded hand-offs, oldest first ("sincronizar_nube steam:1 /…/x.zip"); tests forget them.
std::vector<std::string> entregas();
void olvidar_entregas();

}  // namespace zidivur::rozovaz::nube
