#include "nucleo/base64.h"

#include <array>
#include <cstdint>

namespace zidivur::base64 {
namespace {

constexpr std::array<std::int8_t, 256> tabla = [] {
  std::array<std::int8_t, 256> t{};
  t.fill(-1);
  constexpr std::string_view alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alfabeto.size(); ++i)
    t[static_cast<unsigned char>(alfabeto[i])] = static_cast<std::int8_t>(i);
  return t;
}();

}  // namespace

std::optional<std::string> decodificar(std::string_view texto) {
  if (texto.size() % 4 != 0)
    return std::nullopt;
  std::string r;
  r.reserve(texto.size() / 4 * 3);
  for (std::size_t i = 0; i < texto.size(); i += 4) {
    const bool ultimo = i + 4 == texto.size();
    std::uint32_t v = 0;
    int relleno = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = texto[i + k];
      if (c == '=') {
        // Padding only at the end of the last group, and at most two.
        if (!ultimo || k < 2)
          return std::nullopt;
        ++relleno;
        v <<= 6;
        continue;
      }
      const auto d = tabla[static_cast<unsigned char>(c)];
      if (d < 0 || relleno > 0)
        return std::nullopt;
      v = (v << 6) | static_cast<std::uint32_t>(d);
    }
    r += static_cast<char>((v >> 16) & 0xFF);
    if (relleno < 2)
      r += static_cast<char>((v >> 8) & 0xFF);
    if (relleno < 1)
      r += static_cast<char>(v & 0xFF);
  }
  return r;
}

}  // namespace zidivur::base64
