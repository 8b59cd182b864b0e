// Share codes: a record as compact JSON in URL-safe Base64 without padding, after a fixed prefix. The
// records' own modules read the bytes; this is the text around them.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "nucleo/campos.h"
#include "nucleo/json.h"

namespace zidivur::codigos {

// A code longer than this (after trimming) is refused before anything is decoded: no look or style is a
// hundredth of it, and a pasted text of any length must not cost its decoding and parsing.
inline constexpr std::size_t largo_maximo = 64 * 1024;

// Why a text is not a code: it does not begin with the prefix, or what follows is not a whole encoding.
enum class Fallo { prefijo, contenido };

// Pure. The prefix followed by the value's compact JSON in URL-safe Base64, without padding.
std::string hacer(std::string_view prefijo, const json::Valor& valor);

// Pure. The bytes after the prefix: the text trimmed of white space at both ends, then the prefix exactly
// (case matters), then at most `largo_maximo` bytes in all, then strict URL-safe Base64.
std::expected<std::string, Fallo> bytes_de(std::string_view codigo, std::string_view prefijo);

// Pure. Whether the text, after any leading white space, opens a JSON object.
bool abre_objeto(std::string_view texto);

// Pure. The record of a code: its bytes read as one JSON object followed by nothing but white space, with
// the record's own reader (missing keys keep their defaults, keys it does not know are skipped, numbers must
// fit), strictly (a repeated key is refused) and at most 64 levels deep. The array form that the settings
// files accept is not a code's.
template <class T>
std::expected<T, Fallo> leer(std::string_view codigo, std::string_view prefijo) {
  auto bytes = bytes_de(codigo, prefijo);
  if (!bytes)
    return std::unexpected(bytes.error());
  if (!abre_objeto(*bytes))
    return std::unexpected(Fallo::contenido);
  auto r = campos::leer_documento<T>(*bytes, largo_maximo, 64);
  if (!r)
    return std::unexpected(Fallo::contenido);
  return std::move(*r);
}

}  // namespace zidivur::codigos
