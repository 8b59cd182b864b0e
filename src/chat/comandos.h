// The chat's page commands and its shared state, as the command table sees them.
#pragma once

#include <string_view>

#include "chat/voz.h"
#include "comandos/estados.h"
#include "nucleo/json.h"
#include "nucleo/resultado.h"

template <>
inline constexpr std::string_view zidivur::comandos::nombre_estado<zidivur::chat::TeamSpeak> = "teamspeak";

namespace zidivur::chat {

Resultado<json::Valor> chat_estado();
Resultado<void> chat_cambiar(bool mantener_al_cerrar, bool abrir_al_iniciar, bool teamspeak, TeamSpeak& ts);
Resultado<void> chat_silenciar(std::string servicio, bool silencio);

// Gives the chat's commands their bodies and registers the TeamSpeak state.
void registrar_comandos();

}  // namespace zidivur::chat
