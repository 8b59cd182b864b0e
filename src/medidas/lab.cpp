/*
 * Measures floating-point throughput with the widest vector kernel the processor and system
 * support, and supplies the thread bodies for ping, memory-load and latency tests. Feature
 * detection runs once and its result is kept; kernel selection consults it before entering AVX
 * code. The thread bodies call their hook first, then start their own work.
 */
#include "medidas/lab.h"

#include <cpuid.h>
#include <immintrin.h>
#include <time.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "medidas/correr.h"

namespace zidivur::medidas {
namespace {

// Twelve independent chains let operations overlap instead of waiting for each other's results;
// with the two constants they use 14 vectors, within the 16 registers of SSE and AVX.
constexpr int acumuladores = 12;
constexpr int iteraciones = 4'096;
// The update x · 0.9999 + 0.0001 settles at 1, so values starting between 0.50 and 0.61 rise
// towards it without overflowing or becoming denormal.
constexpr float multiplicador = 0.9999F;
constexpr float sumando = 0.0001F;

float valor_inicial(int k) {
  return 0.50F + 0.01F * static_cast<float>(k);
}

// Every lane's bits go into the check, so no update of any lane may be dropped.
std::uint64_t plegar(const float* carriles, int n) {
  std::uint64_t h = 0x9E3779B97F4A7C15ULL;
  for (int i = 0; i < n; ++i) {
    h ^= std::bit_cast<std::uint32_t>(carriles[i]);
    h = std::rotl(h, 13) * 0xFF51AFD7ED558CCDULL;
  }
  return h ^ (h >> 33);
}

KernelFlops kernel_sse2() {
  __m128 a[acumuladores];
#pragma GCC unroll 12
  for (int k = 0; k < acumuladores; ++k)
    a[k] = _mm_set1_ps(valor_inicial(k));
  const __m128 m = _mm_set1_ps(multiplicador);
  const __m128 s = _mm_set1_ps(sumando);
  for (int i = 0; i < iteraciones; ++i) {
#pragma GCC unroll 12
    for (int k = 0; k < acumuladores; ++k)
      a[k] = _mm_add_ps(_mm_mul_ps(a[k], m), s);
  }
  float carriles[acumuladores * 4];
  for (int k = 0; k < acumuladores; ++k)
    _mm_storeu_ps(carriles + 4 * k, a[k]);
  // A multiplication and an addition count as two operations per lane: 12 × 4 × 4,096 × 2 =
  // 393,216.
  return {plegar(carriles, acumuladores * 4), std::uint64_t{acumuladores} * 4 * iteraciones * 2};
}

// The attribute enables these instructions for this function alone, so callers must check usable
// first. The fused operation rounds once, so its check need not equal the SSE2 one.
__attribute__((target("avx2,fma"))) KernelFlops kernel_avx2() {
  __m256 a[acumuladores];
#pragma GCC unroll 12
  for (int k = 0; k < acumuladores; ++k)
    a[k] = _mm256_set1_ps(valor_inicial(k));
  const __m256 m = _mm256_set1_ps(multiplicador);
  const __m256 s = _mm256_set1_ps(sumando);
  for (int i = 0; i < iteraciones; ++i) {
#pragma GCC unroll 12
    for (int k = 0; k < acumuladores; ++k)
      a[k] = _mm256_fmadd_ps(a[k], m, s);
  }
  float carriles[acumuladores * 8];
  for (int k = 0; k < acumuladores; ++k)
    _mm256_storeu_ps(carriles + 8 * k, a[k]);
  return {plegar(carriles, acumuladores * 8), std::uint64_t{acumuladores} * 8 * iteraciones * 2};
}

__attribute__((target("avx512f"))) KernelFlops kernel_avx512() {
  __m512 a[acumuladores];
#pragma GCC unroll 12
  for (int k = 0; k < acumuladores; ++k)
    a[k] = _mm512_set1_ps(valor_inicial(k));
  const __m512 m = _mm512_set1_ps(multiplicador);
  const __m512 s = _mm512_set1_ps(sumando);
  for (int i = 0; i < iteraciones; ++i) {
#pragma GCC unroll 12
    for (int k = 0; k < acumuladores; ++k)
      a[k] = _mm512_fmadd_ps(a[k], m, s);
  }
  float carriles[acumuladores * 16];
  for (int k = 0; k < acumuladores; ++k)
    _mm512_storeu_ps(carriles + 16 * k, a[k]);
  return {plegar(carriles, acumuladores * 16), std::uint64_t{acumuladores} * 16 * iteraciones * 2};
}

// xgetbv faults unless the system has enabled it, so the OSXSAVE bit must be tested before calling
// this.
std::uint64_t xcr0() {
  std::uint32_t bajo = 0, alto = 0;
  __asm__ volatile("xgetbv" : "=a"(bajo), "=d"(alto) : "c"(0));
  return std::uint64_t{alto} << 32 | bajo;
}

Caracteristicas leer_caracteristicas() {
  Caracteristicas c;
  unsigned a = 0, b = 0, cx = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &cx, &d))
    return c;
  c.fma = (cx >> 12 & 1) != 0;
  const bool osxsave = (cx >> 27 & 1) != 0;
  const bool avx = (cx >> 28 & 1) != 0;
  if (osxsave) {
    const auto x = xcr0();
    // Processor support is not enough: the system must also save the registers. Mask 0x6 covers
    // the SSE and AVX state, and 0xE0 the AVX-512 mask and ZMM state.
    c.estado_ymm = avx && (x & 0x6) == 0x6;
    c.estado_zmm = c.estado_ymm && (x & 0xE0) == 0xE0;
  }
  if (__get_cpuid_max(0, nullptr) >= 7 && __get_cpuid_count(7, 0, &a, &b, &cx, &d)) {
    c.avx2 = (b >> 5 & 1) != 0;
    c.avx512f = (b >> 16 & 1) != 0;
  }
  return c;
}

// Any other name counts as usable, because SSE2 belongs to the x86-64 baseline.
bool usable(std::string_view nombre, const Caracteristicas& c) {
  if (nombre == "avx512")
    return c.avx512f && c.estado_zmm;
  if (nombre == "avx2")
    return c.avx2 && c.fma && c.estado_ymm;
  return true;
}

struct ObreroFlops {
  std::string_view nombre;
  Paso unidad() {
    const auto k = elegir_kernel_flops(nombre);
    return {k.operaciones, k.comprobacion};
  }
};

}  // namespace

const Caracteristicas& caracteristicas_cpu() {
  static const Caracteristicas c = leer_caracteristicas();
  return c;
}

std::string_view nombre_instrucciones(const Caracteristicas& c) {
  if (usable("avx512", c))
    return "avx512";
  if (usable("avx2", c))
    return "avx2";
  return "sse2";
}

// An unsupported request falls straight back to SSE2: "avx512" on a processor with only AVX2 does
// not pick the AVX2 kernel.
KernelFlops elegir_kernel_flops(std::string_view nombre) {
  const auto& c = caracteristicas_cpu();
  if (nombre == "avx512" && usable(nombre, c))
    return kernel_avx512();
  if (nombre == "avx2" && usable(nombre, c))
    return kernel_avx2();
  return kernel_sse2();
}

Resultado<Medida> probar_flops(unsigned hilos, const Gancho& gancho, double segundos) {
  const auto nombre = nombre_instrucciones(caracteristicas_cpu());
  return correr_obreros(hilos, gancho, segundos, 1e9, Referencia::comparar,
                        [&](unsigned) { return ObreroFlops{nombre}; });
}

void responder_ping(const Gancho& gancho, std::barrier<>& barrera, std::atomic<std::uint64_t>& contador,
                    std::atomic<bool>& parar) {
  if (gancho)
    gancho();
  barrera.arrive_and_wait();
  std::uint64_t esperado = 1;
  for (;;) {
    // Odd values are pings and even ones the answers: 1 is answered with 2, then 3 is awaited. The
    // stop flag is read only when the expected ping is absent.
    if (contador.load(std::memory_order_acquire) == esperado) {
      contador.store(esperado + 1, std::memory_order_release);
      esperado += 2;
    } else if (parar.load(std::memory_order_acquire)) {
      return;
    } else {
      _mm_pause();
    }
  }
}

void hilo_carga_lectura(const Gancho& gancho, const std::atomic<bool>& hecho, std::span<const std::uint64_t> rebanada) {
  if (gancho)
    gancho();
  // Writing to a volatile keeps the compiler from dropping the reads, whose result nobody uses.
  volatile std::uint64_t sumidero = 0;
  // The flags are read between passes, so stopping waits for the current pass over the slice.
  while (!hecho.load(std::memory_order_relaxed) && !cancelar_prueba.load(std::memory_order_relaxed))
    sumidero = sumar_palabras(rebanada);
  (void)sumidero;
}

Latencia latencia_tras_pausa(const Gancho& gancho, const Cadena& cadena, double segundos) {
  if (gancho)
    gancho();
  timespec resto{0, 100'000'000};
  // An interrupted sleep writes the remaining time back into resto, so a signal does not restart
  // the full 100 ms.
  while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &resto, &resto) == EINTR) {
  }
  return medir_latencia(cadena, cancelar_prueba, segundos);
}

}  // namespace zidivur::medidas
