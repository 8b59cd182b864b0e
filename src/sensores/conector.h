// The graphics card's power-connector alarm that the HUD draws as its first row, and the watchdog that
// empties it. The slot stays here, below the HUD, because the watchdog that empties it is a sensor thread and
// the HUD may call down to it but not the other way. Nothing raises an alarm yet: no reading of the
// connector's current, voltage or temperature exists to base one on.
#pragma once

#include <optional>

#include "nucleo/protegido.h"
#include "sensores/muestra.h"

namespace zidivur::sensores {

// Any thread; hold the lock only to copy or replace the alarm. The HUD thread reads it.
Protegido<std::optional<AlertaConector>>& alerta_hud();

// The body of the thread "conector": empties the alarm every 15 s, for the life of the process.
[[noreturn]] void vigilar_conector();

}  // namespace zidivur::sensores
