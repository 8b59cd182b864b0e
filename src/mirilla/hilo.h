// The thread "mirilla": keeps the crosshair at the centre of the game's output, on a layer-shell surface of
// its own connection, and replaces the surface only when what it shows changes.
#pragma once

#include "hud/hilo.h"

namespace zidivur::mirilla {

// The thread's body: returns when there is no Wayland compositor with the layer shell (at once, silently)
// or when its connection is lost.
void hilo_mirilla(hud::EntornoOverlay entorno);

}  // namespace zidivur::mirilla
