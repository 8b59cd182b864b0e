// The scene's processor side against its published values: hashes, noise and height, the camera's flight
// and the uniform's layout, the gem mesh and field, and the integrity check's table. Built with UBSan: the
// float-to-integer conversion and the wrapping products must stay defined.
#include "bench_gpu/escena.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace zidivur::bench_gpu {
namespace {

TEST(EscenaRuido, ValoresPublicados) {
  EXPECT_EQ(hashu(0), 129708002u);
  EXPECT_EQ(hashu(1), 2831084092u);
  EXPECT_FLOAT_EQ(hashf(1), 0.65916312f);
  EXPECT_FLOAT_EQ(hash2(0, 0), 0.19039935f);
  EXPECT_FLOAT_EQ(hash2(-1, -1), 0.42007864f);
  EXPECT_FLOAT_EQ(ruido(0, 0), hash2(0, 0));
  EXPECT_NEAR(ruido(0.5f, 0.5f), 0.458395f, 1e-6);
  EXPECT_NEAR(altura(0, 0), -6.360f, 5e-4);
  EXPECT_NEAR(altura(100, -50), 23.128f, 5e-4);
}

TEST(EscenaRuido, ConversionSaturada) {
  struct Caso {
    float v;
    std::int32_t e;
  } const casos[] = {{NAN, 0},           {-0.0f, 0},          {-1.0f, -1},
                     {3e9f, INT32_MAX},  {-3e9f, INT32_MIN},  {2147483648.0f, INT32_MAX},
                     {-2147483648.0f, INT32_MIN}, {INFINITY, INT32_MAX}, {-INFINITY, INT32_MIN},
                     {2147483520.0f, 2147483520}};
  for (const auto& c : casos)
    EXPECT_EQ(a_entero_saturado(c.v), c.e) << c.v;
  // Far outside the terrain the noise stays defined (the cell index saturates instead of overflowing).
  EXPECT_TRUE(std::isfinite(ruido(1e30f, -1e30f)));
  (void)ruido(NAN, 0.0f);
}

TEST(EscenaCamara, TrayectoYDisposicion) {
  const auto e0 = camino_camara(0.0f, 1920.0f / 1080.0f);
  ASSERT_EQ(e0.size(), 436u);
  // cam at offset 32, then sol, der, arriba, adelante, then 48 lights of 8 floats.
  EXPECT_NEAR(e0[32], 103.167f, 1e-3);
  EXPECT_NEAR(e0[33], 41.596f, 1e-3);
  EXPECT_NEAR(e0[34], -70.580f, 1e-3);
  EXPECT_EQ(e0[35], 0.0f);
  const auto e6 = camino_camara(6.0f, 1920.0f / 1080.0f);
  EXPECT_NEAR(e6[32], 80.470f, 1e-3);
  EXPECT_NEAR(e6[33], 27.746f, 1e-3);
  EXPECT_NEAR(e6[34], 55.053f, 1e-3);
  EXPECT_EQ(e6[35], 6.0f);
  EXPECT_NEAR(e0[36], -0.6239936f, 1e-6);
  EXPECT_NEAR(e0[37], 0.3403601f, 1e-6);
  EXPECT_NEAR(e0[38], -0.7034110f, 1e-6);
  EXPECT_EQ(e0[51], 0.7002075f);
  // The projection's first row is the right vector scaled by 1.428148 / aspect = 0.8033333.
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(e0[4 * c], 0.8033333f * e0[40 + c], 1e-5) << c;
  // The sun's matrix does not move with time.
  EXPECT_TRUE(std::equal(e0.begin() + 16, e0.begin() + 32, e6.begin() + 16));
  const float radios[] = {117.283f, 39.996f, 51.025f};
  for (int l = 0; l < 3; ++l) {
    const float* luz = &e0[52 + 8 * l];
    EXPECT_NEAR(std::hypot(luz[0], luz[2]), radios[l], 1e-3) << l;
    EXPECT_EQ(luz[3], 70.0f);
    EXPECT_EQ(luz[7], 1.0f);
  }
  EXPECT_EQ(e0[52 + 8 * 47 + 4], 1.0f);  // light 47: palette 7, red
  EXPECT_EQ(e0[52 + 8 * 47 + 5], 0.04f);
}

TEST(EscenaCamara, ProyeccionPorAspecto) {
  // Wider renders narrow the horizontal focal factor; the vertical one stays.
  const auto ancho = camino_camara(0.0f, 3.0f), estrecho = camino_camara(0.0f, 1.0f);
  EXPECT_NEAR(ancho[0] * 3.0f, estrecho[0], 1e-5);
  EXPECT_NEAR(ancho[1], estrecho[1], 1e-6);
}

TEST(EscenaGemas, MallaCerradaHaciaFuera) {
  const auto m = malla_gema();
  ASSERT_EQ(m.size(), 432u);
  for (std::size_t i = 0; i < m.size(); i += 3) {
    const auto& n = m[i].normal;
    EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0f, 1e-5) << i;
    float c[3];
    for (int k = 0; k < 3; ++k)
      c[k] = (m[i].pos[k] + m[i + 1].pos[k] + m[i + 2].pos[k]) / 3.0f - (k == 1 ? 0.1f : 0.0f);
    EXPECT_GT(n[0] * c[0] + n[1] * c[1] + n[2] * c[2], 0.0f) << i;
    // Counter-clockwise seen from outside: the winding's own normal agrees with the stored one.
    float e1[3], e2[3];
    for (int k = 0; k < 3; ++k)
      e1[k] = m[i + 1].pos[k] - m[i].pos[k], e2[k] = m[i + 2].pos[k] - m[i].pos[k];
    const float w[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    EXPECT_GT(w[0] * n[0] + w[1] * n[1] + w[2] * n[2], 0.0f) << i;
    EXPECT_TRUE(std::memcmp(m[i].normal, m[i + 1].normal, 12) == 0 && std::memcmp(m[i].normal, m[i + 2].normal, 12) == 0);
    // Triangles 4 and 5 of each segment are the girdle band: horizontal normals.
    if ((i / 3) % 6 == 3 || (i / 3) % 6 == 4) {
      EXPECT_NEAR(n[1], 0.0f, 1e-6) << i;
    }
  }
}

TEST(EscenaGemas, CampoPublicado) {
  const auto g = campo_gemas();
  ASSERT_EQ(g.size(), 28953u);
  const float primera[8] = {-199.0082f, 115.2827f, -198.4539f, 0.749849f, 0.390484f, 3.685181f, 2.0f, 0.0f};
  for (int k = 0; k < 8; ++k)
    EXPECT_NEAR(k < 4 ? g[0].inst[k] : g[0].extra[k - 4], primera[k], 1e-4) << k;
  std::size_t grandes = 0, brillan = 0;
  for (const auto& x : g) {
    ASSERT_GE(x.inst[0], -200.0f);
    ASSERT_LT(x.inst[0], 200.0f);
    ASSERT_GE(x.inst[2], -200.0f);
    ASSERT_LT(x.inst[2], 200.0f);
    ASSERT_GE(x.inst[1] + 0.2f * x.inst[3], 0.4f - 1e-4f);
    // Back from the place to its cell and seed: the stone's draws tell whether it was enlarged.
    const auto c = static_cast<std::uint32_t>((x.inst[0] + 200.0f) / 2.0f);
    const auto r = static_cast<std::uint32_t>((x.inst[2] + 200.0f) / 2.0f);
    const std::uint32_t semilla = hashu((c * 73856093u) ^ (r * 19349663u));
    ASSERT_EQ(x.extra[2], static_cast<float>(semilla & 7u));
    grandes += hashf(semilla ^ (5u * 2654435769u)) < 0.02f;
    brillan += x.extra[3] == 1.0f;
  }
  EXPECT_EQ(grandes, 583u);
  EXPECT_EQ(brillan, 2327u);
  const auto otra = campo_gemas();
  EXPECT_EQ(std::memcmp(g.data(), otra.data(), g.size() * sizeof(Gema)), 0);
}

TEST(EscenaComprobacion, TablaPublicada) {
  const auto t = tabla_comprobacion();
  ASSERT_EQ(t.size(), 65536u);
  EXPECT_EQ(t[0], 245788555u);
  EXPECT_EQ(t[1], 309435155u);
  EXPECT_EQ(t[65535], 2005127345u);
}

}  // namespace
}  // namespace zidivur::bench_gpu
