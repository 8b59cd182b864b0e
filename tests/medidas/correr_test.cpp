// The run protocol shared by every runner: thread counts, durations, the cancel flag, the hook, failing
// workers, and the median.
#include "medidas/correr.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "medidas/cpu.h"
#include "medidas/lab.h"
#include "medidas/ram.h"
#include "medidas/reloj.h"
#include "cancelar.h"

namespace zidivur::medidas {
namespace {

// The runners as the lab calls them, on the smallest data that still runs their workloads.
struct Corredor {
  const char* nombre;
  std::function<Resultado<Medida>(unsigned hilos, const Gancho&, double segundos)> correr;
};

std::vector<std::uint64_t>& bloque_pequeno() {
  static std::vector<std::uint64_t> b(4096, 1);
  return b;
}

Resultado<Medida> como_medida(Resultado<double> r) {
  if (!r)
    return std::unexpected(r.error());
  return Medida{*r, 0};
}

std::vector<Corredor> corredores() {
  std::vector<Corredor> r;
  for (int k = 0; k < 4; ++k)
    r.push_back({"probar_carga", [k](unsigned h, const Gancho& g, double s) {
                   return probar_carga(static_cast<TipoCpu>(k), h, g, s);
                 }});
  r.push_back({"probar_juego_cache", [](unsigned h, const Gancho& g, double s) {
                 return probar_juego_cache(1, h, g, s);
               }});
  r.push_back({"probar_flops", [](unsigned h, const Gancho& g, double s) { return probar_flops(h, g, s); }});
  for (int k = 0; k < 3; ++k)
    r.push_back({"probar_ram", [k](unsigned h, const Gancho& g, double s) {
                   return como_medida(probar_ram(bloque_pequeno(), static_cast<TipoRam>(k), h, g, s));
                 }});
  return r;
}

TEST(Corredores, CeroHilosCorreUnObreroYCeroSegundosDanTasaCero) {
  for (const auto& c : corredores()) {
    std::atomic<int> llamadas{0};
    const auto r = c.correr(0, [&] { ++llamadas; }, 0.0);
    ASSERT_TRUE(r) << c.nombre << ": " << r.error();
    EXPECT_EQ(llamadas.load(), 1) << c.nombre;
    EXPECT_EQ(r->tasa, 0.0) << c.nombre;
    EXPECT_EQ(r->errores, 0u) << c.nombre;
  }
}

TEST(Corredores, ConLaCancelacionPuestaVuelvenEnseguidaSinTasa) {
  CancelarDurante cancelada;
  for (const auto& c : corredores()) {
    const auto antes = Reloj::now();
    const auto r = c.correr(2, {}, 30.0);
    ASSERT_TRUE(r) << c.nombre << ": " << r.error();
    EXPECT_EQ(r->tasa, 0.0) << c.nombre;
    EXPECT_LT(Reloj::now() - antes, std::chrono::seconds(10)) << c.nombre;
  }
  // The clock's window ends with it too: no timed call, no value.
  const auto antes = Reloj::now();
  const auto reloj = medir_reloj(30'000, {});
  ASSERT_TRUE(reloj);
  EXPECT_FALSE(reloj->has_value());
  EXPECT_LT(Reloj::now() - antes, std::chrono::seconds(10));
}

TEST(Corredores, UnaPasadaBreveCuentaAlgoYNingunError) {
  for (const auto& c : corredores()) {
    const auto r = c.correr(2, {}, 0.02);
    ASSERT_TRUE(r) << c.nombre << ": " << r.error();
    EXPECT_GT(r->tasa, 0.0) << c.nombre;
    EXPECT_TRUE(std::isfinite(r->tasa)) << c.nombre;
    EXPECT_EQ(r->errores, 0u) << c.nombre;
  }
}

std::set<int> cpus_del_hilo() {
  cpu_set_t c;
  CPU_ZERO(&c);
  ::sched_getaffinity(0, sizeof(c), &c);
  std::set<int> r;
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &c))
      r.insert(i);
  return r;
}

TEST(Corredores, ElGanchoAnclaCadaObreroYNoAlQueLlama) {
  const auto propias = cpus_del_hilo();
  ASSERT_FALSE(propias.empty());
  const int cpu = *propias.rbegin();
  const auto anclar = gancho_anclar(static_cast<std::uint32_t>(cpu / 64), std::uint64_t{1} << (cpu % 64));
  for (const auto& c : corredores()) {
    std::mutex m;
    std::vector<std::set<int>> vistas;
    std::set<std::thread::id> hilos;
    const auto r = c.correr(3, [&] {
          anclar();
          std::lock_guard l(m);
          vistas.push_back(cpus_del_hilo());
          hilos.insert(std::this_thread::get_id());
        }, 0.0);
    ASSERT_TRUE(r) << c.nombre;
    EXPECT_GE(vistas.size(), 1u) << c.nombre;
    for (const auto& v : vistas)
      EXPECT_EQ(v, std::set<int>{cpu}) << c.nombre;
    EXPECT_EQ(hilos.size(), vistas.size()) << c.nombre;
    EXPECT_FALSE(hilos.contains(std::this_thread::get_id())) << c.nombre;
    EXPECT_EQ(cpus_del_hilo(), propias) << c.nombre;
  }
}

TEST(Corredores, ElGanchoVaAntesQueLosDatosDelObrero) {
  const int cpu = *cpus_del_hilo().begin();
  std::atomic<int> bien{0};
  const auto r = correr_obreros(2, gancho_anclar(static_cast<std::uint32_t>(cpu / 64), std::uint64_t{1} << (cpu % 64)),
                                0.0, 1.0, Referencia::ninguna, [&](unsigned) {
                                  if (cpus_del_hilo() == std::set<int>{cpu})
                                    ++bien;
                                  struct Nada {
                                    Paso unidad() { return {1, 0}; }
                                  };
                                  return Nada{};
                                });
  ASSERT_TRUE(r);
  EXPECT_EQ(bien.load(), 2);
}

// A unit whose check value differs from its worker's first one is a mismatch, counted per unit and summed
// over the workers; the memory workloads (no reference) count none.
TEST(Corredores, CadaUnidadQueNoRepiteSuComprobacionCuentaUnError) {
  struct Obrero {
    unsigned i;
    std::atomic<std::uint64_t>* malas;
    std::uint64_t n = 0;
    Paso unidad() {
      // Worker 1 gets every third timed unit wrong; the others are right every time.
      const bool mala = i == 1 && n > 0 && n % 3 == 0;
      ++n;
      if (mala)
        ++*malas;
      return {1, mala ? 99u : 7u};
    }
  };
  // On a busy machine worker 1 may not be scheduled inside a short timed phase and so make no wrong unit:
  // the phase grows until it has made some, as the count can only be checked against a count above zero.
  for (const auto referencia : {Referencia::comparar, Referencia::ninguna}) {
    std::uint64_t hechas = 0;
    for (double segundos = 0.02; hechas == 0 && segundos < 10; segundos *= 4) {
      std::atomic<std::uint64_t> malas{0};
      const auto r = correr_obreros(3, {}, segundos, 1.0, referencia, [&](unsigned i) { return Obrero{i, &malas}; });
      ASSERT_TRUE(r) << r.error();
      hechas = malas.load();
      if (hechas > 0)
        EXPECT_EQ(r->errores, referencia == Referencia::comparar ? hechas : 0u);
    }
    ASSERT_GT(hechas, 0u);
  }
}

TEST(AnclarHilo, LasCpusDesde1024SeSaltanYElHiloSigueDondeEstaba) {
  std::set<int> despues;
  const auto antes = cpus_del_hilo();
  std::thread([&] {
    anclar_hilo(16, ~std::uint64_t{0});  // CPUs 1024 to 1087: an empty set, refused by the system
    despues = cpus_del_hilo();
  }).join();
  EXPECT_EQ(despues, antes);
}

// A worker that fails before or after the barrier, or whose allocation is refused, fails the call once
// every worker has ended; the others are never left at the barrier.
TEST(Corredores, UnObreroQueFallaHaceFallarLaLlamadaYElProcesoSigue) {
  struct Caso {
    const char* nombre;
    std::function<void(unsigned obrero, int paso)> fallar;  // paso: 0 building, 1 first unit, 2 timed units
    const char* mensaje;
  };
  const Caso casos[] = {
      {"al preparar", [](unsigned o, int p) { if (o == 1 && p == 0) throw std::runtime_error("sin datos"); },
       "La prueba falló: sin datos"},
      {"en la primera unidad", [](unsigned o, int p) { if (o == 2 && p == 1) throw std::runtime_error("x"); },
       "La prueba falló: x"},
      {"cronometrado", [](unsigned o, int p) { if (o == 0 && p == 2) throw std::runtime_error("y"); },
       "La prueba falló: y"},
      {"memoria rechazada", [](unsigned o, int p) { if (o == 3 && p == 0) throw std::bad_alloc(); },
       "No hay memoria suficiente para la prueba."},
  };
  for (const auto& c : casos) {
    struct Obrero {
      const Caso* caso;
      unsigned i;
      int pasos = 1;
      Paso unidad() {
        caso->fallar(i, pasos > 1 ? 2 : 1);
        ++pasos;
        return {1, 0};
      }
    };
    const auto r = correr_obreros(4, {}, 0.05, 1.0, Referencia::ninguna, [&](unsigned i) {
      c.fallar(i, 0);
      return Obrero{&c, i};
    });
    ASSERT_FALSE(r) << c.nombre;
    EXPECT_EQ(r.error(), c.mensaje) << c.nombre;
  }
  // The real runners too: a hook that throws, and a particle set that cannot be had.
  const auto r = probar_cpu(TipoCpu::rejilla, nullptr, 3, [] { throw std::runtime_error("gancho"); }, 1.0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "La prueba falló: gancho");
  const auto g = probar_juego_cache(std::size_t{1} << 40, 2, {}, 1.0);
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error(), "No hay memoria suficiente para la prueba.");
  const auto b = reservar_bloque_ram(std::size_t{1} << 40);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error(), "No hay memoria suficiente para la prueba.");
  const auto reloj = medir_reloj(4, [] { throw std::runtime_error("z"); });
  ASSERT_FALSE(reloj);
  EXPECT_EQ(reloj.error(), "La prueba falló: z");
}

TEST(Corredores, OchoPalabrasEnTresHilosDanUnHiloYVuelven) {
  std::vector<std::uint64_t> ocho(8, 1);
  std::atomic<int> ganchos{0};
  for (int k = 0; k < 3; ++k) {
    ganchos = 0;
    const auto r = probar_ram(ocho, static_cast<TipoRam>(k), 3, [&] { ++ganchos; }, 0.01);
    ASSERT_TRUE(r) << k;
    EXPECT_GT(*r, 0.0) << k;
    EXPECT_EQ(ganchos.load(), 1) << k;
  }
  // Nothing to measure: no thread at all.
  std::vector<std::uint64_t> nada;
  ganchos = 0;
  EXPECT_EQ(probar_ram(nada, TipoRam::lectura, 3, [&] { ++ganchos; }, 0.01).value(), 0.0);
  EXPECT_EQ(ganchos.load(), 0);
}

TEST(Duracion, UnaDuracionQueNoEsUnNumeroPositivoNoCuelgaNadie) {
  EXPECT_EQ(duracion_de(0.0), Reloj::duration::zero());
  EXPECT_EQ(duracion_de(-1.0), Reloj::duration::zero());
  EXPECT_EQ(duracion_de(std::nan("")), Reloj::duration::zero());
  EXPECT_EQ(duracion_de(std::numeric_limits<double>::infinity()), Reloj::duration::max());
  EXPECT_EQ(duracion_de(1.5), std::chrono::milliseconds(1500));
  const auto t = Reloj::now();
  EXPECT_EQ(segundos_medidos(t, t), 1e-9);
  EXPECT_EQ(segundos_medidos(t, t - std::chrono::seconds(1)), 1e-9);
  EXPECT_DOUBLE_EQ(segundos_medidos(t, t + std::chrono::milliseconds(2500)), 2.5);
}

TEST(Mediana, OrdenTotalDeIeee) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Caso {
    std::vector<double> muestras;
    double esperado;
  };
  const Caso casos[] = {
      {{}, 0.0},
      {{7.5}, 7.5},
      {{3, 1, 2}, 2},
      {{4, 1, 3, 2}, 2.5},
      {{nan, 1, 2}, 2},                  // a positive NaN sorts last
      {{-nan, 1, 2}, 1},                 // a negative NaN sorts first
      {{nan, nan, 1}, nan},
      {{inf, -inf, 5}, 5},
      {{0.0, -0.0, -0.0}, -0.0},         // −0.0 before +0.0
      {{0.0, 0.0, -0.0}, 0.0},
  };
  for (const auto& c : casos) {
    const double m = mediana(c.muestras);
    if (std::isnan(c.esperado)) {
      EXPECT_TRUE(std::isnan(m));
    } else {
      EXPECT_EQ(m, c.esperado);
      EXPECT_EQ(std::signbit(m), std::signbit(c.esperado));
    }
  }
}

}  // namespace
}  // namespace zidivur::medidas
