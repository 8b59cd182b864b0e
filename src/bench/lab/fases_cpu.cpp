// The processor phases of a lab run: "lab_cpu" (five workloads on one thread and on all threads, the vector
// rate, the cache-bound game workload and the single-thread clock), "lab_escala" (throughput against the
// thread count) and "lab_nucleos" (each physical core on its own).
#include <array>
#include <cmath>

#include "bench/lab/ejecucion.h"

namespace zidivur::bench {
namespace {

using medidas::TipoCpu;

// Indexed by the numeric value of TipoCpu, like the references below, so the order of both tables
// must follow the enum. The names become part of the data keys that the scoring looks up.
constexpr std::array<std::string_view, 5> nombres = {"comprimir", "resumenes", "fisica", "logica", "juego"};
// The rates of the reference machine in the runners' units: a rate equal to its kind's scores 1000.
constexpr std::array<double, 5> referencias = {4809.6, 5817.4, 9314.0, 2985.4, 9732.5};
constexpr double referencia_juego = 9732.5;

// Linear in the rate: 2404.8 for kind 0 is half its reference and scores 500.
double puntos(double tasa, std::size_t tipo) {
  return tasa / referencias[tipo] * 1000;
}

// The best of a test's tries: NaN results do not count, no valid result is 0.
struct Mejor {
  double v = 0;
  void operator()(double x) {
    if (x > v)
      v = x;
  }
};

// A runner's rate, its wrong results added to the processor part's count.
Resultado<double> tasa(Ejecucion& e, Resultado<medidas::Medida> r) {
  // A failed run passes its error on and leaves the count as it was.
  if (!r)
    return std::unexpected(r.error());
  e.errores_cpu += r->errores;
  return r->tasa;
}

// Unwraps a rate into a new constant, or returns the error from the enclosing function. It expands
// to several statements and declares two names, so it needs a braced block and a function that
// returns a Resultado.
#define ZIDIVUR_TASA(var, llamada)       \
  auto var##_r = tasa(e, llamada);       \
  if (!var##_r)                          \
    return std::unexpected(var##_r.error()); \
  const double var = *var##_r

// Only the best rate is kept, but the wrong results of all three tries are counted. The first
// failure ends the series.
Resultado<double> mejor_de_tres(Ejecucion& e, const std::function<Resultado<medidas::Medida>()>& prueba) {
  Mejor m;
  for (int i = 0; i < 3; ++i) {
    ZIDIVUR_TASA(t, prueba());
    m(t);
  }
  return m.v;
}

// Powers of two below the thread count, then the count itself: 12 gives 1, 2, 4, 8, 12, and 8
// gives 1, 2, 4, 8 without a repeated 8.
std::vector<std::uint32_t> cuentas_de_hilos(std::uint32_t hilos) {
  if (hilos < 2)
    return {hilos};
  std::vector<std::uint32_t> r;
  for (std::uint32_t t = 1; t < hilos; t *= 2)
    r.push_back(t);
  r.push_back(hilos);
  return r;
}

Afinidad cpu_baja(const NucleoFisico& n) {
  return primera_cpu({n.bloque, n.mascara});
}

double una_decimal(double x) {
  return redondear(x, 1);
}

Resultado<void> lab_escala(Ejecucion& e) {
  const auto& c = e.m.corredores;
  const auto cuentas = cuentas_de_hilos(e.hilos);
  for (std::uint32_t k = 0; k < cuentas.size() && !e.parada(); ++k) {
    const auto t = cuentas[k];
    e.progreso("lab_escala", e.av.escala(k, static_cast<std::uint32_t>(cuentas.size())));
    std::array<double, 5> p{};
    for (std::size_t tipo = 0; tipo < 5; ++tipo) {
      ZIDIVUR_TASA(x, c.carga(static_cast<TipoCpu>(tipo), t, std::nullopt, 0.4));
      p[tipo] = puntos(x, tipo);
    }
    // The flag may have gone up during the five runs, which then stopped early. Their point is
    // dropped, so the curve holds only counts measured in full.
    if (e.parada())
      break;
    e.lab.escalado.push_back({t, static_cast<float>(una_decimal(media_geometrica(p)))});
  }
  return {};
}

// Three of the five kinds run on one CPU of each core in turn, so these scores compare cores with
// each other and not with the five-kind mean of the whole processor.
Resultado<void> lab_nucleos(Ejecucion& e) {
  const auto& c = e.m.corredores;
  const auto& nucleos = e.topo.nucleos;
  for (std::uint32_t k = 0; k < nucleos.size() && !e.parada(); ++k) {
    e.progreso("lab_nucleos", e.av.nucleo(k));
    const auto cpu = cpu_baja(nucleos[k]);
    std::array<double, 3> p{};
    std::size_t i = 0;
    for (const auto tipo : {TipoCpu::compresion, TipoCpu::cuerpos, TipoCpu::rejilla}) {
      ZIDIVUR_TASA(x, c.carga(tipo, 1, cpu, 0.3));
      p[i++] = puntos(x, static_cast<std::size_t>(tipo));
    }
    // Two levels of absence: a failed runner ends the phase, while a clock that could not be read
    // only leaves mhz unset for this core.
    auto reloj = c.reloj(50, cpu);
    if (!reloj)
      return std::unexpected(reloj.error());
    if (e.parada())
      break;
    NucleoLab n;
    // The position in the topology's list, counted from 0.
    n.n = k;
    n.clase = nucleos[k].clase;
    n.puntos = static_cast<float>(una_decimal(media_geometrica(p)));
    // Clamped before the cast, because converting a double outside the range of the integer type
    // is undefined.
    if (*reloj)
      n.mhz = static_cast<std::uint32_t>(std::clamp(std::round(**reloj), 0.0, 4'294'967'295.0));
    e.lab.nucleos.push_back(n);
  }
  return {};
}

}  // namespace

// Warms up, repeats the whole set of workloads e.r times, records the data points and then runs
// the scaling and per-core phases. The user's cancel during the repetitions ends in a failure
// before anything is recorded, whereas a heat stop goes on with the values gathered so far.
Resultado<void> fases_cpu(Ejecucion& e) {
  const auto& c = e.m.corredores;
  const auto& grupos = e.topo.grupos;
  auto& comp = *e.comp;
  comp.etiquetar(Carga::todos);
  e.progreso("lab_cpu", 0.0);
  {
    // The warm-up's rate is discarded, though its wrong results still count as processor errors.
    ZIDIVUR_TASA(calentar, c.cpu(TipoCpu::compresion, e.hilos, std::nullopt, 3.0));
    (void)calentar;
  }
  // Chosen once, so that the runs on one thread and on all threads use the same size in every
  // repetition.
  const auto mb = mb_juego_cache(e.topo.dominios);

  // One list per workload kind with one entry per repetition; the cut after a heat stop and the
  // per-repetition means rely on equal positions meaning the same repetition.
  std::array<std::vector<double>, 5> uno, todos;
  std::vector<double> flops_uno, flops_todos, cache_uno, cache_todos, relojes;
  std::uint32_t hechas = 0;      // workload runs completed, for the bar
  std::uint32_t interrumpida = 0;  // the repetition in which the flag was found set
  for (std::uint32_t rep = 1; rep <= e.r; ++rep) {
    comp.etiquetar(Carga::uno);
    for (std::size_t tipo = 0; tipo < 5; ++tipo) {
      Mejor m;
      // The single-thread figure is the best over the CPU groups, so the slower groups of a mixed
      // processor do not lower it.
      for (const auto& g : grupos) {
        e.progreso("lab_cpu", e.av.cpu(hechas));
        const auto t = static_cast<TipoCpu>(tipo);
        if (t != TipoCpu::particulas) {
          ZIDIVUR_TASA(x, c.carga(t, 1, g, 2.0));
          m(x);
        } else {
          // This kind gets three short tries in place of one run of 2.0, and the best one stands
          // for the group.
          auto x = mejor_de_tres(e, [&] { return c.carga(t, 1, g, 0.6); });
          if (!x)
            return std::unexpected(x.error());
          m(*x);
        }
        ++hechas;
      }
      uno[tipo].push_back(puntos(m.v, tipo));
    }
    Mejor mf;
    for (const auto& g : grupos) {
      ZIDIVUR_TASA(x, c.flops(1, g, 1.0));
      mf(x);
      ++hechas;
      // Read on the same group right after its vector run. It is not counted in hechas, because
      // the bar's total has no step for it.
      auto mhz = c.reloj(60, g);
      if (!mhz)
        return std::unexpected(mhz.error());
      if (*mhz)
        relojes.push_back(**mhz);
    }
    flops_uno.push_back(mf.v);
    Mejor mc;
    for (const auto& g : grupos) {
      auto x = mejor_de_tres(e, [&] { return c.juego_cache(mb, 1, g, 0.6); });
      if (!x)
        return std::unexpected(x.error());
      mc(*x);
      ++hechas;
    }
    cache_uno.push_back(mc.v / referencia_juego * 1000);

    comp.etiquetar(Carga::todos);
    for (std::size_t tipo = 0; tipo < 5; ++tipo) {
      e.progreso("lab_cpu", e.av.cpu(hechas));
      auto x = mejor_de_tres(e, [&] { return c.carga(static_cast<TipoCpu>(tipo), e.hilos, std::nullopt, 0.4); });
      if (!x)
        return std::unexpected(x.error());
      ++hechas;
      todos[tipo].push_back(puntos(*x, tipo));
    }
    auto f = mejor_de_tres(e, [&] { return c.flops(e.hilos, std::nullopt, 0.4); });
    if (!f)
      return std::unexpected(f.error());
    ++hechas;
    flops_todos.push_back(*f);
    e.progreso("lab_cpu", e.av.cpu(hechas));
    auto j = mejor_de_tres(e, [&] { return c.juego_cache(mb, e.hilos, std::nullopt, 0.4); });
    if (!j)
      return std::unexpected(j.error());
    ++hechas;
    cache_todos.push_back(*j / referencia_juego * 1000);
    // Tested only here, once every list has its entry for this repetition. With the flag set the
    // runners return early, so the rest of the repetition passes quickly.
    if (e.parada()) {
      interrumpida = rep;
      break;
    }
  }
  if (e.cancelada())
    return fallo(texto_cancelada());
  // A heat stop after the first repetition drops the interrupted one; in the first, its values are all
  // there is.
  if (comp.parada_por_calor.load() && interrumpida > 1) {
    // A flag found in repetition 3 keeps the first 2 entries. The min stops resize from
    // lengthening a shorter list with zeros.
    const auto cortar = [&](std::vector<double>& v) { v.resize(std::min<std::size_t>(v.size(), interrumpida - 1)); };
    for (auto* v : {&flops_uno, &flops_todos, &cache_uno, &cache_todos})
      cortar(*v);
    for (std::size_t tipo = 0; tipo < 5; ++tipo) {
      cortar(uno[tipo]);
      cortar(todos[tipo]);
    }
  }

  for (std::size_t tipo = 0; tipo < 5; ++tipo) {
    const std::string base = "cpu." + std::string(nombres[tipo]);
    e.anotar(base + ".1", uno[tipo], "pts");
    e.anotar(base + ".n", todos[tipo], "pts");
  }
  e.anotar("cpu.vectorial.1", flops_uno, "GFLOPS");
  e.anotar("cpu.vectorial.n", flops_todos, "GFLOPS");
  e.anotar("cpu.juego_cache.1", cache_uno, "pts");
  e.anotar("cpu.juego_cache.n", cache_todos, "pts");
  // Turns the lists by kind into one geometric mean per repetition, so the noise of the combined
  // figures is the spread between whole repetitions. A kind without a value counts as 0, which
  // makes that mean 0.
  const auto por_repeticion = [](const std::array<std::vector<double>, 5>& listas) {
    std::vector<double> r;
    for (std::size_t j = 0; j < listas[0].size(); ++j) {
      std::array<double, 5> x{};
      for (std::size_t tipo = 0; tipo < 5; ++tipo)
        x[tipo] = j < listas[tipo].size() ? listas[tipo][j] : 0;
      r.push_back(media_geometrica(x));
    }
    return r;
  };
  e.anotar("cpu.un_nucleo", por_repeticion(uno), "pts");
  e.anotar("cpu.todos", por_repeticion(todos), "pts");
  if (!relojes.empty()) {
    const double mayor = *std::max_element(relojes.begin(), relojes.end());
    // The highest clock goes in as a single sample, so its noise is 0.
    e.anotar("cpu.mhz_1", std::span(&mayor, 1), "MHz");
  }
  e.fila("Juego en caché", texto_entero(mb) + " MB");
  comp.etiquetar(Carga::uno);
  // Called after each phase and before the next one starts, so that a heat stop is put down to the
  // phase in which it happened.
  e.notar_calor("lab_cpu");

  // When the heat stop has already set the flag, this phase and the next skip their loops and
  // succeed with empty lists.
  if (auto r = lab_escala(e); !r)
    return r;
  e.notar_calor("lab_escala");
  if (auto r = lab_nucleos(e); !r)
    return r;
  e.notar_calor("lab_nucleos");
  return {};
}

}  // namespace zidivur::bench
