// The discovery thread's cost, as CPU seconds per hour: one pass every 5 s with 500 other processes running
// (20 of them copies named like Windows games nobody declared), against the session watcher's tick in the
// same run and world. Both are the CPU time of the calling thread. Goal: at most 0.5 times the watcher.
// A pass over the process table (the watcher's list missing) is measured too, for the record.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogo/descubrir.h"
#include "nucleo/raices.h"
#include "sesiones/vigilante_sesion.h"
#include "informe.h"
#include "procesador.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using namespace zidivur;
using perf::cpu_del_hilo;

constexpr int procesos_ajenos = 500;
constexpr int exes_sin_declarar = 20;
constexpr int juegos_en_biblioteca = 300;
constexpr double pasadas_por_hora = 3600.0 / 5.0;

// A process running `programa` for an hour, or nothing when it could not be started (a limit on processes):
// a world without its processes would measure something else, and a pid of -1 handed to kill() later would
// signal every process of the user.
std::optional<pid_t> lanzar(const std::string& programa) {
  std::vector<std::string> args{programa, "3600"};
  std::vector<char*> argv{args[0].data(), args[1].data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 || pid <= 0)
    return std::nullopt;
  return pid;
}

// The program a process runs by now, as the discovery pass reads it.
std::string exe_de(pid_t pid) {
  std::error_code ec;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
}

// A library of 300 games, one of them running, and 500 other processes: 480 plain ones and 20 copies named
// "foo<n>.exe" outside the library, which the discovery thread examines (and sets aside: nothing knows them).
struct Mundo {
  fs::path raiz = fs::temp_directory_path() / ("zidivur-descubrir-" + std::to_string(::getpid()));
  tiendas::Biblioteca biblioteca;
  horas::Horas horas;
  std::vector<pid_t> pids;

  Mundo() {
    // A home without Steam and a data folder without a database: identification finds nothing, fast.
    ::setenv("HOME", raiz.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (raiz / "datos").c_str(), 1);
    ::unsetenv("DISPLAY");
    for (int i = 0; i < juegos_en_biblioteca; ++i) {
      const auto carpeta = raiz / "Juegos" / ("Juego " + std::to_string(i));
      fs::create_directories(carpeta / "bin");
      (void)biblioteca.con([&](auto& m) {
        tiendas::Juego j;
        j.id = "steam:" + std::to_string(i);
        j.carpeta = carpeta.string();
        m[j.id] = j;
      });
    }
    const auto juego = raiz / "Juegos" / "Juego 7" / "bin" / "Juego.bin";
    fs::copy_file("/bin/sleep", juego);
    empezar(juego.string());
    for (int i = 0; i < exes_sin_declarar; ++i) {
      const auto exe = raiz / "Otros" / ("Foo " + std::to_string(i)) / ("foo" + std::to_string(i) + ".exe");
      fs::create_directories(exe.parent_path());
      fs::copy_file("/bin/sleep", exe);
      if (empezar(exe.string()))
        sin_declarar.push_back({pids.back(), exe.string()});
    }
    for (int i = exes_sin_declarar; i < procesos_ajenos; ++i)
      empezar("/bin/sleep");
  }
  bool empezar(const std::string& programa) {
    const auto pid = lanzar(programa);
    if (!pid) {
      faltan = true;
      return false;
    }
    pids.push_back(*pid);
    return true;
  }
  // What is wrong with the world itself, or nothing: every process started, each copy running its own file.
  std::optional<std::string> defecto() const {
    if (faltan)
      return "no se pudieron lanzar todos los procesos";
    for (const auto& [pid, exe] : sin_declarar)
      if (exe_de(pid) != exe)
        return "el proceso " + std::to_string(pid) + " no ejecuta " + exe + " sino «" + exe_de(pid) + "»";
    return std::nullopt;
  }
  std::vector<std::pair<pid_t, std::string>> sin_declarar;
  bool faltan = false;
  ~Mundo() {
    for (const auto p : pids) {
      ::kill(p, SIGKILL);
      ::waitpid(p, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(raiz, ec);
  }
};

Mundo& mundo() {
  static Mundo m;
  return m;
}

sesiones::Vigilante vigilante(Mundo& m) {
  sesiones::Entorno e;
  e.listar = [lector = std::make_shared<sesiones::procesos::Lector>()] { return lector->leer(); };
  e.emitir = [](const json::Valor&) {};
  e.lanzar_hilo = [](std::string, std::function<void()>) { return true; };
  e.biblioteca = &m.biblioteca;
  e.horas = &m.horas;
  return sesiones::Vigilante(e);
}

// The program's own world for the pass, but for what would act on a find (none happens while measuring).
catalogo::EntornoDescubrir entorno(Mundo& m) {
  auto e = catalogo::entorno_descubrir();
  e.carpetas_biblioteca = [&m]() -> std::optional<std::vector<std::string>> {
    auto r = m.biblioteca.con([](const auto& mapa) {
      std::vector<std::string> v;
      for (const auto& [id, j] : mapa)
        if (j.carpeta)
          v.push_back(catalogo::normalizar_ruta(*j.carpeta, true));
      return v;
    });
    if (!r)
      return std::nullopt;
    return std::move(*r);
  };
  e.observar = [](const tiendas::Juego&) {};
  e.analizar = [](const std::optional<tiendas::Juego>&) {};
  e.emitir = [](const json::Valor&) {};
  e.ventana_principal_visible = [] { return true; };
  e.avisar = [](const std::string&, const std::string&) {};
  e.hay_juego_en_marcha = [] { return true; };
  return e;
}

void BM_TickDelVigilante(benchmark::State& s) {
  auto& m = mundo();
  if (const auto defecto = m.defecto())
    return s.SkipWithError(defecto->c_str());
  auto v = vigilante(m);
  v.empezar();
  v.tick();
  if (v.procesos_de_juegos().size() != 1)
    s.SkipWithError("el juego no se ve");
  for (auto _ : s) {
    const auto antes = cpu_del_hilo();
    v.tick();
    s.SetIterationTime(cpu_del_hilo() - antes);
  }
}
BENCHMARK(BM_TickDelVigilante)->UseManualTime()->Unit(benchmark::kMillisecond);

// The steady state: the watcher keeps the shared list fresh (its tick is not counted here), the pass takes it.
void BM_PasadaDescubrir(benchmark::State& s) {
  auto& m = mundo();
  auto v = vigilante(m);
  v.empezar();
  v.tick();
  catalogo::Descubridor d(entorno(m));
  if (const auto defecto = m.defecto())
    return s.SkipWithError(defecto->c_str());
  d.pasada();  // every process examined once: from here on each id keeps its outcome
  std::size_t apartados = 0;
  for (const auto& [pid, exe] : m.sin_declarar)
    apartados += d.apartados().contains(pid) ? 1 : 0;
  // Only its own copies are counted: other programs' processes on the machine (another test's game) may be
  // set aside too.
  if (apartados != exes_sin_declarar)
    return s.SkipWithError(("los .exe sin declarar no quedan apartados: " + std::to_string(apartados) + " de " +
                            std::to_string(exes_sin_declarar) + ", y " + std::to_string(d.apartados().size()) +
                            " apartados en total")
                               .c_str());
  for (auto _ : s) {
    v.tick();
    const auto antes = cpu_del_hilo();
    d.pasada();
    s.SetIterationTime(cpu_del_hilo() - antes);
  }
}
BENCHMARK(BM_PasadaDescubrir)->UseManualTime()->Unit(benchmark::kMillisecond);

// Without the watcher: the process table is read at each pass.
void BM_PasadaDescubrirSinVigilante(benchmark::State& s) {
  auto& m = mundo();
  if (const auto defecto = m.defecto())
    return s.SkipWithError(defecto->c_str());
  auto e = entorno(m);
  e.procesos = [] { return catalogo::procesos_de_proc(raices::proc()); };
  catalogo::Descubridor d(std::move(e));
  d.pasada();
  for (auto _ : s) {
    const auto antes = cpu_del_hilo();
    d.pasada();
    s.SetIterationTime(cpu_del_hilo() - antes);
  }
}
BENCHMARK(BM_PasadaDescubrirSinVigilante)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  perf::Informe informe;  // manual time: CPU, in ms
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = perf::sin_figuras(informe))
    return *estado;
  const auto vig = informe.mediana("BM_TickDelVigilante") / 1e3 * pasadas_por_hora;
  const auto des = informe.mediana("BM_PasadaDescubrir") / 1e3 * pasadas_por_hora;
  const auto proc = informe.mediana("BM_PasadaDescubrirSinVigilante") / 1e3 * pasadas_por_hora;
  std::printf("descubrir con %d procesos: %.3f s de CPU por hora\n", procesos_ajenos, des);
  std::printf("vigilante al mismo ritmo:  %.3f s de CPU por hora\n", vig);
  std::printf("descubrir leyendo /proc:   %.3f s de CPU por hora\n", proc);
  if (vig > 0)
    std::printf("descubrir / vigilante = %.2f (meta <= 0.5)\n", des / vig);
  benchmark::Shutdown();
  return 0;
}
