// The session watcher's cost while a game runs, as CPU seconds per hour of play: one tick every 5 s
// with 500 other processes running, against `ps -e` run at the same rhythm in the same run (the cost of
// the plainest look at the process list). Both are CPU time: the watcher's thread, and ps's own.
// Goals: under 1 s per hour, and at most 0.5 times ps.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "nucleo/proceso.h"
#include "sesiones/vigilante_sesion.h"
#include "informe.h"
#include "procesador.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using namespace zidivur;
using perf::cpu_de_los_hijos;
using perf::cpu_del_hilo;

constexpr int procesos_ajenos = 500;
constexpr int juegos_en_biblioteca = 300;
constexpr double ticks_por_hora = 3600.0 / 5.0;

pid_t lanzar(const std::string& programa) {
  std::vector<std::string> args{programa, "3600"};
  std::vector<char*> argv{args[0].data(), args[1].data(), nullptr};
  pid_t pid = -1;
  posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  return pid;
}

// A library of 300 games in their folders, one of them running, and 500 other processes.
struct Mundo {
  fs::path raiz = fs::temp_directory_path() / ("zidivur-vigilante-" + std::to_string(::getpid()));
  tiendas::Biblioteca biblioteca;
  horas::Horas horas;
  std::vector<pid_t> pids;

  Mundo() {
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
    pids.push_back(lanzar(juego.string()));
    for (int i = 0; i < procesos_ajenos; ++i)
      pids.push_back(lanzar("/bin/sleep"));
  }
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

void BM_TickDelVigilante(benchmark::State& s) {
  auto& m = mundo();
  sesiones::Entorno e;
  e.listar = [lector = std::make_shared<sesiones::procesos::Lector>()] { return lector->leer(); };
  e.emitir = [](const json::Valor&) {};
  e.lanzar_hilo = [](std::string, std::function<void()>) { return true; };
  e.biblioteca = &m.biblioteca;
  e.horas = &m.horas;
  sesiones::Vigilante v(e);
  v.empezar();
  v.tick();  // the game's session begins: what follows is the steady state of a game being played
  if (v.procesos_de_juegos().size() != 1)
    s.SkipWithError("el juego no se ve");
  for (auto _ : s) {
    const auto antes = cpu_del_hilo();
    v.tick();
    s.SetIterationTime(cpu_del_hilo() - antes);
  }
}
BENCHMARK(BM_TickDelVigilante)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every process's executable read at each scan, as a watcher without memory would: for comparison.
void BM_LeerTodosLosProcesos(benchmark::State& s) {
  mundo();
  for (auto _ : s) {
    const auto antes = cpu_del_hilo();
    benchmark::DoNotOptimize(sesiones::procesos::listar_procesos());
    s.SetIterationTime(cpu_del_hilo() - antes);
  }
}
BENCHMARK(BM_LeerTodosLosProcesos)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PsE(benchmark::State& s) {
  mundo();
  for (auto _ : s) {
    const auto antes = cpu_de_los_hijos();
    auto r = proceso::ejecutar({.argumentos = {"ps", "-e"}, .limite = std::chrono::seconds(30)});
    if (!r || !r->exito())
      s.SkipWithError("ps -e no funciona");
    s.SetIterationTime(cpu_de_los_hijos() - antes);
  }
}
BENCHMARK(BM_PsE)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  perf::Informe informe;  // manual time: CPU, in ms
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = perf::sin_figuras(informe))
    return *estado;
  const auto vig = informe.mediana("BM_TickDelVigilante") / 1e3 * ticks_por_hora;
  const auto ps = informe.mediana("BM_PsE") / 1e3 * ticks_por_hora;
  std::printf("vigilante con %d procesos: %.3f s de CPU por hora de juego (meta < 1)\n", procesos_ajenos, vig);
  std::printf("ps -e al mismo ritmo:       %.3f s de CPU por hora\n", ps);
  if (ps > 0)
    std::printf("vigilante / ps -e = %.2f (meta <= 0.5)\n", vig / ps);
  benchmark::Shutdown();
  return 0;
}
