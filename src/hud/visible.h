// Whether the program in front is a running game, over the X11 window manager's properties: the HUD and
// the crosshair step aside while an ordinary window is in front.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "horas/wine.h"
#include "hud/salidas.h"
#include "plataforma/primer_plano.h"

namespace zidivur::hud {

struct Visibilidad {
  bool visible = true;
  std::optional<Rectangulo> ventana;  // the game window's, when known
  bool operator==(const Visibilidad&) const = default;
};

// Any thread; a few round trips. With an active window: visible only when it belongs to a running game and
// is full screen or covers an output. Without one: not visible as soon as a client window belongs to a game
// (it is behind whatever has the focus, a Wayland window say), visible otherwise.
Visibilidad programa_visible(const plataforma::ConexionX11& x, const std::vector<horas::Raiz>& raices,
                             const std::vector<SalidaLogica>& salidas);

// Whether a window belongs to a running game: its process's program (through Wine's loader) lies below a
// game's root, or, failing that, its class names a Windows program (".exe").
bool es_de_juego(const plataforma::VentanaX11& v, const std::vector<horas::Raiz>& raices);

}  // namespace zidivur::hud
