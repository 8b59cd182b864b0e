// EDID blocks made in a test: a base block with up to four descriptors and optional 128-byte extensions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zidivur::prueba {

inline std::string dtd(std::uint32_t reloj_10khz, std::uint32_t ha, std::uint32_t hb, std::uint32_t va,
                       std::uint32_t vb) {
  std::string d(18, '\0');
  d[0] = static_cast<char>(reloj_10khz & 0xff);
  d[1] = static_cast<char>(reloj_10khz >> 8);
  d[2] = static_cast<char>(ha & 0xff);
  d[3] = static_cast<char>(hb & 0xff);
  d[4] = static_cast<char>(((ha >> 8) << 4) | (hb >> 8));
  d[5] = static_cast<char>(va & 0xff);
  d[6] = static_cast<char>(vb & 0xff);
  d[7] = static_cast<char>(((va >> 8) << 4) | (vb >> 8));
  d[17] = 0x1a;
  return d;
}

// A display descriptor: tag 0xFC is the name; the text is put as it is, 13 bytes at most.
inline std::string descriptor_texto(unsigned char etiqueta, std::string_view texto) {
  std::string d(18, '\0');
  d[3] = static_cast<char>(etiqueta);
  for (std::size_t i = 0; i < 13 && i < texto.size(); ++i)
    d[5 + i] = texto[i];
  for (std::size_t i = texto.size(); i < 13; ++i)
    d[5 + i] = i == texto.size() ? '\n' : ' ';
  return d;
}

inline std::string edid_base(std::string_view fabricante, std::uint16_t codigo, std::vector<std::string> descriptores,
                             unsigned char ancho = 60, unsigned char alto = 34) {
  std::string b(128, '\0');
  const unsigned char cabecera[] = {0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0};
  for (int i = 0; i < 8; ++i)
    b[i] = static_cast<char>(cabecera[i]);
  const auto letras = ((fabricante[0] - 64) << 10) | ((fabricante[1] - 64) << 5) | (fabricante[2] - 64);
  b[8] = static_cast<char>(letras >> 8);
  b[9] = static_cast<char>(letras & 0xff);
  b[10] = static_cast<char>(codigo & 0xff);
  b[11] = static_cast<char>(codigo >> 8);
  b[18] = 1;
  b[19] = 4;
  b[21] = static_cast<char>(ancho);
  b[22] = static_cast<char>(alto);
  descriptores.resize(4, descriptor_texto(0x10, ""));
  for (std::size_t i = 0; i < 4; ++i)
    b.replace(54 + 18 * i, 18, descriptores[i]);
  return b;
}

// A CTA-861 block (first byte 2) whose descriptors start at `inicio` (its byte 2).
inline std::string extension_cta(unsigned char inicio, const std::vector<std::string>& descriptores,
                                 unsigned char etiqueta = 2) {
  std::string e(128, '\0');
  e[0] = static_cast<char>(etiqueta);
  e[1] = 3;
  e[2] = static_cast<char>(inicio);
  std::size_t p = inicio;
  for (const auto& d : descriptores) {
    if (p + 18 > 128)
      break;
    e.replace(p, 18, d);
    p += 18;
  }
  return e;
}

}  // namespace zidivur::prueba
