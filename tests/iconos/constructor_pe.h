// Builds small Windows executables with icon resources, laid out as the PE/COFF format has them, for the
// icon reader's tests and the fuzz target's seeds.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zidivur::prueba {

inline void poner16(std::string& b, std::size_t o, std::uint16_t v) {
  b[o] = char(v & 0xFF), b[o + 1] = char(v >> 8);
}
inline void poner32(std::string& b, std::size_t o, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[o + i] = char((v >> (8 * i)) & 0xFF);
}

struct EntradaGrupo {
  std::uint8_t ancho;  // 0 means 256
  std::uint16_t bits;
  std::uint16_t id;
};

// An icon group's data: the 6-byte header and one 14-byte entry each.
inline std::string grupo_iconos(const std::vector<EntradaGrupo>& entradas) {
  std::string g(6 + 14 * entradas.size(), '\0');
  poner16(g, 2, 1);
  poner16(g, 4, std::uint16_t(entradas.size()));
  for (std::size_t i = 0; i < entradas.size(); ++i) {
    const auto o = 6 + 14 * i;
    g[o] = char(entradas[i].ancho), g[o + 1] = char(entradas[i].ancho);
    poner16(g, o + 4, 1);
    poner16(g, o + 6, entradas[i].bits);
    poner16(g, o + 12, entradas[i].id);
  }
  return g;
}

// A bitmap icon: header, palette, colour rows as given (bottom-up, already padded) and the AND mask.
inline std::string mapa_icono(std::int32_t ancho, std::int32_t filas, std::uint16_t bits, const std::string& paleta,
                              const std::string& colores, const std::string& mascara, std::uint32_t usados = 0) {
  std::string h(40, '\0');
  poner32(h, 0, 40);
  poner32(h, 4, std::uint32_t(ancho));
  poner32(h, 8, std::uint32_t(filas * 2));
  poner16(h, 12, 1);
  poner16(h, 14, bits);
  poner32(h, 32, usados);
  return h + paleta + colores + mascara;
}

struct OpcionesPe {
  bool pe32_mas = false;
  // Pushes the section table past the first 4,096 bytes.
  std::uint16_t tam_opcional_extra = 0;
};

// The whole file: DOS stub, PE headers, one ".rsrc" section holding the group (type 14, id 1) and the
// icons (type 3) as a resource tree of type, id and language levels.
inline std::string ejecutable(const std::string& grupo, const std::vector<std::pair<std::uint16_t, std::string>>& iconos,
                              OpcionesPe op = {}) {
  constexpr std::uint32_t va = 0x1000;
  std::string blob;
  auto reservar = [&](std::size_t n) {
    const auto o = blob.size();
    blob.append(n, '\0');
    return std::uint32_t(o);
  };
  auto directorio = [&](std::size_t n) {
    const auto o = reservar(16 + 8 * n);
    poner16(blob, o + 14, std::uint16_t(n));
    return o;
  };
  auto entrada = [&](std::uint32_t dir, std::size_t i, std::uint32_t id, std::uint32_t destino) {
    poner32(blob, dir + 16 + 8 * i, id);
    poner32(blob, dir + 20 + 8 * i, destino);
  };
  auto dato = [&](const std::string& bytes) {
    const auto e = reservar(16);
    const auto d = reservar(bytes.size());
    blob.replace(d, bytes.size(), bytes);
    poner32(blob, e, va + d);
    poner32(blob, e + 4, std::uint32_t(bytes.size()));
    return e;
  };
  auto hoja = [&](std::uint32_t dir, std::size_t i, std::uint32_t id, const std::string& bytes) {
    const auto idioma = directorio(1);
    entrada(dir, i, id, idioma | 0x80000000u);
    entrada(idioma, 0, 0x409, dato(bytes));
  };
  const auto raiz = directorio(2);
  const auto dir_iconos = directorio(iconos.size());
  entrada(raiz, 0, 3, dir_iconos | 0x80000000u);
  for (std::size_t i = 0; i < iconos.size(); ++i)
    hoja(dir_iconos, i, iconos[i].first, iconos[i].second);
  const auto dir_grupos = directorio(1);
  entrada(raiz, 1, 14, dir_grupos | 0x80000000u);
  hoja(dir_grupos, 0, 1, grupo);

  const std::uint32_t H = 0x80;
  const std::uint16_t tam_opcional = std::uint16_t((op.pe32_mas ? 240 : 224) + op.tam_opcional_extra);
  const std::uint32_t tabla = H + 24 + tam_opcional;
  const std::uint32_t crudo = (tabla + 40 + 0x1FF) & ~0x1FFu;
  std::string f(crudo, '\0');
  f[0] = 'M', f[1] = 'Z';
  poner32(f, 0x3C, H);
  f.replace(H, 4, std::string("PE\0\0", 4));
  poner16(f, H + 4, op.pe32_mas ? 0x8664 : 0x14C);
  poner16(f, H + 6, 1);
  poner16(f, H + 20, tam_opcional);
  poner16(f, H + 24, op.pe32_mas ? 0x20B : 0x10B);
  const std::uint32_t dir_datos = op.pe32_mas ? H + 152 : H + 136;
  poner32(f, dir_datos, va);
  poner32(f, dir_datos + 4, std::uint32_t(blob.size()));
  f.replace(tabla, 8, std::string(".rsrc\0\0\0", 8));
  poner32(f, tabla + 8, std::uint32_t(blob.size()));
  poner32(f, tabla + 12, va);
  poner32(f, tabla + 16, std::uint32_t(blob.size()));
  poner32(f, tabla + 20, crudo);
  return f + blob;
}

// A tiny but complete PNG (1 × 1, RGBA), as a 256-pixel icon is stored inside an executable.
inline std::string png_minimo() {
  static const unsigned char b[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
      0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF,
      0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

}  // namespace zidivur::prueba
