// Memory bandwidth's slices, kernels and counts, and the latency chain.
#include "medidas/ram.h"

#include <gtest/gtest.h>

#include <numeric>
#include <set>

#include "cancelar.h"

namespace zidivur::medidas {
namespace {

// Each slice is the equal share rounded down to a multiple of eight: 1000 / 3 gives 333, cut to
// 328, so three slices cover words 0 to 983 and the tail belongs to none of them. The kernels must
// leave that tail alone.
TEST(Ram, MilPalabrasEnTresHilosDejanLasUltimas16SinMedir) {
  std::vector<std::uint64_t> bloque(1000, 1);
  const auto partes = rebanadas_ram(bloque, 3);
  ASSERT_EQ(partes.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(partes[i].size(), 328u);
    EXPECT_EQ(partes[i].data(), bloque.data() + 328 * i);
  }
  for (const auto tipo : {TipoRam::escritura, TipoRam::copia}) {
    std::fill(bloque.begin(), bloque.end(), 7);
    // A copy over equal words would change nothing, so the check on word 983 needs distinct
    // values. The third slice starts at 656 and its half is 164, so word 983 (1083) takes the
    // value of word 819 (919).
    if (tipo == TipoRam::copia) {
      std::iota(bloque.begin(), bloque.end(), 100);
    }
    const auto antes = bloque;
    ASSERT_TRUE(probar_ram(bloque, tipo, 3, {}, 0.01));
    EXPECT_TRUE(std::equal(bloque.end() - 16, bloque.end(), antes.end() - 16));
    EXPECT_NE(bloque[983], antes[983]);  // the last measured word was written
  }
}

TEST(Ram, LasRebanadasSiguenLaRegla) {
  struct Caso {
    std::size_t palabras;
    unsigned hilos;
    std::vector<std::size_t> tamanos;
  };
  // A share below eight words is raised to eight: 20 / 3 is 6, which becomes 8, and a block of 8
  // is used up by its first slice although three threads were asked for. Zero threads count as
  // one, and an empty block gives no slices.
  const Caso casos[] = {
      {1000, 3, {328, 328, 328}},
      {8, 3, {8}},
      {20, 3, {8, 8, 4}},    // a block too small for three slices of 8: the last takes what is left
      {5, 0, {5}},
      {0, 4, {}},
      {4096, 1, {4096}},
      {1024, 4, {256, 256, 256, 256}},
  };
  for (const auto& c : casos) {
    std::vector<std::uint64_t> b(c.palabras);
    std::vector<std::size_t> t;
    for (const auto& p : rebanadas_ram(b, c.hilos))
      t.push_back(p.size());
    EXPECT_EQ(t, c.tamanos) << c.palabras << " en " << c.hilos;
  }
}

TEST(Ram, LaCopiaCuentaLaMitad) {
  EXPECT_EQ(bytes_por_pasada(TipoRam::lectura, 1000), 8000u);
  EXPECT_EQ(bytes_por_pasada(TipoRam::escritura, 1000), 8000u);
  EXPECT_EQ(bytes_por_pasada(TipoRam::copia, 1000), 4000u);
  // Nine words have a half of four, so 4 × 8 = 32 bytes count and the odd word does not.
  EXPECT_EQ(bytes_por_pasada(TipoRam::copia, 9), 32u);
}

TEST(Ram, LaCopiaPoneLaPrimeraMitadSobreLaSegundaConCualquierAlineacion) {
  // The two starts lie eight bytes apart, so at least one of them is not aligned to 16 bytes.
  for (std::size_t desplazamiento : {0u, 1u}) {
    for (std::size_t n : {0u, 1u, 2u, 3u, 6u, 7u, 64u, 65u, 1000u}) {
      std::vector<std::uint64_t> espacio(n + 2, 0xEE);
      std::span<std::uint64_t> s(espacio.data() + desplazamiento, n);
      std::iota(s.begin(), s.end(), 1);
      copiar_mitad(s);
      const std::size_t h = n / 2;
      for (std::size_t i = 0; i < h; ++i) {
        EXPECT_EQ(s[i], i + 1) << n;
        EXPECT_EQ(s[h + i], i + 1) << n << " " << i;
      }
      if (n % 2 == 1) {
        EXPECT_EQ(s[n - 1], n) << n;  // an odd last word stays
      }  // an odd last word stays
      EXPECT_EQ(espacio[desplazamiento + n], 0xEEu) << n;
    }
  }
}

TEST(Ram, LaLecturaSumaGruposDeOchoYLaEscrituraLlena) {
  std::vector<std::uint64_t> v(19);
  std::iota(v.begin(), v.end(), 1);
  // Sums per lane: 1+9, 2+10, …, 8+16; the last three words (a partial group) are not read.
  std::uint64_t esperado = 0;
  for (std::uint64_t k = 1; k <= 8; ++k)
    esperado ^= k + (k + 8);
  // The lane sums are 10, 12, 14 and so on up to 24; folded together with XOR they come to 16.
  EXPECT_EQ(sumar_palabras(v), esperado);
  llenar_palabras(v, 9);
  EXPECT_EQ(std::count(v.begin(), v.end(), 9u), 19);
}

TEST(Ram, ElBloqueEmpiezaEnUnos) {
  const auto b = reservar_bloque_ram(0).value();
  EXPECT_EQ(b.size(), 131'072u);
  EXPECT_EQ(std::count(b.begin(), b.end(), 1u), 131'072);
}

TEST(Latencia, LaCadenaEsUnSoloCiclo) {
  for (std::size_t bytes : {0u, 1u, 191u, 192u, 256u, 4096u, 100'000u, 1u << 20}) {
    const auto c = cadena_latencia(bytes).value();
    // Whole lines of 64 bytes count and a part of one does not: 191 bytes give 2 lines, 192 give
    // 3. Two is the floor, so a request of 0 still makes a cycle.
    const std::size_t lineas = bytes >= 192 ? bytes / 64 : 2;
    ASSERT_EQ(c.lineas(), lineas) << bytes;
    const auto p = c.palabras();
    ASSERT_EQ(p.size(), lineas * 8);
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (i % 8 != 0) {
        ASSERT_EQ(p[i], 0u);
      }
    }
    std::set<std::uint64_t> vistas;
    std::uint64_t i = 0;
    do {
      ASSERT_EQ(i % 8, 0u);
      ASSERT_LT(i, p.size());
      // A failed insert means the walk came back to a line other than the first; without this stop
      // it would go round for ever.
      ASSERT_TRUE(vistas.insert(i).second) << bytes;
      i = p[i];
    } while (i != 0);
    // A shorter cycle through word 0 would also end the loop, so the count is what shows that no
    // line was left out.
    EXPECT_EQ(vistas.size(), lineas) << bytes;
  }
  const auto dos = cadena_latencia(0).value();
  EXPECT_EQ(dos.palabras()[0], 8u);
  EXPECT_EQ(dos.palabras()[8], 0u);
}

TEST(Latencia, ConLaParadaPuestaNoHayTandaCronometrada) {
  const auto c = cadena_latencia(4096).value();
  const std::atomic<bool> parar{true};
  const auto l = medir_latencia(c, parar, 10.0);
  EXPECT_GE(l.ns, 0.0);
  EXPECT_LT(l.ns, 1e7);  // two clock readings, divided by 1
  // 262,144 loads of the warm-up around a cycle of 64 lines end where they began.
  EXPECT_EQ(l.indice, 0u);
  const std::atomic<bool> seguir{false};
  const auto m = medir_latencia(c, seguir, 0.002);
  EXPECT_GT(m.ns, 0.0);
  EXPECT_LT(m.ns, 1000.0);
}

}  // namespace
}  // namespace zidivur::medidas
