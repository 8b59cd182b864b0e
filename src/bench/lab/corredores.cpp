#include "bench/lab/corredores.h"

#include <sched.h>
#include <sys/resource.h>

#include <barrier>
#include <chrono>
#include <thread>

#include "medidas/lab.h"
#include "medidas/lib.h"
#include "medidas/reloj.h"

namespace zidivur::bench {
namespace {

medidas::Gancho gancho_de(const Afinidad& a) {
  if (!a)
    return {};
  return medidas::gancho_anclar(a->bloque, a->mascara);
}

}  // namespace

void anclar(const Afinidad& a) {
  if (a)
    medidas::anclar_hilo(a->bloque, a->mascara);
}

std::optional<ConjuntoCpu> cpu_propia(const NucleoFisico& n) {
  // The same fixed 1024-CPU set anclar_hilo asks for.
  cpu_set_t propias;
  CPU_ZERO(&propias);
  if (::sched_getaffinity(0, sizeof(propias), &propias) != 0)
    return std::nullopt;
  for (unsigned b = 0; b < 64; ++b) {
    const std::uint64_t cpu = std::uint64_t{n.bloque} * 64 + b;
    if ((n.mascara >> b & 1) && cpu < CPU_SETSIZE && CPU_ISSET(static_cast<int>(cpu), &propias))
      return ConjuntoCpu{n.bloque, std::uint64_t{1} << b};
  }
  return std::nullopt;
}

std::optional<double> medir_latencia_par(const NucleoFisico& a, const NucleoFisico& b) {
  using Reloj = std::chrono::steady_clock;
  // Only CPUs this thread may run on: a CPU outside the mask taskset or the cgroup gave the program is
  // another program's, and a ping there measures its load, not the cache line's trip.
  const auto cpu_a = cpu_propia(a), cpu_b = cpu_propia(b);
  if (!cpu_a || !cpu_b || *cpu_a == *cpu_b)
    return std::nullopt;
  std::atomic<std::uint64_t> contador{0};
  std::atomic<bool> parar{false};
  std::barrier<> barrera(2);
  const auto gancho_b = gancho_de(cpu_b);
  std::jthread pareja([&] { medidas::responder_ping(gancho_b, barrera, contador, parar); });
  anclar(cpu_a);
  barrera.arrive_and_wait();
  const auto cancelada = [] { return medidas::cancelar_prueba.load(std::memory_order_relaxed); };
  // A wait that spins this long is no cache line's trip (one way between sockets is well under a microsecond,
  // a thousand pause hints are several): the partner is off its CPU, taken by another program or sharing this
  // one, and the burst measures the scheduler. Such a burst is not counted. Past the second threshold the
  // deadline is looked at too, so a burst is left at the window's end or a cancel instead of taking seconds.
  constexpr std::uint32_t vueltas_de_sobra = 1u << 10;
  constexpr std::uint32_t vueltas_largas = 1u << 14;
  std::uint64_t k = 0;
  bool pendiente = false;  // k + 1 stored, its answer not yet seen (a burst left at a window's end)
  bool estropeada = false;
  const auto esperar_respuesta = [&](Reloj::time_point limite) {
    for (std::uint32_t vuelta = 1; contador.load(std::memory_order_acquire) != k + 2; ++vuelta) {
      __builtin_ia32_pause();
      if (vuelta >= vueltas_de_sobra)
        estropeada = true;
      if (vuelta % vueltas_largas == 0 && (Reloj::now() >= limite || cancelada()))
        return false;
    }
    return true;
  };
  // This thread taken off its CPU during a burst spoils it the same way, while the partner may well have
  // answered at once: the system counts it (involuntary context switches).
  const auto desalojos = [] {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return u.ru_nivcsw;
  };
  double mejor = 0;
  // On a busy machine a whole window can pass without one clean burst, the two threads never on their CPUs
  // together long enough: the window is tried again, for up to a second, before the pair is given up as not
  // measured.
  constexpr int ventanas = 64;
  for (int v = 0; v < ventanas && mejor == 0 && !cancelada(); ++v) {
    const auto limite = Reloj::now() + std::chrono::milliseconds(15);
    bool dejada = false;
    while (!dejada && Reloj::now() < limite && !cancelada()) {
      estropeada = false;
      const auto antes = desalojos();
      const auto t0 = Reloj::now();
      for (int i = 0; i < 2000; ++i) {
        if (!pendiente) {
          contador.store(k + 1, std::memory_order_release);
          pendiente = true;
        }
        if (!esperar_respuesta(limite)) {
          dejada = true;
          break;
        }
        pendiente = false;
        k += 2;
      }
      const auto t1 = Reloj::now();
      if (dejada)
        break;
      if (estropeada || desalojos() != antes)
        continue;
      const auto ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
      const double ida = ns / 2000.0 * 0.5;
      if (mejor == 0 || ida < mejor)
        mejor = ida;
    }
  }
  parar.store(true, std::memory_order_release);
  if (mejor > 0)
    return mejor;
  return std::nullopt;
}

Corredores corredores_reales() {
  Corredores c;
  c.cpu = [](medidas::TipoCpu tipo, unsigned hilos, const Afinidad& a, double s) {
    return medidas::probar_cpu(tipo, nullptr, hilos, gancho_de(a), s);
  };
  c.carga = [](medidas::TipoCpu tipo, unsigned hilos, const Afinidad& a, double s) {
    return medidas::probar_carga(tipo, hilos, gancho_de(a), s);
  };
  c.juego_cache = [](std::size_t mb, unsigned hilos, const Afinidad& a, double s) {
    return medidas::probar_juego_cache(mb, hilos, gancho_de(a), s);
  };
  c.flops = [](unsigned hilos, const Afinidad& a, double s) { return medidas::probar_flops(hilos, gancho_de(a), s); };
  c.reloj = [](std::uint64_t ms, const Afinidad& a) { return medidas::medir_reloj(ms, gancho_de(a)); };
  c.latencia_par = medir_latencia_par;
  c.bloque = [](std::size_t mb) { return medidas::reservar_bloque_ram(mb); };
  c.cadena = [](std::size_t bytes) -> Resultado<CadenaLab> {
    auto r = medidas::cadena_latencia(bytes);
    if (!r)
      return std::unexpected(r.error());
    return std::make_shared<const medidas::Cadena>(std::move(*r));
  };
  c.ram = [](std::span<std::uint64_t> b, medidas::TipoRam tipo, unsigned hilos, const Afinidad& a, double s) {
    return medidas::probar_ram(b, tipo, hilos, gancho_de(a), s);
  };
  c.latencia = [](const medidas::Cadena& cadena, double s) {
    return medidas::medir_latencia(cadena, medidas::cancelar_prueba, s).ns;
  };
  c.carga_lectura = [](const Afinidad& a, const std::atomic<bool>& hecho, std::span<const std::uint64_t> pieza) {
    medidas::hilo_carga_lectura(gancho_de(a), hecho, pieza);
  };
  c.latencia_pausa = [](const Afinidad& a, const medidas::Cadena& cadena, double s) {
    return medidas::latencia_tras_pausa(gancho_de(a), cadena, s).ns;
  };
  return c;
}

}  // namespace zidivur::bench
