/*
 * Turns wildcard text into a list of elements once, so that one pattern can be matched against
 * many names. patron_simple and patron_glob differ only in whether "[" opens a set;
 * coincide_patron then walks either result over the text. Characters are compared by exact code
 * point, so callers who want case ignored must lower both sides first.
 */
#include "ubicaciones/comodin.h"

#include <string>

#include "nucleo/texto.h"

namespace zidivur::ubicaciones {

namespace {

ElementoComodin elemento(ElementoComodin::Tipo tipo, char32_t c = 0) {
  ElementoComodin e;
  e.tipo = tipo;
  e.c = c;
  return e;
}

void anadir_estrella(PatronComodin& patron) {
  if (patron.empty() || patron.back().tipo != ElementoComodin::Tipo::estrella)
    patron.push_back(elemento(ElementoComodin::Tipo::estrella));
}

// A star never matches here: coincide_patron handles it before asking.
bool coincide_uno(const ElementoComodin& e, char32_t c) {
  switch (e.tipo) {
    case ElementoComodin::Tipo::caracter:
      return e.c == c;
    case ElementoComodin::Tipo::uno:
      return true;
    case ElementoComodin::Tipo::conjunto: {
      bool dentro = false;
      for (const auto& [desde, hasta] : e.rangos)
        dentro = dentro || (desde <= c && c <= hasta);
      // For "[!a-c]", "b" is inside and gives true != true, no match; "z" gives false != true, a
      // match.
      return dentro != e.negado;
    }
    case ElementoComodin::Tipo::estrella:
      break;
  }
  return false;
}

}  // namespace

PatronComodin patron_simple(std::u32string_view patron) {
  PatronComodin r;
  r.reserve(patron.size());
  for (const char32_t c : patron) {
    if (c == U'*')
      anadir_estrella(r);
    else if (c == U'?')
      r.push_back(elemento(ElementoComodin::Tipo::uno));
    else
      r.push_back(elemento(ElementoComodin::Tipo::caracter, c));
  }
  return r;
}

std::optional<PatronComodin> patron_glob(std::u32string_view patron) {
  PatronComodin r;
  for (std::size_t i = 0; i < patron.size(); ++i) {
    const char32_t c = patron[i];
    if (c == U'*') {
      anadir_estrella(r);
    } else if (c == U'?') {
      r.push_back(elemento(ElementoComodin::Tipo::uno));
    } else if (c == U'[') {
      ElementoComodin conjunto = elemento(ElementoComodin::Tipo::conjunto);
      std::size_t j = i + 1;
      if (j < patron.size() && patron[j] == U'!') {
        conjunto.negado = true;
        ++j;
      }
      // Remembers the first member's place, so that in "[]a]" the first "]" is a member and the
      // second one closes the set.
      const std::size_t primero = j;
      for (; j < patron.size() && (patron[j] != U']' || j == primero); ++j) {
        // A "-" makes a range only with a member after it: "[a-c]" is one range, while "[a-]"
        // holds "a" and "-".
        if (j + 2 < patron.size() && patron[j + 1] == U'-' && patron[j + 2] != U']') {
          conjunto.rangos.emplace_back(patron[j], patron[j + 2]);
          j += 2;
        } else {
          conjunto.rangos.emplace_back(patron[j], patron[j]);
        }
      }
      if (j >= patron.size())
        return std::nullopt;
      r.push_back(std::move(conjunto));
      i = j;
    } else {
      r.push_back(elemento(ElementoComodin::Tipo::caracter, c));
    }
  }
  return r;
}

bool coincide_patron(const PatronComodin& patron, std::u32string_view texto) {
  // Every element but "*" takes exactly one character, so the leftmost way to place the pieces between
  // stars is a right one: on a mismatch only the last star needs to take one more character.
  std::size_t p = 0, t = 0;
  // With "a*bc" on "abbc", the star first takes nothing, "b" fits and "c" fails on the second "b".
  // The star then takes one character, the pattern resumes after it, and "bc" fits to the end.
  std::optional<std::size_t> estrella;
  std::size_t tras_estrella = 0;
  while (t < texto.size()) {
    if (p < patron.size() && patron[p].tipo == ElementoComodin::Tipo::estrella) {
      estrella = p++;
      tras_estrella = t;
    } else if (p < patron.size() && coincide_uno(patron[p], texto[t])) {
      ++p;
      ++t;
    } else if (estrella) {
      p = *estrella + 1;
      t = ++tras_estrella;
    } else {
      return false;
    }
  }
  // The text is used up, and stars can stand for nothing: "a*" matches "a". Any other element left
  // over means no match.
  while (p < patron.size() && patron[p].tipo == ElementoComodin::Tipo::estrella)
    ++p;
  return p == patron.size();
}

std::u32string a_caracteres(std::string_view texto) {
  std::u32string r;
  r.reserve(texto.size());
  // The loop has no step of its own because siguiente_caracter moves pos past the character it
  // reads.
  for (std::size_t pos = 0; pos < texto.size();)
    r.push_back(texto::siguiente_caracter(texto, pos));
  return r;
}

}  // namespace zidivur::ubicaciones
