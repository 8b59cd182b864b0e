// The page's estimate of a library game on this PC, with the upscaler and frame-generation choices it could
// use, and the community's hardware statistics.
#pragma once

#include <vector>

#include "comunidad/fps/escaladores.h"
#include "comunidad/fps/estimar.h"
#include "tiendas/biblioteca.h"

namespace zidivur::comunidad {

// The options of an estimate, from the folder's libraries, the game's sessions (newest first), this PC's card
// and the community factors the estimate carries.
Opciones opciones_estimacion(const Estimacion& e, const hw::Hw& hw, const std::vector<graficos::Sesion>& sesiones,
                             const Escaladores& carpeta);

// NVIDIA's series from a card name ("RTX 4070" → 40); 0 without "RTX" and two digits after it.
unsigned serie_rtx(std::string_view gpu_modelo);

// Blocks (the inventory, "fps.json", a first walk of the game's folder). The command's body: the library game's
// estimate with its options, or null (no such game, no estimate).
json::Valor fps_estimados(tiendas::Biblioteca& biblioteca, std::string id);

void registrar_comandos_estimacion();

}  // namespace zidivur::comunidad
