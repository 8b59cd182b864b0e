// The small requests to the maker's backend that are not contribution records: the user's suggestions and
// the one-shot senders of a record made elsewhere (the uninstall survey, a proposed server name). Each
// blocks on the network: run it on the blocking pool or a thread of its own.
#pragma once

#include <future>
#include <optional>
#include <string>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::contribuir {

// Pure. The row of the table "sugerencias": `instalacion`, `version`, `tipo` ("problema" only when asked
// exactly, else "sugerencia"), `texto` (trimmed, 4000 characters at most), `contacto` (trimmed, 200 at
// most; null when empty) and `idioma` (10 at most), in this order. A trimmed text under 3 characters is
// the error "texto corto".
Resultado<json::Valor> fila_sugerencia(std::string_view tipo, std::string_view texto, std::string_view contacto,
                                       std::string_view idioma, std::string_view instalacion,
                                       std::string_view version);
// Blocks up to 15 s. Sends the user's suggestion or problem report; the transport's error text on failure.
Resultado<void> enviar_sugerencia(std::string tipo, std::string texto, std::string contacto, std::string idioma);

// Blocks up to 8 s. The ticket an aim-trainer run asks the backend for before it starts: nothing unless aim
// results may be shared (contributions on and the consent switch `aimqor` on) and the mode is one of the
// six; every failure is one line "[aimqor] ticket: " on standard error and nothing.
std::optional<std::string> pedir_ticket_rejilla(std::string_view modo, std::optional<double> duracion);

// A thread's body: the record to the contribution server, the outcome into the channel ("servidor no
// disponible" without a server).
void hilo_envio_baja(json::Valor registro, std::promise<Resultado<void>> canal);
// A sender thread's body: the same, a failure also as one line "[personajes] servidor: " on standard
// error; the outcome is returned so the caller can remember what reached the server.
Resultado<void> hilo_envio_servidor(const json::Valor& registro);

}  // namespace zidivur::contribuir
