// What the live sample takes of the batteries: the peripherals' cached list and the computer's own battery.
// The batteries module (baterias.h, with the UPower cache and the power-supply reader) is built apart; until
// it joins this one, the peripherals come from the neighbours' stand-in and the computer has no battery.
// Whoever brings the two together replaces this header by that one: the names below are the module's.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "nucleo/json.h"
#include "vecinos/vecinos.h"

namespace zidivur::sensores {

// The computer's battery.
struct BateriaEquipo {
  std::uint8_t nivel = 0;  // percent, at most 100
  bool enchufado = false;  // on mains power
  bool cargando = false;
  std::optional<std::uint32_t> minutos;  // never filled
  bool operator==(const BateriaEquipo&) const = default;
};
ZIDIVUR_REGISTRO(BateriaEquipo, nivel, enchufado, cargando, minutos)

// Any thread; reads a few small files. The computer's battery, or nothing.
std::optional<BateriaEquipo> leer_baterias_sys();
// Any thread; returns at once from the batteries' cache.
std::vector<hw::Bateria> listar_baterias();

// A peripheral's battery as the sample writes it: id, tipo, nombre, nivel, cargando, micro, aviso.
json::Valor bateria_a_json(const hw::Bateria& b);

}  // namespace zidivur::sensores
