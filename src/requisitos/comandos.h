// The page's requirement commands: every game's level against this PC, and one game's level with its records.
#pragma once

namespace zidivur::requisitos {
void registrar_comandos();
}  // namespace zidivur::requisitos
