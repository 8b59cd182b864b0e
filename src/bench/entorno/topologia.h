// How the processor is built, from the kernel's CPU description below "<sys>/devices/system/cpu": the
// physical cores and their class, the L3 cache domains, the affinity groups of the single-thread tests and
// the size of the cache-bound game workload. Nothing here needs privileges; a file that cannot be read only
// removes what depends on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zidivur::bench {

// A CPU set within one 64-CPU block: bit i of the mask stands for CPU 64 × bloque + i.
struct ConjuntoCpu {
  std::uint16_t bloque = 0;
  std::uint64_t mascara = 0;
  bool operator==(const ConjuntoCpu&) const = default;
};

struct NucleoFisico {
  std::uint64_t mascara = 0;  // the core's hardware threads
  std::uint16_t bloque = 0;
  std::uint8_t clase = 0;  // hybrid: 1 performance, 0 efficiency; else the rank of its capacity; else 0
  bool operator==(const NucleoFisico&) const = default;
};

struct DominioL3 {
  std::uint16_t bloque = 0;
  std::uint64_t mascara = 0;
  std::uint32_t tamano = 0;  // bytes; 0 when not given or 4 GiB and more
  bool operator==(const DominioL3&) const = default;
};

// A group of the single-thread tests: a CPU set, or none (the thread runs anywhere).
using GrupoCpu = std::optional<ConjuntoCpu>;

// The CPUs of a list that lie in the block of its first one.
ConjuntoCpu conjunto_de(const std::vector<std::uint32_t>& cpus);
// The lowest-numbered CPU of a set, as a set of one; none for an empty mask.
std::optional<ConjuntoCpu> primera_cpu(const ConjuntoCpu& c);

// "<sys>/devices/system/cpu/cpuN/cpu_capacity" as an unsigned number.
std::optional<std::uint64_t> capacidad_cpu(std::uint32_t cpu);
// The physical cores, walking the online CPUs in order.
std::vector<NucleoFisico> nucleos_fisicos();
// The L3 domains, in the order first met walking the online CPUs.
std::vector<DominioL3> topologia_cpu();

// Absent for no cores, false for one, else whether the classes differ.
std::optional<bool> clases_distintas(const std::vector<NucleoFisico>& nucleos);
// The highest class (0 without cores).
std::uint8_t mejor_clase(const std::vector<NucleoFisico>& nucleos);

// Pure. One group per chiplet, the performance cores of a single-chiplet hybrid, else one group without
// affinity; never empty.
std::vector<GrupoCpu> grupos_afinidad(const std::vector<NucleoFisico>& nucleos, const std::vector<DominioL3>& dominios);
// Pure. MiB of the cache-bound game workload: half the smallest L3 in MiB (rounded down), 1 below 2 MiB, 48
// from 96 MiB, 8 without a known size.
std::uint32_t mb_juego_cache(const std::vector<DominioL3>& dominios);
// Pure. "32768K", "1M", "512": bytes, 0 for a text that is not a number or 4 GiB and more.
std::uint32_t tamano_cache(std::string_view texto);

// Everything the run learns once.
struct Topologia {
  std::vector<NucleoFisico> nucleos;
  std::vector<DominioL3> dominios;
  std::vector<GrupoCpu> grupos;
};
Topologia leer_topologia();

}  // namespace zidivur::bench
