// The vector arithmetic rate (GFLOPS) with the widest instructions the machine offers, and the thread bodies
// that the lab run starts itself: the core-to-core responder, the memory load threads and the latency
// measurement under load.
#pragma once

#include <atomic>
#include <barrier>
#include <cstdint>
#include <span>
#include <string_view>

#include "medidas/lib.h"
#include "medidas/ram.h"
#include "nucleo/resultado.h"

namespace zidivur::medidas {

// What the processor offers and the operating system saves (CPUID and XGETBV).
struct Caracteristicas {
  bool avx2 = false;
  bool fma = false;
  bool avx512f = false;
  bool estado_ymm = false;  // XCR0: SSE and AVX state
  bool estado_zmm = false;  // XCR0: also the opmask and both halves of the 512-bit state
};

// Read once per process.
const Caracteristicas& caracteristicas_cpu();

// "avx512" when AVX-512F is usable, else "avx2" when AVX2 and FMA are, else "sse2".
std::string_view nombre_instrucciones(const Caracteristicas& c);

struct KernelFlops {
  std::uint64_t comprobacion = 0;
  std::uint64_t operaciones = 0;  // 12 accumulators × lanes × 4,096 iterations × 2
};

// One kernel call chosen by exact name: "avx2" the 8-lane kernel, "avx512" the 16-lane one, anything else
// the 4-lane one. A wide kernel this processor cannot run is never called: that name runs the 4-lane
// kernel (and counts its operations), where the instructions would otherwise stop the program.
KernelFlops elegir_kernel_flops(std::string_view nombre);

// GFLOPS summed over the threads (0 is taken as 1) and the mismatches, with the kernel chosen from this
// processor's features.
Resultado<Medida> probar_flops(unsigned hilos, const Gancho& gancho, double segundos);

// The responder of the core-to-core latency test: calls its hook, waits at the two-party barrier, then
// answers every odd value of the counter with the next one; returns once the stop flag is set while the
// counter does not hold the value it waits for.
void responder_ping(const Gancho& gancho, std::barrier<>& barrera, std::atomic<std::uint64_t>& contador,
                    std::atomic<bool>& parar);

// A load thread: calls its hook, then reads its slice again and again until `hecho` or the cancel flag.
void hilo_carga_lectura(const Gancho& gancho, const std::atomic<bool>& hecho, std::span<const std::uint64_t> rebanada);

// The latency thread under load: calls its hook, sleeps 100 ms on the monotonic clock (resumed after a
// signal), then medir_latencia on the chain with the cancel flag.
Latencia latencia_tras_pausa(const Gancho& gancho, const Cadena& cadena, double segundos);

}  // namespace zidivur::medidas
