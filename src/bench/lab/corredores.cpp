#include "bench/lab/corredores.h"

#include <barrier>
#include <chrono>
#include <thread>

#include "bench/lab.h"
#include "bench/lib.h"
#include "bench/reloj.h"

namespace zidivur::bench {
namespace {

medidas::Gancho gancho_de(const Afinidad& a) {
  if (!a)
    return {};
  return medidas::gancho_anclar(a->bloque, a->mascara);
}

Afinidad cpu_baja(const NucleoFisico& n) {
  return primera_cpu({n.bloque, n.mascara});
}

}  // namespace

void anclar(const Afinidad& a) {
  if (a)
    medidas::anclar_hilo(a->bloque, a->mascara);
}

double medir_latencia_par(const NucleoFisico& a, const NucleoFisico& b) {
  using Reloj = std::chrono::steady_clock;
  std::atomic<std::uint64_t> contador{0};
  std::atomic<bool> parar{false};
  std::barrier<> barrera(2);
  const auto gancho_b = gancho_de(cpu_baja(b));
  std::jthread pareja([&] { medidas::responder_ping(gancho_b, barrera, contador, parar); });
  anclar(cpu_baja(a));
  barrera.arrive_and_wait();
  const auto limite = Reloj::now() + std::chrono::milliseconds(15);
  double mejor = 0;
  std::uint64_t k = 0;
  // A wait that spins this long is no cache line's trip: both threads share one CPU (the process may use
  // fewer than the two asked for) and every answer waits for the scheduler. The burst is then left at the
  // window's end or a cancel, uncounted, instead of taking seconds.
  constexpr std::uint32_t vueltas_largas = 1u << 14;
  bool dejada = false;
  while (!dejada && Reloj::now() < limite && !medidas::cancelar_prueba.load(std::memory_order_relaxed)) {
    const auto t0 = Reloj::now();
    for (int i = 0; i < 2000 && !dejada; ++i) {
      contador.store(k + 1, std::memory_order_release);
      for (std::uint32_t vuelta = 1; contador.load(std::memory_order_acquire) != k + 2; ++vuelta) {
        __builtin_ia32_pause();
        if (vuelta % vueltas_largas == 0 &&
            (Reloj::now() >= limite || medidas::cancelar_prueba.load(std::memory_order_relaxed))) {
          dejada = true;
          break;
        }
      }
      k += 2;
    }
    if (dejada)
      break;
    const auto ns = std::chrono::duration<double, std::nano>(Reloj::now() - t0).count();
    const double ida = ns / 2000.0 * 0.5;
    if (mejor == 0 || ida < mejor)
      mejor = ida;
  }
  parar.store(true, std::memory_order_release);
  return mejor;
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
