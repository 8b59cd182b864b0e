// The community figures of the public database: frame rates by card and settings, by processor, and memory
// use, as one open file holds them.
#pragma once

#include <vector>

#include "bd_publica/reglas.h"
#include "bd_publica/sqlite.h"

namespace zidivur::bd_publica {

// Blocks (reads every figure). Unlike the rules, one bad row is skipped alone.
std::vector<JuegoComunidad> leer_comunidad(const ConexionBd& bd);

}  // namespace zidivur::bd_publica
