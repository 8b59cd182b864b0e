// The vector rate's choice of kernel, its operation counts, and the thread bodies the lab starts itself.
#include "medidas/lab.h"

#include <gtest/gtest.h>

#include <thread>

#include "medidas/correr.h"
#include "cancelar.h"

namespace zidivur::medidas {
namespace {

TEST(Vectorial, ElNombreSaleDeLasCaracteristicasUsables) {
  struct Caso {
    Caracteristicas c;
    const char* nombre;
  };
  // Each wider set needs both its instruction flags and the system's saved register state. A row
  // lacking one drops to the next set it fully meets: without estado_zmm the sixth row gives
  // "avx2", not "sse2". The last row shows that "avx512" does not depend on avx2 or fma.
  const Caso casos[] = {
      {{}, "sse2"},
      {{.avx2 = true, .fma = true, .estado_ymm = true}, "avx2"},
      {{.avx2 = true, .fma = false, .estado_ymm = true}, "sse2"},  // AVX2 without FMA
      {{.avx2 = true, .fma = true, .estado_ymm = false}, "sse2"},  // the system does not save the 256-bit state
      {{.avx2 = true, .fma = true, .avx512f = true, .estado_ymm = true, .estado_zmm = true}, "avx512"},
      {{.avx2 = true, .fma = true, .avx512f = true, .estado_ymm = true, .estado_zmm = false}, "avx2"},
      {{.avx512f = true, .estado_ymm = true, .estado_zmm = true}, "avx512"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(nombre_instrucciones(c.c), c.nombre) << c.nombre;
}

TEST(Vectorial, ElKernelSeEligePorElNombreExactoYSoloSiLaCpuLoTiene) {
  const auto& c = caracteristicas_cpu();
  // The expected counts follow the processor running the test, so a machine without these features
  // still passes: there "avx2" must give the 393,216 of "sse2".
  const bool con_avx2 = c.avx2 && c.fma && c.estado_ymm;
  const bool con_avx512 = c.avx512f && c.estado_zmm;
  struct Caso {
    const char* nombre;
    std::uint64_t operaciones;
  };
  // An unknown name is no error but gets the smallest count. Matching is exact, so case, a
  // trailing space or a prefix all miss. Each wider kernel doubles the count: 393,216, 786,432,
  // 1,572,864.
  const Caso casos[] = {
      {"sse2", 393'216},
      {"avx5", 393'216},  // "avx512" cut to four letters
      {"avx", 393'216},
      {"AVX2", 393'216},
      {"avx2 ", 393'216},
      {"", 393'216},
      {"avx2", con_avx2 ? 786'432u : 393'216u},
      {"avx512", con_avx512 ? 1'572'864u : 393'216u},
  };
  for (const auto& k : casos) {
    const auto a = elegir_kernel_flops(k.nombre);
    EXPECT_EQ(a.operaciones, k.operaciones) << k.nombre;
    EXPECT_EQ(elegir_kernel_flops(k.nombre).comprobacion, a.comprobacion) << k.nombre;  // a healthy core repeats
  }
  // Each width computes its own lanes: three different checks where the processor has all three.
  if (con_avx512) {
    EXPECT_NE(elegir_kernel_flops("avx512").comprobacion, elegir_kernel_flops("avx2").comprobacion);
    EXPECT_NE(elegir_kernel_flops("avx2").comprobacion, elegir_kernel_flops("sse2").comprobacion);
  }
}

TEST(Vectorial, ProbarFlopsCuentaGflopsSinErrores) {
  const auto r = probar_flops(2, {}, 0.02);
  ASSERT_TRUE(r);
  EXPECT_GT(r->tasa, 0.1);
  EXPECT_EQ(r->errores, 0u);
}

TEST(Ping, ElRespondedorContestaCadaImparYSoloTerminaConLaParadaSinTurnoPendiente) {
  std::barrier<> barrera(2);
  std::atomic<std::uint64_t> contador{0};
  std::atomic<bool> parar{false};
  std::atomic<bool> llamado{false};
  std::thread r([&] { responder_ping([&] { llamado = true; }, barrera, contador, parar); });
  // The responder has to call its hook before it reaches the barrier; otherwise the check of
  // llamado just below would race with it.
  barrera.arrive_and_wait();
  EXPECT_TRUE(llamado.load());
  // Odd values are this side's turns and the reply is the next even number. The last k is 1999, so
  // the counter rests at 2000 with no turn pending when parar is set.
  for (std::uint64_t k = 1; k < 2000; k += 2) {
    contador.store(k);
    while (contador.load() != k + 1)
      std::this_thread::yield();
  }
  parar = true;
  r.join();
  EXPECT_EQ(contador.load(), 2000u);
}

TEST(Ping, ConLaParadaPuestaPeroUnTurnoPendienteAunContesta) {
  std::barrier<> barrera(2);
  // An odd counter with parar already set: a responder that looked at the stop first would leave 1
  // here instead of 2.
  std::atomic<std::uint64_t> contador{1};  // its turn is waiting
  std::atomic<bool> parar{true};
  std::thread r([&] { responder_ping({}, barrera, contador, parar); });
  barrera.arrive_and_wait();
  r.join();
  EXPECT_EQ(contador.load(), 2u);
}

TEST(HilosDelLab, LaCargaLeeHastaQueAcabaLaLatencia) {
  std::vector<std::uint64_t> bloque(4096, 1);
  std::atomic<bool> hecho{false};
  std::atomic<int> ganchos{0};
  std::thread carga([&] { hilo_carga_lectura([&] { ++ganchos; }, hecho, bloque); });
  const auto cadena = cadena_latencia(64 * 1024).value();
  const auto antes = Reloj::now();
  const auto l = latencia_tras_pausa([&] { ++ganchos; }, cadena, 0.01);
  EXPECT_GE(Reloj::now() - antes, std::chrono::milliseconds(100));  // the pause
  // The reading thread runs until this is set, so it must come before the join. The hook count is
  // read after the join, one call from each body.
  hecho = true;
  carga.join();
  EXPECT_EQ(ganchos.load(), 2);
  EXPECT_GT(l.ns, 0.0);
  EXPECT_EQ(l.indice % 8, 0u);
}

TEST(HilosDelLab, LaCargaTerminaConLaCancelacion) {
  std::vector<std::uint64_t> bloque(4096, 1);
  // This never becomes true, so only the cancel flag can end the thread. The check is that join
  // returns, and cancelada outlives it, keeping the flag set throughout.
  const std::atomic<bool> hecho{false};
  CancelarDurante cancelada;
  std::thread carga([&] { hilo_carga_lectura({}, hecho, bloque); });
  carga.join();
}

}  // namespace
}  // namespace zidivur::medidas
