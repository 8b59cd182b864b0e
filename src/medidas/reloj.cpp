/*
 * Estimates a core's clock by timing additions whose cycle count is known. One worker runs its
 * hook, warms up, sizes the timed call from a second run, then repeats that call until the window
 * closes or the run is cancelled. The shortest time is converted to MHz.
 */
#include "medidas/reloj.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numeric>
#include <vector>

namespace zidivur::medidas {

Reloj::duration bucle_sumas(std::uint64_t n) {
  const auto antes = Reloj::now();
  // Zero must skip the loop: the decrement comes before the test, so the counter would wrap and
  // run 2^64 times.
  if (n > 0) {
    std::uint64_t x = 1;
    std::uint64_t cuenta = n;
    // Each addition waits for the one before: ten cycles an iteration, the decrement and the branch
    // running beside them. The memory clobber keeps the chain between the two clock readings.
    __asm__ volatile(
        "1:\n\t"
        "addq %0, %0\n\t"
        "addq %0, %0\n\t"
        "addq %0, %0\n\t"
        "addq %0, %0\n\t"
        "addq %0, %0\n\t"
        "addq %0, %0\n\t"
        "addq %0, %0\n\t"
        "addq %0, %0\n\t"
        "addq %0, %0\n\t"
        "addq %0, %0\n\t"
        "decq %1\n\t"
        "jnz 1b\n\t"
        : "+r"(x), "+r"(cuenta)
        :
        : "cc", "memory");
  }
  const auto despues = Reloj::now();
  return despues > antes ? despues - antes : Reloj::duration::zero();
}

std::uint64_t iteraciones_calibradas(double segundos) {
  // 200,000 iterations in 0.5 ms give 400 / 0.0005 = 800,000 iterations, or 2 ms. The floor on the
  // time avoids dividing by zero.
  const double n = 400.0 / std::max(segundos, 1e-7);
  // 2^64 as a double: anything from there on saturates.
  constexpr double tope = 18446744073709551616.0;
  const std::uint64_t r = !(n < tope) ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(n);
  return std::max<std::uint64_t>(r, 10'000);
}

std::optional<double> mhz_de(std::uint64_t n, double mejor) {
  // The largest double is medir_reloj's starting value, so it means that no call was timed.
  if (!(mejor > 0) || !(mejor < std::numeric_limits<double>::max()))
    return std::nullopt;
  // 800,000 iterations in 2 ms are 8 million cycles, hence 4,000 MHz.
  const double mhz = static_cast<double>(n) * 10.0 / mejor / 1e6;
  if (!(mhz <= 7000))
    return std::nullopt;
  return mhz;
}

Resultado<std::optional<double>> medir_reloj(std::uint64_t ms, const Gancho& gancho) {
  std::vector<double> lista;
  detalle::Carrera carrera(1);
  carrera.correr(1, [&](unsigned, detalle::Carrera& c) {
    if (gancho)
      gancho();
    c.esperar_salida();
    const auto ventana = std::chrono::milliseconds(std::max<std::uint64_t>(ms, 4));
    auto segundos = [](Reloj::duration d) { return std::chrono::duration<double>(d).count(); };
    (void)bucle_sumas(200'000);
    const std::uint64_t n = iteraciones_calibradas(segundos(bucle_sumas(200'000)));
    const auto limite = Reloj::now() + ventana;
    double mejor = std::numeric_limits<double>::max();
    while (Reloj::now() < limite && !cancelar_prueba.load(std::memory_order_relaxed)) {
      // Interruptions can only lengthen a call, so the minimum is the closest to the undisturbed
      // speed.
      const double t = segundos(bucle_sumas(n));
      if (!std::isnan(t))
        mejor = std::min(mejor, t);
    }
    if (const auto mhz = mhz_de(n, mejor)) {
      std::lock_guard l(c.cerrojo());
      lista.push_back(*mhz);
    }
  });
  if (auto e = carrera.fallo())
    return fallo(motivo_de_fallo(e));
  // No value is still a success; only an exception from the worker is an error.
  if (lista.empty())
    return std::optional<double>();
  return std::optional<double>(std::accumulate(lista.begin(), lista.end(), 0.0) / static_cast<double>(lista.size()));
}

}  // namespace zidivur::medidas
