// Images made by the tests in each format the reducer reads, and the size of any of them.
#pragma once

#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zidivur::prueba {

// A smooth gradient, so that every codec keeps it recognisable.
inline std::vector<unsigned char> degradado(int w, int h, int canales) {
  // Pixels are interleaved and rows follow each other without padding, which the encoders below
  // rely on. Widening w first keeps the product out of int arithmetic.
  std::vector<unsigned char> px(std::size_t(w) * h * canales);
  // With w = 100, the pixel x = 50, y = 10 has 127 + 40 + 10 = 177 in channel 1. Sums above 255
  // wrap round, and a fourth channel is a constant half-transparent alpha.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < canales; ++c)
        px[(std::size_t(y) * w + x) * canales + c] = static_cast<unsigned char>(c == 3 ? 128 : (x * 255 / w + c * 40 + y) & 0xFF);
  return px;
}

inline std::string jpeg(int w, int h) {
  const auto px = degradado(w, h, 3);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long n = 0;
  // The null buffer and zero size make TurboJPEG allocate the output, hence the copy into a string
  // before tjFree. A pitch of 0 means packed rows.
  tjCompress2(tj, px.data(), w, 0, h, TJPF_RGB, &out, &n, TJSAMP_420, 90, 0);
  std::string r(reinterpret_cast<char*>(out), n);
  tjFree(out);
  tjDestroy(tj);
  return r;
}

inline std::string png(int w, int h) {
  const auto px = degradado(w, h, 4);
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = std::uint32_t(w);
  img.height = std::uint32_t(h);
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t n = 0;
  // This first pass only measures; the second writes into the string of that size.
  png_image_write_get_memory_size(img, n, 0, px.data(), 0, nullptr);
  std::string r(n, '\0');
  png_image_write_to_memory(&img, r.data(), &n, 0, px.data(), 0, nullptr);
  r.resize(n);
  return r;
}

inline std::string webp(int w, int h) {
  const auto px = degradado(w, h, 3);
  std::uint8_t* out = nullptr;
  // The stride is in bytes, three per pixel. The encoder allocates the output, which WebPFree
  // releases.
  const auto n = WebPEncodeRGB(px.data(), w, h, w * 3, 80, &out);
  std::string r(reinterpret_cast<char*>(out), n);
  WebPFree(out);
  return r;
}

// Width and height of a JPEG (the reducer's only output format) or of the input formats.
inline std::optional<std::pair<int, int>> tamano(const std::string& b) {
  // JPEG is recognised by its signature; otherwise WebP is tried, then PNG, and none of them gives
  // nullopt.
  if (b.starts_with("\xFF\xD8\xFF")) {
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, s = 0, c = 0;
    const int e = tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(b.data()), b.size(), &w, &h, &s, &c);
    tjDestroy(tj);
    return e == 0 ? std::optional(std::pair{w, h}) : std::nullopt;
  }
  int w = 0, h = 0;
  if (WebPGetInfo(reinterpret_cast<const std::uint8_t*>(b.data()), b.size(), &w, &h))
    return std::pair{w, h};
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, b.data(), b.size()))
    return std::nullopt;
  // Only the header has been read. Freeing drops the reader's state but leaves width and height in
  // the struct.
  png_image_free(&img);
  return std::pair{int(img.width), int(img.height)};
}

}  // namespace zidivur::prueba
