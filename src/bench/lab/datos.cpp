/*
 * Turns raw samples and totals into the figures, texts and bar positions that the phases of a run
 * use. Each function works on its arguments alone, so equal inputs give equal output. anotar_dato
 * rounds through redondear, and texto_decimales builds its digits with texto_entero. avances_de
 * fixes the shares once from the options, and the Avances methods then only place a step inside
 * its share.
 */
#include "bench/lab/datos.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "medidas/lib.h"

namespace zidivur::bench {

Aviso aviso(std::string id, std::optional<float> n, std::optional<float> m, std::optional<std::string> texto) {
  return Aviso{std::move(id), n, m, std::move(texto)};
}

double media_geometrica(std::span<const double> valores) {
  if (valores.empty())
    return 0;
  double suma = 0;
  for (const auto x : valores) {
    // The negated comparison also catches NaN, which compares false, before the logarithm sees it.
    if (!(x > 0))
      return 0;
    suma += std::log(x);
  }
  return std::exp(suma / static_cast<double>(valores.size()));
}

double redondear(double x, int decimales) {
  const double f = std::pow(10.0, decimales);
  return std::round(x * f) / f;
}

std::string texto_entero(std::uint64_t n) {
  // The largest 64-bit value has 20 digits, so the conversion cannot run out of room and ec needs
  // no check. No terminator is written, hence the end pointer.
  char b[24];
  const auto [p, ec] = std::to_chars(b, b + sizeof b, n);
  return std::string(b, p);
}

std::string texto_decimales(double x, int decimales) {
  const double f = std::pow(10.0, decimales);
  const double escalado = std::round(x * f);
  // Beyond 2^63 no sensor or rate of the run can go; such a value is not a reading.
  if (!std::isfinite(escalado) || std::fabs(escalado) >= 9.2e18)
    return "0";
  // The sign comes from the rounded value, so -0.001 at two decimals gives "0.00" and not "-0.00".
  const bool negativo = escalado < 0;
  std::string digitos = texto_entero(static_cast<std::uint64_t>(std::llabs(static_cast<long long>(escalado))));
  if (decimales > 0) {
    // Pads so that a digit stands before the point: 0.05 at two decimals is "5", then "005", then
    // "0.05".
    if (digitos.size() <= static_cast<std::size_t>(decimales))
      digitos.insert(0, static_cast<std::size_t>(decimales) + 1 - digitos.size(), '0');
    digitos.insert(digitos.size() - static_cast<std::size_t>(decimales), 1, '.');
  }
  return (negativo ? "-" : "") + digitos;
}

Dato anotar_dato(std::string id, std::span<const double> muestras, std::string unidad, bool menos_mejor) {
  Dato d;
  d.id = std::move(id);
  d.unidad = std::move(unidad);
  d.menos_mejor = menos_mejor;
  const double m = medidas::mediana(muestras);
  d.valor = redondear(m, 2);
  if (muestras.size() >= 2 && m > 0) {
    double menor = INFINITY, mayor = -INFINITY;
    for (const auto x : muestras) {
      if (std::isnan(x))
        continue;
      menor = std::min(menor, x);
      mayor = std::max(mayor, x);
    }
    if (menor <= mayor) {
      // Divides by the unrounded median: samples 95, 100 and 110 give 15.0.
      const auto x = static_cast<float>((mayor - menor) / m * 100);
      d.ruido = std::round(x * 10.0f) / 10.0f;
    }
  }
  return d;
}

std::uint32_t pares_latencia(std::uint32_t n) {
  if (n < 2)
    return 0;
  // 24 cores give 276 pairs, 25 give only 24.
  return n < 25 ? n * (n - 1) / 2 : n - 1;
}

double Avances::cpu(std::uint32_t a) const {
  // Seven steps for each group and seven on all threads, per repetition, as fases_cpu counts them:
  // two groups and r = 3 make 63.
  const double s = 7.0 * (grupos + 1) * r;
  return a * 0.6 * C / s;
}
double Avances::escala(std::uint32_t k, std::uint32_t n) const {
  return C * (0.6 + 0.15 * k / std::max<std::uint32_t>(n, 1));
}
double Avances::nucleo(std::uint32_t k) const {
  return C * (0.75 + 0.15 * k / std::max<std::uint32_t>(nucleos, 1));
}
double Avances::latencia(std::uint32_t k) const {
  return C * (0.9 + 0.1 * k / std::max<std::uint32_t>(pares, 1));
}
double Avances::ram_repeticion(std::uint32_t k) const {
  return C + 0.3 * R * k / r;
}
double Avances::ram_barrido() const {
  return C + 0.45 * R;
}
double Avances::ram_carga() const {
  return C + 0.6 * R;
}
double Avances::ram_curva(std::uint32_t k) const {
  return C + (0.6 + 0.4 * k / 19.0) * R;
}
double Avances::gpu_base() const {
  return C + R;
}
double Avances::gpu_escena() const {
  // Three scenes of this width leave 6r of the 42r + 15 for the compute phase.
  return (1 - gpu_base()) * (12.0 * r + 5) / (42.0 * r + 15);
}

Avances avances_de(const Opciones& o, std::uint32_t r, std::uint32_t grupos, std::uint32_t nucleos) {
  Avances a;
  a.r = r;
  a.grupos = std::max<std::uint32_t>(grupos, 1);
  a.nucleos = nucleos;
  a.pares = pares_latencia(nucleos);
  const double n = std::max<std::uint32_t>(nucleos, 1);
  // 12.6 is the sum of the durations fases_cpu asks for per group (4 × 2.0 + 3 × 0.6 + 1.0 + 3 ×
  // 0.6), 8.4 that on all threads (7 × 3 × 0.4). Change them together or the bar moves unevenly.
  const double w_cpu = o.cpu ? (a.grupos * 12.6 + 8.4) * r + 3.0 + 8.0 + n + a.pares * 0.02 : 0;
  const double w_ram = o.ram ? 4.0 * r + 12 : 0;
  const double w_gpu = o.gpu ? 42.0 * r + 15 : 0;
  // The floor of 1 keeps the divisions defined when no part is chosen.
  const double t = std::max(1.0, w_cpu + w_ram + w_gpu);
  a.C = w_cpu / t;
  a.R = w_ram / t;
  return a;
}

}  // namespace zidivur::bench
