// The memory phase's pure parts: where its latency threads run, how the load of the loaded latency is cut,
// what the sensor service's counters say, and the notice for too little memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "bench/entorno/topologia.h"
#include "bench/lab/corredores.h"
#include "bench/historial.h"
#include "bench/lab/sensores_lab.h"

namespace zidivur::bench {

// A best-class core inside the group (any best-class core for a group without affinity), the first that
// does not hold CPU 0 when there is one; nothing without cores or candidates.
std::optional<ConjuntoCpu> nucleo_de_grupo(const GrupoCpu& grupo, const std::vector<NucleoFisico>& nucleos);
// One placement per group: its core, or the group itself.
std::vector<Afinidad> colocaciones(const std::vector<GrupoCpu>& grupos, const std::vector<NucleoFisico>& nucleos);
// The load threads beside the loaded latency: min(max(T − 1, 1), 4).
std::uint32_t hilos_carga(std::uint32_t hilos);
// The pieces (first word, word count) of a block of that many words shared by L load threads: each
// (words / L) rounded down to a multiple of 8, at least 8, the last one shorter, so a block that does not
// divide evenly gets one more short piece.
std::vector<std::pair<std::size_t, std::size_t>> piezas_carga(std::size_t palabras, std::uint32_t hilos);
// Where the load runs: the first group's CPUs but the latency core's; without a pinned first group, the
// cores of the latency core's block but its own; else nowhere in particular.
Afinidad conjunto_carga(const GrupoCpu& primero, const std::optional<ConjuntoCpu>& nucleo_latencia,
                        const std::vector<NucleoFisico>& nucleos);

// The latency curve's working sets, KiB.
inline constexpr std::uint32_t tamanos_curva[19] = {16,    32,    64,    128,    256,    512,    1024,
                                                     2048,  4096,  8192,  16384,  32768,  49152,  65536,
                                                     98304, 131072, 262144, 524288, 1048576};

// The highest memory temperature of the samples taken during the memory phase.
std::optional<float> temp_ram_maxima(const std::vector<MuestraLab>& muestras);

// The row "Sensores avanzados" and, when fewer than 80 % of the readings had data, the notice that says why.
std::pair<std::optional<ParTextos>, std::optional<Aviso>> filas_servicio(const CuentasServicio& c, bool disponible);

// "poca_ram_lab" with the free memory to one decimal.
Aviso aviso_poca_ram(float ram_libre_gb);

}  // namespace zidivur::bench
