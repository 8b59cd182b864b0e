// What the copies hand to cloud sync once their local work is done. Until cloud sync exists each hand-off
// is recorded (newest 256 kept) and does nothing else, so tests see what would have been sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nucleo/resultado.h"

namespace zidivur::rozovaz::nube {

// Any thread; returns at once. A new ordinary copy: its full path and the game's pinned copies.
void sincronizar_nube(const std::string& id, const std::string& nombre, const std::string& ruta,
                      const std::vector<std::string>& fijadas);
// Any thread; returns at once. A copy was pinned or unpinned.
void fijar_en_nube(const std::string& id, const std::string& archivo, bool fijar);
// Any thread; returns at once. Start the game's cloud synchronisation (after a restore or a slot change).
void lanzar_sincronizacion(const std::string& id, std::optional<std::uint32_t> hueco_borrado);

// Any thread. Whether the cloud state shows a connected drive: never until cloud sync exists; tests set it.
bool unidad_conectada();
void fijar_unidad_conectada(bool conectada);
// Any thread; blocks. Brings the game's copies and slots in step with the connected drive. Recorded
// ("traer_huecos steam:1"); answers success, or the failure a test set.
Resultado<void> traer_huecos(const std::string& id);
void fijar_fallo_traer(std::optional<std::string> mensaje);

// The recorded hand-offs, oldest first ("sincronizar_nube steam:1 /…/x.zip"); tests forget them.
std::vector<std::string> entregas();
void olvidar_entregas();

}  // namespace zidivur::rozovaz::nube
