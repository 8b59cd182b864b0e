// The line and word splitting, the runs of digits and the hexadecimal numbers that the probe's readers and the
// detection steps share (within the module).
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "nucleo/texto.h"

namespace zidivur::hw::lineas {

// The lines of a text, each without its line feed and, with `sin_retorno`, without a carriage return before it.
inline std::vector<std::string_view> partir(std::string_view texto, bool sin_retorno = false) {
  std::vector<std::string_view> r;
  while (!texto.empty()) {
    const auto salto = texto.find('\n');
    auto linea = texto.substr(0, salto);
    if (sin_retorno && linea.ends_with('\r'))
      linea.remove_suffix(1);
    r.push_back(linea);
    if (salto == std::string_view::npos)
      break;
    texto.remove_prefix(salto + 1);
  }
  return r;
}

// The words of a text, split at Unicode white space.
inline std::vector<std::string_view> palabras(std::string_view texto) {
  std::vector<std::string_view> r;
  std::size_t pos = 0, inicio = 0;
  bool dentro = false;
  while (pos < texto.size()) {
    const auto antes = pos;
    if (texto::es_espacio(texto::siguiente_caracter(texto, pos))) {
      if (dentro)
        r.push_back(texto.substr(inicio, antes - inicio));
      dentro = false;
    } else if (!dentro) {
      dentro = true;
      inicio = antes;
    }
  }
  if (dentro)
    r.push_back(texto.substr(inicio));
  return r;
}

// The maximal runs of ASCII digits, in order: «6.11.5-arch1» → «6», «11», «5», «1».
inline std::vector<std::string_view> tramos_de_digitos(std::string_view texto) {
  std::vector<std::string_view> r;
  for (std::size_t i = 0; i < texto.size();) {
    if (texto[i] < '0' || texto[i] > '9') {
      ++i;
      continue;
    }
    const auto inicio = i;
    while (i < texto.size() && texto[i] >= '0' && texto[i] <= '9')
      ++i;
    r.push_back(texto.substr(inicio, i - inicio));
  }
  return r;
}

// Hexadecimal digits with one leading "+" allowed; nothing for anything else or a value that does not fit.
template <class T>
std::optional<T> hex(std::string_view s) {
  if (s.starts_with('+'))
    s.remove_prefix(1);
  if (s.empty())
    return std::nullopt;
  T v{};
  const auto [fin, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  if (ec != std::errc{} || fin != s.data() + s.size())
    return std::nullopt;
  return v;
}

}  // namespace zidivur::hw::lineas
