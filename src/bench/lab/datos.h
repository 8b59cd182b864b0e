// A lab run's data points, the texts of its rows, and how its progress bar is shared out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bench/historial.h"
#include "bench/lab/opciones.h"

namespace zidivur::bench {

// Pure. valor: the median of the samples to two decimals; ruido: (max − min) / median × 100 to one decimal,
// NaN samples left out of the extremes, 0 for fewer than two samples or a median not above 0.
Dato anotar_dato(std::string id, std::span<const double> muestras, std::string unidad, bool menos_mejor);

// Pure. A notice of the run.
Aviso aviso(std::string id, std::optional<float> n = std::nullopt, std::optional<float> m = std::nullopt,
            std::optional<std::string> texto = std::nullopt);

// Pure. exp(mean(ln x)); 0 for no values or when any is 0 or less (NaN included).
double media_geometrica(std::span<const double> valores);

// Pure. x to that many decimals, halves away from zero (what every stored and shown figure uses).
double redondear(double x, int decimales);
// Pure. x written with exactly that many decimals after the rounding above ("1.250"; 0 decimals: "3").
// Not finite: "0". Never through printf, whose rounding and decimal mark depend on the locale GTK sets.
std::string texto_decimales(double x, int decimales);
// Pure. An unsigned integer in decimal.
std::string texto_entero(std::uint64_t n);

// Pure. The core pairs of the latency phase: every pair below 25 cores, else core 0 against each other.
std::uint32_t pares_latencia(std::uint32_t nucleos);

// Where each part of the run sits on the bar, fixed once by the preparation from fixed weights.
struct Avances {
  double C = 0;  // the processor's share: the memory phase starts there
  double R = 0;  // the memory's share
  std::uint32_t r = 1, grupos = 1, nucleos = 0, pares = 0;

  double cpu(std::uint32_t completadas) const;
  double escala(std::uint32_t k, std::uint32_t cuentas) const;
  double nucleo(std::uint32_t k) const;
  double latencia(std::uint32_t k) const;
  double ram_repeticion(std::uint32_t k) const;
  double ram_barrido() const;
  double ram_carga() const;
  double ram_curva(std::uint32_t k) const;
  // The GPU part: B = C + R, and the width of one scene run D.
  double gpu_base() const;
  double gpu_escena() const;
};
// Pure. With r repetitions, G groups and N physical cores (the options choose which parts weigh).
Avances avances_de(const Opciones& o, std::uint32_t r, std::uint32_t grupos, std::uint32_t nucleos);

}  // namespace zidivur::bench
