// minisign signatures, checked by hand with libsodium: the key id, prehashed signatures only ("ED") and the
// global signature over the trusted comment.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/resultado.h"

namespace zidivur::bd_publica {

// Any thread. Verifies `mensaje` against `firma` (the whole text of a minisign signature file) with the
// public key in `clave` (the whole text of a minisign public-key file). The error says what failed, for
// diagnostics only.
Resultado<void> verificar_minisign(std::string_view clave, std::string_view firma, std::string_view mensaje);

// The BLAKE2b-512 digest a prehashed ("ED") minisign signature signs, computed by whoever reads the message.
using ResumenMinisign = std::array<unsigned char, 64>;

// Any thread. As verificar_minisign, for a message hashed as it was read (a download hashed while its bytes
// arrive): checks key id, the signature over `resumen` and the global signature, and gives the trusted
// comment, now known to be the signer's.
Resultado<std::string> verificar_minisign_resumen(std::string_view clave, std::string_view firma,
                                                  const ResumenMinisign& resumen);

// Standard Base64 decoded strictly (padding required, nothing else allowed); nothing on any fault.
std::optional<std::string> desde_base64(std::string_view texto);

}  // namespace zidivur::bd_publica
