/*
 * Turns encoded image bytes into a smaller JPEG when the picture exceeds a bound. reducir_imagen
 * drives the path: recognise the format by signature, read the dimensions from the header, decode
 * to packed RGB, resample, encode. Whatever stops that path, be it an unknown format, a picture
 * already small enough or a codec error, makes it hand back the bytes it was given, so callers get
 * no error to handle. The functions share no state, and each codec handle lives for one call.
 */
#include "imagenes/imagenes.h"

#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace zidivur::imagenes {
namespace {

// Compared against width × height × 4, the size of an RGBA buffer. 16384 × 8192 comes to exactly
// this limit and still passes; one more row does not.
constexpr std::uint64_t limite_memoria = 512ull << 20;

enum class Formato { jpeg, png, webp };

struct Pixeles {
  std::uint32_t ancho = 0, alto = 0;
  std::vector<unsigned char> rgb;  // 3 bytes a pixel, top row first
};

struct Tamano {
  std::uint32_t ancho, alto;
};

using Tj = std::unique_ptr<void, decltype(&tjDestroy)>;

// Covers just the formats that can be decoded here. GIF and AVIF are known to tipo_imagen but give
// none here, which is why reducir_imagen returns them untouched. Each length check comes before
// its comparison, so short input is not read past its end.
std::optional<Formato> formato(std::string_view b) {
  if (b.size() >= 3 && std::memcmp(b.data(), "\xFF\xD8\xFF", 3) == 0)
    return Formato::jpeg;
  if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0)
    return Formato::png;
  if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP")
    return Formato::webp;
  return std::nullopt;
}

// The dimensions from the header alone: nothing is decoded before the size is known to fit the limit.
std::optional<Tamano> dimensiones(Formato f, std::string_view b) {
  if (f == Formato::jpeg) {
    Tj tj{tjInitDecompress(), tjDestroy};
    int w = 0, h = 0, sub = 0, color = 0;
    if (!tj || tjDecompressHeader3(tj.get(), reinterpret_cast<const unsigned char*>(b.data()),
                                   static_cast<unsigned long>(b.size()), &w, &h, &sub, &color) != 0)
      return std::nullopt;
    return Tamano{std::uint32_t(w), std::uint32_t(h)};
  }
  if (f == Formato::png) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, b.data(), b.size()))
      return std::nullopt;
    const Tamano t{img.width, img.height};
    // begin_read leaves read state allocated and no finish_read follows on this path, so it has to
    // be released here.
    png_image_free(&img);
    return t;
  }
  int w = 0, h = 0;
  if (!WebPGetInfo(reinterpret_cast<const std::uint8_t*>(b.data()), b.size(), &w, &h))
    return std::nullopt;
  return Tamano{std::uint32_t(w), std::uint32_t(h)};
}

// JPEG decoding may scale by 1/2, 1/4 or 1/8 in the DCT itself; the smallest scale that still covers the
// target keeps the filter's work small without losing detail the target could show.
std::optional<Pixeles> decodificar_jpeg(std::string_view b, Tamano original, Tamano destino) {
  Tj tj{tjInitDecompress(), tjDestroy};
  if (!tj)
    return std::nullopt;
  int n = 0;
  const tjscalingfactor* factores = tjGetScalingFactors(&n);
  int w = int(original.ancho), h = int(original.alto);
  for (int i = 0; factores && i < n; ++i) {
    const auto& f = factores[i];
    // Factors above 1 would enlarge the picture, which costs memory and adds no detail.
    if (f.num > f.denom)
      continue;
    const int sw = TJSCALED(int(original.ancho), f), sh = TJSCALED(int(original.alto), f);
    // Both sides must still cover the target. From 2000 × 3000 to 600 × 900, 1/2 gives 1000 × 1500
    // and qualifies, while 1/4 gives 500 × 750 and does not. Requiring a smaller width than the
    // best so far makes the order of the list irrelevant; with no match the full size stays.
    if (sw >= int(destino.ancho) && sh >= int(destino.alto) && sw < w)
      w = sw, h = sh;
  }
  Pixeles p{std::uint32_t(w), std::uint32_t(h), std::vector<unsigned char>(std::size_t(w) * h * 3)};
  // The width and height passed in select the scale, so they must be the values TJSCALED gave. A
  // pitch of 0 means rows without padding, the layout Pixeles expects.
  if (tjDecompress2(tj.get(), reinterpret_cast<const unsigned char*>(b.data()), static_cast<unsigned long>(b.size()),
                    p.rgb.data(), w, 0, h, TJPF_RGB, TJFLAG_ACCURATEDCT) != 0)
    return std::nullopt;
  return p;
}

// Alpha is dropped, not blended: the colour channels stay as stored.
std::optional<Pixeles> decodificar_png(std::string_view b) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, b.data(), b.size()))
    return std::nullopt;
  // Asking for RGBA makes libpng convert palette, grey and 16-bit files too, so the copy below can
  // rely on 4 bytes a pixel.
  img.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&img);
    return std::nullopt;
  }
  Pixeles p{img.width, img.height, std::vector<unsigned char>(std::size_t(img.width) * img.height * 3)};
  for (std::size_t i = 0, j = 0; j < p.rgb.size(); i += 4, j += 3)
    std::memcpy(&p.rgb[j], &rgba[i], 3);
  return p;
}

std::optional<Pixeles> decodificar_webp(std::string_view b, Tamano t) {
  Pixeles p{t.ancho, t.alto, std::vector<unsigned char>(std::size_t(t.ancho) * t.alto * 3)};
  // The buffer is sized from the header's dimensions and the stride is exactly three bytes a
  // pixel, so the rows land packed as in Pixeles.
  if (!WebPDecodeRGBInto(reinterpret_cast<const std::uint8_t*>(b.data()), b.size(), p.rgb.data(), p.rgb.size(),
                         int(t.ancho * 3)))
    return std::nullopt;
  return p;
}

// Weights of a triangle (linear) filter for one axis, widened by the scale when shrinking so every source
// pixel counts; fixed point with 14 fractional bits.
struct Contribucion {
  // Index of the first source pixel that counts; pesos[k] belongs to pixel primero + k.
  std::uint32_t primero;
  std::vector<std::int32_t> pesos;
};

// Going from 4 pixels to 2, the scale and radius are 2 and the first centre is 1. Pixels 0, 1 and
// 2 get 0.75, 0.75 and 0.25, which divided by their sum 1.75 become 7022, 7022 and 2341. Dividing
// by the sum keeps brightness even at the borders, where the window is cut off.
std::vector<Contribucion> contribuciones(std::uint32_t origen, std::uint32_t destino) {
  const double escala = double(origen) / destino, radio = std::max(1.0, escala);
  std::vector<Contribucion> r(destino);
  for (std::uint32_t x = 0; x < destino; ++x) {
    const double centro = (x + 0.5) * escala;
    const auto izq = std::max<std::int64_t>(0, std::int64_t(std::floor(centro - radio)));
    const auto der = std::min<std::int64_t>(origen, std::int64_t(std::ceil(centro + radio)));
    std::vector<double> w;
    double suma = 0;
    for (auto s = izq; s < der; ++s) {
      const double v = std::max(0.0, 1.0 - std::abs((s + 0.5 - centro) / radio));
      w.push_back(v);
      suma += v;
    }
    r[x].primero = std::uint32_t(izq);
    if (suma <= 0) {  // cannot happen for a sane scale; fall back to the nearest pixel
      r[x].primero = std::min<std::uint32_t>(origen - 1, std::uint32_t(centro));
      r[x].pesos = {1 << 14};
      continue;
    }
    for (double v : w)
      r[x].pesos.push_back(std::int32_t(std::lround(v / suma * (1 << 14))));
  }
  return r;
}

// Adding half a unit before the shift rounds to nearest: 8191 gives 0 and 8192 gives 1. The clamp
// is there because individually rounded weights may not add up to exactly 1 << 14.
unsigned char saturar(std::int64_t v) {
  v = (v + (1 << 13)) >> 14;
  return static_cast<unsigned char>(std::clamp<std::int64_t>(v, 0, 255));
}

Pixeles redimensionar(const Pixeles& o, Tamano d) {
  const auto cx = contribuciones(o.ancho, d.ancho), cy = contribuciones(o.alto, d.alto);
  // Across first (every source row), then down.
  std::vector<unsigned char> medio(std::size_t(d.ancho) * o.alto * 3);
  for (std::uint32_t y = 0; y < o.alto; ++y) {
    const unsigned char* fila = &o.rgb[std::size_t(y) * o.ancho * 3];
    unsigned char* salida = &medio[std::size_t(y) * d.ancho * 3];
    for (std::uint32_t x = 0; x < d.ancho; ++x) {
      std::int64_t a = 0, b = 0, c = 0;
      // The window was clipped to the source size in contribuciones, so primero plus the number of
      // weights stays within the row.
      const unsigned char* s = fila + std::size_t(cx[x].primero) * 3;
      for (const auto w : cx[x].pesos) {
        a += w * s[0], b += w * s[1], c += w * s[2];
        s += 3;
      }
      salida[3 * x] = saturar(a), salida[3 * x + 1] = saturar(b), salida[3 * x + 2] = saturar(c);
    }
  }
  Pixeles r{d.ancho, d.alto, std::vector<unsigned char>(std::size_t(d.ancho) * d.alto * 3)};
  const std::size_t paso = std::size_t(d.ancho) * 3;
  std::vector<std::int64_t> acumulado(paso);
  for (std::uint32_t y = 0; y < d.alto; ++y) {
    // The sums cover a whole output row at once, so medio is read row after row instead of jumping
    // down columns. They must start at zero for each output row.
    std::fill(acumulado.begin(), acumulado.end(), 0);
    const unsigned char* s = &medio[std::size_t(cy[y].primero) * paso];
    for (const auto w : cy[y].pesos) {
      for (std::size_t i = 0; i < paso; ++i)
        acumulado[i] += w * s[i];
      s += paso;
    }
    for (std::size_t i = 0; i < paso; ++i)
      r.rgb[y * paso + i] = saturar(acumulado[i]);
  }
  return r;
}

std::optional<std::string> codificar_jpeg(const Pixeles& p) {
  Tj tj{tjInitCompress(), tjDestroy};
  if (!tj)
    return std::nullopt;
  unsigned char* salida = nullptr;
  unsigned long tam = 0;
  // With salida null the library allocates the output itself, so it must be released with tjFree
  // on both paths; the result is copied into a string first.
  if (tjCompress2(tj.get(), p.rgb.data(), int(p.ancho), 0, int(p.alto), TJPF_RGB, &salida, &tam, TJSAMP_420, 80,
                  TJFLAG_ACCURATEDCT) != 0) {
    tjFree(salida);
    return std::nullopt;
  }
  std::string r(reinterpret_cast<const char*>(salida), tam);
  tjFree(salida);
  return r;
}

}  // namespace

// Looks at the signature only, not at whether the rest decodes. The 64-byte minimum also covers
// the furthest byte compared, the twelfth.
std::optional<std::string_view> tipo_imagen(std::string_view b) {
  if (b.size() < 64)
    return std::nullopt;
  if (std::memcmp(b.data(), "\xFF\xD8\xFF", 3) == 0)
    return "image/jpeg";
  if (std::memcmp(b.data(), "\x89PNG", 4) == 0)
    return "image/png";
  if (b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP")
    return "image/webp";
  if (b.substr(0, 4) == "GIF8")
    return "image/gif";
  if (b.substr(4, 8) == "ftypavif")
    return "image/avif";
  return std::nullopt;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> dimensiones_imagen(std::string_view bytes) {
  const auto f = formato(bytes);
  if (!f)
    return std::nullopt;
  const auto t = dimensiones(*f, bytes);
  if (!t)
    return std::nullopt;
  return std::pair{t->ancho, t->alto};
}

// One bound applies: the width for landscape, the height for portrait and square. With bounds 1920
// × 900, 1200 × 1800 becomes 600 × 900 and 3840 × 2160 becomes 1920 × 1080.
std::string reducir_imagen(std::string bytes, std::uint32_t ancho_max, std::uint32_t alto_max) {
  const auto f = formato(bytes);
  if (!f || ancho_max == 0 || alto_max == 0)
    return bytes;
  const auto t = dimensiones(*f, bytes);
  // Zero sides are ruled out before they can become divisors below.
  if (!t || t->ancho == 0 || t->alto == 0 || std::uint64_t(t->ancho) * t->alto * 4 > limite_memoria)
    return bytes;
  const bool apaisada = t->ancho > t->alto;
  if (apaisada ? t->ancho <= ancho_max : t->alto <= alto_max)
    return bytes;
  // The product is taken in 64 bits so it cannot overflow. The minimum of 1 keeps very thin
  // pictures alive: 4000 × 1 at width 1920 would otherwise round down to height 0.
  const Tamano destino =
      apaisada ? Tamano{ancho_max, std::max<std::uint32_t>(1, std::uint32_t(std::uint64_t(ancho_max) * t->alto / t->ancho))}
               : Tamano{std::max<std::uint32_t>(1, std::uint32_t(std::uint64_t(alto_max) * t->ancho / t->alto)), alto_max};
  std::optional<Pixeles> p = *f == Formato::jpeg  ? decodificar_jpeg(bytes, *t, destino)
                             : *f == Formato::png ? decodificar_png(bytes)
                                                  : decodificar_webp(bytes, *t);
  if (!p)
    return bytes;
  auto jpeg = codificar_jpeg(redimensionar(*p, destino));
  if (!jpeg || !tipo_imagen(*jpeg))
    return bytes;
  return std::move(*jpeg);
}

}  // namespace zidivur::imagenes
