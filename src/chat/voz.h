// The TeamSpeak client's command surface: the shared sender of its order channel, its start and its orders.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "nucleo/json.h"
#include "nucleo/protegido.h"
#include "nucleo/resultado.h"
#include "teamspeak/teamspeak.h"

namespace zidivur::chat {

// The sending end of the running client's order channel, when one was started.
struct TeamSpeak {
  Protegido<std::optional<teamspeak::CanalOrdenes::Emisor>> emisor;
};

// Blocks briefly (the settings' first read). Stops the client when the settings switch it off ("desactivado"),
// else replaces it with a new thread that has this key (trimmed; blank counts as none).
Resultado<void> iniciar_teamspeak(TeamSpeak& ts, std::optional<std::string> clave);

// Any thread; never waits on the client. Queues one order for the running client.
Resultado<void> enviar_orden_teamspeak(TeamSpeak& ts, teamspeak::OrdenTeamSpeak orden);

// Stores and announces a state with only this estado (always emitted).
void fijar_estado_teamspeak(std::string estado);

// Tests: the client's port and timings for the threads started from now on.
void fijar_parametros_teamspeak(teamspeak::Parametros p);

// The commands' bodies.
Resultado<void> ts_iniciar(std::optional<std::string> clave, TeamSpeak& ts);
Resultado<json::Valor> ts_estado();
Resultado<void> ts_enviar(std::string texto, TeamSpeak& ts);
Resultado<void> ts_micro(bool silenciado, TeamSpeak& ts);
Resultado<void> ts_cascos(bool silenciados, TeamSpeak& ts);

}  // namespace zidivur::chat
