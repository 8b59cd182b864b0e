// The save locations of a library of 2,000 Steam games, each with its Proton prefix and its install folder,
// against `find` walking the same trees (each prefix's user folder to depth 4, each install folder to depth
// 2) in the same run. Cold: every cache of the save-location code has expired (the fake clock jumps past
// them); warm: the same pass again at once. The ratios cold / find and warm / find are printed; the goal is
// cold <= 2.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "nucleo/reloj.h"
#include "ubicaciones/ubicaciones.h"
#include "informe.h"

// posix_spawnp takes the child's environment as an argument; passing this one gives find the same
// variables as the benchmark.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace zidivur;
using namespace std::chrono_literals;

constexpr int juegos = 2000;

void escribir(const fs::path& p, const std::string& texto = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << texto;
}

// The three vectors run in parallel: position i of each belongs to the same game. raiz is the
// temporary folder that holds everything and that main deletes at the end.
struct Biblioteca {
  fs::path raiz;
  std::vector<tiendas::Juego> juegos;
  std::vector<std::string> usuarios;       // each prefix's Windows user folder
  std::vector<std::string> instalaciones;  // each install folder
};

// A home with Steam's root, 2,000 installed games and their prefixes, made once.
const Biblioteca& biblioteca() {
  // The static's initializer runs on the first call only. Each benchmark makes that call before
  // its timed loop, so writing the tree is not part of the measured time.
  static const Biblioteca b = [] {
    Biblioteca r;
    // mkdtemp writes the final name over the six X's, so it needs a mutable buffer and not a
    // literal.
    std::string plantilla = (fs::temp_directory_path() / "zidivur-ubicaciones-XXXXXX").string();
    r.raiz = ::mkdtemp(plantilla.data());
    // HOME and XDG_DATA_HOME point inside the temporary tree, so code that resolves folders
    // through them finds the made-up library and not the user's own.
    const auto casa = r.raiz / "casa";
    ::setenv("HOME", casa.c_str(), 1);
    ::setenv("USER", "jugador", 1);
    ::setenv("XDG_DATA_HOME", (r.raiz / "datos").c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    const auto steamapps = casa / ".local/share/Steam/steamapps";
    escribir(steamapps / "libraryfolders.vdf", "\"libraryfolders\"\n{\n \"0\" { \"path\" \"" +
                                                   (casa / ".local/share/Steam").string() + "\" }\n}\n");
    for (int i = 0; i < juegos; ++i) {
      const std::string app = std::to_string(100000 + i), nombre = "Juego " + std::to_string(i);
      escribir(steamapps / ("appmanifest_" + app + ".acf"),
               "\"AppState\"\n{\n \"appid\" \"" + app + "\"\n \"name\" \"" + nombre +
                   "\"\n \"StateFlags\" \"4\"\n \"installdir\" \"" + nombre + "\"\n}\n");
      // For find's depth 2, bin/motor.dll is within reach and data/mapas/1.map, at depth 3, is
      // not; only its folder is listed.
      const auto instalacion = steamapps / "common" / nombre;
      for (const char* f : {"Juego.exe", "UnityCrashHandler64.exe", "bin/motor.dll", "bin/otra.dll", "data/a.pak",
                            "data/b.pak", "data/mapas/1.map", "leeme.txt"})
        escribir(instalacion / f);
      const auto usuario = steamapps / "compatdata" / app / "pfx/drive_c/users/steamuser";
      for (const char* c : {"AppData/Roaming/Microsoft/Windows/", "AppData/Local/Temp/", "AppData/LocalLow/",
                            "Saved Games/", "Documents/"})
        fs::create_directories(usuario / c);
      // Two parents above steamuser is drive_c, so these folders are siblings of the user tree and
      // find never walks them.
      for (const char* c : {"users/Public/Documents", "ProgramData", "windows/system32"})
        fs::create_directories(usuario.parent_path().parent_path() / c);
      // Counted from the user folder, Saves is at depth 4 and partida1.sav at depth 5: find with
      // depth 4 lists the folder but not the save inside it.
      escribir(usuario / "Documents/My Games" / nombre / "Saves/partida1.sav");
      escribir(usuario / "Documents/My Games" / nombre / "ajustes.ini");
      escribir(usuario / "AppData/Local/Estudio" / nombre / "Saved/SaveGames/1.sav");
      escribir(usuario / "AppData/Local/Estudio" / nombre / "Saved/Config/Engine.ini");
      escribir(usuario / "AppData/Local/Temp/registro.log");
      escribir(usuario / "AppData/Roaming/Microsoft/Windows/ajustes.dat");
      tiendas::Juego j;
      j.id = "steam:" + app;
      j.tienda = tiendas::Tienda::steam;
      j.id_tienda = app;
      j.nombre = nombre;
      j.carpeta = instalacion.string();
      j.instalado = true;
      r.juegos.push_back(std::move(j));
      r.usuarios.push_back(usuario.string());
      r.instalaciones.push_back(instalacion.string());
    }
    return r;
  }();
  return b;
}

// Null until main points it at its own clock, which must happen before the benchmarks run: they
// use it without a check.
reloj::RelojFalso* reloj_falso = nullptr;

// Adds up the locations found so that the work has a result that DoNotOptimize can keep alive.
std::size_t una_pasada(const Biblioteca& b) {
  std::size_t n = 0;
  for (const auto& j : b.juegos)
    n += ubicaciones::ubicaciones_del_juego(j).size();
  return n;
}

// The clock jumps in every iteration because each pass fills the caches again; a single jump
// before the loop would leave only the first pass cold. The kernel's own file cache is not
// dropped, so cold refers to the program's caches alone.
void BM_UbicacionesEnFrio(benchmark::State& s) {
  const auto& b = biblioteca();
  for (auto _ : s) {
    s.PauseTiming();
    reloj_falso->avanzar(3600s);  // past the engines' ten minutes and the shared listing's minute
    s.ResumeTiming();
    benchmark::DoNotOptimize(una_pasada(b));
  }
}
BENCHMARK(BM_UbicacionesEnFrio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The untimed pass fills the caches after the jump, and the loop never advances the clock, so the
// timed passes find them fresh.
void BM_UbicacionesEnCaliente(benchmark::State& s) {
  const auto& b = biblioteca();
  reloj_falso->avanzar(3600s);
  una_pasada(b);
  for (auto _ : s)
    benchmark::DoNotOptimize(una_pasada(b));
}
BENCHMARK(BM_UbicacionesEnCaliente)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The arguments are borrowed pointers into raices, which must outlive the call. All the roots go
// to a single find, so the cost of starting a process is paid once per call and not once per game.
void correr_find(const std::vector<std::string>& raices, const char* hondura) {
  std::vector<const char*> args{"find"};
  for (const auto& r : raices)
    args.push_back(r.c_str());
  args.push_back("-maxdepth");
  args.push_back(hondura);
  args.push_back(nullptr);
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "find", &acciones, nullptr, const_cast<char**>(args.data()), environ) == 0) {
    int estado = 0;
    // Waiting here makes the elapsed time cover the whole walk and not just the launch.
    waitpid(pid, &estado, 0);
  }
  posix_spawn_file_actions_destroy(&acciones);
}

// find <every user folder> -maxdepth 4; find <every install folder> -maxdepth 2.
void BM_Find(benchmark::State& s) {
  const auto& b = biblioteca();
  for (auto _ : s) {
    correr_find(b.usuarios, "4");
    correr_find(b.instalaciones, "2");
  }
}
// Wall-clock time is needed here: the work happens in a child process, which this process's CPU
// time would not show.
BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Keeps each benchmark's time for main's ratios. Only plain iteration runs count, not aggregates,
// and the key is the bare function name, without the suffixes that Iterations and UseRealTime add.
// With repetitions the last run stays.
class Informe : public zidivur::perf::ConFallos {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConFallos::ReportRuns(runs);
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        ms[r.run_name.function_name] = r.GetAdjustedRealTime();
  }
  std::map<std::string, double> ms;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  reloj::RelojFalso reloj;
  reloj_falso = &reloj;
  Informe informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = zidivur::perf::sin_figuras(informe))
    return *estado;
  const auto find = informe.ms.find("BM_Find");
  // The ratios need find's time as divisor, so nothing is printed when a filter left BM_Find out.
  // For example, 60 ms against 40 ms prints 1.50.
  if (find != informe.ms.end() && find->second > 0) {
    for (const char* nombre : {"BM_UbicacionesEnFrio", "BM_UbicacionesEnCaliente"})
      if (const auto m = informe.ms.find(nombre); m != informe.ms.end())
        std::printf("%-26s %9.1f ms / find %9.1f ms = %.2f%s\n", nombre, m->second, find->second,
                    m->second / find->second, std::string(nombre).ends_with("Frio") ? " (meta <= 2)" : "");
  }
  std::error_code ec;
  // The error_code overload reports a failed deletion through ec instead of throwing, so it can't
  // change the benchmark's exit status.
  fs::remove_all(biblioteca().raiz, ec);
  benchmark::Shutdown();
  return 0;
}
