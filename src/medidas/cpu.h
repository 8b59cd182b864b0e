// The five CPU workloads and their runner: compressing text, hashing it, simulating bodies, grid paths and
// sorting, and stepping a particle set that does not fit the caches. Each call returns a 64-bit check value;
// a call that differs from its worker's first one is a mismatch (an unstable core).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "medidas/lib.h"
#include "nucleo/resultado.h"

namespace zidivur::medidas {

enum class TipoCpu : std::uint8_t { compresion = 0, sha256 = 1, cuerpos = 2, rejilla = 3, particulas = 4 };

inline constexpr std::size_t largo_texto = 65'536;
inline constexpr std::size_t lado_rejilla = 96;
inline constexpr std::size_t cantidad_numeros = 8'192;
inline constexpr std::size_t particulas_por_bloque = 16'384;  // 1 MiB of 64-byte records

struct alignas(64) Particula {
  float x = 0, y = 0, z = 0, vx = 0, vy = 0, vz = 0;
  std::uint32_t vida = 0;
  std::uint32_t objetivo = 0;  // index of another particle
  std::uint32_t grupo = 0;     // 0..3
  std::uint8_t relleno[28]{};
};
static_assert(sizeof(Particula) == 64);

// mb MiB of particles in one 64-byte-aligned allocation and the expected hash of each 1 MiB block. Shared
// read-only by the workers of a run.
struct Particulas {
  std::vector<Particula> lista;
  std::vector<std::uint64_t> hashes;
};

struct DatosCpu {
  std::string texto;                    // 65,536 bytes of pseudo-words
  std::vector<std::uint8_t> comprimido;  // capacity 131,072, cleared each call
  std::vector<std::uint8_t> descomprimido;
  std::vector<std::uint32_t> tabla;  // 16,384 slots
  double cuerpos[96][7]{};           // x, y, z, vx, vy, vz, mass
  std::vector<std::uint8_t> rejilla;  // 96 × 96, row-major, 1 open
  std::vector<std::uint32_t> distancias;
  std::vector<std::uint32_t> cola;
  std::vector<std::uint32_t> numeros;
  std::vector<std::uint32_t> ordenados;
  std::shared_ptr<const Particulas> particulas;  // kind 4: the run's set, or this worker's own
  std::size_t siguiente_bloque = 0;
};

// Built from the fixed seed, by the worker that will use it (after its hook). Throws std::bad_alloc.
DatosCpu crear_datos_cpu(std::shared_ptr<const Particulas> particulas = nullptr);

// One call of a workload. A kind-4 call without a set builds its own 48 MiB set once (may throw
// std::bad_alloc).
std::uint64_t carga_cpu(TipoCpu tipo, DatosCpu& datos);

// Throws std::bad_alloc when the set cannot be had.
std::shared_ptr<const Particulas> datos_particulas(std::size_t mb);
std::uint64_t paso_particulas(const Particulas& p, std::size_t bloque);

void ordenar_u32(std::span<std::uint32_t> v);

// Calls per second summed over `hilos` workers (0 is taken as 1), and the mismatches.
Resultado<Medida> probar_cpu(TipoCpu tipo, std::shared_ptr<const Particulas> particulas, unsigned hilos,
                             const Gancho& gancho, double segundos);
// Kind 4 over a 48 MiB set built first (untimed); the other kinds as probar_cpu.
Resultado<Medida> probar_carga(TipoCpu tipo, unsigned hilos, const Gancho& gancho, double segundos);
// Kind 4 over a set of that many MiB (0 is taken as 1).
Resultado<Medida> probar_juego_cache(std::size_t mb, unsigned hilos, const Gancho& gancho, double segundos);

}  // namespace zidivur::medidas
