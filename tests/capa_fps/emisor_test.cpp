// The layer's measuring half on given clock readings: intervals, the send tick, the idle drop, the busiest
// swapchain, the cap and the datagram's bytes.
#include "emisor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace zidivur::capa_fps {
namespace {

timespec en_ms(double ms) {
  const auto ns = static_cast<std::int64_t>(std::llround(ms * 1e6));
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

struct Leido {
  std::uint32_t n = 0;
  std::vector<float> intervalos;
};
Leido leer(std::span<const unsigned char> d) {
  Leido l;
  EXPECT_GE(d.size(), 8u);
  EXPECT_EQ(std::memcmp(d.data(), "AFP1", 4), 0);
  l.n = d[4] | d[5] << 8 | d[6] << 16 | static_cast<std::uint32_t>(d[7]) << 24;
  EXPECT_EQ(d.size(), 8 + 4 * std::size_t{l.n});
  for (std::uint32_t i = 0; i < l.n && 8 + 4 * i + 4 <= d.size(); ++i) {
    const std::uint32_t b = d[8 + 4 * i] | d[9 + 4 * i] << 8 | d[10 + 4 * i] << 16 |
                            static_cast<std::uint32_t>(d[11 + 4 * i]) << 24;
    float f;
    std::memcpy(&f, &b, 4);
    l.intervalos.push_back(f);
  }
  return l;
}

// 60 presents a second: the tick is looked at only on presents, so each datagram leaves at the first present
// 100 ms or more after the last and holds about six intervals near 16.7 ms.
TEST(Emisor, SesentaPorSegundoEnviaCadaCienMilisegundos) {
  Emisor e(en_ms(0));
  std::vector<double> envios;
  std::vector<Leido> datagramas;
  for (int i = 0; i <= 120; ++i) {
    const double t = i * 1000.0 / 60;
    const auto d = e.presente(7, en_ms(t));
    if (!d.empty()) {
      envios.push_back(t);
      datagramas.push_back(leer(d));
    }
  }
  ASSERT_GE(envios.size(), 17u);
  for (std::size_t i = 1; i < envios.size(); ++i) {
    EXPECT_GE(envios[i] - envios[i - 1], 100 - 1e-6);
    EXPECT_LT(envios[i] - envios[i - 1], 100 + 1000.0 / 60);
  }
  std::uint32_t total = 0;
  for (const auto& d : datagramas) {
    EXPECT_GE(d.n, 5u);
    EXPECT_LE(d.n, 7u);
    for (const float x : d.intervalos)
      EXPECT_NEAR(x, 16.667, 0.01);
    total += d.n;
  }
  // The first present yields none; what the last tick did not send is still held.
  EXPECT_EQ(total + e.muestras_de(7), 120u);
}

// The exact bytes: magic, the count and the floats, little-endian.
TEST(Emisor, LosBytesDelDatagrama) {
  Emisor e(en_ms(0));
  EXPECT_TRUE(e.presente(1, en_ms(10)).empty());
  EXPECT_TRUE(e.presente(1, en_ms(20)).empty());
  EXPECT_TRUE(e.presente(1, en_ms(60)).empty());
  const auto d = e.presente(1, en_ms(110.5));
  const float a = 10, b = 40, c = 50.5f;
  std::vector<unsigned char> esperado = {'A', 'F', 'P', '1', 3, 0, 0, 0};
  for (const float f : {a, b, c}) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; ++i)
      esperado.push_back(static_cast<unsigned char>(bits >> (8 * i)));
  }
  EXPECT_EQ(std::vector<unsigned char>(d.begin(), d.end()), esperado);
  // 10 ms is 0x41200000: the float's own bytes, lowest first.
  EXPECT_EQ(std::vector<unsigned char>(d.begin() + 8, d.begin() + 12), (std::vector<unsigned char>{0, 0, 0x20, 0x41}));
}

// A clock that went back gives an interval of 0 and no send until it passes the last send again.
TEST(Emisor, UnRelojQueVuelveAtras) {
  Emisor e(en_ms(1000));
  e.presente(1, en_ms(1000));
  e.presente(1, en_ms(1050));
  EXPECT_TRUE(e.presente(1, en_ms(900)).empty());
  EXPECT_EQ(e.muestras_de(1), 2u);
  const auto d = leer(e.presente(1, en_ms(1100)));
  ASSERT_EQ(d.n, 3u);
  EXPECT_FLOAT_EQ(d.intervalos[0], 50);
  EXPECT_FLOAT_EQ(d.intervalos[1], 0);
  EXPECT_FLOAT_EQ(d.intervalos[2], 200);
}

// Who is sent at a tick: the busiest, the later one on a tie, and nobody's samples survive the tick.
TEST(Emisor, ElegidaEnCadaTick) {
  struct Caso {
    const char* que;
    std::vector<std::pair<std::uint64_t, double>> presentes;  // swapchain, time between the ticks at 100 and 200 ms
    std::vector<float> enviados;
  };
  const Caso casos[] = {
      {"la de más muestras", {{1, 110}, {2, 120}, {1, 125}, {2, 160}, {1, 165}}, {15, 40}},
      {"en empate la posterior", {{1, 110}, {2, 120}, {1, 125}, {2, 160}}, {40}},
      {"ninguna con intervalos: nada", {{1, 110}, {2, 120}}, {}},
  };
  for (const auto& c : casos) {
    Emisor e(en_ms(0));
    EXPECT_TRUE(e.presente(99, en_ms(100)).empty()) << c.que;  // the first tick: nothing to send yet
    for (const auto& [cadena, t] : c.presentes)
      EXPECT_TRUE(e.presente(cadena, en_ms(t)).empty()) << c.que;
    // A swapchain seen for the first time brings no interval of its own to the tick.
    const auto d = e.presente(50, en_ms(200));
    if (c.enviados.empty()) {
      EXPECT_TRUE(d.empty()) << c.que;
    } else {
      EXPECT_EQ(leer(d).intervalos, c.enviados) << c.que;
    }
    EXPECT_EQ(e.muestras_de(1) + e.muestras_de(2), 0u) << c.que;
  }
}

// A swapchain idle for whole 2 s is dropped at the next tick with its samples, without ever being sent.
TEST(Emisor, DosSegundosSinPresentarLaQuitan) {
  Emisor e(en_ms(0));
  e.presente(1, en_ms(10));
  e.presente(1, en_ms(20));
  EXPECT_EQ(e.cadenas(), 1u);
  // 1.999 s later it is still there (and sent); a new swapchain keeps the ticks going.
  e.presente(2, en_ms(50));
  EXPECT_EQ(leer(e.presente(2, en_ms(2019))).n, 1u);
  EXPECT_EQ(e.cadenas(), 2u);
  e.presente(1, en_ms(2030));
  for (double t = 2100; t < 4000; t += 100)
    (void)e.presente(2, en_ms(t));
  EXPECT_EQ(e.cadenas(), 2u);
  (void)e.presente(2, en_ms(4030));  // a tick at exactly 2 s after swapchain 1's last present
  EXPECT_EQ(e.cadenas(), 1u);
  EXPECT_EQ(e.muestras_de(1), 0u);
}

// Without a tick a record holds at most 4096 intervals; the tick then sends them and it fills again.
TEST(Emisor, ElTopeDe4096) {
  Emisor e(en_ms(0));
  e.presente(1, en_ms(0));
  // Presents 0.01 ms apart never reach the 100 ms tick before 5000 of them.
  for (int i = 1; i <= 5000; ++i)
    ASSERT_TRUE(e.presente(1, en_ms(i * 0.01)).empty());
  EXPECT_EQ(e.muestras_de(1), max_muestras);
  const auto d = e.presente(1, en_ms(100));
  EXPECT_EQ(d.size(), max_datagrama);
  EXPECT_EQ(leer(d).n, 4096u);
  e.presente(1, en_ms(100.5));
  EXPECT_EQ(e.muestras_de(1), 1u);
}

}  // namespace
}  // namespace zidivur::capa_fps
