// The hardware refresh: detection, the sensor service's memory timings, the panels, the last speed test and
// the controllers seen before, stored in "hw.json" and the slot and announced with the event "hw". One at a
// time: a caller that finds one running waits for it and takes its result.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "hw/hw.h"
#include "nucleo/json.h"
#include "sensores/datos.h"

namespace zidivur::hw {

// A thread that may block (never the GUI thread): the probe, perhaps 1.1 s of sleep and the sensor service's
// exchange. Never fails; nothing of it reaches the user as a message.
void refrescar_hw();
// Any thread; returns at once. refrescar_hw on the blocking pool.
void lanzar_refresco_hw();

// What the refresh asks of the world; a member left empty keeps the real one.
struct EntornoRefresco {
  std::function<std::optional<Hw>()> detectar;                   // detectar_hw
  std::function<std::optional<sensores::Datos>()> servicio;      // the cached sensor-service reading
  std::function<void(const json::Valor&)> emitir;                // the event "hw"
  std::function<void()> contribuir;                              // the contribution after the first record
  std::function<void()> al_esperar;                              // a caller found a refresh running
};
// Tests. Replaces the environment of every later refresh.
void fijar_entorno_refresco(EntornoRefresco entorno);

// --- The merges, for tests -----------------------------------------------------------------------------

// The sensor service's memory speed (1000 to 12000 MT/s), type (where detection found none) and primary
// timings; a reading without memory data is asked once more after 1.1 s.
void fusionar_memoria(Hw& hw, const std::function<std::optional<sensores::Datos>()>& servicio);
// The new controllers, then the ones seen before, without hubs or repeats, six at most, joined with " + ".
std::string fusionar_mandos(std::string_view nuevos, std::string_view previos);

}  // namespace zidivur::hw
