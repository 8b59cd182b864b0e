// The page's commands of the native window: restarting into it, and its two settings.
#pragma once

#include <optional>

#include "nucleo/resultado.h"

namespace zidivur::potato {

// The settings' bodies: read, change and write "general.json" under one turn; a failed write fails.
Resultado<void> potato_al_iniciar(bool activo, std::optional<bool> plus);
Resultado<void> potato_al_jugar(bool cerrar_ventana, bool cerrar_chat);

// Gives potato_entrar, potato_plus_entrar, potato_al_iniciar and potato_al_jugar their bodies.
void registrar_comandos();

}  // namespace zidivur::potato
