// Compiled with -ffp-contract=off: the shaders and these copies must round the same products and sums in
// the same places, and a fused multiply-add would not.
#include "bench_gpu/escena.h"

#include <cmath>
#include <limits>

#include "bench_gpu/protocolo.h"

namespace zidivur::bench_gpu {
namespace {

struct V3 {
  float x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float punto(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cruz(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 normalizar(V3 a) {
  // The floor keeps a zero vector from dividing by zero; it comes back as zero.
  const float l = std::max(std::sqrt(punto(a, a)), 1e-9f);
  return {a.x / l, a.y / l, a.z / l};
}

constexpr float paleta[8][3] = {
    {1.0f, 0.28f, 0.0f},  {1.0f, 0.64f, 0.05f}, {0.01f, 0.81f, 0.66f}, {1.0f, 0.12f, 0.48f},
    {0.05f, 0.33f, 1.0f}, {0.43f, 0.15f, 1.0f}, {0.03f, 0.79f, 0.35f}, {1.0f, 0.04f, 0.04f},
};
constexpr float dos_pi = 6.28318530717958647692f;

float mezclar(float p, float q, float s) { return p + (q - p) * s; }

// Right-handed look-at: rows right, up and back; the eye moved to the origin.
Matriz mirar(V3 ojo, V3 destino, V3* der, V3* arriba, V3* adelante) {
  const V3 f = normalizar(destino - ojo);
  // The cross product of f with the vertical (0, 1, 0), written out. A vertical view would make it
  // zero, so the eye must not be straight above or below its target.
  const V3 s = normalizar(V3{-f.z, 0.0f, f.x});
  const V3 u = cruz(s, f);
  // Passing der requires the other two pointers as well; they are not tested.
  if (der) {
    *der = s;
    *arriba = u;
    *adelante = f;
  }
  // Column by column, four floats each; the last column is the translation.
  return {s.x, u.x, -f.x, 0.0f, s.y, u.y, -f.y, 0.0f, s.z, u.z, -f.z, 0.0f,
          -punto(s, ojo), -punto(u, ojo), punto(f, ojo), 1.0f};
}

Matriz luz_vp() {
  const V3 sol = normalizar(V3{-0.55f, 0.3f, -0.62f});
  const Matriz vista = mirar(sol * 350.0f, V3{0, 0, 0}, nullptr, nullptr, nullptr);
  Matriz orto{};
  // A square 470 units wide maps to −1 … 1. The depth terms take view z = −1 to 0 and z = −800 to
  // 1.
  orto[0] = orto[5] = 2.0f / 470.0f;
  orto[10] = 1.0f / (1.0f - 800.0f);
  orto[14] = 1.0f / (1.0f - 800.0f);
  orto[15] = 1.0f;
  return multiplicar_matrices(orto, vista);
}

}  // namespace

std::uint32_t hashu(std::uint32_t x) {
  const std::uint32_t v = x * 747796405u + 2891336453u;
  // The top four bits choose a shift of 4 … 19. Each step can be undone, so different inputs give
  // different outputs.
  const std::uint32_t w = ((v >> ((v >> 28) + 4u)) ^ v) * 277803737u;
  return (w >> 22) ^ w;
}

float hashf(std::uint32_t x) {
  // 24 bits fit a float exactly, which keeps the result below 1; converting all 32 could round up
  // to 1.
  return static_cast<float>(hashu(x) >> 8) * 0x1p-24f;
}

float hash2(std::int32_t ix, std::int32_t iz) {
  // z is hashed before x is mixed in, so that swapping the coordinates does not simply repeat the
  // value.
  const std::uint32_t h = hashu((static_cast<std::uint32_t>(ix) * 1597334677u) ^ hashu(static_cast<std::uint32_t>(iz)));
  return static_cast<float>(h >> 8) * 0x1p-24f;
}

std::int32_t a_entero_saturado(float v) {
  // Converting NaN or an out-of-range float to an integer is undefined in C++, so those cases are
  // settled before the cast. The largest int32 has no exact float, hence the comparison with 2^31.
  if (std::isnan(v))
    return 0;
  if (v >= 2147483648.0f)
    return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0f)
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

float ruido(float px, float pz) {
  // Floor, not truncation, keeps the fractions in range for negative positions: −0.25 is cell −1
  // with fraction 0.75.
  const float fx0 = std::floor(px), fz0 = std::floor(pz);
  const std::int32_t ix = a_entero_saturado(fx0), iz = a_entero_saturado(fz0);
  const float fx = px - fx0, fz = pz - fz0;
  // The smoothed weights have zero slope at cell edges, so neighbouring cells join without a
  // crease.
  const float ux = fx * fx * (3.0f - 2.0f * fx), uz = fz * fz * (3.0f - 2.0f * fz);
  // Neighbours wrap at the integer limits, as the shaders' 32-bit integers do.
  const auto mas = [](std::int32_t a) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + 1u); };
  const float a = hash2(ix, iz), b = hash2(mas(ix), iz), c = hash2(ix, mas(iz)), d = hash2(mas(ix), mas(iz));
  return mezclar(mezclar(a, b, ux), mezclar(c, d, ux), uz);
}

float altura(float x, float z) {
  float suma = 0.0f, amplitud = 1.0f;
  float qx = x * 0.011f, qz = z * 0.011f;
  for (int i = 0; i < 5; ++i) {
    suma += ruido(qx, qz) * amplitud;
    // The factor adds finer detail and the offsets shift each octave's grid, so the octaves do not
    // line up at the origin.
    qx = qx * 2.03f + 17.0f;
    qz = qz * 2.03f + 9.0f;
    amplitud *= 0.5f;
  }
  // The bowl term is 0 at the centre and adds 55 at a distance of 190, raising the rim.
  const float r = std::sqrt(x * x + z * z) / 190.0f;
  return (suma - 0.75f) * 30.0f + r * r * 55.0f - 4.0f;
}

Matriz multiplicar_matrices(const Matriz& a, const Matriz& b) {
  Matriz r{};
  for (int c = 0; c < 4; ++c)
    for (int f = 0; f < 4; ++f) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k)
        s += a[k * 4 + f] * b[c * 4 + k];
      r[c * 4 + f] = s;
    }
  return r;
}

std::array<float, floats_escena> camino_camara(float t, float aspecto) {
  // A pass lasts 12 s: over it the angle goes from −0.6 to 1.8 and the radius from 125 to 70.
  const float u = t / 12.0f;
  const float a = 2.4f * u - 0.6f;
  const float radio = 125.0f - 55.0f * u;
  V3 ojo{radio * std::cos(a), 0.0f, radio * std::sin(a)};
  // Ground below 0 counts as 0. The eye clears it by 12 at both ends of the pass and by 22
  // halfway.
  ojo.y = std::max(altura(ojo.x, ojo.z), 0.0f) + 12.0f + 10.0f * std::sin(3.14159265358979323846f * u);
  const float a2 = a + 0.45f;
  V3 destino{0.55f * radio * std::cos(a2), 0.0f, 0.55f * radio * std::sin(a2)};
  destino.y = std::max(altura(destino.x, destino.z), 0.0f) + 3.0f;

  V3 der{}, arriba{}, adelante{};
  const Matriz vista = mirar(ojo, destino, &der, &arriba, &adelante);
  constexpr float focal = 1.428148f;  // 1 / tan 35°: 70° vertically whatever the aspect
  Matriz proy{};
  proy[0] = focal / aspecto;
  proy[5] = focal;
  // Depth runs from 0 at distance 0.5 to 1 at 1200.
  proy[10] = 1200.0f / (0.5f - 1200.0f);
  proy[11] = -1.0f;
  proy[14] = 0.5f * 1200.0f / (0.5f - 1200.0f);
  const Matriz vp = multiplicar_matrices(proy, vista);
  // Independent of time and aspect, so it is computed once, on the first call.
  static const Matriz sol_vp = luz_vp();
  const V3 sol = normalizar(V3{-0.55f, 0.3f, -0.62f});

  std::array<float, floats_escena> e{};
  std::size_t i = 0;
  // The order of the writes is the buffer's layout: two matrices, five vectors, then eight floats
  // per light. The index is unchecked, so floats_escena must be at least 52 + 8 · num_luces.
  const auto poner = [&](float a0, float a1, float a2_, float a3) {
    e[i++] = a0;
    e[i++] = a1;
    e[i++] = a2_;
    e[i++] = a3;
  };
  for (const float v : vp)
    e[i++] = v;
  for (const float v : sol_vp)
    e[i++] = v;
  poner(ojo.x, ojo.y, ojo.z, t);
  poner(sol.x, sol.y, sol.z, 0.0f);
  poner(der.x, der.y, der.z, 0.0f);
  poner(arriba.x, arriba.y, arriba.z, 0.0f);
  // The last value is tan 35°, the inverse of focal; the two must change together.
  poner(adelante.x, adelante.y, adelante.z, 0.7002075f);
  for (int l = 0; l < num_luces; ++l) {
    const float r = hashf(7u * static_cast<std::uint32_t>(l) + 1u) * 140.0f + 25.0f;
    // Even and odd lights circle in opposite directions, 1.44 radians in 12 s.
    const float fase = (l % 2 == 0 ? 0.12f : -0.12f) * t;
    const float al = dos_pi * static_cast<float>(l) / 48.0f + fase;
    const float x = r * std::cos(al), z = r * std::sin(al);
    const float y = std::max(altura(x, z), 0.0f) + 3.0f + 1.5f * std::sin(static_cast<float>(l) + 0.9f * t);
    poner(x, y, z, 70.0f);
    const auto& c = paleta[l % 8];
    poner(c[0], c[1], c[2], 1.0f);
  }
  return e;
}

std::array<float, floats_escena> camino_camara(float t) {
  const auto& a = leer_argumentos_gpu();
  return camino_camara(t, static_cast<float>(a.ancho) / static_cast<float>(a.alto));
}

void agregar_triangulo(std::vector<VerticeGema>& malla, const float p0[3], const float p1[3], const float p2[3]) {
  const V3 a{p0[0], p0[1], p0[2]};
  V3 b{p1[0], p1[1], p1[2]}, c{p2[0], p2[1], p2[2]};
  V3 n = normalizar(cruz(b - a, c - a));
  const V3 centro = (a + b + c) * (1.0f / 3.0f);
  // Turns the normal away from (0, 0.1, 0), a point inside the gem. b and c are swapped with it so
  // that the winding still agrees, whatever order the caller used.
  if (punto(n, centro - V3{0.0f, 0.1f, 0.0f}) < 0.0f) {
    n = n * -1.0f;
    std::swap(b, c);
  }
  for (const V3& p : {a, b, c})
    malla.push_back({{p.x, p.y, p.z}, {n.x, n.y, n.z}});
}

std::vector<VerticeGema> malla_gema() {
  std::vector<VerticeGema> m;
  // 24 sectors of 6 triangles, 3 vertices each; none are shared, so each face keeps its flat
  // normal.
  m.reserve(432);
  const float cima[3] = {0.0f, 1.0f, 0.0f}, punta[3] = {0.0f, -0.9f, 0.0f};
  for (int j = 0; j < 24; ++j) {
    const float a0 = dos_pi * static_cast<float>(j) / 24.0f, a1 = dos_pi * static_cast<float>(j + 1) / 24.0f;
    const float c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
    const float t0[3] = {0.55f * c0, 1.0f, 0.55f * s0}, t1[3] = {0.55f * c1, 1.0f, 0.55f * s1};
    const float g0[3] = {c0, 0.55f, s0}, g1[3] = {c1, 0.55f, s1};
    const float h0[3] = {c0, 0.4f, s0}, h1[3] = {c1, 0.4f, s1};
    agregar_triangulo(m, cima, t1, t0);
    agregar_triangulo(m, t0, t1, g0);
    agregar_triangulo(m, g0, t1, g1);
    agregar_triangulo(m, g0, g1, h0);
    agregar_triangulo(m, h0, g1, h1);
    agregar_triangulo(m, h0, h1, punta);
  }
  return m;
}

std::vector<Gema> campo_gemas() {
  std::vector<Gema> g;
  g.reserve(32768);
  for (std::uint32_t r = 0; r < 200; ++r)
    for (std::uint32_t c = 0; c < 200; ++c) {
      // The cell alone fixes the seed, so each run gets the same field.
      const std::uint32_t semilla = hashu((c * 73856093u) ^ (r * 19349663u));
      float f[9];
      for (std::uint32_t k = 1; k <= 8; ++k)
        f[k] = hashf(semilla ^ (k * 2654435769u));
      // Cells are 2 units wide and the draw shifts the gem within its own: c = 0 with 0.5 gives
      // −199.
      const float x = (static_cast<float>(c) + f[1]) / 200.0f * 400.0f - 200.0f;
      const float z = (static_cast<float>(r) + f[2]) / 200.0f * 400.0f - 200.0f;
      const float h = altura(x, z);
      // Drops gems on low ground and about a quarter of the rest.
      if (h < 0.4f || f[3] < 0.25f)
        continue;
      // Scales run from 0.35 to 1.25; about one in fifty is enlarged, up to 4.375.
      float s = f[4] * 0.9f + 0.35f;
      if (f[5] < 0.02f)
        s *= 3.5f;
      g.push_back({{x, h - 0.2f * s, z, s},
                   {(f[6] - 0.5f) * 1.2f, f[7] * 6.283f, static_cast<float>(semilla & 7u), f[8] < 0.08f ? 1.0f : 0.0f}});
    }
  return g;
}

std::uint32_t esperado_comprobacion(std::uint32_t k) {
  // The multiplier is odd and hashu loses nothing, so different k end in different values, and a
  // single wrong round cannot be cancelled by correct ones after it.
  std::uint32_t x = k * 2654435761u + 12345u;
  for (std::uint32_t r = 0; r < 256; ++r)
    x = hashu(x ^ r);
  return x;
}

std::vector<std::uint32_t> tabla_comprobacion() {
  std::vector<std::uint32_t> t(entradas_tabla);
  for (std::uint32_t k = 0; k < entradas_tabla; ++k)
    t[k] = esperado_comprobacion(k);
  return t;
}

}  // namespace zidivur::bench_gpu
