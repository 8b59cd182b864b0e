// The session watcher against real processes: a copy of a small program started in a temporary game
// folder is the "game"; play time is measured with an injected clock.
#include "contribuir/ciclo.h"
#include "sesiones/vigilante_sesion.h"
#include "sesiones/cierre_anomalo.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "../comun/llamadas.h"
#include "../nucleo/temporal.h"
#include "nucleo/proceso.h"
#include "nucleo/reloj.h"
#include "sesiones/vigilante.h"

namespace zidivur::sesiones {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A "game": a copy of `sleep` under a game folder, running until the test ends it.
class Partida {
 public:
  explicit Partida(const fs::path& programa) {
    fs::create_directories(programa.parent_path());
    fs::copy_file("/bin/sleep", programa, fs::copy_options::overwrite_existing);
    auto pid = proceso::lanzar_separado({.argumentos = {programa.string(), "600"}});
    EXPECT_TRUE(pid) << programa;
    pid_ = pid ? *pid : -1;
    // Running its own program once /proc shows it (right after the spawn it may still be the parent's).
    for (int i = 0; i < 200 && fs::read_symlink(fs::path("/proc") / std::to_string(pid_) / "exe", ec_) != programa; ++i)
      std::this_thread::sleep_for(5ms);
  }
  ~Partida() { terminar(); }
  // Ends it and waits until /proc no longer shows its program.
  void terminar() {
    if (pid_ <= 0)
      return;
    ::kill(pid_, SIGKILL);
    for (int i = 0; i < 400 && fs::exists(fs::path("/proc") / std::to_string(pid_) / "exe", ec_); ++i)
      std::this_thread::sleep_for(5ms);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::error_code ec_;
};

struct Hilo {
  std::string nombre;
  std::function<void()> cuerpo;
};

class Vigilancia : public testing::Test {
 protected:
  void SetUp() override {
    (void)horas.con([&](horas::DatosHoras& d) { d.archivo = t / "horas.json"; });
    prueba::olvidar_llamadas();
    // The copy after a session is recorded, not made.
    fijar_copiador([](const tiendas::Juego& j, rozovaz::Motivo motivo, rozovaz::Cierre cierre) {
      static constexpr const char* cierres[] = {"crasheo", "colgado", "ninguno"};
      prueba::anotar("respaldar_juego " + j.id + " " + std::string(rozovaz::nombre_motivo(motivo)) + " " +
                     cierres[static_cast<int>(cierre)]);
    });
    // The cycle the shell installs, recorded with the games and whether it was forced.
    contribuir::fijar_ciclo([](const std::vector<json::Valor>& j, bool f) {
      prueba::anotar("enviar_contribuciones " + std::to_string(j.size()) + (f ? " true" : " false"));
      return std::string("nada nuevo");
    });
    (void)juegos_en_marcha().con([](auto& l) { l.clear(); });
    (void)jugando_al_arrancar().con([](auto& j) { j.reset(); });
    (void)exes_cerrados().con([](auto& m) { m.reset(); });
    (void)inicios_sesion().con([](auto& m) { m.clear(); });
  }
  void TearDown() override { fijar_copiador({}); }
  void juego(const std::string& id, const fs::path& carpeta) {
    (void)biblioteca.con([&](auto& m) {
      tiendas::Juego j;
      j.id = id;
      j.nombre = id;
      j.carpeta = carpeta.string();
      m[id] = j;
    });
  }
  Entorno entorno() {
    Entorno e;
    e.listar = [l = std::make_shared<procesos::Lector>()] { return l->leer(); };
    e.emitir = [this](const json::Valor& v) {
      eventos.push_back(json::compacto(v));
      en_curso_al_emitir.push_back(fs::exists(t / "en_curso.json"));
    };
    e.lanzar_hilo = [this](std::string n, std::function<void()> c) {
      hilos.push_back({std::move(n), std::move(c)});
      return true;
    };
    e.partida.al_empezar_a_jugar = [this](const std::vector<std::string>& l) {
      partida.push_back("empieza " + l.front());
    };
    e.partida.al_dejar_de_jugar = [this] { partida.push_back("termina"); };
    e.en_curso = t / "en_curso.json";
    e.biblioteca = &biblioteca;
    e.horas = &horas;
    e.observar = [](const tiendas::Juego& j) { prueba::anotar("observar_juego " + j.id); };
    e.analizar = [](const std::optional<tiendas::Juego>& j) {
      prueba::anotar("analizar_sesion_guardado " + (j ? j->id : std::string("-")));
    };
    return e;
  }
  horas::Registro registro(const std::string& id) {
    return horas.con([&](horas::DatosHoras& d) { return d.juegos[id]; }).value_or(horas::Registro{});
  }

  prueba::CarpetaTemporal t;
  // No core-dump tool: the crash checks these tests run find no dump.
  prueba::Variable path{"PATH", (t / "sin-programas").string()};
  reloj::RelojFalso reloj;
  tiendas::Biblioteca biblioteca;
  horas::Horas horas;
  std::vector<std::string> eventos;
  std::vector<bool> en_curso_al_emitir;  // whether the crash record existed as each event went out
  std::vector<Hilo> hilos;
  std::vector<std::string> partida;  // what the windows heard of play beginning and ending
};

TEST_F(Vigilancia, UnJuegoSeVeEnUnTickYSuFinLlegaPorSuDescriptorSinEsperarCincoSegundos) {
  juego("steam:1", t / "Juegos" / "Celeste");
  Vigilante v(entorno());
  v.empezar();
  Partida p(t / "Juegos" / "Celeste" / "bin" / "Celeste");
  v.tick();
  ASSERT_EQ(eventos, std::vector<std::string>{R"({"en_marcha":["steam:1"],"terminada":null})"});
  EXPECT_TRUE(hay_juego_en_marcha());
  EXPECT_TRUE(esta_jugando("steam:1"));
  EXPECT_FALSE(esta_jugando("steam:10"));
  EXPECT_EQ(v.procesos_de_juegos(), std::vector<pid_t>{p.pid()});
  EXPECT_EQ(partida, std::vector<std::string>{"empieza steam:1"});
  EXPECT_TRUE(esperar_presencia(0ms));  // the presence thread hears of the change at once
  EXPECT_EQ(registro("steam:1").exes, std::vector<std::string>{"bin/celeste"});
  // The sessions survive a crash of the program in "en_curso.json".
  const auto inicio = std::to_string(reloj::unix_segundos());
  EXPECT_EQ(prueba::leer(t / "en_curso.json"), R"({"latido":)" + inicio + R"(,"juegos":{"steam:1":)" + inicio + "}}");

  // The game ends while the watcher waits: the wait ends at once, not after its 5 s.
  std::chrono::steady_clock::time_point fin;
  std::thread matar([&] {
    std::this_thread::sleep_for(200ms);
    fin = std::chrono::steady_clock::now();
    ::kill(p.pid(), SIGKILL);
  });
  v.esperar();
  const auto visto = std::chrono::steady_clock::now();
  matar.join();
  EXPECT_LT(visto - fin, 100ms);
  v.tick();
  EXPECT_EQ(eventos.back(), R"({"en_marcha":[],"terminada":null})");
  EXPECT_FALSE(hay_juego_en_marcha());
  EXPECT_EQ(partida, (std::vector<std::string>{"empieza steam:1", "termina"}));
  EXPECT_FALSE(fs::exists(t / "en_curso.json"));
  // Whoever hears an event finds the record already matching it.
  EXPECT_EQ(en_curso_al_emitir, (std::vector<bool>{true, false}));
  // A session of 0 s: nothing counted, nothing after it.
  EXPECT_EQ(registro("steam:1").sesiones, 0u);
  EXPECT_TRUE(hilos.empty());
}

TEST_F(Vigilancia, SoloSeCuentanLasSesionesDeSesentaSegundosOMas) {
  struct Caso {
    int segundos;
    bool cuenta;
  };
  for (const auto c : {Caso{59, false}, Caso{60, true}}) {
    SCOPED_TRACE(c.segundos);
    eventos.clear();
    hilos.clear();
    prueba::olvidar_llamadas();
    const std::string id = "steam:" + std::to_string(c.segundos);
    juego(id, t / id);
    Vigilante v(entorno());
    v.empezar();
    Partida p(t / id / "juego.bin");
    v.tick();
    reloj.avanzar(std::chrono::seconds(c.segundos));
    p.terminar();
    v.tick();
    ASSERT_EQ(eventos.size(), 2u);
    const auto r = registro(id);
    if (c.cuenta) {
      EXPECT_EQ(eventos[1], R"({"en_marcha":[],"terminada":[")" + id + R"(",60]})");
      EXPECT_EQ(r.segundos, 60u);
      EXPECT_EQ(r.sesiones, 1u);
      EXPECT_EQ(r.ultima_vez, static_cast<std::uint64_t>(reloj::unix_segundos()));
      // The crash check and, 30 s later, the contributions.
      ASSERT_EQ(hilos.size(), 2u);
    } else {
      EXPECT_EQ(eventos[1], R"({"en_marcha":[],"terminada":null})");
      EXPECT_EQ(r.sesiones, 0u);
      EXPECT_TRUE(hilos.empty());
    }
    // The programs seen in the session are kept for the crash check.
    EXPECT_EQ(exes_cerrados().con([&](auto& m) { return m->at(id); }).value(), std::vector<std::string>{"juego.bin"});
    const auto llamadas = prueba::llamadas();
    EXPECT_NE(std::find(llamadas.begin(), llamadas.end(), "observar_juego " + id), llamadas.end());
    EXPECT_NE(std::find(llamadas.begin(), llamadas.end(),
                        "analizar_sesion_guardado " + (c.cuenta ? id : std::string("-"))),
              llamadas.end());
    // The hand-offs run as their threads would, the clock moving through their waits.
    for (auto& h : hilos)
      h.cuerpo();
    const auto despues = prueba::llamadas();
    EXPECT_EQ(std::count(despues.begin(), despues.end(), "respaldar_juego " + id + " al_cerrar ninguno"),
              c.cuenta ? 1 : 0);
    EXPECT_EQ(std::count(despues.begin(), despues.end(), "enviar_contribuciones 2 true"), c.cuenta ? 1 : 0);
  }
}

// Both sessions count; the event names the one counted last, and only that one gets the crash check.
TEST_F(Vigilancia, DosJuegosQueTerminanEnElMismoTickSeCuentanLosDos) {
  juego("a:1", t / "Uno");
  juego("a:2", t / "Dos");
  Vigilante v(entorno());
  v.empezar();
  {
    Partida uno(t / "Uno" / "uno.bin");
    Partida dos(t / "Dos" / "dos.bin");
    v.tick();
    EXPECT_EQ(eventos.back(), R"({"en_marcha":["a:1","a:2"],"terminada":null})");
    reloj.avanzar(120s);
  }
  v.tick();
  EXPECT_EQ(eventos.back(), R"({"en_marcha":[],"terminada":["a:2",120]})");
  EXPECT_EQ(registro("a:1").segundos, 120u);
  EXPECT_EQ(registro("a:2").segundos, 120u);
  ASSERT_EQ(hilos.size(), 2u);  // one crash check, then the contributions
  prueba::olvidar_llamadas();
  hilos[0].cuerpo();
  EXPECT_EQ(prueba::llamadas(), std::vector<std::string>{"respaldar_juego a:2 al_cerrar ninguno"});
}

TEST_F(Vigilancia, EnCarpetasAnidadasGanaLaMasLargaYLosAuxiliaresNoSonElJuego) {
  juego("saga", t / "Saga");
  juego("expansion", t / "Saga" / "Expansion");
  juego("solo", t / "Solo");
  Vigilante v(entorno());
  v.empezar();
  Partida dentro(t / "Saga" / "Expansion" / "bin" / "Exp.bin");
  Partida auxiliar(t / "Solo" / "EasyAntiCheat.exe");  // an anti-cheat service beside the game
  v.tick();
  ASSERT_EQ(eventos, std::vector<std::string>{R"({"en_marcha":["expansion"],"terminada":null})"});
  EXPECT_EQ(registro("expansion").exes, std::vector<std::string>{"bin/exp.bin"});
}

// A store entry whose folder is the root, the home folder or a folder above it claims no process: only the
// game whose own folder holds the program is played.
TEST_F(Vigilancia, UnaCarpetaQueLoAbarcaTodoNoEsLaDeNingunJuego) {
  prueba::Variable home{"HOME", (t / "casa").string()};
  juego("raiz", "/");
  juego("casa", t / "casa");
  juego("casa_barra", (t / "casa").string() + "/");
  juego("encima", t.ruta());
  juego("bueno", t / "casa" / "Juegos" / "Bueno");
  Vigilante v(entorno());
  v.empezar();
  Partida suelta(t / "casa" / "otro.bin");
  Partida buena(t / "casa" / "Juegos" / "Bueno" / "bueno.bin");
  v.tick();
  ASSERT_EQ(eventos, std::vector<std::string>{R"({"en_marcha":["bueno"],"terminada":null})"});
}

TEST(CarpetaPropia, SoloUnaCarpetaAbsolutaPorDebajoDeLaCasa) {
  prueba::Variable home{"HOME", "/home/ana"};
  for (const auto& [carpeta, propia] : std::vector<std::pair<std::string, bool>>{
           {"/", false}, {"//", false}, {"/home", false}, {"/home/", false}, {"/home/ana", false},
           {"/home/ana/./", false}, {"juegos/x", false}, {"", false}, {"/home/ana/Juegos/X", true},
           {"/home/anabel", true}, {"/opt/juego", true}, {"/home/otra", true}})
    EXPECT_EQ(tiendas::carpeta_propia_de_un_juego(carpeta), propia) << carpeta;
}

TEST_F(Vigilancia, UnaSesionHeredadaDeUnCierreSeCuentaHastaElLatidoYElArchivoSeBorra) {
  const auto ahora = static_cast<std::uint64_t>(reloj::unix_segundos());
  prueba::escribir(t / "en_curso.json", R"({"latido":)" + std::to_string(ahora - 100) + R"(,"juegos":{"steam:1":)" +
                                            std::to_string(ahora - 400) + R"(,"steam:2":)" +
                                            std::to_string(ahora - 1000) + "}}");
  juego("steam:1", t / "Uno");
  juego("steam:2", t / "Dos");
  Vigilante v(entorno());
  v.empezar();
  Partida sigue(t / "Dos" / "dos.bin");  // still running since before the crash
  v.tick();
  // The ended one: from its start to the last heartbeat.
  EXPECT_EQ(registro("steam:1").segundos, 300u);
  EXPECT_EQ(registro("steam:1").ultima_vez, ahora - 100);
  // The running one keeps its old start.
  EXPECT_EQ(sesiones_en_curso().con([](auto& s) { return s->at("steam:2"); }).value(), ahora - 1000);
  EXPECT_EQ(prueba::leer(t / "en_curso.json"),
            R"({"latido":)" + std::to_string(ahora) + R"(,"juegos":{"steam:2":)" + std::to_string(ahora - 1000) + "}}");
  EXPECT_FALSE(inicios_sesion().con([](auto& m) { return m.contains("steam:1"); }).value());
  sigue.terminar();
  v.tick();
  EXPECT_EQ(eventos.back(), R"({"en_marcha":[],"terminada":["steam:2",1000]})");
  EXPECT_FALSE(fs::exists(t / "en_curso.json"));
}

TEST_F(Vigilancia, SinBibliotecaLasSesionesHeredadasEsperanAlTickTrece) {
  const auto ahora = static_cast<std::uint64_t>(reloj::unix_segundos());
  prueba::escribir(t / "en_curso.json",
                   R"({"latido":)" + std::to_string(ahora) + R"(,"juegos":{"steam:1":)" + std::to_string(ahora - 90) + "}}");
  Vigilante v(entorno());
  v.empezar();
  for (int i = 1; i < 13; ++i)
    v.tick();
  EXPECT_EQ(registro("steam:1").sesiones, 0u);
  EXPECT_TRUE(fs::exists(t / "en_curso.json"));  // untouched while pending
  v.tick();
  EXPECT_EQ(registro("steam:1").segundos, 90u);
  EXPECT_FALSE(fs::exists(t / "en_curso.json"));
}

TEST_F(Vigilancia, UnEnCursoDanadoSeApartaSinPerderse) {
  for (const std::string danado : {R"({"latido": 5})", R"({"latido": 5, "juegos": []})", "{no es json", "\xff\xfe"}) {
    SCOPED_TRACE(danado);
    fs::remove(t / "en_curso.json.dañado");
    prueba::escribir(t / "en_curso.json", danado);
    Vigilante v(entorno());
    v.empezar();
    EXPECT_FALSE(fs::exists(t / "en_curso.json"));
    EXPECT_EQ(prueba::leer(t / "en_curso.json.dañado"), danado);
    v.tick();  // nothing pending: the watcher goes on without it
    EXPECT_TRUE(eventos.empty());
  }
}

TEST_F(Vigilancia, SinCarpetaDeDatosNoHayArchivoYTodoLoDemasFunciona) {
  juego("steam:1", t / "Uno");
  auto e = entorno();
  e.en_curso.reset();
  Vigilante v(e);
  v.empezar();
  Partida p(t / "Uno" / "uno.bin");
  v.tick();
  EXPECT_EQ(eventos.size(), 1u);
  EXPECT_FALSE(fs::exists(t / "en_curso.json"));
}

}  // namespace
}  // namespace zidivur::sesiones
