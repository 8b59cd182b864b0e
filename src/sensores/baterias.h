// Batteries: the computer's own (the kernel's power-supply class, read on every request) and those of wireless
// devices (UPower on the system bus, behind a cache that a short-lived thread "bateria" refreshes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hud/ajustes/ajustes.h"
#include "nucleo/json.h"

namespace zidivur::sensores {

// One wireless device's battery.
struct Bateria {
  std::string id;      // "<source>:…" ("upower:…"): the identity used to merge and de-duplicate
  std::string tipo;    // "raton", "teclado", "mando", "cascos" or "otro"
  std::string nombre;  // the model as reported, trimmed; "?" when empty
  std::optional<std::uint8_t> nivel;  // percent, 0–100, when known
  bool cargando = false;
  std::optional<bool> micro;         // the microphone's state, where a source reports it (none does yet)
  std::optional<std::string> aviso;  // a notice about the device (no source sets one)
  bool operator==(const Bateria&) const = default;
};
ZIDIVUR_REGISTRO(Bateria, id, tipo, nombre, nivel, cargando, micro, aviso)

// The computer's battery.
struct BateriaEquipo {
  std::uint8_t nivel = 0;  // percent, at most 100
  bool enchufado = false;  // on mains power
  bool cargando = false;
  std::optional<std::uint32_t> minutos;  // charge left; nothing here knows it
  bool operator==(const BateriaEquipo&) const = default;
};
ZIDIVUR_REGISTRO(BateriaEquipo, nivel, enchufado, cargando, minutos)

// Any thread; blocks for a few small reads. The computer's battery from "<sys root>/class/power_supply";
// nothing when there is none (a desktop) or its charge cannot be read.
std::optional<BateriaEquipo> leer_baterias_sys();

// Any thread; returns at once and performs no input or output. The wireless devices' batteries as the last
// refresh left them, without repeated ids. It may start the refresh thread "bateria" (one at a time, at most
// every 30 s): the first call of the process answers an empty list, and what a refresh finds shows on a
// later call. A device that stops being reported stays listed with its last values for 180 s.
std::vector<Bateria> listar_baterias();

// The display name of a device as the HUD shows it: the user's name for its id among `pilas` (the first
// entry with that id, when its name is not blank), else the translated word for its kind ("Ratón", "Mando",
// "Cascos", "Teclado"), else the first 12 characters of its model.
std::string nombre_dispositivo_bateria(const std::vector<hud::Pila>& pilas, const Bateria& b);

}  // namespace zidivur::sensores
