/*
 * Shared helpers for the measurement runners: they pin a thread to CPUs, take a median, convert
 * between seconds and clock durations, and turn a caught exception into the text a failed result
 * carries. The cancel flag is the one piece of mutable state here.
 */
#include "medidas/lib.h"

#include <sched.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "medidas/correr.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::medidas {

std::atomic<bool> cancelar_prueba{false};

void anclar_hilo(std::uint32_t grupo, std::uint64_t mascara) {
  // A fixed 1024-CPU set (128 bytes), as glibc's cpu_set_t: CPUs beyond it are never asked for.
  cpu_set_t conjunto;
  CPU_ZERO(&conjunto);
  for (unsigned b = 0; b < 64; ++b) {
    if (!(mascara >> b & 1))
      continue;
    // Group 1, bit 3 gives CPU 67. The 64-bit product keeps a huge group from wrapping round to a
    // low CPU number.
    const std::uint64_t cpu = std::uint64_t{grupo} * 64 + b;
    if (cpu < CPU_SETSIZE)
      CPU_SET(static_cast<int>(cpu), &conjunto);
  }
  static_assert(sizeof(conjunto) == 128);
  (void)::sched_setaffinity(0, sizeof(conjunto), &conjunto);
}

Gancho gancho_anclar(std::uint32_t grupo, std::uint64_t mascara) {
  return [grupo, mascara] { anclar_hilo(grupo, mascara); };
}

double mediana(std::span<const double> muestras) {
  if (muestras.empty())
    return 0.0;
  if (muestras.size() == 1)
    return muestras[0];
  // IEEE-754 total order on the bits: flipping every bit but the sign of a negative number orders the
  // signed integers as the values (the same key as Rust's total_cmp).
  auto clave = [](double x) {
    // The arithmetic shift yields all ones for a negative number and zero otherwise; shifted once
    // more as unsigned, it spares the sign bit. Comparing doubles directly would break std::sort's
    // ordering requirement as soon as a NaN appeared.
    const auto b = std::bit_cast<std::int64_t>(x);
    return b ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(b >> 63) >> 1);
  };
  std::vector<double> v(muestras.begin(), muestras.end());
  std::sort(v.begin(), v.end(), [&](double a, double b) { return clave(a) < clave(b); });
  const auto m = v.size() / 2;
  if (v.size() % 2 == 1)
    return v[m];
  return (v[m - 1] + v[m]) / 2.0;
}

Reloj::duration duracion_de(double segundos) {
  // Written as a negation so that NaN also gives zero. The upper clamp below is needed because
  // converting an out-of-range double to an integer is undefined.
  if (!(segundos > 0))
    return Reloj::duration::zero();
  const double maximo = std::chrono::duration<double>(Reloj::duration::max()).count();
  if (segundos >= maximo)
    return Reloj::duration::max();
  return std::chrono::duration_cast<Reloj::duration>(std::chrono::duration<double>(segundos));
}

double segundos_medidos(Reloj::time_point inicio, Reloj::time_point fin) {
  // The floor of one nanosecond lets callers divide by the result.
  if (fin <= inicio)
    return 1e-9;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(fin - inicio).count();
  const double s = static_cast<double>(ns / 1'000'000'000) + static_cast<double>(ns % 1'000'000'000) / 1e9;
  return s <= 1e-9 ? 1e-9 : s;
}

// Rethrowing recovers the exception's type. The bad_alloc handler must come before std::exception,
// its base class, or it would never be reached.
std::string motivo_de_fallo(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    return std::string(tr("No hay memoria suficiente para la prueba."));
  } catch (const std::exception& x) {
    return texto::rellenar_plantilla(tr("La prueba falló: {motivo}"), {{"motivo", x.what()}});
  } catch (...) {
    return texto::rellenar_plantilla(tr("La prueba falló: {motivo}"), {{"motivo", "?"}});
  }
}

}  // namespace zidivur::medidas
