// The run protocol every runner follows: N scoped workers, each calls its hook, builds its data and makes
// one untimed unit; a barrier releases them together; each repeats its unit until the shared deadline or
// the cancel flag, and adds its own rate to the sum. A worker that fails, or one that could not be
// started, fails the whole call once every started worker has ended: no partial rate, and never
// std::terminate (a refused allocation is an answer, not the end of the program).
#pragma once

#include <barrier>
#include <chrono>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "medidas/lib.h"
#include "nucleo/resultado.h"

namespace zidivur::medidas {

// One unit of work: what it adds to the worker's count (1 call, its floating-point operations, its bytes)
// and its check value.
struct Paso {
  std::uint64_t cuenta = 0;
  std::uint64_t comprobacion = 0;
};

enum class Referencia {
  comparar,  // a unit whose check differs from the worker's first one is a mismatch
  ninguna,   // the memory workloads: their first pass only warms up
};

using Reloj = std::chrono::steady_clock;  // CLOCK_MONOTONIC on Linux

// Seconds as the run's duration: negative or NaN as 0 (every worker ends before its first timed unit),
// anything beyond the clock's range as its longest duration (the run then ends only by the cancel flag).
Reloj::duration duracion_de(double segundos);
// The seconds a worker's rate divides by: the time since the shared start, at least 10^-9.
double segundos_medidos(Reloj::time_point inicio, Reloj::time_point fin);
// The Spanish sentence for a failed worker: a refused allocation, or the worker's own message.
std::string motivo_de_fallo(std::exception_ptr e);

namespace detalle {

// The shared state of one run, borrowed by its workers.
class Carrera {
 public:
  explicit Carrera(std::ptrdiff_t hilos) : barrera_(hilos, Salida{this}) {}

  // Runs cuerpo(i, *this) on `hilos` scoped threads and returns once all have ended. A thread that cannot
  // be started counts as a failure and its place at the barrier is given up, so the started ones are not
  // left waiting for it.
  template <class Cuerpo>
  void correr(unsigned hilos, Cuerpo&& cuerpo) {
    std::vector<std::jthread> obreros;
    try {
      obreros.reserve(hilos);
    } catch (...) {
      fallar(std::current_exception());
      return;
    }
    for (unsigned i = 0; i < hilos; ++i) {
      try {
        obreros.emplace_back([this, i, &cuerpo] { proteger(i, cuerpo); });
      } catch (...) {
        fallar(std::current_exception());
        for (unsigned j = i; j < hilos; ++j)
          barrera_.arrive_and_drop();
        break;
      }
    }
  }

  // Each worker passes here once; the last one through sets the start instant before any is released.
  void esperar_salida() {
    barrera_.arrive_and_wait();
    en_barrera_propia() = true;
  }
  Reloj::time_point inicio() const { return inicio_; }
  bool fallida() const { return fallida_.load(std::memory_order_relaxed); }

  void fallar(std::exception_ptr e) {
    std::lock_guard l(m_);
    if (!fallo_)
      fallo_ = std::move(e);
    fallida_.store(true, std::memory_order_relaxed);
  }
  std::exception_ptr fallo() {
    std::lock_guard l(m_);
    return fallo_;
  }

  std::mutex& cerrojo() { return m_; }

 private:
  struct Salida {
    Carrera* c;
    void operator()() noexcept { c->inicio_ = Reloj::now(); }
  };

  static bool& en_barrera_propia() {
    thread_local bool pasada = false;
    return pasada;
  }

  template <class Cuerpo>
  void proteger(unsigned i, Cuerpo& cuerpo) {
    en_barrera_propia() = false;
    try {
      cuerpo(i, *this);
    } catch (...) {
      fallar(std::current_exception());
      // A worker that failed before the barrier gives up its place there, or the others would wait for it
      // for ever.
      if (!en_barrera_propia())
        barrera_.arrive_and_drop();
    }
  }

  std::barrier<Salida> barrera_;
  Reloj::time_point inicio_{};
  std::mutex m_;
  std::exception_ptr fallo_;
  std::atomic<bool> fallida_{false};
};

}  // namespace detalle

// The protocol with `hilos` workers (0 is taken as 1). fabrica(i) runs on worker i after its hook and
// makes the worker's object, which offers `Paso unidad()`; its first unit is untimed and, with
// Referencia::comparar, gives the check the later ones must repeat. Each worker adds cuenta / seconds /
// `divisor` to the sum (10^9 for GFLOPS and GB/s).
template <class Fabrica>
Resultado<Medida> correr_obreros(unsigned hilos, const Gancho& gancho, double segundos, double divisor,
                                 Referencia referencia, Fabrica&& fabrica) {
  if (hilos == 0)
    hilos = 1;
  const auto duracion = duracion_de(segundos);
  Medida suma;
  detalle::Carrera carrera(hilos);
  carrera.correr(hilos, [&](unsigned i, detalle::Carrera& c) {
    if (gancho)
      gancho();
    auto obrero = fabrica(i);
    const Paso primera = obrero.unidad();
    c.esperar_salida();
    if (c.fallida())
      return;
    const auto inicio = c.inicio();
    std::uint64_t cuenta = 0;
    std::uint64_t errores = 0;
    for (;;) {
      const auto ahora = Reloj::now();
      const auto transcurrido = ahora > inicio ? ahora - inicio : Reloj::duration::zero();
      if (transcurrido >= duracion || cancelar_prueba.load(std::memory_order_relaxed))
        break;
      const Paso p = obrero.unidad();
      cuenta += p.cuenta;
      if (referencia == Referencia::comparar && p.comprobacion != primera.comprobacion)
        ++errores;
    }
    const double s = segundos_medidos(inicio, Reloj::now());
    std::lock_guard l(c.cerrojo());
    suma.tasa += static_cast<double>(cuenta) / s / divisor;
    suma.errores += errores;
  });
  if (auto e = carrera.fallo())
    return fallo(motivo_de_fallo(e));
  return suma;
}

}  // namespace zidivur::medidas
