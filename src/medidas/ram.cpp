/*
 * Measures memory bandwidth and load latency. For bandwidth, a block is cut into disjoint slices,
 * one worker per slice, and each worker repeats one kernel (read, write or copy) while its bytes
 * are counted. For latency, a random cycle of cache lines is built first and then walked, each
 * load giving the address of the next. Allocation failures come back as error results instead of
 * exceptions.
 */
#include "medidas/ram.h"

#include <emmintrin.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>

#include "medidas/azar.h"
#include "medidas/correr.h"

namespace zidivur::medidas {
namespace {

constexpr std::uint64_t cargas_por_tanda = 262'144;

// Each index comes out of the previous load, so the processor cannot overlap the loads and the
// time per step is a full latency. There is no bounds check: the chain's own indices must stay
// inside it.
std::uint64_t saltar_cadena(const std::uint64_t* c, std::uint64_t indice, std::uint64_t veces) {
  for (std::uint64_t k = 0; k < veces; ++k)
    indice = c[indice];
  return indice;
}

struct ObreroRam {
  TipoRam tipo;
  std::span<std::uint64_t> rebanada;
  // Grows with each write pass, so consecutive passes store different values.
  std::uint64_t pasada = 1;
  // Every sum is stored here, so no read of the slice can be left out.
  volatile std::uint64_t sumidero = 0;

  Paso unidad() {
    switch (tipo) {
      case TipoRam::lectura:
        sumidero = sumar_palabras(rebanada);
        break;
      case TipoRam::escritura:
        llenar_palabras(rebanada, pasada++);
        break;
      case TipoRam::copia:
        copiar_mitad(rebanada);
        break;
    }
    return {bytes_por_pasada(tipo, rebanada.size()), 0};
  }
};

}  // namespace

Resultado<std::vector<std::uint64_t>> reservar_bloque_ram(std::size_t mb) {
  mb = std::max<std::size_t>(mb, 1);
  try {
    // Dividing the limit first keeps the byte count, mb × 131,072 × 8, from wrapping to a small
    // allocation. The throw lands in the handler below, like a real allocation failure.
    if (mb > std::numeric_limits<std::size_t>::max() / 8 / palabras_por_mb)
      throw std::bad_alloc();
    return std::vector<std::uint64_t>(mb * palabras_por_mb, 1);
  } catch (...) {
    return fallo(motivo_de_fallo(std::current_exception()));
  }
}

std::vector<std::span<std::uint64_t>> rebanadas_ram(std::span<std::uint64_t> bloque, unsigned hilos) {
  hilos = std::max(hilos, 1U);
  // 100 words for 3 threads give slices of 32, and the last 4 words go unused. 20 words for 4
  // threads give the minimum of 8, so the slices are 8, 8 and 4 and only three threads start.
  const std::size_t rebanada = std::max<std::size_t>(bloque.size() / hilos / 8 * 8, 8);
  std::vector<std::span<std::uint64_t>> r;
  std::size_t desde = 0;
  while (r.size() < hilos && desde < bloque.size()) {
    const std::size_t n = std::min(rebanada, bloque.size() - desde);
    r.push_back(bloque.subspan(desde, n));
    desde += n;
  }
  return r;
}

Resultado<double> probar_ram(std::span<std::uint64_t> bloque, TipoRam tipo, unsigned hilos, const Gancho& gancho,
                             double segundos) {
  std::vector<std::span<std::uint64_t>> partes;
  try {
    partes = rebanadas_ram(bloque, hilos);
  } catch (...) {
    return fallo(motivo_de_fallo(std::current_exception()));
  }
  // The barrier is for the threads that get a slice: one sized for threads never started would wait for
  // ever.
  if (partes.empty())
    return 0.0;
  // The worker count is the number of slices, not `hilos`, so the index i stays inside partes. The
  // 1e9 scales bytes to GB.
  auto r = correr_obreros(static_cast<unsigned>(partes.size()), gancho, segundos, 1e9, Referencia::ninguna,
                          [&](unsigned i) { return ObreroRam{tipo, partes[i]}; });
  if (!r)
    return std::unexpected(r.error());
  return r->tasa;
}

std::uint64_t bytes_por_pasada(TipoRam tipo, std::size_t palabras) {
  // For 1,000 words, copy counts 4,000 bytes and the other two count 8,000.
  return (tipo == TipoRam::copia ? palabras / 2 : palabras) * 8;
}

std::uint64_t sumar_palabras(std::span<const std::uint64_t> palabras) {
  // Separate sums keep one addition from waiting for another, which would limit the rate by
  // arithmetic instead of memory. Unsigned overflow just wraps.
  std::uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0;
  const std::uint64_t* p = palabras.data();
  const std::size_t grupos = palabras.size() / 8;
  for (std::size_t g = 0; g < grupos; ++g, p += 8) {
    s0 += p[0];
    s1 += p[1];
    s2 += p[2];
    s3 += p[3];
    s4 += p[4];
    s5 += p[5];
    s6 += p[6];
    s7 += p[7];
  }
  return s0 ^ s1 ^ s2 ^ s3 ^ s4 ^ s5 ^ s6 ^ s7;
}

void llenar_palabras(std::span<std::uint64_t> palabras, std::uint64_t valor) {
  // Four stores an iteration, as likwid-bench's store kernel: one store per loop pass keeps fewer stores
  // in flight than the memory can take from one core.
  std::uint64_t* p = palabras.data();
  const std::size_t n = palabras.size();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    p[i] = valor;
    p[i + 1] = valor;
    p[i + 2] = valor;
    p[i + 3] = valor;
  }
  for (; i < n; ++i)
    p[i] = valor;
}

void copiar_mitad(std::span<std::uint64_t> palabras) {
  const std::size_t h = palabras.size() / 2;
  const std::uint64_t* origen = palabras.data();
  std::uint64_t* destino = palabras.data() + h;
  std::size_t i = 0;
  // Streaming stores fault on an address that is not a multiple of 16. Words are 8 bytes, so one
  // ordinary store is enough to align the destination; the source may stay unaligned because it is
  // read with loadu. With h = 12 and a misaligned destination, word 0 goes here, 1 to 8 in the
  // first loop, 9 and 10 through mover, and 11 in the last store.
  if (h > 0 && reinterpret_cast<std::uintptr_t>(destino) % 16 != 0) {
    destino[0] = origen[0];
    i = 1;
  }
  // A whole 64-byte line an iteration: four loads, then four streaming stores that fill one write-combining
  // buffer together.
  auto mover = [&](std::size_t k) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(destino + k), _mm_loadu_si128(reinterpret_cast<const __m128i*>(origen + k)));
  };
  for (; i + 8 <= h; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(origen + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(origen + i + 2));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(origen + i + 4));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(origen + i + 6));
    _mm_stream_si128(reinterpret_cast<__m128i*>(destino + i), a);
    _mm_stream_si128(reinterpret_cast<__m128i*>(destino + i + 2), b);
    _mm_stream_si128(reinterpret_cast<__m128i*>(destino + i + 4), c);
    _mm_stream_si128(reinterpret_cast<__m128i*>(destino + i + 6), d);
  }
  for (; i + 2 <= h; i += 2)
    mover(i);
  // Streaming stores are weakly ordered and may linger in write-combining buffers; the fence
  // completes them before the pass ends.
  _mm_sfence();
  if (i < h)
    destino[i] = origen[i];
}

Resultado<Cadena> cadena_latencia(std::size_t bytes) {
  // 191 bytes give 2 lines, 192 give 3. The minimum of 2 also keeps n − 1 in the shuffle from
  // wrapping below zero.
  const std::size_t lineas = bytes >= 192 ? bytes / 64 : 2;
  if (lineas > std::numeric_limits<std::uint32_t>::max())
    return fallo(motivo_de_fallo(std::make_exception_ptr(std::bad_alloc())));
  try {
    const auto n = static_cast<std::uint32_t>(lineas);
    std::vector<std::uint32_t> orden(n);
    std::iota(orden.begin(), orden.end(), 0U);
    Xorshift g(std::uint64_t{n} ^ 0x1A7EC1A5U);
    // Sattolo's shuffle: each partner strictly below the current position, so one cycle through all lines.
    for (std::uint32_t i = n - 1; i >= 1; --i) {
      // The high half of a 32-bit draw times i falls in 0 to i − 1: a draw of 2^31 with i = 5
      // gives 2. Allowing j = i could split the lines into several shorter cycles, and the walk
      // would then cover less memory than requested.
      const std::uint32_t j = static_cast<std::uint32_t>((std::uint64_t{Xorshift::alto(g.siguiente())} * i) >> 32);
      std::swap(orden[i], orden[j]);
    }
    Cadena c;
    c.p_.assign(std::size_t{n} * 8, 0);
    // Line numbers become word indices by multiplying by 8. For orden = {2, 0, 1}, words 0, 8 and
    // 16 hold 16, 0 and 8, so the walk goes 0, 16, 8 and back to 0.
    for (std::uint32_t k = 0; k < n; ++k)
      c.p_[std::size_t{k} * 8] = std::uint64_t{orden[k]} * 8;
    return c;
  } catch (...) {
    return fallo(motivo_de_fallo(std::current_exception()));
  }
}

// The chain must have at least one line, since word 0 is read unconditionally. The time limit is
// checked after a batch, so zero seconds still times one batch unless the flag is already set.
Latencia medir_latencia(const Cadena& cadena, const std::atomic<bool>& parar, double segundos) {
  const std::uint64_t* c = cadena.palabras().data();
  std::uint64_t indice = saltar_cadena(c, 0, cargas_por_tanda);
  const auto limite = duracion_de(segundos);
  const auto inicio = Reloj::now();
  std::uint64_t cargas = 0;
  Reloj::time_point ahora = inicio;
  for (;;) {
    if (parar.load(std::memory_order_relaxed)) {
      ahora = Reloj::now();
      break;
    }
    indice = saltar_cadena(c, indice, cargas_por_tanda);
    cargas += cargas_por_tanda;
    ahora = Reloj::now();
    if (!(ahora - inicio < limite))
      break;
  }
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(ahora - inicio).count();
  // When the flag stops the run before any timed batch, the divisor becomes 1 instead of zero.
  return {static_cast<double>(ns) / static_cast<double>(std::max<std::uint64_t>(cargas, 1)), indice};
}

}  // namespace zidivur::medidas
