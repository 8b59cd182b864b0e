// The window benchmark's scene as the processor computes it: the integer hashes and the terrain height
// (the shaders hold the same constants), the camera's flight and lights packed as the scene uniform, the gem
// mesh and field, and the integrity check's table. Everything comes from hashes and fixed constants, so the
// GPU's work is the same on every run and every machine.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zidivur::bench_gpu {

inline constexpr int num_luces = 48;
// Floats of the scene uniform: two matrices, five vectors and 48 lights of two vectors each.
inline constexpr std::size_t floats_escena = 436;
inline constexpr std::size_t entradas_tabla = 65536;

std::uint32_t hashu(std::uint32_t x);
float hashf(std::uint32_t x);
float hash2(std::int32_t ix, std::int32_t iz);
// A float to a signed 32-bit integer, NaN as 0 and out-of-range values as the nearest limit (a plain cast
// of those is undefined).
std::int32_t a_entero_saturado(float v);
float ruido(float px, float pz);
float altura(float x, float z);

using Matriz = std::array<float, 16>;  // column-major: element (column c, row r) at 4 c + r
Matriz multiplicar_matrices(const Matriz& a, const Matriz& b);

// The scene uniform's contents at scene time t for a render of this width over height.
std::array<float, floats_escena> camino_camara(float t, float aspecto);
// The same for this process's render size.
std::array<float, floats_escena> camino_camara(float t);

struct VerticeGema {
  float pos[3];
  float normal[3];
};
struct Gema {
  float inst[4];   // x, height, z, size
  float extra[4];  // spin speed, start angle, palette index, glow
};
static_assert(sizeof(VerticeGema) == 24 && sizeof(Gema) == 32);

// Appends a flat-shaded triangle facing away from the stone's inner point (0, 0.1, 0), wound
// counter-clockwise as seen from outside.
void agregar_triangulo(std::vector<VerticeGema>& malla, const float p0[3], const float p1[3], const float p2[3]);
std::vector<VerticeGema> malla_gema();  // 432 vertices
std::vector<Gema> campo_gemas();
std::uint32_t esperado_comprobacion(std::uint32_t k);
std::vector<std::uint32_t> tabla_comprobacion();  // 65,536 expected results

}  // namespace zidivur::bench_gpu
