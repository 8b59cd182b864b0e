// The core-to-core latency phase's pure parts and the processor sensor summary.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "bench/entorno/topologia.h"
#include "bench/historial.h"
#include "bench/lab/sensores_lab.h"

namespace zidivur::bench {

// The measured pairs (i, j), i < j: every pair below 25 cores, else core 0 against each other.
std::vector<std::pair<std::uint32_t, std::uint32_t>> pares_de(std::uint32_t nucleos);
// The matrix's values over i < j that are above 0, row by row.
std::vector<double> latencias_positivas(const std::vector<std::vector<float>>& matriz);
// The same, only for pairs whose two cores share one L3 domain.
std::vector<double> latencias_mismo_l3(const std::vector<std::vector<float>>& matriz,
                                       const std::vector<NucleoFisico>& nucleos, const std::vector<DominioL3>& dominios);
// The first data point with that key whose value is above 0.
std::optional<double> dato_positivo(const std::vector<Dato>& datos, std::string_view id);

// The rows and the points-per-watt point of the processor phases' samples.
struct ResumenCpu {
  std::vector<ParTextos> filas;
  std::optional<double> pts_vatio;
};
ResumenCpu resumen_cpu(const std::vector<MuestraLab>& muestras, std::optional<double> cpu_todos);

}  // namespace zidivur::bench
