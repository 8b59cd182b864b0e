// minisign signatures, checked by hand with libsodium: the key id, prehashed signatures only ("ED") and the
// global signature over the trusted comment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "nucleo/resultado.h"

namespace zidivur::bd_publica {

// Any thread. Verifies `mensaje` against `firma` (the whole text of a minisign signature file) with the
// public key in `clave` (the whole text of a minisign public-key file). The error says what failed, for
// diagnostics only.
Resultado<void> verificar_minisign(std::string_view clave, std::string_view firma, std::string_view mensaje);

// Standard Base64 decoded strictly (padding required, nothing else allowed); nothing on any fault.
std::optional<std::string> desde_base64(std::string_view texto);

}  // namespace zidivur::bd_publica
