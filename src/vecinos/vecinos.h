// What the program uses of subsystems that are not built yet. Each function belongs to the module named in
// its namespace and keeps that module's name, so that its callers stay as they are when the module lands;
// until then the bodies in pendientes.cpp answer what is true without them (no names for batteries, nothing
// to stop). A module that lands moves its functions out of this folder.
// Everything here depends on the toolkit only, so any module may call it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/protegido.h"
#include "nucleo/reloj.h"
#include "nucleo/resultado.h"

namespace zidivur {

namespace pendientes {
// Any thread. Every call into a neighbour that is not built yet leaves a line here ("respaldar_juego
// steam:1 al_cerrar ninguno"), oldest first, the newest 256 kept: the hand-offs that a coming module
// takes over stay visible to tests, and nothing pretends to have done the work.
std::vector<std::string> llamadas();
void olvidar_llamadas();
void anotar(std::string llamada);
}  // namespace pendientes




}  // namespace zidivur
