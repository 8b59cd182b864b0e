// Where every module starts a contribution send cycle. The cycle itself reads what modules above this floor
// keep (the inventory, the bench files, the frame-time sessions), so the shell installs it at start; until
// then, and in tests that do not install one, a start ends with "desactivado".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "nucleo/json.h"

namespace zidivur::contribuir {

using CicloContribucion = std::function<std::string(const std::vector<json::Valor>& juegos, bool forzar)>;
void fijar_ciclo(CicloContribucion ciclo);

// Any thread but the GUI's; blocks on the network. One cycle over these library games; its state text.
std::string enviar_contribuciones(const std::vector<json::Valor>& juegos, bool forzar);

// Any thread; returns at once. One cycle on a new thread; the state goes to standard error as
// "[contribuir] <state>" unless it is one of the quiet ones (waiting, the hourly limit, nothing new, another
// cycle running, switched off).
void bucle_contribuir(std::vector<json::Valor> juegos, bool forzar);

}  // namespace zidivur::contribuir
