#include "catalogo/descubrir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "../nucleo/temporal.h"
#include "catalogo/descubiertos.h"
#include "nucleo/raices.h"
#include "nucleo/texto.h"
#include "tiendas/sin_launcher.h"
#include "ubicaciones/observar.h"

namespace zidivur::catalogo {
namespace {
namespace fs = std::filesystem;
using std::chrono::seconds;

// A home of its own, a fake world around the thread and a clock that moves only between passes.
class Mundo {
 public:
  Mundo() : home_("HOME", carpeta_.ruta().string()), xdg_("XDG_DATA_HOME", (carpeta_ / "datos").string()) {
    fs::create_directories(carpeta_ / "datos" / "com.corvalen.zidivur");
    olvidar_descubiertos();
    e.ahora = [this] { return reloj::Monotono{} + ahora_; };
    e.procesos = [this] { return std::make_shared<const ListaProcesos>(procesos); };
    e.primer_plano = [this] { return frente; };
    e.identificar = [this](const fs::path& exe) -> std::optional<Candidato> {
      ++identificaciones;
      auto it = conocidos.find(exe.string());
      return it == conocidos.end() ? std::nullopt : std::optional(it->second);
    };
    e.carpetas_biblioteca = [this] { return std::optional(biblioteca); };
    e.marcado = [this](const std::string& id) { return marcados.contains(id); };
    e.hay_juego_en_marcha = [this] { return juego_en_marcha; };
    e.observar = [this](const tiendas::Juego& j) { observados.push_back(j); };
    e.analizar = [this](const std::optional<tiendas::Juego>& j) { analizados.push_back(j); };
    e.anadir = [this](const std::string& exe, std::string_view nombre, std::string_view tienda) -> Resultado<void> {
      anadidos.push_back({exe, std::string(nombre), std::string(tienda)});
      if (!fs::exists(exe))
        return fallo(std::string("Ya no está el .exe del juego"));
      return {};
    };
    e.emitir = [this](const json::Valor& v) { eventos.push_back(v); };
    e.ventana_principal_visible = [this] { return ventana_visible; };
    e.avisar = [this](const std::string& t, const std::string& c) { avisos.push_back({t, c}); };
    e.carpeta_propia = normalizar_ruta((carpeta_ / "zidivur").string(), true);
    e.carpeta_sistema = normalizar_ruta((carpeta_ / "drive_c" / "Windows").string(), true);
  }
  ~Mundo() { olvidar_descubiertos(); }

  // An executable that exists, below the fixture's folder.
  std::string exe(const std::string& relativa) const {
    const auto p = carpeta_ / relativa;
    fs::create_directories(p.parent_path());
    prueba::escribir(p, "MZ");
    return p.string();
  }
  fs::path raiz() const { return carpeta_.ruta(); }

  Descubridor& hilo() {
    if (!d_)
      d_.emplace(e);
    return *d_;
  }
  // One pass at this second of the fake clock.
  void pasada_en(std::int64_t segundo) {
    ahora_ = seconds(segundo);
    hilo().pasada();
  }

  EntornoDescubrir e;
  ListaProcesos procesos;
  std::optional<PrimerPlano> frente;
  std::map<std::string, Candidato> conocidos;
  std::vector<std::string> biblioteca;
  std::set<std::string> marcados;
  bool juego_en_marcha = false;
  bool ventana_visible = false;
  int identificaciones = 0;
  std::vector<tiendas::Juego> observados;
  std::vector<std::optional<tiendas::Juego>> analizados;
  struct Anadido {
    std::string exe, nombre, tienda;
  };
  std::vector<Anadido> anadidos;
  std::vector<json::Valor> eventos;
  std::vector<std::pair<std::string, std::string>> avisos;

 private:
  prueba::CarpetaTemporal carpeta_;
  prueba::Variable home_, xdg_;
  std::optional<Descubridor> d_;
  seconds ahora_{0};
};

// ---------------------------------------------------------------------------------------------------------
// How a followed process ends: by how long it ran, how long it was the full-screen window in front, and how
// it was identified.

struct Final {
  const char* caso;
  const char* ruta;                  // below the fixture
  std::optional<Candidato> candidato;
  std::int64_t segundos;             // from the pass that began following to the pass that saw it gone
  int pasadas_en_frente;             // the first passes in which it owns the full-screen window in front
  bool ventana_visible;
  // What is expected: nothing at all, an addition or a pending find, with its name, store and source.
  enum { nada, anadido, pendiente } resultado;
  const char* nombre = "";
  const char* tienda = "";
  const char* fuente = "";
};

Candidato candidato(const char* fuente, const char* tienda = "", std::optional<std::string> carpeta = {}) {
  return {"Juego Uno", tienda, std::move(carpeta), fuente};
}

const Final finales[] = {
    {"comunidad, 59 s: nada", "Juegos/Uno/uno.exe", candidato("comunidad"), 59, 0, false, Final::nada},
    {"comunidad, 60 s: añadido", "Juegos/Uno/uno.exe", candidato("comunidad"), 60, 0, false, Final::anadido,
     "Juego Uno", "", "comunidad"},
    {"steam, 300 s sin pantalla completa: añadido", "Juegos/Uno/uno.exe", candidato("steam", "steam"), 300, 0,
     false, Final::anadido, "Juego Uno", "steam", "steam"},
    {"carpeta, 25 s en pantalla completa: nada", "Juegos/Uno/uno.exe", candidato("carpeta"), 300, 5, false,
     Final::nada},
    {"carpeta, 30 s en pantalla completa: añadido", "Juegos/Uno/uno.exe", candidato("carpeta"), 300, 6, false,
     Final::anadido, "Juego Uno", "", "carpeta"},
    {"carpeta, 30 s en pantalla completa pero 55 s: nada", "Juegos/Uno/uno.exe", candidato("carpeta"), 55, 6,
     false, Final::nada},
    {"las palabras de la ruta ganan a la tienda identificada", "steamapps/common/Uno/uno.exe",
     candidato("comunidad", "epic"), 90, 0, false, Final::anadido, "Juego Uno", "steam", "comunidad"},
    {"sin identificar, 120 s en pantalla completa: pendiente", "Juegos/Mi_Juego/bin/juego.exe", std::nullopt,
     200, 24, false, Final::pendiente, "Mi Juego", "", "pantalla completa"},
    {"sin identificar, 115 s en pantalla completa: nada", "Juegos/Mi_Juego/bin/juego.exe", std::nullopt, 200, 23,
     false, Final::nada},
    {"con la ventana principal a la vista no hay aviso", "Juegos/Uno/uno.exe", candidato("comunidad"), 60, 0,
     true, Final::anadido, "Juego Uno", "", "comunidad"},
    {"sin identificar en la ruta de Epic: pendiente con su tienda", "Epic Games/Mi_Juego/juego.exe", std::nullopt,
     130, 26, true, Final::pendiente, "Mi Juego", "epic", "pantalla completa"},
};

void PrintTo(const Final& f, std::ostream* o) { *o << f.caso; }

class FinDeUnSeguido : public ::testing::TestWithParam<Final> {};

TEST_P(FinDeUnSeguido, DecideSegunTiempoPantallaEIdentificacion) {
  const auto& c = GetParam();
  Mundo m;
  const auto exe = m.exe(c.ruta);
  if (c.candidato)
    m.conocidos[exe] = *c.candidato;
  m.ventana_visible = c.ventana_visible;
  m.procesos = {{100, "/usr/bin/bash"}, {4242, exe}};
  // It runs from second 0 to just before `segundos`; passes every 5 s, the last one exactly at its end.
  int pasada = 0;
  for (std::int64_t t = 0; t < c.segundos; t += 5, ++pasada) {
    m.frente = pasada < c.pasadas_en_frente ? std::optional(PrimerPlano{4242, true}) : std::optional(PrimerPlano{4242, false});
    m.pasada_en(t);
    ASSERT_TRUE(m.hilo().seguidos().contains(4242)) << "segundo " << t;
  }
  m.procesos = {{100, "/usr/bin/bash"}};
  m.pasada_en(c.segundos);
  EXPECT_TRUE(m.hilo().seguidos().empty());

  const auto pendientes = bloqueo_descubiertos()->pendientes;
  // The write watcher was started at the first pass and ended with the process; it learns only from a find.
  ASSERT_EQ(m.observados.size(), 1u);
  EXPECT_EQ(m.observados[0].id, tiendas::id_sin_launcher(exe));
  ASSERT_EQ(m.analizados.size(), 1u);
  EXPECT_EQ(m.analizados[0].has_value(), c.resultado != Final::nada);

  if (c.resultado == Final::nada) {
    EXPECT_TRUE(m.anadidos.empty());
    EXPECT_TRUE(pendientes.empty());
    EXPECT_TRUE(m.eventos.empty());
    EXPECT_TRUE(m.avisos.empty());
    return;
  }
  ASSERT_EQ(m.eventos.size(), 1u);
  const auto& ev = m.eventos[0];
  EXPECT_EQ(ev["exe"], exe);
  EXPECT_EQ(ev["nombre"], c.nombre);
  EXPECT_EQ(ev["tienda"], c.tienda);
  EXPECT_EQ(ev["fuente"], c.fuente);
  EXPECT_EQ(ev["seguro"], c.resultado == Final::anadido);
  EXPECT_EQ(m.analizados[0]->nombre, c.nombre);
  if (c.resultado == Final::anadido) {
    ASSERT_EQ(m.anadidos.size(), 1u);
    EXPECT_EQ(m.anadidos[0].exe, exe);
    EXPECT_EQ(m.anadidos[0].nombre, c.nombre);
    EXPECT_EQ(m.anadidos[0].tienda, c.tienda);
    EXPECT_TRUE(pendientes.empty());
  } else {
    EXPECT_TRUE(m.anadidos.empty());
    ASSERT_EQ(pendientes.size(), 1u);
    EXPECT_EQ(pendientes[0].nombre, c.nombre);
    EXPECT_FALSE(pendientes[0].seguro);
    const std::string ruta(c.ruta);
    EXPECT_EQ(pendientes[0].carpeta, (m.raiz() / ruta.substr(0, ruta.find("Mi_Juego") + 8)).string());
    // Written to the file as well.
    olvidar_descubiertos();
    EXPECT_EQ(bloqueo_descubiertos()->pendientes.size(), 1u);
  }
  if (c.ventana_visible) {
    EXPECT_TRUE(m.avisos.empty());
    return;
  }
  ASSERT_EQ(m.avisos.size(), 1u);
  if (c.resultado == Final::anadido) {
    EXPECT_EQ(m.avisos[0].first, "Juego añadido a tu biblioteca");
    EXPECT_EQ(m.avisos[0].second, std::string(c.nombre) + " · lo has jugado y ya está en ZidiVur");
  } else {
    EXPECT_EQ(m.avisos[0].first, "¿Era un juego?");
    EXPECT_EQ(m.avisos[0].second, std::string(c.nombre) + " · abre ZidiVur para añadirlo a tu biblioteca");
  }
}

INSTANTIATE_TEST_SUITE_P(Tabla, FinDeUnSeguido, ::testing::ValuesIn(finales), [](const auto& i) {
  std::string n;
  for (const char ch : std::string_view(i.param.caso))
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))
      n.push_back(ch);
  return n;
});

// An addition that fails (the executable went away meanwhile) is dropped without a word.
TEST(Descubrir, UnaAdicionFallidaNoAvisaNiQuedaPendiente) {
  Mundo m;
  const auto exe = m.exe("Juegos/Uno/uno.exe");
  m.conocidos[exe] = candidato("comunidad");
  m.procesos = {{7, exe}};
  for (int t = 0; t < 60; t += 5)
    m.pasada_en(t);
  fs::remove(exe);
  m.procesos.clear();
  m.pasada_en(60);
  EXPECT_EQ(m.anadidos.size(), 1u);
  EXPECT_TRUE(m.eventos.empty());
  EXPECT_TRUE(m.avisos.empty());
  EXPECT_TRUE(bloqueo_descubiertos()->pendientes.empty());
}

// ---------------------------------------------------------------------------------------------------------
// What is never followed.

TEST(Descubrir, LoQueNoEsUnJuegoSinDeclararSeRechazaSinIdentificarlo) {
  Mundo m;
  const auto marcado = m.exe("Juegos/Marcado/marcado.exe");
  m.marcados.insert(tiendas::id_sin_launcher(marcado));
  const auto descartado = m.exe("Juegos/Descartado/Descartado.exe");
  const auto pendiente = m.exe("Juegos/Pendiente/pendiente.exe");
  {
    auto l = bloqueo_descubiertos();
    l->descartados.push_back(normalizar_ruta(descartado));
    l->pendientes.push_back({texto::mayusculas(pendiente), "P", "", "/p", false, "pantalla completa"});
  }
  m.biblioteca = {normalizar_ruta((m.raiz() / "Biblioteca" / "Juego").string(), true)};
  const std::pair<const char*, std::string> casos[] = {
      {"no existe", (m.raiz() / "no-existe.exe").string()},
      {"una carpeta", (m.exe("Carpeta.exe/x"), (m.raiz() / "Carpeta.exe").string())},
      {"la carpeta del sistema", m.exe("drive_c/WINDOWS/system32/juego.exe")},
      {"las aplicaciones de la tienda de Windows", m.exe("Program Files/WindowsApps/Juego/juego.exe")},
      {"los archivos comunes", m.exe("Program Files/Common Files/Algo/algo.exe")},
      {"la carpeta del programa", m.exe("zidivur/ayudante.exe")},
      {"no es un .exe", m.exe("Juegos/Script/juego.sh")},
      {"un nombre ignorado en mayúsculas", m.exe("Juegos/Algo/Launcher.exe")},
      {"un proceso auxiliar", m.exe("Juegos/Algo/EasyAntiCheat.exe")},
      {"dentro de un juego de la biblioteca", m.exe("Biblioteca/Juego/bin/juego.exe")},
      {"con una marca", marcado},
      {"descartado", descartado},
      {"pendiente, escrito con otras mayúsculas", pendiente},
  };
  std::int32_t pid = 10;
  for (const auto& [caso, exe] : casos) {
    m.conocidos[exe] = candidato("comunidad");
    m.procesos.emplace_back(pid++, exe);
  }
  m.frente = PrimerPlano{10, true};
  m.pasada_en(0);
  m.pasada_en(5);
  EXPECT_EQ(m.identificaciones, 0);
  EXPECT_TRUE(m.hilo().seguidos().empty());
  pid = 10;
  for (const auto& [caso, exe] : casos)
    EXPECT_TRUE(m.hilo().rechazados().contains(pid++)) << caso;
  // A rejected id is forgotten once it is gone, and a new process under that id is examined afresh.
  const auto nuevo = m.exe("Juegos/Nuevo/nuevo.exe");
  m.conocidos[nuevo] = candidato("steam");
  m.procesos.clear();
  m.pasada_en(10);
  EXPECT_TRUE(m.hilo().rechazados().empty());
  m.procesos = {{11, nuevo}};
  m.pasada_en(15);
  EXPECT_TRUE(m.hilo().seguidos().contains(11));
}

TEST(Descubrir, DosProcesosDelMismoEjecutableSoloSigueAlPrimero) {
  Mundo m;
  const auto exe = m.exe("Juegos/Uno/uno.exe");
  m.conocidos[exe] = candidato("comunidad");
  // The second one names the same file with a doubled separator: the same path component by component.
  const auto otro = (m.raiz() / "Juegos" / "Uno" / "" / "uno.exe").string();
  m.procesos = {{30, exe}, {31, otro}};
  m.pasada_en(0);
  m.pasada_en(5);
  EXPECT_TRUE(m.hilo().seguidos().contains(30));
  EXPECT_FALSE(m.hilo().seguidos().contains(31));
  EXPECT_TRUE(m.hilo().rechazados().contains(31));
  EXPECT_EQ(m.identificaciones, 1);
}

// A process that is not identified is set aside and looked at again only when it is the full-screen window
// in front; its full-screen time counts from then.
TEST(Descubrir, UnApartadoSeSigueCuandoPasaAPantallaCompleta) {
  Mundo m;
  const auto exe = m.exe("Juegos/Mi_Juego/juego.exe");
  m.procesos = {{50, exe}};
  m.frente = PrimerPlano{50, false};
  for (int t = 0; t < 30; t += 5)
    m.pasada_en(t);
  EXPECT_TRUE(m.hilo().apartados().contains(50));
  EXPECT_TRUE(m.hilo().seguidos().empty());
  EXPECT_EQ(m.identificaciones, 1);  // once, not at every pass
  m.frente = PrimerPlano{50, true};
  m.pasada_en(30);
  ASSERT_TRUE(m.hilo().seguidos().contains(50));
  EXPECT_EQ(m.hilo().seguidos().at(50).inicio, reloj::Monotono{} + seconds(30));
  EXPECT_EQ(m.hilo().seguidos().at(50).segundos_pantalla_completa, 5u);
  EXPECT_FALSE(m.hilo().seguidos().at(50).candidato);
  EXPECT_EQ(m.identificaciones, 1);
  for (int t = 35; t < 30 + 120; t += 5)
    m.pasada_en(t);
  EXPECT_EQ(m.hilo().seguidos().at(50).segundos_pantalla_completa, 120u);
  m.procesos.clear();
  m.pasada_en(150);
  const auto pendientes = bloqueo_descubiertos()->pendientes;
  ASSERT_EQ(pendientes.size(), 1u);
  EXPECT_EQ(pendientes[0].nombre, "Mi Juego");
  EXPECT_EQ(pendientes[0].fuente, "pantalla completa");
}

// While a library game runs the write watcher belongs to it; the discovered game's starts in the first pass
// after that game stopped.
TEST(Descubrir, ElVigilanteDeEscriturasEsperaAQueTermineElJuegoDeLaBiblioteca) {
  Mundo m;
  const auto exe = m.exe("Juegos/Uno/Binaries/Win64/uno.exe");
  m.conocidos[exe] = candidato("comunidad", "", "Uno");
  m.procesos = {{60, exe}};
  m.juego_en_marcha = true;
  m.pasada_en(0);
  m.pasada_en(5);
  EXPECT_TRUE(m.observados.empty());
  EXPECT_FALSE(m.hilo().seguidos().at(60).observando);
  m.juego_en_marcha = false;
  m.pasada_en(10);
  m.pasada_en(15);
  ASSERT_EQ(m.observados.size(), 1u);
  EXPECT_EQ(m.observados[0].carpeta, (m.raiz() / "Juegos" / "Uno").string());
  EXPECT_EQ(m.observados[0].nombre, "");
  EXPECT_EQ(m.observados[0].tienda, tiendas::Tienda::sinlauncher);
  m.procesos.clear();
  m.pasada_en(70);
  ASSERT_EQ(m.analizados.size(), 1u);
  ASSERT_TRUE(m.analizados[0]);
  EXPECT_EQ(m.analizados[0]->nombre, "Juego Uno");
}

// A process that ends while a library game still runs was never watched: nothing is analysed for it.
TEST(Descubrir, SinVigilanteNoSeAnalizaNada) {
  Mundo m;
  const auto exe = m.exe("Juegos/Uno/uno.exe");
  m.conocidos[exe] = candidato("comunidad");
  m.procesos = {{61, exe}};
  m.juego_en_marcha = true;
  for (int t = 0; t < 90; t += 5)
    m.pasada_en(t);
  m.procesos.clear();
  m.pasada_en(90);
  EXPECT_TRUE(m.observados.empty());
  EXPECT_TRUE(m.analizados.empty());
  EXPECT_EQ(m.anadidos.size(), 1u);
}

TEST(Descubrir, TiendaPorPalabrasYNormalizacion) {
  EXPECT_EQ(normalizar_ruta("C:\\Program Files\\ÉPIC"), "c:/program files/épic");
  EXPECT_EQ(normalizar_ruta("C:\\Windows", true), "c:/windows/");
  EXPECT_EQ(normalizar_ruta("/a/", true), "/a/");
  EXPECT_EQ(tienda_por_palabras("/x/steamapps/common/epic games/a.exe"), "steam");  // first row wins
  EXPECT_EQ(tienda_por_palabras("/games/blizzard entertainment/x.exe"), "battlenet");
  EXPECT_EQ(tienda_por_palabras("/games/world_of_tanks_eu/x.exe"), "wargaming");
  EXPECT_EQ(tienda_por_palabras("/games/ubisoft/x.exe"), "ubisoft");
  EXPECT_EQ(tienda_por_palabras("/games/otro/x.exe"), "");
  EXPECT_TRUE(es_nombre_ignorado("jellyfin media player.exe"));
  EXPECT_FALSE(es_nombre_ignorado("Launcher.exe"));  // callers lowercase first
}

// ---------------------------------------------------------------------------------------------------------
// The process table when the watcher's list is missing: real processes, copies of `sleep` named like a
// Windows game.

pid_t lanzar(const fs::path& programa) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(programa.c_str(), programa.c_str(), "600", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

void terminar(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

TEST(ProcesosDeProc, CopiasDeSleepLlamadasFooExeSeSiguenHastaQueTerminan) {
  Mundo m;
  const auto carpeta = m.raiz() / "Juegos" / "Foo";
  fs::create_directories(carpeta / "otra");
  const auto foo = carpeta / "foo.exe";
  fs::copy_file("/bin/sleep", foo);
  fs::copy_file("/bin/sleep", carpeta / "otra" / "foo.exe");
  m.conocidos[foo.string()] = candidato("comunidad");
  m.e.procesos = [] { return procesos_de_proc(raices::proc()); };

  const pid_t uno = lanzar(foo);
  const pid_t dos = lanzar(foo);
  const pid_t tres = lanzar(carpeta / "otra" / "foo.exe");
  ASSERT_GT(uno, 0);
  ASSERT_GT(dos, 0);
  ASSERT_GT(tres, 0);
  // Until the children have replaced themselves with the copies.
  for (int i = 0; i < 500; ++i) {
    const auto l = procesos_de_proc(raices::proc());
    const auto n = std::count_if(l->begin(), l->end(), [&](const auto& p) {
      return (p.first == uno || p.first == dos || p.first == tres) && p.second.ends_with("foo.exe");
    });
    if (n == 3)
      break;
    ::usleep(10'000);
  }
  const auto lista = procesos_de_proc(raices::proc());
  EXPECT_TRUE(std::is_sorted(lista->begin(), lista->end()));
  EXPECT_NE(std::find(lista->begin(), lista->end(), std::pair<std::int32_t, std::string>{uno, foo.string()}),
            lista->end());

  m.pasada_en(0);
  EXPECT_TRUE(m.hilo().seguidos().contains(std::min(uno, dos)));
  EXPECT_TRUE(m.hilo().rechazados().contains(std::max(uno, dos)));  // the same file, listed later
  EXPECT_TRUE(m.hilo().apartados().contains(tres));                 // a copy elsewhere: not identified
  for (int t = 5; t < 70; t += 5)
    m.pasada_en(t);
  terminar(uno);
  terminar(dos);
  terminar(tres);
  m.pasada_en(70);
  EXPECT_TRUE(m.hilo().seguidos().empty());
  for (const pid_t p : {uno, dos, tres}) {
    EXPECT_FALSE(m.hilo().rechazados().contains(p));
    EXPECT_FALSE(m.hilo().apartados().contains(p));
  }
  ASSERT_EQ(m.anadidos.size(), 1u);
  EXPECT_EQ(m.anadidos[0].exe, foo.string());
}

// The watcher's shared list is handed over as it is (no copy) while it is younger than the asked age.
TEST(ProcesosCacheados, LaListaDelVigilanteSoloMientrasEsReciente) {
  reloj::RelojFalso reloj;
  auto& ranura = ubicaciones::bloqueo_observacion();
  const auto antes = ranura.con([](ubicaciones::Observacion& o) { return std::exchange(o, {}); });
  ASSERT_TRUE(antes);
  EXPECT_EQ(procesos_cacheados(15), nullptr);  // nothing published yet
  const auto lista = std::make_shared<const ListaProcesos>(ListaProcesos{{1, "/a.exe"}});
  (void)ranura.con([&](ubicaciones::Observacion& o) {
    o.instante = reloj::monotono();
    o.procesos = lista;
  });
  reloj.avanzar(std::chrono::milliseconds(14'999));
  EXPECT_EQ(procesos_cacheados(15), lista);
  reloj.avanzar(std::chrono::milliseconds(1));
  EXPECT_EQ(procesos_cacheados(15), nullptr);
  EXPECT_EQ(procesos_cacheados(16), lista);
  (void)ranura.con([&](ubicaciones::Observacion& o) { o = *antes; });
}

TEST(ProcesosDeProc, UnaRaizSinProcesosDaUnaListaVacia) {
  prueba::CarpetaTemporal vacia;
  fs::create_directories(vacia / "123");
  EXPECT_TRUE(procesos_de_proc(vacia.ruta())->empty());
  EXPECT_TRUE(procesos_de_proc(vacia / "no-existe")->empty());
}

}  // namespace
}  // namespace zidivur::catalogo
