// The end of a lab run: its last notices, its scores and whether it is valid for comparison.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/historial.h"

namespace zidivur::bench {

// What the phases leave for the end.
struct CierrePrueba {
  std::uint64_t errores_cpu = 0;
  bool parada_por_calor = false;
  std::optional<std::string> fase_calor;
  bool parada_calor_gpu = false;  // the scene phase ended at its own heat stop
};

// Pure. "errores", "parada_calor" and "variacion", in this order, as they apply.
std::vector<Aviso> avisos_fin(const std::vector<Dato>& datos, const CierrePrueba& c);
// Pure. Whether a data key counts towards a score (so its noise matters).
bool clave_puntuada(std::string_view id);
// Pure. The four scores from the data points; a score whose inputs are missing is absent.
Puntos puntuar(const std::vector<Dato>& datos);
// Pure. Valid: no notice that spoils a comparison and no heat stop of the scene phase.
bool valida(const std::vector<Aviso>& avisos, bool parada_calor_gpu);

}  // namespace zidivur::bench
