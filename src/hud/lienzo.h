// A picture for an overlay surface: width × height pixels, rows top to bottom with nothing between them,
// each pixel one 32-bit word of premultiplied ARGB (alpha in the top byte), the wl_shm ARGB8888 format and
// cairo's ARGB32 on this little-endian machine. All zeros is fully transparent.
#pragma once

#include <cstdint>
#include <vector>

namespace zidivur::hud {

struct Lienzo {
  std::int32_t ancho = 0;
  std::int32_t alto = 0;
  std::vector<std::uint32_t> pixeles;  // ancho × alto

  std::uint32_t en(std::int32_t x, std::int32_t y) const {
    return pixeles[static_cast<std::size_t>(y) * static_cast<std::size_t>(ancho) + static_cast<std::size_t>(x)];
  }
  bool operator==(const Lienzo&) const = default;
};

}  // namespace zidivur::hud
