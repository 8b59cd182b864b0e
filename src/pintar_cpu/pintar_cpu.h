// The native window's drawing on the CPU: the store of the GUI toolkit's textures and the scanline rasteriser
// that draws the toolkit's triangle meshes into a 0x00RRGGBB framebuffer. Pure C++: the window and the
// toolkit's adapter hand their data over in the shapes below.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace zidivur::pintar_cpu {

// Four bytes in memory order red, green, blue, alpha, with premultiplied alpha, as the toolkit gives them.
struct Color8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Color8&, const Color8&) = default;
};

enum class ClaseTextura { gestionada, usuario };

// The toolkit's texture id: textures it manages (the font atlas) and those the application registers.
struct IdTextura {
  ClaseTextura clase = ClaseTextura::gestionada;
  std::uint64_t valor = 0;
  friend auto operator<=>(const IdTextura&, const IdTextura&) = default;
};

struct TexturaCpu {
  std::uint32_t ancho = 0, alto = 0;
  // Row-major from the top-left; normally ancho × alto of them, but a texel past the end reads as opaque white.
  std::vector<Color8> pixeles;
};

// Lives as long as the window; changed only by actualizar_texturas and liberar_texturas.
using AlmacenTexturas = std::map<IdTextura, TexturaCpu>;

// A view of the toolkit's image: valid only during the call that receives it.
struct ImagenTextura {
  std::uint32_t ancho = 0, alto = 0;
  std::span<const Color8> pixeles;
};

struct Punto {
  std::uint32_t x = 0, y = 0;
};

struct ActualizacionTextura {
  IdTextura id;
  ImagenTextura imagen;
  // Without a position the texture is (re)placed whole; with one, the image is a patch at that texel.
  std::optional<Punto> posicion{};
};

// Applies the frame's updates in order. Filtering and wrapping options are not taken: sampling is always the
// nearest texel, clamped.
void actualizar_texturas(AlmacenTexturas& texturas, std::span<const ActualizacionTextura> actualizaciones);
// Missing ids are ignored.
void liberar_texturas(AlmacenTexturas& texturas, std::span<const IdTextura> ids);

// Laid out like the toolkit's vertex: position in points, texture coordinates 0 to 1 across the texture.
struct Vertice {
  float x = 0, y = 0;
  float u = 0, v = 0;
  Color8 color;
};

// In points.
struct Recorte {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

// A view of the toolkit's buffers for one frame. Each three indices are a triangle; a triangle that names a
// vertex outside `vertices` is not drawn.
struct Malla {
  IdTextura textura;
  std::span<const Vertice> vertices;
  std::span<const std::uint32_t> indices;
};

// A paint callback of the toolkit's: the CPU path has nothing to run it with, so it is skipped.
struct PinturaPropia {};

struct Primitiva {
  Recorte recorte;
  std::variant<Malla, PinturaPropia> forma;
};

// Draws the primitives in order (later over earlier) into `pixeles`, a framebuffer of ancho × alto words
// 0x00RRGGBB, rows one after the other. `ppp` is the frame's pixels per point. A framebuffer shorter than
// ancho × alto is not drawn into.
void rasterizar_mallas(const AlmacenTexturas& texturas, std::span<const Primitiva> primitivas,
                       std::span<std::uint32_t> pixeles, std::uint32_t ancho, std::uint32_t alto, float ppp);

// Red, green, blue and alpha on the 0 to 255 scale, premultiplied, taken as the stored bytes are (no
// conversion to linear light).
struct ColorTrabajo {
  float r = 0, g = 0, b = 0, a = 0;
};

namespace detalle {
// Rounded half away from zero, clamped to 0..255; NaN gives 0.
inline std::uint32_t canal(float v) {
  // Written without branches (NaN fails v > 0): this runs for every channel of every blended pixel.
  v = v > 0.0f ? v : 0.0f;
  v = v < 255.0f ? v : 255.0f;
  // In double the addition is exact for every float below 256, so truncating it rounds half up exactly
  // (in float, 0.49999997 + 0.5 would already be 1).
  return static_cast<std::uint32_t>(static_cast<double>(v) + 0.5);
}
}  // namespace detalle

// Alpha is not stored; the top byte is 0.
inline std::uint32_t empaquetar_pixel(ColorTrabajo c) {
  return detalle::canal(c.r) << 16 | detalle::canal(c.g) << 8 | detalle::canal(c.b);
}

// Source-over with a premultiplied source on an opaque destination: a source with alpha 0 still adds its colour.
inline std::uint32_t mezclar_pixel(ColorTrabajo c, std::uint32_t destino) {
  const float k = 1.0f - c.a / 255.0f;
  return empaquetar_pixel({c.r + static_cast<float>(destino >> 16 & 0xFF) * k,
                           c.g + static_cast<float>(destino >> 8 & 0xFF) * k,
                           c.b + static_cast<float>(destino & 0xFF) * k, c.a});
}

// Whether a working colour is written at all: nearly transparent black leaves the pixel as it was.
inline bool se_escribe(ColorTrabajo c) { return c.a > 0.5f || c.r + c.g + c.b > 1.5f; }

}  // namespace zidivur::pintar_cpu
