// Wildcard patterns over characters: the user's exclusion patterns ("*" and "?") and the components of
// save-path globs (also "[...]" sets). Matching never recurses and never backtracks past the last "*".
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace zidivur::ubicaciones {

struct ElementoComodin {
  enum class Tipo { caracter, uno, estrella, conjunto };
  Tipo tipo = Tipo::caracter;
  char32_t c = 0;                                       // caracter
  bool negado = false;                                  // conjunto: "[!...]"
  std::vector<std::pair<char32_t, char32_t>> rangos;    // conjunto: inclusive ranges
};
using PatronComodin = std::vector<ElementoComodin>;

// "*" and "?" only; every other character stands for itself.
PatronComodin patron_simple(std::u32string_view patron);

// "*", "?" and "[...]" sets ("[!...]" negated, "a-z" ranges, a "]" right after the opening is a member).
// Nothing for an unclosed "[". Runs of "*" count as one.
std::optional<PatronComodin> patron_glob(std::u32string_view patron);

// Whole-text match. Time is at most the text length times the pattern length.
bool coincide_patron(const PatronComodin& patron, std::u32string_view texto);

// The code points of a UTF-8 text (invalid bytes become U+FFFD).
std::u32string a_caracteres(std::string_view texto);

}  // namespace zidivur::ubicaciones
