// Standard Base64 (RFC 4648 alphabet, with padding).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zidivur::base64 {

// The decoded bytes; nothing when a character is outside the alphabet, the length is not a multiple of
// four, or the padding is misplaced. White space is not skipped here.
std::optional<std::string> decodificar(std::string_view texto);

// The bytes in Base64 with "=" padding and no line breaks.
std::string codificar(std::string_view bytes);

}  // namespace zidivur::base64
