// Tokens from the providers' token endpoints: the registration values of this build and the exchange of an
// authorization code (sign-in) or a refresh token (renewal) for a new token.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nube/local.h"
#include "nucleo/resultado.h"

namespace zidivur::nube {

// The application's registration with one provider: what its token endpoint wants besides the caller's fields.
struct Registro {
  std::string id;       // the client identifier
  std::string secreto;  // Google only; empty elsewhere
};

// Any thread. The values compiled into the build, each replaced by the environment variable of the same name
// (ZIDIVUR_NUBE_GOOGLE_ID, ZIDIVUR_NUBE_GOOGLE_SECRETO, ZIDIVUR_NUBE_ONEDRIVE_ID, ZIDIVUR_NUBE_DROPBOX_ID) when
// that is set and not empty. A provider missing a value gives a translated message: sign-in must stop before
// any browser opens.
Resultado<Registro> registro_de(Proveedor p);

using Campos = std::vector<std::pair<std::string, std::string>>;

// Blocks. Posts the caller's fields, then the provider's registration fields, as a form to the provider's
// token endpoint. `renovar_en_uso` is the refresh token the fields carry (empty at sign-in): kept when the
// answer has none, and when not empty a 400 or 401 means the account must be connected again.
Resultado<Token> intercambiar_token_nube(Proveedor p, const Campos& campos, std::string_view renovar_en_uso);

// Blocks. Sign-in's first tokens: the authorization code with its PKCE verifier and the redirect address the
// browser was sent back to.
Resultado<Token> intercambiar_codigo(Proveedor p, std::string_view codigo, std::string_view verificador,
                                     std::string_view redireccion);

}  // namespace zidivur::nube
