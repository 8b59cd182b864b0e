// The batteries' page commands: the short list of the controller mode and the device logs' text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nucleo/json.h"

namespace zidivur::sensores {

// One entry of the controller mode's battery list.
struct BateriaPlay {
  std::string tipo;    // "equipo", "mando" or "cascos"
  std::string nombre;  // as shown to the user
  std::optional<std::uint8_t> nivel;
  bool cargando = false;
};
ZIDIVUR_REGISTRO(BateriaPlay, tipo, nombre, nivel, cargando)

// Gives the battery commands their bodies.
void registrar_comandos_baterias();

// baterias_play_qor: the computer's battery first, then the controllers and headsets that report a level or
// are charging. Never waits on D-Bus (the listing answers from its cache).
std::vector<BateriaPlay> baterias_play_qor();

// bateria_registro: the device families' log files in the temporary folder, each non-blank one as a block
// "== <name>\n<text>", the blocks joined by a line feed; "" without any.
std::string bateria_registro();

}  // namespace zidivur::sensores
