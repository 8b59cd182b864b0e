// Scenes for the rasteriser's tests: meshes that own their vertices and indices, textures set up front, and a
// framebuffer to draw them into.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pintar_cpu/pintar_cpu.h"

namespace zidivur::pintar_cpu::prueba {

// The 1 × 1 white texture that solid shapes sample, as the toolkit's font atlas has one.
inline constexpr IdTextura blanca{ClaseTextura::gestionada, 0};
inline constexpr Color8 opaco_blanco{255, 255, 255, 255};
inline constexpr Color8 rojo{255, 0, 0, 255};
inline constexpr Recorte sin_recorte{-1e6f, -1e6f, 1e6f, 1e6f};

struct MallaPrueba {
  std::vector<Vertice> vertices;
  std::vector<std::uint32_t> indices;
  Recorte recorte = sin_recorte;
  IdTextura textura = blanca;
  // Stands for the toolkit's paint callback instead of a mesh.
  bool pintura_propia = false;
};

struct TexturaPrueba {
  IdTextura id;
  std::uint32_t ancho = 1, alto = 1;
  std::vector<Color8> pixeles;
  std::optional<Punto> posicion{};
};

inline Vertice vertice(float x, float y, Color8 c, float u = 0, float v = 0) { return {x, y, u, v, c}; }

inline MallaPrueba triangulo(Vertice a, Vertice b, Vertice c) { return {{a, b, c}, {0, 1, 2}}; }

// Two triangles sharing the diagonal from (x0, y0) to (x1, y1). Solid by default: every corner samples the
// same texel, as the toolkit's solid shapes do.
inline MallaPrueba rectangulo(float x0, float y0, float x1, float y1, Color8 c, bool texturado = false) {
  const float u1 = texturado ? 1.0f : 0.0f;
  return {{vertice(x0, y0, c, 0, 0), vertice(x1, y0, c, u1, 0), vertice(x1, y1, c, u1, u1), vertice(x0, y1, c, 0, u1)},
          {0, 1, 2, 0, 2, 3}};
}

inline void aplicar(AlmacenTexturas& almacen, const std::vector<TexturaPrueba>& texturas) {
  for (const auto& t : texturas) {
    const ActualizacionTextura a{t.id, {t.ancho, t.alto, t.pixeles}, t.posicion};
    actualizar_texturas(almacen, {&a, 1});
  }
}

// Every triangle's second and third index swapped: the same triangles wound the other way.
inline std::vector<MallaPrueba> invertidas(std::vector<MallaPrueba> mallas) {
  for (auto& m : mallas)
    for (std::size_t i = 0; i + 3 <= m.indices.size(); i += 3)
      std::swap(m.indices[i + 1], m.indices[i + 2]);
  return mallas;
}

inline std::vector<std::uint32_t> dibujar(const AlmacenTexturas& almacen, const std::vector<MallaPrueba>& mallas,
                                          std::uint32_t ancho, std::uint32_t alto, float ppp = 1,
                                          std::uint32_t fondo = 0) {
  std::vector<Primitiva> primitivas;
  for (const auto& m : mallas) {
    if (m.pintura_propia)
      primitivas.push_back({m.recorte, PinturaPropia{}});
    else
      primitivas.push_back({m.recorte, Malla{m.textura, m.vertices, m.indices}});
  }
  std::vector<std::uint32_t> pixeles(static_cast<std::size_t>(ancho) * alto, fondo);
  rasterizar_mallas(almacen, primitivas, pixeles, ancho, alto, ppp);
  return pixeles;
}

inline AlmacenTexturas con_blanca() {
  AlmacenTexturas a;
  aplicar(a, {{blanca, 1, 1, {opaco_blanco}}});
  return a;
}

}  // namespace zidivur::pintar_cpu::prueba
