// Icon bitmaps (a device-independent bitmap followed by its AND mask) to PNG, and the cache file's name.
#include "iconos/iconos.h"

#include <png.h>
#include <sodium.h>

#include <array>
#include <vector>

#include "nucleo/texto.h"

namespace zidivur::iconos {
namespace {

// Little-endian read, or nothing when the four bytes do not all lie inside the data. Testing `o`
// first keeps the subtraction from wrapping.
std::optional<std::uint32_t> u32(std::string_view d, std::uint64_t o) {
  if (o > d.size() || d.size() - o < 4)
    return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(d.data() + o);
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Encodes tightly packed 8-bit RGBA rows, top row first, in two passes: one to learn the size, one
// to write.
std::optional<std::string> png_rgba(const std::vector<unsigned char>& pixeles, std::uint32_t ancho,
                                    std::uint32_t alto) {
  png_image imagen{};
  imagen.version = PNG_IMAGE_VERSION;
  imagen.width = ancho;
  imagen.height = alto;
  imagen.format = PNG_FORMAT_RGBA;
  png_alloc_size_t tam = 0;
  // A libpng macro that takes the addresses itself, hence `imagen` and `tam` without &.
  if (!png_image_write_get_memory_size(imagen, tam, 0, pixeles.data(), 0, nullptr))
    return std::nullopt;
  std::string r(tam, '\0');
  if (!png_image_write_to_memory(&imagen, r.data(), &tam, 0, pixeles.data(), 0, nullptr)) {
    png_image_free(&imagen);
    return std::nullopt;
  }
  // The write call sets `tam` to the bytes really written, so the string is cut to that length.
  r.resize(tam);
  return r;
}

}  // namespace

std::optional<std::string> convertir_icono(std::string_view d) {
  if (d.size() < 16)
    return std::nullopt;
  // The 16-byte check above covers these three reads and the two bytes of the bit depth, so the
  // dereferences cannot fail.
  const auto cabecera = *u32(d, 0), ancho = *u32(d, 4), alto_crudo = *u32(d, 8);
  const auto alto = static_cast<std::int32_t>(alto_crudo);
  const unsigned bits = static_cast<unsigned char>(d[14]) | static_cast<unsigned char>(d[15]) << 8;
  // Widened before negating, since the lowest 32-bit value has no positive counterpart in 32 bits.
  const std::int64_t alto_abs = alto < 0 ? -std::int64_t(alto) : alto;
  if (cabecera < 40 || ancho < 1 || ancho > 1024 || alto_abs > 2049)
    return std::nullopt;
  // The header's height counts the colour rows and the mask rows together: 64 means an icon 32
  // rows high. The limit of 2049 above therefore allows at most 1024 rows.
  const auto filas = static_cast<std::uint32_t>(alto_abs / 2);
  if (filas < 1 || (bits != 4 && bits != 8 && bits != 24 && bits != 32))
    return std::nullopt;

  std::vector<std::array<unsigned char, 4>> paleta;
  std::uint64_t inicio = cabecera;
  if (bits <= 8) {
    if (d.size() < 36)
      return std::nullopt;
    const std::uint64_t usados = *u32(d, 32);
    // Zero colours used means a full palette: 16 entries at 4 bits, 256 at 8.
    const std::uint64_t n = usados == 0 ? (1u << bits) : usados;
    for (std::uint64_t i = 0; i < n && i < 256; ++i) {
      const std::uint64_t o = cabecera + 4 * i;
      if (o + 4 > d.size())
        break;
      // Stored as blue, green, red and an unused byte; reordered to RGB and made opaque.
      paleta.push_back({static_cast<unsigned char>(d[o + 2]), static_cast<unsigned char>(d[o + 1]),
                        static_cast<unsigned char>(d[o]), 255});
    }
    // Entries past 256 can never be indexed; their bytes still come before the rows.
    inicio = cabecera + 4 * n;
  }
  if (inicio >= d.size())
    return std::nullopt;

  // Rows are padded to whole 4-byte units: 17 pixels at 4 bits are 68 bits, which take 12 bytes.
  const std::uint64_t por_fila = ((std::uint64_t(ancho) * bits + 31) / 32) * 4;
  std::vector<unsigned char> px(std::size_t(ancho) * filas * 4);
  bool alguna_alfa = false;
  for (std::uint32_t f = 0; f < filas; ++f) {
    const std::uint64_t o = inicio + por_fila * f;
    if (o + por_fila > d.size())
      return std::nullopt;
    const auto* fila = reinterpret_cast<const unsigned char*>(d.data() + o);
    auto* destino = px.data() + std::size_t(filas - 1 - f) * ancho * 4;  // stored bottom-up
    for (std::uint32_t x = 0; x < ancho; ++x) {
      auto* p = destino + 4 * std::size_t(x);
      if (bits == 32 || bits == 24) {
        const auto* s = fila + std::size_t(x) * (bits / 8);
        p[0] = s[2], p[1] = s[1], p[2] = s[0], p[3] = bits == 32 ? s[3] : 255;
        // A single non-zero alpha byte anywhere makes the bitmap's own alpha count, and the mask
        // is then ignored.
        alguna_alfa |= bits == 32 && s[3] != 0;
        continue;
      }
      // At 4 bits the high half of a byte is the left pixel: 0x3A gives index 3, then 10. An index
      // beyond the palette rejects the whole icon.
      const unsigned indice = bits == 8 ? fila[x] : (x % 2 == 0 ? fila[x / 2] >> 4 : fila[x / 2] & 0x0F);
      if (indice >= paleta.size())
        return std::nullopt;
      std::copy(paleta[indice].begin(), paleta[indice].end(), p);
    }
  }

  // Without any alpha of its own the icon takes its transparency from the 1-bit mask after the rows; a
  // mask cut short by the data's end is applied as far as it goes.
  if (!alguna_alfa) {
    // The mask has its own padding at one bit per pixel: 48 pixels take 8 bytes a row.
    const std::uint64_t mascara = inicio + por_fila * filas, por_fila_m = ((std::uint64_t(ancho) + 31) / 32) * 4;
    for (std::uint32_t f = 0; f < filas; ++f) {
      const std::uint64_t o = mascara + por_fila_m * f;
      if (o + por_fila_m > d.size())
        break;
      auto* destino = px.data() + std::size_t(filas - 1 - f) * ancho * 4;
      for (std::uint32_t x = 0; x < ancho; ++x) {
        // The highest bit is the leftmost pixel, so x = 10 reads byte 1 shifted right by 5. A set
        // bit means transparent.
        const bool transparente = (static_cast<unsigned char>(d[o + x / 8]) >> (7 - x % 8)) & 1;
        destino[4 * std::size_t(x) + 3] = transparente ? 0 : 255;
      }
    }
  }
  return png_rgba(px, ancho, filas);
}

std::string nombre_icono(const std::filesystem::path& ruta) {
  // Invalid UTF-8 becomes U+FFFD before lowering, so the name is a function of the text a user sees.
  const std::string valido = texto::reparar_utf8(ruta.string());
  const std::string bajo = texto::minusculas(valido);
  std::array<unsigned char, crypto_hash_sha256_BYTES> h{};
  crypto_hash_sha256(h.data(), reinterpret_cast<const unsigned char*>(bajo.data()), bajo.size());
  static constexpr char hex[] = "0123456789abcdef";
  std::string r;
  // Eight hash bytes, high half first, make the 16 digits. Changing this or the lowering above
  // would orphan the icons already cached.
  for (int i = 0; i < 8; ++i)
    r += hex[h[i] >> 4], r += hex[h[i] & 15];
  return r;
}

}  // namespace zidivur::iconos
