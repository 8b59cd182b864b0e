// The parent's side of the native window against a stand-in child: what it is started with and sent, what
// its requests do, what follows its end, and the restart between modes.
#include "../comun/arbol.h"
#include "potato/lanzador.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "../nucleo/temporal.h"
#include "medidas/lib.h"
#include "comandos/estados.h"
#include "horas/comandos.h"
#include "horas/horas.h"
#include "nucleo/json.h"
#include "nucleo/proceso.h"
#include "nucleo/reloj.h"
#include "potato/banderas.h"
#include "sesiones/vigilante.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"

namespace zidivur::potato {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

tiendas::Juego juego(std::string id, std::string nombre, bool instalado, std::optional<std::uint64_t> ultima = {}) {
  tiendas::Juego j;
  j.id = std::move(id);
  j.tienda = tiendas::leer_tienda(j.id.substr(0, j.id.find(':')));
  j.nombre = std::move(nombre);
  j.instalado = instalado;
  j.ultima_vez = ultima;
  return j;
}

// Everything the launcher did to the rest of the program.
struct Grabacion {
  std::mutex m;
  std::vector<int> salidas;
  std::vector<std::vector<std::string>> reinicios;
  std::vector<std::string> lanzados;
  int vueltas = 0;
  int estados_guardados = 0;
};

class Lanzador : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static tiendas::Biblioteca b;
    static horas::Horas h;
    comandos::registrar_estado(b);
    comandos::registrar_estado(h);
  }

  void SetUp() override {
    olvidar_para_pruebas();
    auto& b = banderas();
    for (auto* f : {&b.potato_activo, &b.potato_plus_activo, &b.potato_temporal, &b.interfaz_oculta,
                    &b.oculta_por_temporal, &b.volver_normal, &b.bench_en_curso, &b.potato_parando,
                    &b.reinicio_en_curso, &medidas::cancelar_prueba})
      f->store(false);
    (void)avance_nativo().con([](AvanceNativo& p) { p = {}; });
    biblioteca({});
    (void)comandos::estado_registrado<horas::Horas>()->con([](horas::DatosHoras& d) { d.juegos.clear(); });
    en_marcha({}, {});
    fijar_entorno(grabador());
  }

  void TearDown() override {
    olvidar_para_pruebas();
    // Monitors still running would otherwise touch the next test's surroundings.
    esperar_que([&] { return monitores_terminados() == generacion_actual(); });
  }

  Entorno grabador() {
    Entorno e = entorno_real();
    e.ejecutable = [] { return std::string(ZIDIVUR_HIJO_FALSO); };
    e.salir = [this](int c) { std::lock_guard l(g.m); g.salidas.push_back(c); };
    e.reiniciar = [this](std::vector<std::string> a) { std::lock_guard l(g.m); g.reinicios.push_back(a); };
    e.en_hilo_gui = [](std::function<void()> f) { f(); };
    e.es_hilo_gui = [] { return false; };
    e.guardar_estado_ventanas = [this] { std::lock_guard l(g.m); ++g.estados_guardados; };
    e.volver_a_la_vista = [this] { std::lock_guard l(g.m); ++g.vueltas; };
    e.lanzar_juego = [this](const std::string& id) { std::lock_guard l(g.m); g.lanzados.push_back(id); };
    e.bandeja = [this] { return bandeja.load(); };
    e.ruta_reinicio = [this] { return std::optional(t / "reinicio.json"); };
    return e;
  }

  void biblioteca(const std::vector<tiendas::Juego>& juegos) {
    (void)comandos::estado_registrado<tiendas::Biblioteca>()->con([&](auto& m) {
      m.clear();
      for (const auto& j : juegos)
        m.emplace(j.id, j);
    });
  }
  void en_marcha(std::vector<std::string> ids, std::map<std::string, std::uint64_t> inicios) {
    (void)sesiones::juegos_en_marcha().con([&](auto& v) { v = ids; });
    (void)sesiones::sesiones_en_curso().con([&](auto& m) {
      if (inicios.empty())
        m.reset();
      else
        m = inicios;
    });
  }

  static bool esperar_que(const std::function<bool()>& cond, std::chrono::milliseconds limite = 10s) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    while (!cond()) {
      if (std::chrono::steady_clock::now() > fin)
        return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  std::vector<std::string> lineas(const fs::path& r) const {
    std::ifstream f(r);
    std::vector<std::string> v;
    for (std::string l; std::getline(f, l);)
      v.push_back(l);
    return v;
  }
  // The lines the child read before `marca`, which the test sends last: its first messages.
  std::vector<std::string> recibido_hasta_marca(const fs::path& r) {
    const int n = ++marcas;
    potato_enviar(json::Valor{{"marca", n}});
    std::vector<std::string> v;
    EXPECT_TRUE(esperar_que([&] {
      v = lineas(r);
      return !v.empty() && v.back() == R"({"marca":)" + std::to_string(n) + "}";
    }));
    v.pop_back();
    return v;
  }
  int marcas = 0;
  pid_t pid_de(const fs::path& r) {
    pid_t pid = 0;
    EXPECT_TRUE(esperar_que([&] {
      for (const auto& l : lineas(r))
        if (l.starts_with("pid "))
          pid = std::stoi(l.substr(4));
      return pid != 0;
    }));
    return pid;
  }
  // Kills the child that wrote `registro` and waits until it has closed its ends (a zombie, not yet reaped).
  void matar_el_primero() {
    const auto pid = pid_de(registro);
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(esperar_que([&] {
      std::ifstream st("/proc/" + std::to_string(pid) + "/stat");
      std::string s;
      std::getline(st, s);
      return s.find(") Z ") != std::string::npos;
    }));
  }
  void esperar_fin_de_monitores() { ASSERT_TRUE(esperar_que([] { return monitores_terminados() == generacion_actual(); })); }

  Grabacion g;
  std::atomic<bool> bandeja{true};
  prueba::CarpetaTemporal t;
  fs::path registro = t / "registro.txt";
  prueba::Variable v_registro{"ZIDIVUR_FALSO_REGISTRO", registro.string()};
  prueba::Variable v_guion{"ZIDIVUR_FALSO_GUION", std::nullopt};
  prueba::Variable v_modo{"ZIDIVUR_FALSO_MODO", std::nullopt};
};

TEST(AspectoTienda, EtiquetasYColores) {
  struct Caso {
    const char* tienda;
    const char* nombre;
    const char* color;
  };
  const Caso casos[] = {{"steam", "Steam", "#66c0f4"},      {"epic", "Epic Games", "#e8ecf6"},
                        {"battlenet", "Battle.net", "#1de9d0"}, {"sinlauncher", "Sin launcher", "#ffd23f"},
                        {"itch", "itch.io", "#fa5c5c"},    {"ankama", "Ankama", "#9bd83a"},
                        {"lutris", "Lutris", "#f5b041"},   {"desconocida", "desconocida", "#8a93b2"},
                        {"Steam", "Steam", "#8a93b2"}};
  for (const auto& c : casos) {
    const auto a = aspecto_tienda(c.tienda);
    EXPECT_EQ(a.nombre, c.nombre) << c.tienda;
    EXPECT_EQ(a.color, c.color) << c.tienda;
  }
  // The later of the store's date and the play-time record's; either alone; neither is null.
  const auto j = juego("itch:7", "Siete", true, 500);
  EXPECT_EQ(juego_potato(j, 900).ultima_vez, 900u);
  EXPECT_EQ(juego_potato(j, 100).ultima_vez, 500u);
  EXPECT_EQ(juego_potato(juego("gog:1", "Uno", true), 42).ultima_vez, 42u);
  EXPECT_EQ(juego_potato(juego("gog:1", "Uno", true), std::nullopt).ultima_vez, std::nullopt);
  EXPECT_EQ(juego_potato(j, std::nullopt).color, "#fa5c5c");
  EXPECT_EQ(juego_potato(j, std::nullopt).tienda_nombre, "itch.io");
}

// The child's arguments follow the mode's flags; its first lines follow the library and the running games.
TEST_F(Lanzador, ArgumentosYPrimerosMensajes) {
  struct Caso {
    const char* que;
    std::vector<tiendas::Juego> juegos;
    bool plus, temporal, bench, jugando;
    std::string argv;
    std::vector<std::string> primeros;
  };
  const std::vector<Caso> casos = {
      {"biblioteca vacía", {}, false, false, false, false, "argv --potato-ui --idioma=es", {}},
      {"solo desinstalados",
       {juego("steam:1", "Uno", false)},
       true,
       false,
       false,
       false,
       "argv --potato-ui --idioma=es --plus",
       {R"({"juegos":[]})"}},
      {"instalados y en marcha",
       {juego("steam:1", "Uno", true, 100), juego("itch:2", "Dos", false)},
       false,
       true,
       false,
       true,
       "argv --potato-ui --idioma=es --temporal",
       {R"({"juegos":[{"id":"steam:1","nombre":"Uno","tienda":"steam","tienda_nombre":"Steam","color":"#66c0f4","ultima_vez":700}]})",
        R"({"jugando":["steam:1"]})"}},
      {"prueba del laboratorio",
       {juego("steam:1", "Uno", true)},
       false,
       false,
       true,
       true,
       "argv --potato-ui --idioma=es --bench",
       {R"({"bench":{"fase":"ram","avance":0.36}})"}},
  };
  for (const auto& c : casos) {
    SetUp();
    fs::remove(registro);
    (void)comandos::estado_registrado<horas::Horas>()->con(
        [](horas::DatosHoras& d) { d.juegos["steam:1"].ultima_vez = 700; });
    biblioteca(c.juegos);
    auto& b = banderas();
    b.potato_activo = true;
    b.potato_plus_activo = c.plus;
    b.potato_temporal = c.temporal;
    b.bench_en_curso = c.bench;
    if (c.bench)
      (void)avance_nativo().con([](AvanceNativo& p) { p = {"ram", 36}; });
    if (c.jugando)
      en_marcha({"steam:1"}, {});
    lanzar_potato();
    ASSERT_TRUE(hay_hijo()) << c.que;
    const auto v = recibido_hasta_marca(registro);
    ASSERT_GE(v.size(), 2u) << c.que;
    EXPECT_EQ(v[0], c.argv) << c.que;
    EXPECT_EQ(std::vector<std::string>(v.begin() + 2, v.end()), c.primeros) << c.que;
    olvidar_para_pruebas();
    esperar_fin_de_monitores();
  }
}

// A window that exists stays: a second start neither starts a child nor sends the list again.
TEST_F(Lanzador, NoHaySegundoHijo) {
  biblioteca({juego("steam:1", "Uno", true)});
  lanzar_potato();
  const auto n = generacion_actual();
  lanzar_potato();
  EXPECT_EQ(generacion_actual(), n);
  const auto v = recibido_hasta_marca(registro);
  EXPECT_EQ(std::count_if(v.begin(), v.end(), [](const auto& l) { return l.starts_with("argv"); }), 1);
  EXPECT_EQ(std::count_if(v.begin(), v.end(), [](const auto& l) { return l.starts_with(R"({"juegos")"); }), 1);
  // The running list reaches the window only while it is on.
  potato_enviar_jugando({"steam:1"});
  banderas().potato_activo = true;
  potato_enviar_jugando({"steam:2"});
  EXPECT_EQ(recibido_hasta_marca(registro).back(), R"({"jugando":["steam:2"]})");
}

// Requests of the wrong type, and lines that are not one object, do nothing; one object may launch a game
// and leave; leaving is the webview's return in a temporary spell and a restart into it otherwise.
TEST_F(Lanzador, PeticionesDelHijo) {
  for (const bool temporal : {true, false}) {
    SetUp();
    g.lanzados.clear();
    g.reinicios.clear();
    g.vueltas = 0;
    bandeja = false;
    prueba::Variable guion{"ZIDIVUR_FALSO_GUION",
                           std::string(R"({"lanzar":5})") + "\n" + R"({"salir":false})" + "\n" +
                               R"({"bench_cancelar":"sí"})" + "\n" + R"({"salir":true} {"lanzar":"x"})" + "\n" +
                               "[1]\nno es json\n" + /* a byte-order mark is white space */ "\xEF\xBB\xBF" + R"({"lanzar":"y"})" + "\n" +
                               R"({"lanzar":"steam:1","bench_cancelar":true,"salir":true})" + "\n"};
    banderas().potato_activo = true;
    banderas().potato_temporal = temporal;
    lanzar_potato();
    esperar_fin_de_monitores();
    std::lock_guard l(g.m);
    EXPECT_EQ(g.lanzados, (std::vector<std::string>{"y", "steam:1"})) << temporal;
    EXPECT_TRUE(medidas::cancelar_prueba.load()) << temporal;
    // The parent ended the child in both cases: its end asks for nothing more.
    EXPECT_TRUE(g.salidas.empty()) << temporal;
    EXPECT_FALSE(hay_hijo()) << temporal;
    if (temporal) {
      EXPECT_EQ(g.vueltas, 1);
      EXPECT_TRUE(g.reinicios.empty());
      EXPECT_FALSE(banderas().potato_temporal.load());
      EXPECT_FALSE(banderas().potato_activo.load());
    } else {
      EXPECT_EQ(g.vueltas, 0);
      EXPECT_EQ(g.reinicios, (std::vector<std::vector<std::string>>{
                                 {"--normal", "--reinicio", "--padre=" + std::to_string(::getpid())}}));
      EXPECT_EQ(g.estados_guardados, 1);
    }
  }
}

// What follows a window that goes away by itself.
TEST_F(Lanzador, CuandoElHijoTermina) {
  struct Caso {
    const char* que;
    bool temporal, bench, reinicio, bandeja;
    std::vector<int> salidas;
    int vueltas;
    bool cancelada;
  };
  const Caso casos[] = {
      {"bandeja", false, false, false, true, {}, 0, false},
      {"sin bandeja", false, false, false, false, {0}, 0, false},
      {"temporal", true, false, false, false, {}, 1, false},
      {"prueba del laboratorio", false, true, false, false, {}, 0, true},
      {"reinicio en curso", false, false, true, false, {}, 0, false},
  };
  prueba::Variable modo{"ZIDIVUR_FALSO_MODO", "salir"};
  for (const auto& c : casos) {
    SetUp();
    g.salidas.clear();
    g.vueltas = 0;
    auto& b = banderas();
    b.potato_activo = true;
    b.potato_temporal = c.temporal;
    b.bench_en_curso = c.bench;
    b.reinicio_en_curso = c.reinicio;
    bandeja = c.bandeja;
    lanzar_potato();
    esperar_fin_de_monitores();
    std::lock_guard l(g.m);
    EXPECT_EQ(g.salidas, c.salidas) << c.que;
    EXPECT_EQ(g.vueltas, c.vueltas) << c.que;
    EXPECT_EQ(medidas::cancelar_prueba.load(), c.cancelada) << c.que;
    EXPECT_FALSE(hay_hijo()) << c.que;
    // A write after the child has gone is dropped, not a broken pipe for the whole program.
    potato_enviar(json::Valor{{"juegos", json::Valor::array()}});
  }
}

// Two threads leave the temporary spell together: the body runs once, the child is ended, and its end asks
// for nothing more (no exit, even without the tray).
TEST_F(Lanzador, SalirDelTemporalMataAlHijoUnaVez) {
  bandeja = false;
  banderas().potato_activo = banderas().potato_temporal = true;
  lanzar_potato();
  const auto pid = pid_de(registro);
  std::thread otro(salir_potato_temporal);
  salir_potato_temporal();
  otro.join();
  esperar_fin_de_monitores();
  EXPECT_EQ(::kill(pid, 0), -1);
  std::lock_guard l(g.m);
  EXPECT_EQ(g.vueltas, 1);
  EXPECT_TRUE(g.salidas.empty());
  EXPECT_FALSE(banderas().potato_activo.load());
}

// The lab run ends its bench window itself, after it has cleared the bench flag: the child is killed and
// reaped, and its end neither cancels anything nor ends the program (without the tray either).
TEST_F(Lanzador, ElFinDeLaPruebaCierraLaVentanaSinMasConsecuencias) {
  bandeja = false;
  auto& b = banderas();
  b.potato_activo = b.bench_en_curso = true;
  lanzar_potato();
  const auto pid = pid_de(registro);
  b.potato_activo = b.bench_en_curso = false;
  cerrar_ventana_nativa();
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_FALSE(hay_hijo());
  esperar_fin_de_monitores();
  std::lock_guard l(g.m);
  EXPECT_TRUE(g.salidas.empty());
  EXPECT_FALSE(medidas::cancelar_prueba.load());
  // Nothing to end: nothing happens.
  cerrar_ventana_nativa();
}

// A child started while the monitor of the last one still waits for that one's end: the older monitor
// leaves the new child's pipe and the program alone.
TEST_F(Lanzador, UnMonitorViejoNoTocaAlHijoNuevo) {
  bandeja = false;
  prueba::Variable modo{"ZIDIVUR_FALSO_MODO", "cerrar"};
  const auto registro_b = t / "registro_b.txt";
  reloj::RelojFalso falso;
  std::atomic<bool> hecho{false};
  falso.al_dormir = [&](reloj::Duracion) {
    if (hecho.exchange(true))
      return;
    // The first child is gone, its monitor between two polls: the next one starts now.
    matar_el_primero();
    ::setenv("ZIDIVUR_FALSO_MODO", "esperar", 1);
    ::setenv("ZIDIVUR_FALSO_REGISTRO", registro_b.c_str(), 1);
    lanzar_potato();
  };
  const auto monitores = monitores_terminados();
  const auto generacion = generacion_actual();
  lanzar_potato();
  ASSERT_TRUE(esperar_que([&] { return monitores_terminados() == monitores + 1; }));
  EXPECT_EQ(generacion_actual(), generacion + 2);
  EXPECT_TRUE(hay_hijo());
  potato_enviar(json::Valor{{"jugando", json::Valor::array({"a"})}});
  EXPECT_TRUE(esperar_que([&] {
    const auto v = lineas(registro_b);
    return !v.empty() && v.back() == R"({"jugando":["a"]})";
  }));
  std::lock_guard l(g.m);
  EXPECT_TRUE(g.salidas.empty());
}

// A child that died while its pipe is still held (its monitor between two polls): writing to it fails
// quietly instead of ending the program with SIGPIPE.
TEST_F(Lanzador, EscribirAUnHijoMuerto) {
  prueba::Variable modo{"ZIDIVUR_FALSO_MODO", "cerrar"};
  reloj::RelojFalso falso;
  std::atomic<bool> escrito{false};
  falso.al_dormir = [&](reloj::Duracion) {
    if (escrito.exchange(true))
      return;
    matar_el_primero();
    potato_enviar(json::Valor{{"juegos", json::Valor::array({std::string(1 << 20, 'x')})}});
  };
  lanzar_potato();
  esperar_fin_de_monitores();
  EXPECT_TRUE(escrito.load());
}

// The window's pipes are the parent's alone: a game started meanwhile holds neither end.
TEST_F(Lanzador, UnJuegoLanzadoNoTieneLosTubos) {
  lanzar_potato();
  const auto pid = pid_de(registro);
  std::vector<std::string> tubos;
  for (const int fd : {0, 1})
    tubos.push_back(fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd)).string());
  ASSERT_TRUE(tubos[0].starts_with("pipe:")) << tubos[0];
  const auto salida = t / "fds.txt";
  ASSERT_TRUE(proceso::lanzar_separado({.argumentos = {"sh", "-c", "ls -l /proc/$$/fd > '" + salida.string() + "'"}}));
  ASSERT_TRUE(esperar_que([&] { return fs::exists(salida) && fs::file_size(salida) > 0; }));
  std::this_thread::sleep_for(50ms);
  const auto fds = prueba::leer(salida);
  for (const auto& tubo : tubos)
    EXPECT_EQ(fds.find(tubo), std::string::npos) << fds;
}

// The restart's record: written only while a game runs, with volver_normal only for a native mode.
TEST_F(Lanzador, ReinicioYSuRegistro) {
  struct Caso {
    Modo modo;
    bool jugando, volver_normal;
    const char* argumento;
    std::optional<std::string> registro;
  };
  const Caso casos[] = {
      {Modo::normal, true, true, "--normal", R"({"inicios":{"steam:1":1699999000},"volver_normal":false,"escrito":1700000000})"},
      {Modo::potato, true, true, "--potato", R"({"inicios":{"steam:1":1699999000},"volver_normal":true,"escrito":1700000000})"},
      {Modo::potato_plus, true, false, "--potato-plus", R"({"inicios":{"steam:1":1699999000},"volver_normal":false,"escrito":1700000000})"},
      {Modo::potato, false, true, "--potato", std::nullopt},
  };
  reloj::RelojFalso falso;
  for (const auto& c : casos) {
    SetUp();
    g.reinicios.clear();
    fs::remove(t / "reinicio.json");
    lanzar_potato();
    ASSERT_TRUE(hay_hijo());
    if (c.jugando)
      en_marcha({"steam:1"}, {{"steam:1", 1699999000}});
    banderas().volver_normal = c.volver_normal;
    relanzar_en_modo(c.modo);
    EXPECT_TRUE(banderas().reinicio_en_curso.load());
    EXPECT_FALSE(hay_hijo());
    {
      std::lock_guard l(g.m);
      ASSERT_EQ(g.reinicios.size(), 1u);
      EXPECT_EQ(g.reinicios[0][0], c.argumento);
    }
    if (c.registro)
      EXPECT_EQ(prueba::leer(t / "reinicio.json"), *c.registro);
    else
      EXPECT_FALSE(fs::exists(t / "reinicio.json"));
    esperar_fin_de_monitores();
    EXPECT_TRUE(g.salidas.empty());
  }
}

// On the GUI thread only the windows' state is taken there; the record and the child wait on a thread.
TEST_F(Lanzador, ReinicioDesdeElHiloDeLaInterfaz) {
  auto e = grabador();
  std::vector<std::function<void()>> hilos;
  e.es_hilo_gui = [] { return true; };
  e.lanzar_hilo = [&](std::string, std::function<void()> f) {
    hilos.push_back(std::move(f));
    return true;
  };
  fijar_entorno(e);
  relanzar_en_modo(Modo::potato);
  EXPECT_EQ(g.estados_guardados, 1);
  EXPECT_TRUE(g.reinicios.empty());
  ASSERT_EQ(hilos.size(), 1u);
  auto sin_gui = grabador();
  fijar_entorno(sin_gui);
  hilos[0]();
  EXPECT_EQ(g.reinicios.size(), 1u);
}

}  // namespace
}  // namespace zidivur::potato
