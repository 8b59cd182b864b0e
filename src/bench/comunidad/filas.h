// The contribution rows of quick-bench results and lab runs: one JSON object with English keys per result
// or run, as the community backend takes them, and the walk over other results of the same machine. What
// to send, and marking it sent, is the contribution cycle's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/comunidad/resultados.h"
#include "bench/historial.h"
#include "nucleo/json.h"

namespace zidivur::bench::comunidad {

// Pure. The run's date as "%Y-%m-%dT%H:%M:%SZ" (UTC); nothing past 9999-12-31, where a four-digit year no
// longer holds it.
std::optional<std::string> fecha_envio(std::uint64_t fecha);

// Pure. The parts object of a row; the thread count is the larger of the parts' and the run's.
json::Valor partes_envio(const Piezas& p, std::uint64_t hilos);
// Pure. Points as [x, y] arrays, y as the double of its float (null when not finite).
json::Valor curva_envio(const std::vector<PuntoCurva>& puntos);

// Pure. The row of one result; nothing without parts, without any of the three parts or without a date.
std::optional<json::Valor> filas_envio_bench(const Resultado& r, std::string_view apodo);
// Pure. The row of one run; nothing without parts or without a date.
std::optional<json::Valor> fila_envio_lab(const Lab& l, std::string_view apodo);

// Positions into a list that the caller chose, walked once: a walk keeps its place between calls.
class Posiciones {
 public:
  explicit Posiciones(std::vector<std::size_t> posiciones) : p_(std::move(posiciones)) {}
  std::optional<std::size_t> siguiente() {
    if (i_ == p_.size())
      return std::nullopt;
    return p_[i_++];
  }

 private:
  std::vector<std::size_t> p_;
  std::size_t i_ = 0;
};

// The next (fecha, row) of the chosen runs, skipping runs without parts or date (and positions outside the
// list); nothing when the positions run out.
std::optional<std::pair<std::uint64_t, json::Valor>> filas_envio_lab(std::span<const Lab> runs, Posiciones& posiciones,
                                                                     std::string_view apodo);

// The next chosen result that is valid, not marked as not improving, and of the same machine as the
// reference (both with parts); nothing when the positions run out. Asking again goes on from there.
const Resultado* buscar_resultado_mismo_equipo(std::span<const Resultado> lista, Posiciones& posiciones,
                                               const Resultado& referencia);

}  // namespace zidivur::bench::comunidad
