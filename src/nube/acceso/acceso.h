// Signing in to a cloud drive: the authorization-code flow of a native application with PKCE (S256) and a
// loopback redirect. The provider's page opens in the user's browser, which comes back to a small listener
// on 127.0.0.1 with the code; the code is exchanged for tokens, which go to "nube.json".
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "nube/local.h"
#include "nucleo/resultado.h"

namespace zidivur::nube {

// Process-wide. Set by the cancel command; a sign-in clears it when it starts and its wait reads and
// clears it on every turn, so one cancel stops the first waiting sign-in that looks.
std::atomic<bool>& cancelar_inicio();

// Any thread. n bytes of the system's cryptographically secure generator as unpadded base64url.
std::string base64url_aleatorio(std::size_t n);
// Unpadded base64url of the SHA-256 of the verifier's text: the PKCE challenge.
std::string desafio_pkce(std::string_view verificador);

// The listener's ports, in the order tried: 0 (the system chooses) for OneDrive and Google Drive, whose
// registrations accept any loopback port; Dropbox's registration names three fixed ones.
std::vector<std::uint16_t> puertos_de_inicio(Proveedor p);
// "http://localhost:<puerto>", followed by "/" for a provider with fixed ports.
std::string redireccion_de(Proveedor p, std::uint16_t puerto);
// The provider's authorization page with its own fields, then "response_type", "redirect_uri", "state",
// "code_challenge" and "code_challenge_method", form-encoded in that order.
std::string direccion_de_autorizacion(Proveedor p, std::string_view cliente, std::string_view redireccion,
                                      std::string_view estado, std::string_view desafio);

// How the browser is opened: the desktop's default handler unless a test plays the browser. The opener's
// error text ends the sign-in. An empty function restores the desktop's.
using AbridorNavegador = std::function<Resultado<void>(const std::string& direccion)>;
void fijar_abridor_navegador(AbridorNavegador abridor);

// How long the browser has: 300 s on the monotonic clock from the page's opening.
inline constexpr std::int64_t espera_inicio_segundos = 300;

// Blocks (up to the wait above): run it on the blocking pool. Success: "nube.json" holds the new token and
// the account's name and storage use, the connection generation has moved on, the settings bundle's cloud state is reset and the
// event "nube" {"conectada": true} has gone out. Fails with a translated message (or a system's own error
// text) and, unless the exchange succeeded, changes nothing; once it did, the token stays stored even when
// the account cannot be read. No code, verifier or token ever leaves here
// in a message.
Resultado<void> iniciar_sesion_nube(Proveedor p);

}  // namespace zidivur::nube
