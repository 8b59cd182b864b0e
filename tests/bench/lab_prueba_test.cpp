// A whole lab run with scripted runners (each call recorded, rates and events chosen by the test), its
// sensor thread on an injected sleep, and the run's task with its window steps played by recorders, on a
// real data folder.
#include <gtest/gtest.h>
#include <sched.h>

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>

#include "../comandos/invocar.h"
#include "bench/prueba/control.h"
#include "bench/estado.h"
#include "bench/lab/memoria.h"
#include "bench/lab/prueba.h"
#include "medidas/lib.h"
#include "medidas/ram.h"
#include "carpeta.h"
#include "comandos/comandos.h"
#include "nucleo/tr.h"
#include "potato/banderas.h"

namespace zidivur::bench {
namespace {
using namespace prueba_bench;
using medidas::TipoCpu;
using namespace std::chrono_literals;

std::string lugar(const Afinidad& a) {
  if (!a)
    return "-";
  return std::to_string(a->bloque) + ":" + std::to_string(a->mascara);
}
std::string seg(double s) {
  return texto_decimales(s, 2);
}

// Two chiplets of two cores each, two threads per core: groups 0x33 and 0xCC, 32 MiB of L3 each.
Topologia dos_chiplets() {
  Topologia t;
  t.nucleos = {{0x11, 0, 0}, {0x22, 0, 0}, {0x44, 0, 0}, {0x88, 0, 0}};
  t.dominios = {{0, 0x33, 32u << 20}, {0, 0xCC, 32u << 20}};
  t.grupos = {ConjuntoCpu{0, 0x33}, ConjuntoCpu{0, 0xCC}};
  return t;
}

// The recorded calls and the world of one scripted run.
struct Guion {
  std::mutex m;
  std::vector<std::string> llamadas;
  std::vector<std::pair<std::string, float>> avances;
  // Called after each recorded call, on the caller's thread.
  std::function<void(const std::string&)> al_llamar;
  std::atomic<double> tasa{1000};
  std::atomic<std::uint64_t> errores{0};  // the mismatches every processor runner reports
  std::atomic<float> temperatura{60};
  bool sensores = false;

  void anotar(std::string s) {
    {
      std::lock_guard l(m);
      llamadas.push_back(s);
    }
    if (al_llamar)
      al_llamar(s);
  }
  std::vector<std::string> copia() {
    std::lock_guard l(m);
    return llamadas;
  }
  std::size_t cuantas(std::string_view prefijo) {
    std::lock_guard l(m);
    return static_cast<std::size_t>(
        std::count_if(llamadas.begin(), llamadas.end(), [&](const std::string& s) { return s.starts_with(prefijo); }));
  }

  MundoPrueba mundo() {
    MundoPrueba w;
    auto& c = w.corredores;
    const auto medida = [this](std::string s) {
      anotar(std::move(s));
      return Resultado<medidas::Medida>(medidas::Medida{tasa.load(), errores.load()});
    };
    c.cpu = [=](TipoCpu k, unsigned h, const Afinidad& a, double s) {
      return medida("cpu " + std::to_string(int(k)) + " " + std::to_string(h) + " " + lugar(a) + " " + seg(s));
    };
    c.carga = [=](TipoCpu k, unsigned h, const Afinidad& a, double s) {
      return medida("carga " + std::to_string(int(k)) + " " + std::to_string(h) + " " + lugar(a) + " " + seg(s));
    };
    c.juego_cache = [=](std::size_t mb, unsigned h, const Afinidad& a, double s) {
      return medida("cache " + std::to_string(mb) + " " + std::to_string(h) + " " + lugar(a) + " " + seg(s));
    };
    c.flops = [=](unsigned h, const Afinidad& a, double s) {
      return medida("flops " + std::to_string(h) + " " + lugar(a) + " " + seg(s));
    };
    c.reloj = [this](std::uint64_t ms, const Afinidad& a) {
      anotar("reloj " + std::to_string(ms) + " " + lugar(a));
      return Resultado<std::optional<double>>(std::optional<double>(4500.4));
    };
    c.latencia_par = [this](const NucleoFisico& x, const NucleoFisico& y) {
      anotar("par " + std::to_string(x.mascara) + " " + std::to_string(y.mascara));
      return 40.0;
    };
    c.bloque = [this](std::size_t mb) {
      anotar("bloque " + std::to_string(mb));
      return Resultado<Bloque>(Bloque(1024));
    };
    c.cadena = [this](std::size_t bytes) -> Resultado<CadenaLab> {
      anotar("cadena " + std::to_string(bytes / 1024));
      auto k = medidas::cadena_latencia(4096);
      if (!k)
        return std::unexpected(k.error());
      return std::make_shared<const medidas::Cadena>(std::move(*k));
    };
    c.ram = [this](std::span<std::uint64_t>, medidas::TipoRam k, unsigned h, const Afinidad& a, double s) {
      anotar("ram " + std::to_string(int(k)) + " " + std::to_string(h) + " " + lugar(a) + " " + seg(s));
      return Resultado<double>(50.0);
    };
    c.latencia = [this](const medidas::Cadena&, double s) {
      anotar("latencia " + seg(s));
      return 80.0;
    };
    c.carga_lectura = [this](const Afinidad& a, const std::atomic<bool>& hecho, std::span<const std::uint64_t>) {
      anotar("lectura " + lugar(a));
      while (!hecho.load() && !medidas::cancelar_prueba.load())
        std::this_thread::yield();
    };
    c.latencia_pausa = [this](const Afinidad& a, const medidas::Cadena&, double s) {
      anotar("pausa " + lugar(a) + " " + seg(s));
      return 120.0;
    };
    w.sensores.detectar = [this] { return sensores; };
    w.sensores.leer = [this] { return LecturaViva{.temp = temperatura.load()}; };
    w.sensores.servicio = [] { return std::optional<sensores::Datos>(); };
    w.sensores.mhz = [] { return std::vector<float>{4000}; };
    w.sensores.dormir = [](reloj::Duracion) { std::this_thread::sleep_for(1ms); };
    w.entorno = [] { return EntornoBench{.ram_libre_gb = 8, .hilos = 4}; };
    w.topologia = dos_chiplets;
    w.servicio = [] { return std::optional<sensores::Datos>(); };
    w.perfil = [] { return std::optional<std::string>(); };
    w.instrucciones = [] { return std::string("avx2"); };
    w.hay_juego = [] { return false; };
    w.progreso = [this](std::string_view f, float a) {
      std::lock_guard l(m);
      avances.emplace_back(std::string(f), a);
    };
    return w;
  }

  // The heat guard trips now: the sensor thread sees 96 °C, and the caller waits until it has stopped the run.
  void calentar() {
    temperatura = 96;
    for (int i = 0; i < 5000 && !medidas::cancelar_prueba.load(); ++i)
      std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(medidas::cancelar_prueba.load());
  }
};

class PruebaLab : public testing::Test {
 protected:
  void SetUp() override { medidas::cancelar_prueba = false; }
  void TearDown() override { medidas::cancelar_prueba = false; }
  Resultado<Lab> pasar(Opciones o) { return pasar_prueba_lab(hw::Hw{}, o, g.mundo()); }
  static const Dato* dato(const Lab& l, std::string_view id) {
    for (const auto& d : l.datos)
      if (d.id == id)
        return &d;
    return nullptr;
  }
  static bool aviso(const Lab& l, std::string_view id, std::optional<std::string> texto = std::nullopt) {
    return std::any_of(l.avisos.begin(), l.avisos.end(),
                       [&](const Aviso& a) { return a.id == id && (!texto || a.texto == texto); });
  }
  Guion g;
};

TEST_F(PruebaLab, SecuenciaDelProcesadorConUnaRepeticionYDosGrupos) {
  const auto r = pasar({.cpu = true, .repeticiones = 1});
  ASSERT_TRUE(r) << r.error();
  const std::string a = "0:51", b = "0:204";  // the groups 0x33 and 0xCC
  std::vector<std::string> e = {"cpu 0 4 - 3.00"};
  const auto tres = [&](const std::string& s) { e.insert(e.end(), 3, s); };
  for (int k = 0; k < 4; ++k)
    for (const auto& gr : {a, b})
      e.push_back("carga " + std::to_string(k) + " 1 " + gr + " 2.00");
  for (const auto& gr : {a, b})
    tres("carga 4 1 " + gr + " 0.60");
  for (const auto& gr : {a, b}) {
    e.push_back("flops 1 " + gr + " 1.00");
    e.push_back("reloj 60 " + gr);
  }
  for (const auto& gr : {a, b})
    tres("cache 16 1 " + gr + " 0.60");
  for (int k = 0; k < 5; ++k)
    tres("carga " + std::to_string(k) + " 4 - 0.40");
  tres("flops 4 - 0.40");
  tres("cache 16 4 - 0.40");
  for (const auto t : {1, 2, 4})
    for (int k = 0; k < 5; ++k)
      e.push_back("carga " + std::to_string(k) + " " + std::to_string(t) + " - 0.40");
  for (const auto cpu : {"0:1", "0:2", "0:4", "0:8"}) {
    for (const auto k : {0, 2, 3})
      e.push_back("carga " + std::to_string(k) + " 1 " + cpu + " 0.30");
    e.push_back(std::string("reloj 50 ") + cpu);
  }
  for (const auto& p : {"17 34", "17 68", "17 136", "34 68", "34 136", "68 136"})
    e.push_back(std::string("par ") + p);
  EXPECT_EQ(g.copia(), e);

  std::vector<std::string> claves;
  for (const auto& d : r->datos)
    claves.push_back(d.id);
  const std::vector<std::string> esperadas = {
      "cpu.comprimir.1", "cpu.comprimir.n", "cpu.resumenes.1", "cpu.resumenes.n", "cpu.fisica.1", "cpu.fisica.n",
      "cpu.logica.1", "cpu.logica.n", "cpu.juego.1", "cpu.juego.n", "cpu.vectorial.1", "cpu.vectorial.n",
      "cpu.juego_cache.1", "cpu.juego_cache.n", "cpu.un_nucleo", "cpu.todos", "cpu.mhz_1", "cpu.entre_nucleos",
      "cpu.entre_nucleos_max", "cpu.entre_nucleos_ccd"};
  EXPECT_EQ(claves, esperadas);
  EXPECT_DOUBLE_EQ(dato(*r, "cpu.comprimir.1")->valor, 207.92);  // 1000 / 4809.6 × 1000
  EXPECT_DOUBLE_EQ(dato(*r, "cpu.mhz_1")->valor, 4500.4);
  EXPECT_EQ(r->escalado.size(), 3u);
  ASSERT_EQ(r->nucleos.size(), 4u);
  EXPECT_EQ(r->nucleos[2].mhz, 4500u);
  EXPECT_EQ(r->entre_nucleos[1][3], 40.0f);
  EXPECT_TRUE(std::find(r->ajustes.begin(), r->ajustes.end(), ParTextos{"Juego en caché", "16 MB"}) != r->ajustes.end());
  EXPECT_EQ(r->hilos, 4u);
  EXPECT_EQ(r->repeticiones, 1u);

  // The bar only goes forward, from "preparar" to "fin" at 1.
  ASSERT_GE(g.avances.size(), 2u);
  EXPECT_EQ(g.avances.front(), (std::pair<std::string, float>{"preparar", 0.0f}));
  EXPECT_EQ(g.avances.back(), (std::pair<std::string, float>{"fin", 1.0f}));
  for (std::size_t i = 1; i < g.avances.size(); ++i)
    EXPECT_LE(g.avances[i - 1].second, g.avances[i].second) << g.avances[i].first;
}

// A pair the ping could not measure keeps the matrix's 0 and stays out of the means; with none measured, the
// matrix is kept and there is no latency value at all.
TEST_F(PruebaLab, UnParSinMedirNoEsUnCero) {
  struct Caso {
    std::set<std::string> sin_medir;  // "x y" masks of the pairs left unmeasured
    std::optional<double> media;
  };
  const Caso casos[] = {{{"17 34"}, 40.0}, {{"17 34", "17 68", "17 136", "34 68", "34 136", "68 136"}, std::nullopt}};
  for (const auto& c : casos) {
    auto w = g.mundo();
    w.corredores.latencia_par = [&](const NucleoFisico& x, const NucleoFisico& y) -> std::optional<double> {
      if (c.sin_medir.contains(std::to_string(x.mascara) + " " + std::to_string(y.mascara)))
        return std::nullopt;
      return 40.0;
    };
    const auto r = pasar_prueba_lab(hw::Hw{}, {.cpu = true, .repeticiones = 1}, w);
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->entre_nucleos.size(), 4u);
    EXPECT_EQ(r->entre_nucleos[0][1], 0.0f);
    EXPECT_EQ(r->entre_nucleos[1][0], 0.0f);
    const auto* m = dato(*r, "cpu.entre_nucleos");
    ASSERT_EQ(m != nullptr, c.media.has_value());
    if (m) {
      EXPECT_EQ(m->valor, *c.media);
      EXPECT_EQ(dato(*r, "cpu.entre_nucleos_max")->valor, *c.media);
    }
  }
}

// Each call measures less than the one before: every value is its best try, the first of its tries (over
// the groups, and over the three tries of the short tests), never the last.
TEST_F(PruebaLab, CadaValorEsElMejorDeSusIntentos) {
  g.al_llamar = [&](const std::string&) { g.tasa = 10000 - 10.0 * static_cast<double>(g.copia().size()); };
  const auto r = pasar({.cpu = true, .repeticiones = 1});
  ASSERT_TRUE(r) << r.error();
  const auto llamadas = g.copia();
  struct Caso {
    const char* id;
    const char* llamada;  // how the calls of the value's tries begin
    double referencia;    // the rate that scores 1000; 0: the rate itself
  };
  const Caso casos[] = {
      {"cpu.comprimir.1", "carga 0 1 ", 4809.6},     // one try per group
      {"cpu.juego.1", "carga 4 1 ", 9732.5},         // three per group
      {"cpu.vectorial.1", "flops 1 ", 0},
      {"cpu.juego_cache.1", "cache 16 1 ", 9732.5},
      {"cpu.fisica.n", "carga 2 4 - 0.40", 9314.0},  // three on all threads
      {"cpu.vectorial.n", "flops 4 ", 0},
      {"cpu.juego_cache.n", "cache 16 4 ", 9732.5},
  };
  for (const auto& c : casos) {
    const auto primera = std::find_if(llamadas.begin(), llamadas.end(), [&](const std::string& s) { return s.starts_with(c.llamada); });
    ASSERT_NE(primera, llamadas.end()) << c.id;
    const double mejor = 10000 - 10.0 * static_cast<double>(primera - llamadas.begin() + 1);
    const auto* d = dato(*r, c.id);
    ASSERT_NE(d, nullptr) << c.id;
    EXPECT_NEAR(d->valor, c.referencia > 0 ? mejor / c.referencia * 1000 : mejor, 0.006) << c.id;
  }
}

// The wrong results the runners count reach the run's notice, summed over every processor test.
TEST_F(PruebaLab, LosResultadosErroneosLleganAlAviso) {
  g.errores = 2;
  const auto r = pasar({.cpu = true, .repeticiones = 1});
  ASSERT_TRUE(r) << r.error();
  // Every processor call but the clock and the pairs: warm-up, single- and all-thread tests, scaling, cores.
  const auto llamadas = g.copia();
  const auto contadas = std::count_if(llamadas.begin(), llamadas.end(), [](const std::string& s) {
    return s.starts_with("cpu ") || s.starts_with("carga ") || s.starts_with("flops ") || s.starts_with("cache ");
  });
  EXPECT_TRUE(aviso(*r, "errores"));
  const auto a = std::find_if(r->avisos.begin(), r->avisos.end(), [](const Aviso& x) { return x.id == "errores"; });
  ASSERT_NE(a, r->avisos.end());
  EXPECT_EQ(a->n, static_cast<float>(2 * contadas));
  g.errores = 0;
  const auto limpia = pasar({.cpu = true, .repeticiones = 1});
  ASSERT_TRUE(limpia);
  EXPECT_FALSE(aviso(*limpia, "errores"));
}

TEST_F(PruebaLab, SinNadaQueMedirYConUnJuegoAbierto) {
  const auto r = pasar({.repeticiones = 7, .etiqueta = "  vacía  "});
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(g.copia().empty());
  EXPECT_TRUE(r->datos.empty());
  EXPECT_EQ(r->repeticiones, 3u);
  EXPECT_EQ(g.avances, (std::vector<std::pair<std::string, float>>{{"preparar", 0.0f}, {"fin", 1.0f}}));

  auto w = g.mundo();
  w.hay_juego = [] { return true; };
  const auto j = pasar_prueba_lab(hw::Hw{}, {.cpu = true, .ram = true}, w);
  ASSERT_FALSE(j);
  EXPECT_EQ(j.error(), tr("Cierra el juego antes de pasar la prueba"));
  EXPECT_TRUE(g.copia().empty());
}

TEST_F(PruebaLab, ElCalorEnLaSegundaDeTresRepeticionesDejaLaPrimera) {
  g.sensores = true;
  int llamadas_uno = 0;
  g.al_llamar = [&](const std::string& s) {
    // The first single-thread test of repetition 2: from here on everything measures twice as fast.
    if (s == "carga 0 1 0:51 2.00" && ++llamadas_uno == 2) {
      g.tasa = 2000;
      g.calentar();
    }
  };
  const auto r = pasar({.cpu = true, .ram = true, .gpu = true, .repeticiones = 3});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(llamadas_uno, 2);  // repetition 3 never started
  // The interrupted repetition is dropped: one value each, the first repetition's.
  EXPECT_DOUBLE_EQ(dato(*r, "cpu.comprimir.1")->valor, 207.92);
  EXPECT_EQ(dato(*r, "cpu.comprimir.1")->ruido, 0.0f);
  EXPECT_DOUBLE_EQ(dato(*r, "cpu.vectorial.n")->valor, 1000);
  // Nothing after the processor repetitions ran: no scaling, cores, pairs or memory.
  EXPECT_EQ(g.cuantas("par "), 0u);
  EXPECT_EQ(g.cuantas("bloque"), 0u);
  EXPECT_TRUE(r->escalado.empty());
  EXPECT_TRUE(r->nucleos.empty());
  EXPECT_TRUE(aviso(*r, "parada_calor", "lab_cpu"));
  EXPECT_FALSE(r->valida);
}

TEST_F(PruebaLab, ElCalorEnLaPrimeraRepeticionGuardaLoQueHubo) {
  g.sensores = true;
  g.al_llamar = [&](const std::string& s) {
    if (s == "flops 1 0:51 1.00") {
      g.tasa = 3000;
      g.calentar();
    }
  };
  const auto r = pasar({.cpu = true, .repeticiones = 2});
  ASSERT_TRUE(r) << r.error();
  EXPECT_DOUBLE_EQ(dato(*r, "cpu.comprimir.1")->valor, 207.92);
  EXPECT_DOUBLE_EQ(dato(*r, "cpu.comprimir.n")->valor, redondear(3000 / 4809.6 * 1000, 2));
  EXPECT_TRUE(aviso(*r, "parada_calor", "lab_cpu"));
}

TEST_F(PruebaLab, ElCalorEnLaCurvaNoGuardaNadaDeLaMemoria) {
  g.sensores = true;
  g.al_llamar = [&](const std::string& s) {
    if (s == "cadena 256")
      g.calentar();
  };
  const auto r = pasar({.ram = true, .gpu = true, .repeticiones = 1});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(g.cuantas("cadena 512"), 0u);  // the curve ended before its next size
  EXPECT_TRUE(r->curva.empty());
  EXPECT_TRUE(r->ancho_hilos.empty());
  EXPECT_TRUE(std::none_of(r->datos.begin(), r->datos.end(), [](const Dato& d) { return d.id.starts_with("ram."); }));
  EXPECT_TRUE(aviso(*r, "parada_calor", "lab_ram"));
  EXPECT_FALSE(r->valida);
  EXPECT_EQ(g.avances.back().first, "fin");
}

TEST_F(PruebaLab, UnaCancelacionEnElBarridoCancelaLaPrueba) {
  g.al_llamar = [&](const std::string& s) {
    if (s == "ram 0 1 - 0.40")
      medidas::cancelar_prueba = true;
  };
  const auto r = pasar({.ram = true, .repeticiones = 1});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), tr("Prueba cancelada"));
  EXPECT_EQ(g.cuantas("cadena 16"), 0u);  // no curve point ("cadena 16" and "cadena 16384" alike)
}

TEST_F(PruebaLab, LaMemoriaCompleta) {
  const auto r = pasar({.ram = true, .repeticiones = 2});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(g.cuantas("bloque 1024"), 1u);
  EXPECT_EQ(g.cuantas("bloque 512"), 1u);
  EXPECT_EQ(g.cuantas("ram 0 4 - 0.30"), 6u);   // three tries per repetition
  EXPECT_EQ(g.cuantas("ram 1 4 0:51 0.50"), 2u);  // one cache group's four threads
  EXPECT_EQ(g.cuantas("pausa 0:34 1.20"), 2u);  // the latency core: the group's first core without CPU 0
  // Beside it, four load pieces at T = 4 (three threads' shares and the rest), on the group's other core.
  EXPECT_EQ(g.cuantas("lectura 0:17"), 8u);
  EXPECT_EQ(r->curva.size(), 19u);
  EXPECT_EQ(r->ancho_hilos, (std::vector<PuntoCurva>{{1, 50}, {2, 50}, {4, 50}}));
  for (const auto& [id, v] : {std::pair{"ram.lectura", 50.0}, {"ram.latencia", 80.0}, {"ram.latencia_carga", 120.0},
                              {"ram.l1", 80.0}, {"ram.l3", 80.0}})
    ASSERT_TRUE(dato(*r, id) && dato(*r, id)->valor == v) << id;

  // Four load pieces at T = 4: three threads share the 512 MiB block, and what does not divide is a fourth.
  const auto piezas = piezas_carga(512 * medidas::palabras_por_mb, hilos_carga(4));
  ASSERT_EQ(piezas.size(), 4u);
  EXPECT_EQ(piezas.back(), (std::pair<std::size_t, std::size_t>{67'108'848, 16}));
  for (const auto& [t, l] : {std::pair{1u, 1u}, {2u, 1u}, {5u, 4u}, {64u, 4u}})
    EXPECT_EQ(hilos_carga(t), l) << t;
}

TEST_F(PruebaLab, PocaMemoriaLibreOUnaReservaRechazada) {
  struct Caso {
    float libre;
    bool rechazar;
    float n;
  };
  for (const auto& c : {Caso{1.95f, false, 2.0f}, Caso{8.0f, true, 8.0f}}) {
    Guion h;
    auto w = h.mundo();
    w.entorno = [&] { return EntornoBench{.ram_libre_gb = c.libre, .hilos = 4}; };
    if (c.rechazar)
      w.corredores.bloque = [](std::size_t) { return Resultado<Bloque>(fallo("std::bad_alloc")); };
    const auto r = pasar_prueba_lab(hw::Hw{}, {.ram = true}, w);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(std::none_of(r->datos.begin(), r->datos.end(), [](const Dato& d) { return d.id.starts_with("ram."); }));
    ASSERT_EQ(r->avisos.size(), 1u) << c.libre;
    EXPECT_EQ(r->avisos[0], (Aviso{.id = "poca_ram_lab", .n = c.n})) << c.libre;
    EXPECT_TRUE(r->valida);
  }
}

TEST_F(PruebaLab, UnHiloDeMedidaQueFallaHaceFallarLaPrueba) {
  auto w = g.mundo();
  w.corredores.latencia_par = [](const NucleoFisico&, const NucleoFisico&) -> double {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  const auto r = pasar_prueba_lab(hw::Hw{}, {.cpu = true}, w);
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
}

// The CPUs the calling thread may run on, lowest first.
std::vector<int> cpus_propias() {
  cpu_set_t c;
  CPU_ZERO(&c);
  ::sched_getaffinity(0, sizeof(c), &c);
  std::vector<int> r;
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &c))
      r.push_back(i);
  return r;
}
NucleoFisico nucleo_de(std::initializer_list<int> cpus) {
  NucleoFisico n{0, static_cast<std::uint16_t>(*cpus.begin() / 64), 0};
  for (const int c : cpus)
    n.mascara |= std::uint64_t{1} << (c % 64);
  return n;
}
// On a thread of its own, as the phase calls it: the ping pins the calling thread.
std::optional<double> ping(const NucleoFisico& a, const NucleoFisico& b) {
  std::optional<double> r;
  std::thread([&] { r = medir_latencia_par(a, b); }).join();
  return r;
}

// A core's CPU is the lowest one of the mask the thread was given (taskset, a cgroup): a core with none there
// is not measured, never pinned to another program's CPU.
TEST(LatenciaPar, LasCpusSalenDeLaMascaraDelProceso) {
  const auto propias = cpus_propias();
  ASSERT_FALSE(propias.empty());
  const int x = propias.back();
  std::thread([&] {
    medidas::anclar_hilo(static_cast<std::uint32_t>(x / 64), std::uint64_t{1} << (x % 64));
    // A core of two threads whose lowest one is outside the mask (bit 0 of x's block, or x itself).
    const int fuera = x / 64 * 64;
    EXPECT_EQ(cpu_propia(nucleo_de({fuera, x})), (ConjuntoCpu{static_cast<std::uint16_t>(x / 64), std::uint64_t{1} << (x % 64)}));
    if (fuera != x) {
      EXPECT_EQ(cpu_propia(nucleo_de({fuera})), std::nullopt);
      EXPECT_EQ(medir_latencia_par(nucleo_de({fuera}), nucleo_de({x})), std::nullopt);
    }
    // Only one CPU to run on: the pair is not measured, and says so at once.
    const auto antes = std::chrono::steady_clock::now();
    EXPECT_EQ(medir_latencia_par(nucleo_de({x}), nucleo_de({x})), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - antes, 1s);
  }).join();
}

// The real ping between two CPUs of the process's mask, alone and with two busy loops on each CPU: a burst
// the scheduler spoiled is not counted, so a loaded pair measures about what an idle one does, or nothing
// (never the scheduler's microseconds, never 0). With the cancel flag set, nothing.
TEST(LatenciaPar, UnPingDeVerdad) {
  const auto propias = cpus_propias();
  if (propias.size() < 2)
    GTEST_SKIP() << "one CPU";
  medidas::cancelar_prueba = false;
  const int x = propias[propias.size() - 2], y = propias.back();
  const auto a = nucleo_de({x}), b = nucleo_de({y});
  std::map<int, double> medidas_por_carga;
  for (const int ocupados : {0, 2}) {
    std::atomic<bool> fin{false};
    std::vector<std::jthread> bucles;
    for (const int cpu : {x, y})
      for (int i = 0; i < ocupados; ++i)
        bucles.emplace_back([&fin, cpu] {
          medidas::anclar_hilo(static_cast<std::uint32_t>(cpu / 64), std::uint64_t{1} << (cpu % 64));
          while (!fin.load(std::memory_order_relaxed)) {
          }
        });
    std::optional<double> ns;
    for (int intento = 0; intento < 3 && !ns; ++intento)
      ns = ping(a, b);
    fin = true;
    bucles.clear();
    if (!ns)
      continue;
    EXPECT_GT(*ns, 0.0) << ocupados;
    EXPECT_LT(*ns, 1e5) << ocupados;
    medidas_por_carga[ocupados] = *ns;
  }
  if (medidas_por_carga.size() == 2) {
    EXPECT_LT(medidas_por_carga[2], medidas_por_carga[0] * 4 + 100) << "a spoiled burst was counted";
  }
  medidas::cancelar_prueba = true;
  const auto antes = std::chrono::steady_clock::now();
  EXPECT_EQ(ping(a, b), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - antes, 1s);
  medidas::cancelar_prueba = false;
  if (!medidas_por_carga.contains(0))
    GTEST_SKIP() << "CPUs " << x << " and " << y << " busy with other work: not measured";
}

// The sensor thread on a scripted clock: every period it samples once, and the guard trips at 95.0 °C.
TEST(HiloSensoresLab, SeParaALos95Grados) {
  medidas::cancelar_prueba = false;
  auto c = std::make_shared<Compartido>();
  c->etiquetar(Carga::todos);
  const std::vector<float> temperaturas = {90.0f, 94.9f, 95.0f, 80.0f};
  std::vector<bool> paradas;  // the guard after each sample
  std::vector<reloj::Duracion> dormidas;
  std::size_t i = 0;
  FuentesSensores f;
  f.detectar = [] { return true; };
  f.periodo = 20ms;
  f.dormir = [&](reloj::Duracion d) {
    if (i > 0)
      paradas.push_back(c->parada_por_calor.load());
    dormidas.push_back(d);
  };
  f.leer = [&] {
    const auto t = temperaturas[i++];
    if (i == temperaturas.size())
      c->detener_muestreo = true;
    return LecturaViva{.temp = t, .vatios = 100.0f};
  };
  f.servicio = [] { return std::optional<sensores::Datos>(); };
  f.mhz = [] { return std::vector<float>{3000, 5000}; };
  (void)cuentas_servicio_lab().con([](CuentasServicio& k) { k = {}; });
  hilo_sensores_lab(c, f);
  EXPECT_EQ(paradas, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(dormidas, std::vector<reloj::Duracion>(4, 20ms));
  EXPECT_TRUE(medidas::cancelar_prueba.load());
  const auto m = c->copia_muestras();
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].mhz_max, 5000.0f);
  EXPECT_EQ(m[0].mhz_media, 4000.0f);
  EXPECT_EQ(m[3].etiqueta, 1);
  EXPECT_EQ(cuentas_servicio_lab().con([](const CuentasServicio& k) { return k; }).value_or(CuentasServicio{}),
            (CuentasServicio{.sin_respuesta = 4}));
  medidas::cancelar_prueba = false;

  // No live source: no sample at all, no sleep.
  auto d = std::make_shared<Compartido>();
  f.detectar = [] { return false; };
  dormidas.clear();
  hilo_sensores_lab(d, f);
  EXPECT_TRUE(d->copia_muestras().empty());
  EXPECT_TRUE(dormidas.empty());
}

TEST(HiloSensoresLab, CuentasDelServicio) {
  struct Caso {
    CuentasServicio c;
    bool disponible;
    std::optional<std::string> fila, aviso;
  };
  const Caso casos[] = {
      {{.ok = 9, .sin_respuesta = 1}, true, "9 / 10", std::nullopt},
      {{.ok = 7, .sin_respuesta = 3}, true, "7 / 10", "pawnio_sin_respuesta"},
      {{.ok = 1, .bloqueado = 5, .sin_temperatura = 5}, true, "1 / 11", "pawnio_antitrampas"},
      {{.ok = 1, .sin_respuesta = 2, .sin_temperatura = 3}, true, "1 / 6", "pawnio_sin_temp"},
      {{.ok = 0, .sin_respuesta = 4}, false, std::nullopt, std::nullopt},
      {{}, true, std::nullopt, std::nullopt},
  };
  for (const auto& c : casos) {
    const auto [fila, aviso] = filas_servicio(c.c, c.disponible);
    EXPECT_EQ(fila ? std::optional(fila->valor) : std::nullopt, c.fila);
    EXPECT_EQ(aviso ? std::optional(aviso->id) : std::nullopt, c.aviso);
  }
}

// ---- The run's task and its window steps ------------------------------------------------------------------

class TareaLab : public CarpetaBench {
 protected:
  void SetUp() override {
    medidas::cancelar_prueba = false;
    prueba_en_curso = false;
    auto& b = potato::banderas();
    b.bench_en_curso = b.potato_activo = b.interfaz_oculta = false;
    e.refrescar_hw = [this] { paso("refrescar_hw"); };
    e.hw_guardado = [] { return std::optional<hw::Hw>(hw::Hw{.cpu_modelo = "Ryzen"}); };
    e.hay_juego = [this] { return juego; };
    e.existe_main = [] { return true; };
    e.apartar_main = [this] { paso("apartar_main"); };
    e.lanzar_potato = [this] { paso(potato::banderas().bench_en_curso.load() ? "lanzar_potato --bench" : "lanzar_potato"); };
    e.potato_enviar = [this](const json::Valor& v) { paso("potato " + json::compacto(v)); };
    e.cerrar_potato = [this] { paso("cerrar_potato"); };
    e.reabrir_main = [this] { paso("reabrir_main"); };
    e.vaciar_vista = [this] { paso("vaciar_vista"); };
    e.fijar_vista = [this](std::optional<std::string> error) { paso("vista " + error.value_or("-")); };
    e.emitir = [this](std::string_view n, const json::Valor& v) { paso(std::string(n) + " " + json::compacto(v)); };
    e.version = [] { return std::string("1.2.3"); };
    e.contribuir = [this] { paso("contribuir"); };
    e.pasar = [this](const hw::Hw& h, const Opciones& o) {
      paso("pasar " + h.cpu_modelo + " " + (medidas::cancelar_prueba.load() ? "cancelada" : "limpia"));
      return pasar_(h, o);
    };
    fijar_entorno_control(e);
  }
  void TearDown() override {
    fijar_entorno_control(entorno_control_real());
    medidas::cancelar_prueba = false;
    CarpetaBench::TearDown();
  }
  void paso(std::string s) {
    std::lock_guard l(m);
    pasos.push_back(std::move(s));
  }
  std::vector<std::string> tomar_pasos() {
    std::lock_guard l(m);
    return std::exchange(pasos, {});
  }

  std::mutex m;
  std::vector<std::string> pasos;
  bool juego = false;
  std::function<Resultado<Lab>(const hw::Hw&, const Opciones&)> pasar_ = [](const hw::Hw&, const Opciones& o) {
    return Resultado<Lab>(Lab{.fecha = 1000, .version = 3, .etiqueta = o.etiqueta});
  };
  EntornoControl e;
};

TEST_F(TareaLab, LaVentanaSeVaYVuelveYLaPruebaQuedaPrimera) {
  guardar_historial_lab({Lab{.fecha = 5, .version = 3}});
  bench_cancelar();  // a cancel with no run in progress does not cancel the next one
  const auto r = tarea_prueba_lab({.cpu = true, .etiqueta = "x"});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->zidivur, "1.2.3");
  EXPECT_EQ(tomar_pasos(), (std::vector<std::string>{"refrescar_hw", "vaciar_vista", "apartar_main",
                                                      "lanzar_potato --bench", "pasar Ryzen limpia", "vista -",
                                                      "cerrar_potato", "reabrir_main"}));
  const auto h = leer_historial_lab();
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0].fecha, 1000u);
  EXPECT_EQ(h[0].zidivur, "1.2.3");
  EXPECT_FALSE(prueba_en_curso.load());
  const auto& b = potato::banderas();
  EXPECT_FALSE(b.bench_en_curso.load());
  EXPECT_FALSE(b.potato_activo.load());
  EXPECT_FALSE(b.interfaz_oculta.load());  // given back the value it had
}

TEST_F(TareaLab, ConUnJuegoAbiertoLaVentanaSeQueda) {
  juego = true;
  pasar_ = [](const hw::Hw& h, const Opciones& o) {
    Guion g;
    auto w = g.mundo();
    w.hay_juego = [] { return true; };
    return pasar_prueba_lab(h, o, w);
  };
  const auto r = tarea_prueba_lab({.cpu = true});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), tr("Cierra el juego antes de pasar la prueba"));
  EXPECT_EQ(tomar_pasos(), (std::vector<std::string>{"refrescar_hw", "pasar Ryzen limpia"}));
  EXPECT_FALSE(fs::exists(ruta("benchlab.json")));
}

TEST_F(TareaLab, UnFalloVuelveConSuTextoYNoSeGuarda) {
  pasar_ = [](const hw::Hw&, const Opciones&) { return Resultado<Lab>(fallo(std::string(tr("Prueba cancelada")))); };
  const auto r = tarea_prueba_lab({.cpu = true});
  ASSERT_FALSE(r);
  const auto p = tomar_pasos();
  EXPECT_TRUE(std::find(p.begin(), p.end(), "vista " + std::string(tr("Prueba cancelada"))) != p.end());
  EXPECT_FALSE(fs::exists(ruta("benchlab.json")));
}

TEST_F(TareaLab, UnHistorialQueNoSeEscribeEsUnFallo) {
  guardar_historial_lab({Lab{.fecha = 5, .version = 3}});
  const auto antes = en_disco("benchlab.json");
  disco::instalar_decorador({.averias = {{disco::Llamada::escribir, 1, ENOSPC}}});
  const auto r = tarea_prueba_lab({.cpu = true});
  disco::quitar_decorador();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No se pudieron guardar los cambios en el disco.");
  // The page that comes back shows the failure, not a run that is not in the history.
  const auto p = tomar_pasos();
  EXPECT_TRUE(std::find(p.begin(), p.end(), "vista No se pudieron guardar los cambios en el disco.") != p.end());
  EXPECT_EQ(en_disco("benchlab.json"), antes);
}

TEST_F(TareaLab, UnaPruebaQueLanzaDevuelveLaVentanaYLasBanderas) {
  pasar_ = [](const hw::Hw&, const Opciones&) -> Resultado<Lab> { throw std::bad_alloc(); };
  const auto r = tarea_prueba_lab({.cpu = true});
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
  const auto p = tomar_pasos();
  EXPECT_TRUE(std::find(p.begin(), p.end(), "reabrir_main") != p.end());
  EXPECT_TRUE(std::find(p.begin(), p.end(), "vista " + r.error()) != p.end());
  EXPECT_FALSE(prueba_en_curso.load());
  EXPECT_FALSE(potato::banderas().bench_en_curso.load());
  EXPECT_FALSE(potato::banderas().potato_activo.load());
  pasar_ = [](const hw::Hw&, const Opciones&) { return Resultado<Lab>(Lab{.fecha = 9, .version = 3}); };
  EXPECT_TRUE(tarea_prueba_lab({}));  // the next run is not refused
}

TEST_F(TareaLab, CincuentaYUnaPruebasGuardanCincuenta) {
  std::vector<Lab> runs;
  for (std::uint64_t f = 50; f >= 1; --f)
    runs.push_back(Lab{.fecha = f, .version = 3});
  ASSERT_TRUE(guardar_historial_lab(runs));
  ASSERT_TRUE(tarea_prueba_lab({}));
  const auto h = leer_historial_lab();
  ASSERT_EQ(h.size(), 50u);
  EXPECT_EQ(h.front().fecha, 1000u);
  EXPECT_EQ(h.back().fecha, 2u);  // the oldest one is gone
}

TEST_F(TareaLab, DosPruebasALaVez) {
  std::promise<void> dentro, soltar;
  auto soltada = soltar.get_future().share();
  pasar_ = [&](const hw::Hw&, const Opciones&) {
    dentro.set_value();
    soltada.wait();
    return Resultado<Lab>(Lab{.fecha = 7, .version = 3});
  };
  auto primera = std::async(std::launch::async, [] { return tarea_prueba_lab({.cpu = true}); });
  dentro.get_future().wait();
  const auto segunda = tarea_prueba_lab({.cpu = true});
  ASSERT_FALSE(segunda);
  EXPECT_EQ(segunda.error(), tr("Ya se está pasando una prueba"));
  soltar.set_value();
  ASSERT_TRUE(primera.get());
  const auto p = tomar_pasos();
  EXPECT_EQ(std::count(p.begin(), p.end(), "refrescar_hw"), 2);  // the refused one refreshed too
  EXPECT_EQ(std::count(p.begin(), p.end(), "pasar Ryzen limpia"), 1);
  EXPECT_EQ(leer_historial_lab().size(), 1u);
}

TEST_F(TareaLab, LaCopiaDelDosPorCiento) {
  potato::banderas().bench_en_curso = true;
  (void)potato::avance_nativo().con([](potato::AvanceNativo& a) { a = {}; });
  emitir_progreso_bench("lab_cpu", 0.5f);
  emitir_progreso_bench("lab_cpu", 0.505f);  // the same 2 % step: the window is not written again
  emitir_progreso_bench("lab_cpu", std::numeric_limits<float>::quiet_NaN());
  emitir_progreso_bench("lab_ram", 0.0f);  // a new phase at the same percent is sent
  potato::banderas().bench_en_curso = false;
  emitir_progreso_bench("lab_ram", 0.9f);  // no bench window: only the page
  EXPECT_EQ(tomar_pasos(), (std::vector<std::string>{
                               R"(bench_progreso {"fase":"lab_cpu","avance":0.5})",
                               R"(potato {"bench":{"fase":"lab_cpu","avance":0.5}})",
                               R"(bench_progreso {"fase":"lab_cpu","avance":0.505})",
                               R"(bench_progreso {"fase":"lab_cpu","avance":null})",
                               R"(potato {"bench":{"fase":"lab_cpu","avance":0.0}})",
                               R"(bench_progreso {"fase":"lab_ram","avance":0.0})",
                               R"(potato {"bench":{"fase":"lab_ram","avance":0.0}})",
                               R"(bench_progreso {"fase":"lab_ram","avance":0.9})",
                           }));
}

TEST_F(TareaLab, ElComandoRechazaOpcionesMalasSinEmpezar) {
  comandos::olvidar_comandos();
  registrar_comandos_prueba();
  const auto r = zidivur::prueba::invocar("benchlab_pasar", {{"opciones", {{"cpu", true}}}});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("opciones"), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("benchlab_pasar"), std::string::npos) << r.error();
  EXPECT_TRUE(tomar_pasos().empty());
  // A good one runs on the blocking pool and answers the stored run, its label intact.
  const auto bien = zidivur::prueba::invocar(
      "benchlab_pasar",
      {{"opciones", {{"cpu", false}, {"ram", false}, {"gpu", false}, {"repeticiones", 1},
                     {"etiqueta", "una etiqueta bastante larga para no caber en el búfer corto"}}}});
  ASSERT_TRUE(bien) << bien.error();
  EXPECT_EQ((*bien)["etiqueta"], "una etiqueta bastante larga para no caber en el búfer corto");
  EXPECT_EQ((*bien)["zidivur"], "1.2.3");
  const auto c = zidivur::prueba::invocar("bench_cancelar");
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->is_null());
  EXPECT_TRUE(medidas::cancelar_prueba.load());
  comandos::olvidar_comandos();
}

}  // namespace
}  // namespace zidivur::bench
