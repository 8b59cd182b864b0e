// Base64 of RFC 4648: the standard alphabet with padding, and the URL-safe alphabet without it.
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

// The bytes in the URL-safe alphabet ("-" and "_" as digits 62 and 63), without padding.
std::string codificar_url(std::string_view bytes);

// Strictly the inverse of codificar_url: nothing for any "=" or other character outside the URL-safe
// alphabet, for a length that no unpadded text has (one digit past a group of four), or for a last digit
// whose bits beyond the last byte are not zero. So each byte string has exactly one text.
std::optional<std::string> decodificar_url(std::string_view texto);

}  // namespace zidivur::base64
