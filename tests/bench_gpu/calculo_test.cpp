// The compute mode's choices that need no device: block and dispatch sizes, the chain's order, the memory
// types, the batch sizes and its final line.
#include <gtest/gtest.h>

#include <set>

#include "bench_gpu/calculo.h"

namespace zidivur::bench_gpu {
namespace {

// The block is the smaller of the two limits, capped and cut to a multiple of 16, and each group
// covers 65,536 bytes: 134217735 loses 7 bytes to become 134217728, which makes 2048 groups.
TEST(BenchCalculo, BloqueYGrupos) {
  struct Caso {
    std::uint64_t enlace, bufer, bytes;
    std::uint32_t grupos;
  };
  const Caso casos[] = {
      {134217728, 0xffffffffull, 134217728, 2048},    // lavapipe's limit
      {0xffffffffull, 1ull << 40, 268435456, 4096},   // capped at 256 MiB
      {134217735, 134217740, 134217728, 2048},        // down to a multiple of 16
      {4096, 1ull << 40, 4096, 1},                    // at least one group
      {1ull << 40, 1ull << 30, 268435456, 4096},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(bytes_bloque(c.enlace, c.bufer), c.bytes) << c.enlace;
    EXPECT_EQ(grupos_bloque(c.bytes), c.grupos) << c.bytes;
  }
  // This size would need 70,000 groups; the count stops at 65535, the most that Vulkan guarantees
  // for one dimension of a dispatch.
  EXPECT_EQ(grupos_bloque(16ull * 4096 * 70000), 65535u);
}

// Following p from 0 must pass through every line once before it comes back to 0. A shorter loop
// through 0 leaves `vistos` too small.
TEST(BenchCalculo, LaCadenaEsUnSoloCiclo) {
  for (const std::uint32_t lineas : {2u, 3u, 128u, 1000u, 131072u}) {
    const auto p = permutacion_ciclo(lineas);
    ASSERT_EQ(p.size(), lineas);
    std::set<std::uint32_t> vistos;
    std::uint32_t k = 0;
    do {
      // Fatal on purpose: a walk caught in a loop that misses 0 would otherwise never end.
      ASSERT_TRUE(vistos.insert(k).second) << lineas << " vuelve a " << k;
      k = p[k];
    } while (k != 0);
    EXPECT_EQ(vistos.size(), lineas);
  }
  EXPECT_EQ(permutacion_ciclo(1000), permutacion_ciclo(1000));
}

// Pairs are {flags, heap index}. Heap flags stay 0, so whatever is read about device memory has to
// come from the types' flags.
VkPhysicalDeviceMemoryProperties memoria(std::initializer_list<std::pair<VkMemoryPropertyFlags, std::uint32_t>> tipos,
                                         std::initializer_list<VkDeviceSize> montones) {
  VkPhysicalDeviceMemoryProperties m{};
  for (const auto& [f, h] : tipos)
    m.memoryTypes[m.memoryTypeCount++] = {f, h};
  for (const auto t : montones)
    m.memoryHeaps[m.memoryHeapCount++] = {t, 0};
  return m;
}

constexpr VkMemoryPropertyFlags L = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, V = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                                C = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, K = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;

TEST(BenchCalculo, TipoDeMemoriaDelAnfitrion) {
  const VkDeviceSize G = 1ull << 30;
  // A discrete card with Resizable BAR: its first host-visible type is its own memory.
  const auto rebar = memoria({{L, 0}, {L | V | C, 0}, {V | C, 1}, {V | C | K, 1}}, {16 * G, 32 * G});
  struct Caso {
    const char* que;
    VkPhysicalDeviceMemoryProperties m;
    std::uint32_t bits;
    std::optional<std::uint32_t> tipo;
  };
  // Bit i of `bits` allows type i. Cached host memory wins (0xF gives 3), then host memory outside
  // the card (0x7 gives 2), then the card's own visible memory (0x3 gives 1).
  const Caso casos[] = {
      {"rebar, cached", rebar, 0xF, 3},
      {"rebar, sin cached", rebar, 0x7, 2},
      {"solo la del dispositivo", rebar, 0x3, 1},
      {"ninguna visible", rebar, 0x1, std::nullopt},
      {"procesador (todo local)", memoria({{L | V | C | K, 0}}, {2 * G}), 0x1, 0},
      {"integrada", memoria({{L, 0}, {L | V | C, 0}, {V | C | K, 1}}, {G, 8 * G}), 0x7, 2},
  };
  for (const auto& c : casos)
    EXPECT_EQ(tipo_anfitrion(c.m, c.bits), c.tipo) << c.que;

  const auto m = leer_montones(rebar);
  EXPECT_EQ(m.vram_mb, 16384u);
  EXPECT_EQ(m.visible_mb, 16384u);
  // Only heap 2 is both device-local and host-visible, so 256 MB are visible, and that heap is not
  // added to the 8192 MB of the main one.
  const auto sin_bar = leer_montones(memoria({{L, 0}, {L | V | C, 2}, {V | C, 1}}, {8 * G, 32 * G, 256ull << 20}));
  EXPECT_EQ(sin_bar.vram_mb, 8192u);
  EXPECT_EQ(sin_bar.visible_mb, 256u);
  // Zero means that there is device memory but none the host can see; with no device memory at all
  // the fields stay empty.
  EXPECT_EQ(leer_montones(memoria({{L, 0}, {V | C, 1}}, {4 * G, G})).visible_mb, 0u);
  EXPECT_FALSE(leer_montones(memoria({{V | C, 0}}, {G})).vram_mb);
  EXPECT_FALSE(leer_montones(memoria({}, {})).visible_mb);
}

TEST(BenchCalculo, TamanoDeLotesYSaltos) {
  struct Caso {
    double t;
    std::uint32_t lote, saltos;
  };
  // The batch is 0.08 / t, rounded and held to 1..200. The hops follow 81.92 / t within
  // 4096..2000000: 1 ms gives 81920, while 0.08 s would give 1024 and is raised to 4096.
  const Caso casos[] = {
      {0.0, 200, 2000000},  // no time measured
      {1e-3, 80, 81920},
      {0.08, 1, 4096},
      {0.161, 1, 4096},  // 0.497 rounds to 0, which becomes 1
      {0.0005, 160, 163840},
      {1e-5, 200, 2000000},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(operaciones_lote(c.t), c.lote) << c.t;
    EXPECT_EQ(saltos_medida(c.t), c.saltos) << c.t;
  }
}

TEST(BenchCalculo, LineaFinal) {
  ResultadoCalculo r;
  r.lectura = 12.346;
  r.escritura = 1;
  r.copia = 2.5;
  r.errores_vram = 8;
  r.tflops = 0.1234;
  r.bajada = 3.14159;
  r.vram_mb = 2048;
  // A measured 0 is printed as 0; `subida`, never set here, is printed as null.
  r.visible_mb = 0;
  r.bloque_mb = 128;
  r.curva = {{16, 85.3}, {32, 120.0}, {64, 0.1}};
  EXPECT_EQ(linea_calculo(r),
            R"({"calculo":{"lectura":12.35,"escritura":1.00,"copia":2.50,"errores_vram":8,"tflops":0.123,)"
            R"("subida":null,"bajada":3.14,"visible_mb":0,"vram_mb":2048,"bloque_mb":128,)"
            R"("curva":[[16,85.3],[32,120],[64,0.1]]}})");
  EXPECT_EQ(linea_info_calculo("llvmpipe", "", "dedicada"),
            R"({"info":{"adaptador":"llvmpipe","driver":"","tipo":"dedicada","version":1}})");
}

}  // namespace
}  // namespace zidivur::bench_gpu
