// The lab run's own time: a whole run (processor and memory, one repetition, on a two-chiplet topology of
// eight cores and sixteen threads) whose runners only wait out their durations, scaled down by `escala`,
// against the sum of what they waited. What is left is the run's own work: its threads per core pair and per
// placement, the loaded latency's load threads, the sensor thread, the progress, the records and the end;
// not the timed loops and not their data (the blocks and chains are small stand-ins). Goal: under 1 %.
// Three runs; the figure is the median. Then a real run of the memory phase and, right after it in the same
// program, likwid-bench's load, store and copy_mem_sse with the run's thread count: the run's "ram.lectura",
// "ram.escritura" and "ram.copia" (the copy doubled: likwid counts loads and stores) against them, goal
// within ±5 %. `--sin-real` leaves the real run out.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "bench/lab/prueba.h"
#include "medidas/lib.h"
#include "medidas/ram.h"
#include "likwid.h"
#include "mediana.h"

namespace {
using namespace zidivur;
using namespace zidivur::bench;
using Reloj = std::chrono::steady_clock;

// A fifth of each duration keeps a run near fourteen seconds; the run's own work does not shrink with it,
// so the figure is, if anything, pessimistic.
constexpr double escala = 0.2;

struct Espera {
  std::mutex m;
  Reloj::duration total{};
  void segundos(double s) {
    const auto t0 = Reloj::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(s * escala));
    const auto d = Reloj::now() - t0;
    std::lock_guard l(m);
    total += d;
  }
};

Topologia dos_chiplets() {
  Topologia t;
  for (std::uint64_t i = 0; i < 8; ++i)
    t.nucleos.push_back({(std::uint64_t{1} << i) | (std::uint64_t{1} << (i + 8)), 0, 0});
  t.dominios = {{0, 0x0F0F, 32u << 20}, {0, 0xF0F0, 32u << 20}};
  t.grupos = {ConjuntoCpu{0, 0x0F0F}, ConjuntoCpu{0, 0xF0F0}};
  return t;
}

MundoPrueba mundo(Espera& e) {
  MundoPrueba w;
  auto& c = w.corredores;
  const auto medida = [&e](double s) {
    e.segundos(s);
    return Resultado<medidas::Medida>(medidas::Medida{1000, 0});
  };
  c.cpu = [=](medidas::TipoCpu, unsigned, const Afinidad&, double s) { return medida(s); };
  c.carga = c.cpu;
  c.juego_cache = [=](std::size_t, unsigned, const Afinidad&, double s) { return medida(s); };
  c.flops = [=](unsigned, const Afinidad&, double s) { return medida(s); };
  c.reloj = [&e](std::uint64_t ms, const Afinidad&) {
    e.segundos(static_cast<double>(ms) / 1000);
    return Resultado<std::optional<double>>(std::optional<double>(4500));
  };
  c.latencia_par = [&e](const NucleoFisico&, const NucleoFisico&) {
    e.segundos(0.015);
    return 40.0;
  };
  c.bloque = [](std::size_t) { return Resultado<Bloque>(Bloque(4096)); };
  c.cadena = [](std::size_t) -> Resultado<CadenaLab> {
    auto k = medidas::cadena_latencia(4096);
    if (!k)
      return std::unexpected(k.error());
    return std::make_shared<const medidas::Cadena>(std::move(*k));
  };
  c.ram = [&e](std::span<std::uint64_t>, medidas::TipoRam, unsigned, const Afinidad&, double s) {
    e.segundos(s);
    return Resultado<double>(50.0);
  };
  c.latencia = [&e](const medidas::Cadena&, double s) {
    e.segundos(s);
    return 80.0;
  };
  c.carga_lectura = [](const Afinidad&, const std::atomic<bool>& hecho, std::span<const std::uint64_t>) {
    while (!hecho.load())
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  };
  c.latencia_pausa = [&e](const Afinidad&, const medidas::Cadena&, double s) {
    e.segundos(0.1 + s);
    return 120.0;
  };
  // The sensor thread runs as on a machine with sensors, at its own period.
  w.sensores.detectar = [] { return true; };
  w.sensores.leer = [] { return LecturaViva{.temp = 60.0f}; };
  w.sensores.servicio = [] { return std::optional<sensores::Datos>(); };
  w.sensores.mhz = [] { return std::vector<float>(16, 4000.0f); };
  w.entorno = [] { return EntornoBench{.ram_libre_gb = 16, .hilos = 16}; };
  w.topologia = dos_chiplets;
  w.servicio = [] { return std::optional<sensores::Datos>(); };
  w.perfil = [] { return std::optional<std::string>(); };
  w.instrucciones = [] { return std::string("avx2"); };
  w.hay_juego = [] { return false; };
  w.progreso = [](std::string_view, float) {};
  return w;
}

}  // namespace

// The real memory phase against likwid-bench on the same thread count.
void memoria_real() {
  medidas::cancelar_prueba = false;
  auto w = mundo_real();
  const auto r = pasar_prueba_lab(hw::Hw{}, {.ram = true, .repeticiones = 1}, w);
  if (!r) {
    std::printf("la prueba real falló: %s\n", r.error().c_str());
    return;
  }
  const auto dato = [&](std::string_view id) {
    for (const auto& d : r->datos)
      if (d.id == id)
        return d.valor;
    return 0.0;
  };
  const auto hilos = static_cast<unsigned>(r->hilos);
  const std::tuple<const char*, const char*, double> tipos[] = {
      {"ram.lectura", "load", 1}, {"ram.escritura", "store", 1}, {"ram.copia", "copy_mem_sse", 2}};
  for (const auto& [clave, kernel, factor] : tipos) {
    const double nuestro = dato(clave) * factor;
    const double base = perf::likwid(kernel, hilos);
    if (base <= 0 || nuestro <= 0) {
      std::printf("%s: sin cifra (¿falta likwid? scripts/setup lo instala)\n", clave);
      continue;
    }
    std::printf("%s, %u hilos: %.2f GB/s / likwid-bench %s %.2f GB/s = %.3f (meta 0.95–1.05)\n", clave, hilos,
                nuestro, kernel, base, nuestro / base);
  }
}

int main(int argc, char** argv) {
  const bool real = !(argc > 1 && std::string_view(argv[1]) == "--sin-real");
  std::vector<double> propias;
  for (int i = 0; i < 3; ++i) {
    Espera e;
    const auto w = mundo(e);
    medidas::cancelar_prueba = false;
    const auto t0 = Reloj::now();
    const auto r = pasar_prueba_lab(hw::Hw{}, {.cpu = true, .ram = true, .repeticiones = 1}, w);
    const auto total = Reloj::now() - t0;
    if (!r) {
      std::fprintf(stderr, "la prueba falló: %s\n", r.error().c_str());
      return 1;
    }
    const double esperado = std::chrono::duration<double>(e.total).count();
    const double propio = std::chrono::duration<double>(total).count() - esperado;
    propias.push_back(propio / esperado);
    std::printf("ronda %d: %.3f s esperados, %.4f s propios\n", i + 1, esperado, propio);
  }
  const double m = perf::mediana(propias);
  std::printf("tiempo propio de la prueba / duraciones: %.3f %% (objetivo < 1 %%)\n", m * 100);
  if (real)
    memoria_real();
  return 0;
}
