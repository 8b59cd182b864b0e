// The page's community commands: failures the page reports, the sidebar's suggestion box and the maker's
// notice from the remote settings.
#pragma once

#include <optional>
#include <string>

#include "nucleo/json.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"
#include "nucleo/resultado.h"

namespace zidivur::comunidad {

// Pure. The notice to show from the value under "aviso" of the remote settings, for the language asked
// and the local date `hoy` ("%Y-%m-%d"): {"texto", "color"} or null. The text is the language's, else
// English, else Spanish (trimmed, not empty); a "hasta" before today hides it; a colour that is not "#"
// and six hexadecimal digits is the default yellow, since the page uses it as a colour and nothing else.
json::Valor aviso_para(const std::optional<json::Valor>& aviso, std::string_view idioma, std::string_view hoy);

json::Valor aviso_remoto(std::string idioma);
// The ticket text or null (see contribuir::pedir_ticket_rejilla).
json::Valor aimqor_ticket(std::string modo, std::optional<double> duracion);
Resultado<void> sugerencia_enviar(std::string tipo, std::string texto, std::string contacto, std::string idioma);

// Options' "Enviar datos ahora": one forced cycle over the library as it is; the cycle's state text.
std::string test_enviar_ahora(tiendas::Biblioteca& biblioteca);

// Gives the community commands their bodies.
void registrar_comandos();

}  // namespace zidivur::comunidad
