// The overlays' global hotkeys: Ctrl+Alt+H hides or shows the HUD, Ctrl+Alt+X the crosshair, through the
// desktop portal's global shortcuts. One thread, "hud-atajo", for the process; what it does shows only in
// the two hide switches and, when it cannot bind the keys, in one line on standard error.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/portal_atajos.h"

namespace zidivur::hud {

// Reads HOME and the disk. "corvalen-zidivur" when HOME/.local/share/applications/corvalen-zidivur.desktop is a
// regular file (links followed): the portal then finds our desktop entry by that name; otherwise, also without
// HOME, "com.corvalen.zidivur".
std::string id_aplicacion();

// The two shortcuts in binding order, their descriptions translated now (a later change of language does not
// rebind them).
std::vector<plataforma::AtajoPortal> atajos_de_overlays();

// Any thread. An activation: "ocultar-hud" flips the HUD's hide switch, "ocultar-mirilla" the crosshair's;
// any other id changes nothing.
void al_activar_atajo(std::string_view id);

// Blocks for the life of the bus connection at `direccion` (empty: the session bus). The reason when the
// keys could not be bound; nothing when the activations ended with the connection. `escuchando` (tests) is
// called once activations are heard.
std::optional<std::string> atajos_en(const std::string& direccion, std::function<void()> escuchando = {});

// The body of "hud-atajo": atajos_en on the session bus, and on failure the one line
// "[hud] sin Ctrl+Alt+H ni Ctrl+Alt+X: <reason>" on standard error.
void hilo_atajos();

// Any thread; returns at once. The first call in the process starts "hud-atajo"; every later call, also after
// that thread has ended or could not be started, does nothing.
void iniciar_atajos();

}  // namespace zidivur::hud
