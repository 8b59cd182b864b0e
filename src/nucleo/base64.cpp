#include "nucleo/base64.h"

#include <array>
#include <cstdint>

namespace zidivur::base64 {
namespace {

constexpr std::string_view alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view alfabeto_url = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::array<std::int8_t, 256> tabla_de(std::string_view a) {
  std::array<std::int8_t, 256> t{};
  t.fill(-1);
  for (std::size_t i = 0; i < a.size(); ++i)
    t[static_cast<unsigned char>(a[i])] = static_cast<std::int8_t>(i);
  return t;
}
constexpr auto tabla = tabla_de(alfabeto);
constexpr auto tabla_url = tabla_de(alfabeto_url);

// The whole groups of three bytes, then the last one or two bytes in two or three digits.
std::string codificar_con(std::string_view bytes, std::string_view a, bool relleno) {
  std::string r;
  r.reserve((bytes.size() + 2) / 3 * 4);
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = std::uint32_t(b[i]) << 16 | std::uint32_t(b[i + 1]) << 8 | b[i + 2];
    r += a[v >> 18], r += a[(v >> 12) & 63], r += a[(v >> 6) & 63], r += a[v & 63];
  }
  if (const auto resto = bytes.size() - i; resto > 0) {
    const std::uint32_t v = std::uint32_t(b[i]) << 16 | (resto == 2 ? std::uint32_t(b[i + 1]) << 8 : 0);
    r += a[v >> 18], r += a[(v >> 12) & 63];
    if (resto == 2)
      r += a[(v >> 6) & 63];
    if (relleno)
      r.append(3 - resto, '=');
  }
  return r;
}

}  // namespace

std::string codificar(std::string_view bytes) {
  return codificar_con(bytes, alfabeto, true);
}

std::string codificar_url(std::string_view bytes) {
  return codificar_con(bytes, alfabeto_url, false);
}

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

std::optional<std::string> decodificar_url(std::string_view texto) {
  // A last group of one digit holds only six bits: no byte ends there.
  if (texto.size() % 4 == 1)
    return std::nullopt;
  std::string r;
  r.reserve(texto.size() / 4 * 3 + 2);
  std::uint32_t v = 0;
  int bits = 0;
  for (const char c : texto) {
    const auto d = tabla_url[static_cast<unsigned char>(c)];
    if (d < 0)
      return std::nullopt;
    v = (v << 6) | static_cast<std::uint32_t>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      r += static_cast<char>((v >> bits) & 0xFF);
      v &= (1u << bits) - 1;
    }
  }
  // The bits left over in the last digit must be zero, or two texts would give the same bytes.
  if (v != 0)
    return std::nullopt;
  return r;
}

}  // namespace zidivur::base64
