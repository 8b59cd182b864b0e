// Making copies on real folders and real archives: names, large saves, the suspicious-copy guard, pinning,
// pruning, the periodic thread on a fake clock, a copy cut short at every step, and a full disk.
#include "rozovaz/respaldo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>

#include "copias_prueba.h"
#include "nucleo/disco.h"
#include "nucleo/proceso.h"
#include "nucleo/reloj.h"
#include "rozovaz/huecos.h"
#include "rozovaz/nube_entregas.h"
#include "rozovaz/operaciones.h"
#include "rozovaz/partidas.h"
#include "tiendas/biblioteca.h"

namespace zidivur::rozovaz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using prueba::escribir;
using prueba::invocar;
using prueba::leer;

std::string aleatorio(std::size_t n, unsigned semilla = 1) {
  std::mt19937 g(semilla);
  std::string s(n, '\0');
  for (auto& c : s)
    c = static_cast<char>(g());
  return s;
}

std::vector<std::string> nombres_en(const fs::path& carpeta) {
  std::vector<std::string> v;
  std::error_code ec;
  for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec))
    if (it->is_regular_file())
      v.push_back(it->path().filename().string());
  std::ranges::sort(v);
  return v;
}

std::vector<std::string> sincronizadas() {
  std::vector<std::string> v;
  for (auto& e : nube::entregas())
    if (e.starts_with("sincronizar_nube "))
      v.push_back(std::move(e));
  return v;
}

struct SinDecorador {
  ~SinDecorador() { disco::quitar_decorador(); }
};

class Respaldo : public prueba::ConCopias {
 protected:
  void SetUp() override {
    ConCopias::SetUp();
    ::tzset();
    juego("steam:1", "Juego");
    fs::create_directories(partidas());
    escribir(partidas() / "uno.sav", "partida uno");
    ASSERT_TRUE(ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) {
      a.carpeta = copias().string();
      a.manuales["steam:1"] = {partidas().string()};
      a.config = false;
    }));
    nube::olvidar_entregas();
    olvidar_grandes();
  }
  void TearDown() override {
    olvidar_grandes();
    ConCopias::TearDown();
  }
  fs::path copias() const { return t / "copias"; }
  fs::path partidas() const { return t / "partidas"; }
  fs::path del_juego() const { return copias() / "Juego"; }
  tiendas::Juego el_juego() const { return tiendas::buscar_juego(*biblioteca_, "steam:1").value(); }
  void ajustar(const std::function<void(ubicaciones::AjustesCopias&)>& f) {
    ASSERT_TRUE(ubicaciones::modificar_ajustes_copias(f));
  }

  prueba::Variable zona{"TZ", "UTC"};
};

// Names come from the local clock; a copy never sorts before the newest one, even with the clock set back.
TEST_F(Respaldo, LosNombresSiguenElRelojYNuncaRetrocedenNiSePisan) {
  reloj::RelojFalso reloj(reloj::Sistema{std::chrono::seconds{1'700'000'000}});  // 2023-11-14 22:13:20 UTC
  struct Paso {
    const char* que;
    std::chrono::seconds mover;
    Motivo motivo;
    std::string esperado;
    std::uint64_t fecha;
  };
  const std::vector<Paso> pasos = {
      {"la primera", 0s, Motivo::manual, "2023-11-14 22-13-20 manual.zip", 1'700'000'000},
      {"el mismo segundo", 0s, Motivo::manual, "2023-11-14 22-13-21 manual.zip", 1'700'000'001},
      {"otro motivo, el mismo segundo", 0s, Motivo::al_cerrar, "2023-11-14 22-13-22 al cerrar.zip", 1'700'000'002},
      {"el reloj atrasado una hora", -3600s, Motivo::manual, "2023-11-14 22-13-23 manual.zip", 1'700'000'003},
      {"el reloj ya pasado", 7200s, Motivo::durante_la_partida, "2023-11-14 23-13-20 durante la partida.zip",
       1'700'003'600},
  };
  auto segundos = [&] { return std::chrono::duration_cast<std::chrono::seconds>(reloj.ahora().time_since_epoch()).count(); };
  for (const auto& p : pasos) {
    reloj.avanzar(p.mover);
    // Writing may sleep (a file read again): a clock ahead of every name is read as the copy starts.
    const auto ahora = segundos();
    auto c = hacer_copia(copias(), "Juego", "steam:1", {partidas().string()}, p.motivo, false, 1);
    ASSERT_TRUE(c) << p.que << ": " << c.error();
    if (p.mover > 0s) {
      EXPECT_EQ(c->archivo, nombre_de_copia(ahora, p.motivo, false, 1)) << p.que;
      EXPECT_EQ(c->fecha, static_cast<std::uint64_t>(ahora)) << p.que;
      EXPECT_GE(c->fecha, p.fecha) << p.que;
    } else {
      EXPECT_EQ(c->archivo, p.esperado) << p.que;
      EXPECT_EQ(c->fecha, p.fecha) << p.que;
    }
    EXPECT_FALSE(c->hueco) << p.que;
    EXPECT_FALSE(abrir_zip(del_juego() / c->archivo)) << p.que;
  }
  // A newest name that tells no moment: the clock's own; a name taken gets " (2)" and then " (3)".
  fs::remove_all(del_juego());
  fs::create_directories(del_juego());
  escribir(del_juego() / "zz copia de la usuaria.zip", "");
  const auto tomado = nombre_de_copia(segundos(), Motivo::manual, true, 2);
  escribir(del_juego() / tomado, "");
  const auto base = tomado.substr(0, tomado.size() - 4);
  for (const auto& esperado : {base + " (2).zip", base + " (3).zip"}) {
    reloj::RelojFalso parado(reloj.ahora());  // the same second for both
    auto c = hacer_copia(copias(), "Juego", "steam:1", {partidas().string()}, Motivo::manual, true, 2);
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->archivo, esperado);
    EXPECT_EQ(c->hueco, 2u);
  }
  EXPECT_EQ(hacer_copia(copias(), "Juego", "steam:1", {}, Motivo::manual, false, 1).error(),
            "No se han encontrado partidas de este juego");
}

TEST(GuardaSospechosa, SoloUnaCopiaPreviaGrandeYMasDelDobleDispara) {
  struct Caso {
    std::uint64_t anterior, nueva;
    bool sospechosa;
  };
  for (const auto& c : std::vector<Caso>{{20'000, 10'000, false},
                                         {20'000, 9'999, true},
                                         {16'384, 0, false},
                                         {16'385, 0, true},
                                         {20'001, 10'000, true},
                                         {UINT64_MAX, UINT64_MAX / 2, true},
                                         {UINT64_MAX, UINT64_MAX / 2 + 1, false}})
    EXPECT_EQ(copia_sospechosa(c.anterior, c.nueva), c.sospechosa) << c.anterior << " " << c.nueva;
}

// 250 MiB exactly is copied without asking; one byte more asks first, once per game, and writes nothing.
TEST_F(Respaldo, LasPartidasGrandesSePreguntanAntesDeCopiarlas) {
  const auto grande = partidas() / "grande.bin";
  { std::ofstream(grande, std::ios::binary); }
  fs::resize_file(grande, limite_grandes - 11);  // with "partida uno", exactly the limit
  auto c = respaldar_juego(el_juego(), Motivo::al_cerrar, Cierre::ninguno);
  ASSERT_TRUE(c) << c.error();
  olvidar_eventos();
  fs::resize_file(grande, limite_grandes - 10);
  for (int i = 0; i < 2; ++i) {
    auto r = respaldar_juego(el_juego(), Motivo::durante_la_partida, Cierre::ninguno);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Las partidas de este juego son muy grandes: ZidiVur te pregunta antes de copiarlas");
  }
  const std::string evento = R"(rozovaz_grande {"id":"steam:1","nombre":"Juego","tamano":262144001})";
  EXPECT_EQ(eventos(), (std::vector<std::string>{evento, evento}));
  EXPECT_EQ(json::compacto(*invocar("rozovaz_grandes")), R"([{"id":"steam:1","nombre":"Juego","tamano":262144001}])");
  EXPECT_EQ(nombres_en(del_juego()).size(), 1u);

  // An answer that cannot be stored keeps the question and starts nothing.
  {
    SinDecorador limpiar;
    disco::instalar_decorador({.averias = {{disco::Llamada::escribir, 1, ENOSPC}}});
    EXPECT_FALSE(invocar("rozovaz_grande_decidir", {{"id", "steam:1"}, {"decision", "copiar"}}));
  }
  EXPECT_EQ(grandes_pendientes().size(), 1u);
  EXPECT_TRUE(ubicaciones::leer_ajustes_copias().grandes_si.empty());
  // Any other answer only forgets the question.
  ASSERT_TRUE(invocar("rozovaz_grande_decidir", {{"id", "steam:1"}, {"decision", "luego"}}));
  EXPECT_TRUE(grandes_pendientes().empty());
  EXPECT_TRUE(ubicaciones::leer_ajustes_copias().grandes_si.empty());
  // "copiar": stored, and the copy is made on a thread of its own without asking again.
  olvidar_eventos();
  ASSERT_TRUE(invocar("rozovaz_grande_decidir", {{"id", "steam:1"}, {"decision", "copiar"}}));
  EXPECT_EQ(ubicaciones::leer_ajustes_copias().grandes_si, std::vector<std::string>{"steam:1"});
  for (int i = 0; i < 600 && eventos().empty(); ++i)
    std::this_thread::sleep_for(100ms);
  ASSERT_EQ(eventos().size(), 1u);
  EXPECT_NE(eventos()[0].find(R"("motivo":"al_cerrar")"), std::string::npos);
  // A manual copy never asks.
  ajustar([](ubicaciones::AjustesCopias& a) { a.grandes_si.clear(); });
  EXPECT_TRUE(respaldar_juego(el_juego(), Motivo::manual, Cierre::ninguno));
  // "no": automatic copies stop for this game.
  ASSERT_TRUE(invocar("rozovaz_grande_decidir", {{"id", "steam:1"}, {"decision", "no"}}));
  EXPECT_EQ(ubicaciones::leer_ajustes_copias().sin_auto, std::vector<std::string>{"steam:1"});
  EXPECT_EQ(eventos().back(), R"(rozovaz {"id":"steam:1"})");
}

// The guard pins the previous copy and deletes nothing; after a crash the previous copy is pinned and
// pruning runs; neither hands the copy to cloud sync, an ordinary copy does.
TEST_F(Respaldo, LaGuardaYElCierreInesperadoFijanLaCopiaAnterior) {
  fs::create_directories(del_juego());
  const std::string previa = "2020-01-01 00-00-00 al cerrar.zip";
  escribir(del_juego() / previa, aleatorio(20'000));
  ajustar([](ubicaciones::AjustesCopias& a) { a.copias_por_juego = 1; });
  auto c = respaldar_juego(el_juego(), Motivo::al_cerrar, Cierre::ninguno);
  ASSERT_TRUE(c) << c.error();
  EXPECT_LT(c->tamano, 9'999u);
  EXPECT_EQ(copias_fijadas("steam:1"), std::vector<std::string>{previa});
  EXPECT_EQ(nombres_en(del_juego()).size(), 2u);
  ASSERT_FALSE(eventos().empty());
  EXPECT_EQ(eventos().back(), R"(rozovaz {"id":"steam:1","nombre":"Juego","motivo":"al_cerrar","sospechosa":true,)"
                              R"("omitidos":0,"enlaces":0,"cierre":null,"anterior":")" + previa + R"("})");
  EXPECT_TRUE(sincronizadas().empty());

  // A crash: the previous copy of the slot (the one just made) is pinned and the unpinned rest pruned.
  ajustar([](ubicaciones::AjustesCopias& a) { a.fijadas.clear(); });
  auto d = respaldar_juego(el_juego(), Motivo::cierre_inesperado, Cierre::crasheo);
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(copias_fijadas("steam:1"), std::vector<std::string>{c->archivo});
  EXPECT_EQ(nombres_en(del_juego()), (std::vector<std::string>{c->archivo, d->archivo}));
  EXPECT_NE(eventos().back().find(R"("sospechosa":false,"omitidos":0,"enlaces":0,"cierre":"crasheo")"),
            std::string::npos);
  EXPECT_TRUE(sincronizadas().empty());

  // A crash whose pin cannot be recorded (the settings cannot be written): nothing is pruned, so the copy
  // that should have been pinned survives although one copy is kept.
  {
    SinDecorador quitar;
    disco::Decorador roto;
    for (std::uint64_t n = 1; n <= 20; ++n)
      roto.averias.push_back({.llamada = disco::Llamada::abrir, .enesima = n, .error = EROFS, .ruta = ".tmp"});
    disco::instalar_decorador(std::move(roto));
    auto f = respaldar_juego(el_juego(), Motivo::cierre_inesperado, Cierre::colgado);
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ(nombres_en(del_juego()), (std::vector<std::string>{c->archivo, d->archivo, f->archivo}));
  }

  auto e = respaldar_juego(el_juego(), Motivo::manual, Cierre::ninguno);
  ASSERT_TRUE(e);
  EXPECT_EQ(sincronizadas(),
            std::vector<std::string>{"sincronizar_nube steam:1 " + (del_juego() / e->archivo).string() + " fijadas=1"});
}

// Per slot: the N newest ordinary copies, the 3 newest periodic and the 3 newest before a restore; pinned
// copies and another game's archives are neither deleted nor counted.
TEST_F(Respaldo, PodarGuardaCincoPorHuecoYRespetaFijadasYAjenas) {
  ajustar([](ubicaciones::AjustesCopias& a) {
    a.copias_por_juego = 5;
    a.fijadas["steam:1"] = {"2020-01-01 00-00-00 manual.zip"};
  });
  fs::create_directories(del_juego());
  std::vector<std::string> todas;
  auto poner = [&](int minuto, const std::string& motivo, const std::string& marca) {
    char nombre[64];
    std::snprintf(nombre, sizeof nombre, "2020-01-01 00-%02d-00 %s%s.zip", minuto, motivo.c_str(), marca.c_str());
    escribir(del_juego() / nombre, "x");
    todas.push_back(nombre);
    return std::string(nombre);
  };
  poner(0, "manual", "");  // pinned, oldest
  // Another game's archive, oldest too.
  const std::string ajena = "2020-01-01 00-01-00 manual.zip";
  ASSERT_TRUE(escribir_indice_copia(del_juego() / ajena, "Otro", "steam:9", {partidas().string()}, Motivo::manual,
                                    Modo::normal));
  std::vector<std::string> quedan = {todas[0], ajena};
  const char* ordinarias[] = {"manual", "al cerrar", "tras un cierre inesperado"};
  for (int i = 0; i < 7; ++i) {
    auto n = poner(10 + i, ordinarias[i % 3], "");
    if (i >= 2)
      quedan.push_back(n);
  }
  for (int i = 0; i < 5; ++i) {
    auto n = poner(20 + i, "durante la partida", "");
    if (i >= 2)
      quedan.push_back(n);
  }
  for (int i = 0; i < 4; ++i) {
    auto n = poner(30 + i, "antes de restaurar", "");
    if (i >= 1)
      quedan.push_back(n);
  }
  for (int i = 0; i < 6; ++i) {
    auto n = poner(40 + i, "manual", " [Hueco 2]");
    if (i >= 1)
      quedan.push_back(n);
  }
  poner(50, "durante la partida", " [Hueco 2]");
  quedan.push_back(todas.back());
  podar_copias(el_juego());
  std::ranges::sort(quedan);
  EXPECT_EQ(nombres_en(del_juego()), quedan);
  // 0 and more than 1000 both mean 1000: nothing more goes.
  ajustar([](ubicaciones::AjustesCopias& a) { a.copias_por_juego = 0; });
  podar_copias(el_juego());
  EXPECT_EQ(nombres_en(del_juego()), quedan);
}

TEST_F(Respaldo, FijarYDesfijarDejanUnaEntradaPorCopia) {
  auto c = respaldar_juego(el_juego(), Motivo::manual, Cierre::ninguno);
  ASSERT_TRUE(c);
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(invocar("rozovaz_fijar", {{"id", "steam:1"}, {"archivo", c->archivo}, {"fijar", true}}));
  EXPECT_EQ(copias_fijadas("steam:1"), std::vector<std::string>{c->archivo});
  ASSERT_TRUE(invocar("rozovaz_fijar", {{"id", "steam:1"}, {"archivo", c->archivo}, {"fijar", false}}));
  EXPECT_FALSE(ubicaciones::leer_ajustes_copias().fijadas.contains("steam:1"));
  // A pin that cannot be stored fails and tells cloud sync nothing.
  nube::olvidar_entregas();
  {
    SinDecorador limpiar;
    disco::instalar_decorador({.averias = {{disco::Llamada::escribir, 1, ENOSPC}}});
    EXPECT_FALSE(invocar("rozovaz_fijar", {{"id", "steam:1"}, {"archivo", c->archivo}, {"fijar", true}}));
  }
  EXPECT_FALSE(ubicaciones::leer_ajustes_copias().fijadas.contains("steam:1"));
  EXPECT_TRUE(nube::entregas().empty());
  // A pin waits for the copy, restore or pruning under way: it is never recorded beside a deletion.
  {
    std::unique_lock operacion(bloqueo_operaciones());
    std::thread pin([&] {
      EXPECT_TRUE(invocar("rozovaz_fijar", {{"id", "steam:1"}, {"archivo", c->archivo}, {"fijar", true}}));
    });
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(ubicaciones::leer_ajustes_copias().fijadas.contains("steam:1"));
    operacion.unlock();
    pin.join();
    EXPECT_EQ(copias_fijadas("steam:1"), std::vector<std::string>{c->archivo});
  }
  EXPECT_EQ(invocar("rozovaz_fijar", {{"id", "steam:1"}, {"archivo", "../x.zip"}, {"fijar", true}}).error(),
            "Copia no válida");
  EXPECT_EQ(invocar("rozovaz_fijar", {{"id", "steam:1"}, {"archivo", "no.zip"}, {"fijar", true}}).error(),
            "Esa copia ya no existe");
  EXPECT_EQ(eventos().back(), R"(rozovaz {"id":"steam:1"})");
}

// With slots in use, copies carry the active slot's mark and look for their previous copy in that slot.
TEST_F(Respaldo, ConHuecosLaCopiaLlevaLaMarcaDelHuecoActivo) {
  Archivo a = huecos_por_defecto();
  a.activo = 2;
  a.lista.push_back({2, "B", 1, 1});
  ASSERT_TRUE(guardar_huecos(carpeta_huecos(copias(), "Juego"), a));
  fs::create_directories(del_juego());
  escribir(del_juego() / "2020-01-01 00-00-00 manual.zip", "x");
  auto c = respaldar_juego(el_juego(), Motivo::manual, Cierre::ninguno);
  ASSERT_TRUE(c) << c.error();
  EXPECT_TRUE(c->archivo.ends_with(" manual [Hueco 2].zip")) << c->archivo;
  EXPECT_EQ(c->hueco, 2u);
  EXPECT_NE(eventos().back().find(R"("anterior":null)"), std::string::npos);
}

// The page's command writes a real archive that unzip accepts.
TEST_F(Respaldo, ElComandoRespaldarDejaUnZipQueUnzipAcepta) {
  fs::create_directories(partidas() / "sub");
  escribir(partidas() / "sub" / "dos.sav", aleatorio(100'000));
  auto r = invocar("rozovaz_respaldar", {{"id", "steam:1"}});
  ASSERT_TRUE(r) << r.error();
  const auto archivo = (*r)["archivo"].get<std::string>();
  EXPECT_EQ((*r)["motivo"], "manual");
  auto salida = proceso::ejecutar({.argumentos = {"unzip", "-t", (del_juego() / archivo).string()}});
  ASSERT_TRUE(salida);
  EXPECT_EQ(salida->codigo, 0) << salida->salida;
  EXPECT_NE(salida->salida.find("No errors detected"), std::string::npos);
  EXPECT_EQ(invocar("rozovaz_respaldar", {{"id", "steam:404"}}).error(), "No se encuentra el juego steam:404");
}

// The first periodic copy comes at the first tick 900 s after the game was first seen running.
TEST_F(Respaldo, LaPrimeraCopiaPeriodicaLlegaALos900Segundos) {
  juego("steam:2", "Otro");
  ajustar([&](ubicaciones::AjustesCopias& a) {
    a.periodica_min = 15;
    a.sin_auto = {"steam:2"};
    a.manuales["steam:2"] = {partidas().string()};
  });
  reloj::RelojFalso reloj;
  std::vector<std::size_t> por_tick;
  FuentesPeriodicas f;
  f.jugando = [] { return std::optional<std::vector<std::string>>({"steam:1", "steam:2"}); };
  f.seguir = [&] {
    por_tick.push_back(nombres_en(del_juego()).size());
    return por_tick.size() < 32;
  };
  hilo_copias_periodicas(f);
  std::vector<std::size_t> esperado(32, 0);
  for (std::size_t i = 15; i < 32; ++i)
    esperado[i] = i < 30 ? 1 : 2;
  EXPECT_EQ(por_tick, esperado);
  EXPECT_FALSE(fs::exists(copias() / "Otro"));
  EXPECT_GE(reloj.dormido(), 32 * 60s);
  // A poisoned running list counts as none: the period starts again.
  por_tick.clear();
  f.jugando = [] { return std::optional<std::vector<std::string>>(); };
  hilo_copias_periodicas(f);
  EXPECT_EQ(por_tick, std::vector<std::size_t>(32, 2));
}

// ---- A copy cut short at every mutating step ---------------------------------------------------------

std::vector<std::string> copias_validas(const fs::path& carpeta) {
  std::vector<std::string> v;
  for (const auto& n : nombres_en(carpeta))
    if (n.ends_with(".zip") && !abrir_zip(carpeta / n))
      v.push_back(n);
  return v;
}

// The child half: the same home as the parent, a copy that dies before mutating call k.
TEST(RespaldoHijo, DISABLED_MuereAMitadDeUnaCopia) {
  const char* k = std::getenv("ZIDIVUR_PRUEBA_MORIR");
  ASSERT_TRUE(k);
  tiendas::Juego j;
  j.id = "steam:1";
  j.nombre = "Juego";
  (void)ubicaciones::leer_ajustes_copias();
  disco::instalar_decorador({.morir_antes_de_mutacion = std::stoull(k)});
  auto r = respaldar_juego(j, Motivo::manual, Cierre::ninguno);
  disco::quitar_decorador();
  std::_Exit(r ? 0 : 1);
}

TEST_F(Respaldo, UnaCopiaCortadaEnCualquierPasoNoPierdeNingunaCopiaNiPartida) {
  ajustar([](ubicaciones::AjustesCopias& a) {
    a.copias_por_juego = 2;
    a.fijadas["steam:1"] = {"2020-01-01 00-00-00 manual.zip"};
  });
  escribir(partidas() / "dos.sav", aleatorio(300'000));
  const auto partidas_antes = leer(partidas() / "dos.sav");
  fs::create_directories(del_juego());
  // A pinned copy, another game's copy and two ordinary ones, all real archives.
  const std::vector<std::string> base = {"2020-01-01 00-00-00 manual.zip", "2020-01-01 00-01-00 manual.zip",
                                         "2020-01-01 00-02-00 manual.zip", "2020-01-01 00-03-00 manual.zip"};
  auto preparar = [&] {
    fs::remove_all(del_juego());
    fs::create_directories(del_juego());
    for (std::size_t i = 0; i < base.size(); ++i)
      ASSERT_TRUE(escribir_indice_copia(del_juego() / base[i], "Juego", i == 1 ? "steam:9" : "steam:1",
                                        {partidas().string()}, Motivo::manual, Modo::normal));
  };
  bool terminada = false;
  for (int k = 1; k < 400 && !terminada; ++k) {
    preparar();
    proceso::Orden orden{.argumentos = {fs::read_symlink("/proc/self/exe").string(),
                                        "--gtest_filter=RespaldoHijo.DISABLED_MuereAMitadDeUnaCopia",
                                        "--gtest_also_run_disabled_tests"},
                         .limite = std::chrono::seconds(60),
                         .entorno = {{"ZIDIVUR_PRUEBA_MORIR", std::to_string(k)}}};
    auto salida = proceso::ejecutar(orden);
    ASSERT_TRUE(salida);
    terminada = salida->codigo == 0;
    if (!terminada) {
      ASSERT_EQ(salida->codigo, 86) << "k=" << k << ": " << salida->error;
    }
    // I1: the saves are untouched and the two newest ordinary copies (or the new one) are whole.
    EXPECT_EQ(leer(partidas() / "dos.sav"), partidas_antes) << k;
    const auto validas = copias_validas(del_juego());
    // I2: nothing under a final name is partial.
    for (const auto& n : nombres_en(del_juego()))
      EXPECT_TRUE(!n.ends_with(".zip") || std::ranges::count(validas, n) == 1) << "k=" << k << ": " << n;
    // I3: the pin and the other game's copy survive.
    EXPECT_EQ(std::ranges::count(validas, base[0]), 1) << k;
    EXPECT_EQ(std::ranges::count(validas, base[1]), 1) << k;
    EXPECT_GE(validas.size(), 4u) << "k=" << k << " (an old copy went before the new one was durable)";
    // The next copy clears what the cut left and still keeps the pinned and foreign ones.
    ubicaciones::olvidar_ajustes_copias();
    ASSERT_TRUE(respaldar_juego(el_juego(), Motivo::manual, Cierre::ninguno)) << k;
    for (const auto& n : nombres_en(del_juego()))
      EXPECT_FALSE(n.ends_with(".parcial")) << "k=" << k << ": " << n;
    EXPECT_EQ(copias_validas(del_juego()).size(), 4u) << k;
  }
  EXPECT_TRUE(terminada);
}

// ---- A full disk while the archive is written --------------------------------------------------------

TEST(RespaldoHijo, DISABLED_CopiaEnUnDiscoLleno) {
  const char* raiz = std::getenv("ZIDIVUR_PRUEBA_RAIZ");
  ASSERT_TRUE(raiz);
  const fs::path r(raiz);
  // The small tmpfs holds the copies; the saves are outside it.
  ASSERT_TRUE(ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) {
    a.carpeta = (r / "lleno").string();
    a.manuales["steam:1"] = {(r / "partidas").string()};
    a.config = false;
  }));
  tiendas::Juego j;
  j.id = "steam:1";
  j.nombre = "Juego";
  auto primera = respaldar_juego(j, Motivo::manual, Cierre::ninguno);
  if (!primera) {
    std::fprintf(stderr, "primera: %s\n", primera.error().c_str());
    std::_Exit(2);
  }
  escribir(r / "partidas" / "grande.sav", aleatorio(3u << 20, 7));
  auto segunda = respaldar_juego(j, Motivo::manual, Cierre::ninguno);
  const auto carpeta = r / "lleno" / "Juego";
  bool bien = !segunda && segunda.error() == std::string("No se pudo hacer la copia: ") + std::strerror(ENOSPC);
  if (!bien)
    std::fprintf(stderr, "segunda: %s\n", segunda ? "hecha" : segunda.error().c_str());
  for (const auto& n : nombres_en(carpeta))
    if (n != primera->archivo) {
      std::fprintf(stderr, "sobra %s\n", n.c_str());
      bien = false;
    }
  if (abrir_zip(carpeta / primera->archivo)) {
    std::fprintf(stderr, "la primera copia ya no se lee\n");
    bien = false;
  }
  std::_Exit(bien ? 0 : 1);
}

TEST_F(Respaldo, ConElDiscoLlenoLaCopiaFallaConSuMensajeYNadaSePierde) {
  escribir(partidas() / "dos.sav", aleatorio(100'000, 3));
  fs::create_directories(t / "lleno");
  const auto antes = leer(partidas() / "dos.sav");
  const std::string guion =
      "mount -t tmpfs -o size=1m tmpfs \"$0\" || exit 77; exec \"$1\" "
      "--gtest_filter=RespaldoHijo.DISABLED_CopiaEnUnDiscoLleno --gtest_also_run_disabled_tests";
  auto salida = proceso::ejecutar({.argumentos = {"unshare", "-Urm", "sh", "-c", guion, (t / "lleno").string(),
                                                  fs::read_symlink("/proc/self/exe").string()},
                                   .limite = std::chrono::seconds(120),
                                   .entorno = {{"ZIDIVUR_PRUEBA_RAIZ", t.ruta().string()}}});
  ASSERT_TRUE(salida);
  if (salida->codigo == 77 || salida->error.find("unshare failed") != std::string::npos)
    GTEST_SKIP() << "no se puede montar un tmpfs aquí: " << salida->error;
  EXPECT_EQ(salida->codigo, 0) << salida->error;
  EXPECT_EQ(leer(partidas() / "dos.sav"), antes);
}

}  // namespace
}  // namespace zidivur::rozovaz
