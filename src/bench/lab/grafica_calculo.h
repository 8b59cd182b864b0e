// The graphics section's compute phase ("lab_gpu_calculo"): the compute child once per repetition, its
// results into the run's points, curve, rows and notices; then the rows that close the graphics section.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/lab/hijo_gpu.h"
#include "bench/lab/prueba.h"
#include "nucleo/resultado.h"

namespace zidivur::bench {

// What the scene phase leaves for the closing rows.
struct CierreEscena {
  std::uint64_t errores = 0;  // the integrity check's, over the scene runs
  std::vector<std::string> frenos;  // why the card slowed down, each once, in order of appearance
  std::optional<std::uint32_t> mhz_memoria;  // the first resolution's
  std::optional<std::uint32_t> ventilador;  // the fastest over the resolutions
};

// B′: where the scene phase ends on the bar.
double base_calculo(const ContextoGpu& c);

// The repetitions. A child that fails ends the phase quietly with what the earlier ones gave; only a cancel
// fails (with "Prueba cancelada"). Skipped when the cancel flag is already set.
Resultado<void> fase_calculo_gpu(ContextoGpu& c, const LimitesHijoGpu& limites = {});
// The graphics section's closing rows and notices, after the compute phase whatever it did.
void cerrar_seccion_gpu(Lab& lab, const CierreEscena& escena);

}  // namespace zidivur::bench
