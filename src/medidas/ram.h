// Memory bandwidth (read, write, copy on many threads) and the latency of one dependent load at a given
// working-set size.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "medidas/lib.h"
#include "nucleo/resultado.h"

namespace zidivur::medidas {

enum class TipoRam : std::uint8_t { lectura = 0, escritura = 1, copia = 2 };

inline constexpr std::size_t palabras_por_mb = 131'072;

// mb MiB (at least 1) of 64-bit words, each set to 1 so that every page exists before any measurement.
// Fails, and the program goes on, when the memory cannot be had.
Resultado<std::vector<std::uint64_t>> reservar_bloque_ram(std::size_t mb);

// How probar_ram shares a block: slices of (words / threads) rounded down to a multiple of 8, at least 8,
// from the first word on, for at most `hilos` threads; words beyond them get no thread. A block too small
// for every requested thread starts fewer.
std::vector<std::span<std::uint64_t>> rebanadas_ram(std::span<std::uint64_t> bloque, unsigned hilos);

// GB/s summed over the threads (0 is taken as 1), each pass over its slice as the unit. Copy counts the
// bytes copied (half the slice), not the bytes moved.
Resultado<double> probar_ram(std::span<std::uint64_t> bloque, TipoRam tipo, unsigned hilos, const Gancho& gancho,
                             double segundos);

// What one pass over a slice of that many words counts: its bytes for read and write, the bytes copied (half
// the slice) for copy.
std::uint64_t bytes_por_pasada(TipoRam tipo, std::size_t palabras);

// The read kernel: 8 independent sums over whole groups of 8 words (a shorter tail is not read), XORed.
std::uint64_t sumar_palabras(std::span<const std::uint64_t> palabras);
// The write kernel.
void llenar_palabras(std::span<std::uint64_t> palabras, std::uint64_t valor);
// The copy kernel: the first half over the second with 16-byte streaming stores and a store fence (a first
// and a last word by ordinary stores where the destination's alignment asks for it).
void copiar_mitad(std::span<std::uint64_t> palabras);

// A pointer chain: one word per 64-byte line holds the word index of the next line of one random cycle
// through all lines. Only cadena_latencia makes one, so every index in it lies inside it.
class Cadena {
 public:
  std::span<const std::uint64_t> palabras() const { return p_; }
  std::size_t lineas() const { return p_.size() / 8; }

 private:
  friend Resultado<Cadena> cadena_latencia(std::size_t bytes);
  std::vector<std::uint64_t> p_;
};

// size / 64 lines from 192 bytes on, else 2. Fails when the memory cannot be had or the line count does
// not fit 32 bits.
Resultado<Cadena> cadena_latencia(std::size_t bytes);

struct Latencia {
  double ns = 0;            // nanoseconds per load
  std::uint64_t indice = 0;  // the last index reached, which keeps the loads
};

// An untimed batch of 262,144 dependent loads from word 0, then timed batches of as many until the time
// has passed or the flag is set (both looked at between batches).
Latencia medir_latencia(const Cadena& cadena, const std::atomic<bool>& parar, double segundos);

}  // namespace zidivur::medidas
