// The toolkit's frame output in the rasteriser's shapes: its font atlas as a texture with premultiplied
// alpha, and each draw command as one mesh with 32-bit indices and premultiplied vertex colours.
#pragma once

#include <cstdint>
#include <vector>

#include "pintar_cpu/pintar_cpu.h"

struct ImDrawData;
struct ImFontAtlas;
struct ImGuiIO;

namespace zidivur::potato_ui {

// Tells the toolkit what this renderer does: large meshes may use vertex offsets (each command becomes its own
// mesh, so 16-bit indices never limit a list), and no settings file is written.
void preparar_io(ImGuiIO& io);

// The atlas's texture id in the store: the toolkit's managed texture number 0.
inline constexpr pintar_cpu::IdTextura id_atlas{pintar_cpu::ClaseTextura::gestionada, 0};

// The atlas's pixels, white with the glyphs' coverage as alpha, premultiplied (so each texel is its alpha
// four times). Builds the atlas when it is not built and points the toolkit's texture id at id_atlas.
struct AtlasCpu {
  std::uint32_t ancho = 0, alto = 0;
  std::vector<pintar_cpu::Color8> pixeles;
};
AtlasCpu atlas_cpu(ImFontAtlas& atlas);

// One frame's meshes. The primitives point into the vertex and index buffers here: they stay valid until
// the next call of preparar_mallas on the same object.
struct MallasCuadro {
  std::vector<pintar_cpu::Vertice> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<pintar_cpu::Primitiva> primitivas;
};
// Every command of every list in order: its clip rectangle, its texture, the vertices from its offset on
// and its own indices widened to 32 bits; a callback is a primitive the CPU path skips.
void preparar_mallas(const ImDrawData& datos, MallasCuadro& mallas);

}  // namespace zidivur::potato_ui
