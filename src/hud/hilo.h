// The thread "hud": keeps the metrics box on screen over a game, on a layer-shell surface of its own
// connection. What it needs of modules above it (the running games, the library's folders, the main
// window) comes as hooks that the shell fills.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nucleo/protegido.h"

namespace zidivur::hud {

// The main window's monitor: its position in physical pixels and its scale factor.
struct MonitorVentana {
  std::int32_t x = 0;
  std::int32_t y = 0;
  double factor = 1;
};

struct EntornoOverlay {
  // The ids of the running games (empty when their lock is poisoned).
  std::function<std::vector<std::string>()> juegos;
  // For these ids, in order, each game's install folder as (id, folder); unknown ids and games without a
  // folder give nothing.
  std::function<std::vector<std::pair<std::string, std::string>>(const std::vector<std::string>&)> carpetas;
  // Blocks until the GUI thread answers: whether the main window is visible; nothing without a window.
  std::function<std::optional<bool>()> ventana_visible;
  // Blocks until the GUI thread answers: the main window's monitor; nothing without a window or monitor.
  std::function<std::optional<MonitorVentana>()> monitor_ventana;
  // The global hotkeys (a seam until they are built).
  std::function<void()> iniciar_atajos;
};

// The hooks' defaults for tests and for the modules below the shell: no games, no window.
EntornoOverlay entorno_vacio();

// Any thread. The outputs for the page: (name, label), replaced whole by the HUD thread every 2 s.
Protegido<std::vector<std::pair<std::string, std::string>>>& hud_pantallas();

// The thread's body: returns when there is no Wayland compositor with the layer shell (at once, silently)
// or when its connection is lost.
void hilo_hud(EntornoOverlay entorno);

}  // namespace zidivur::hud
