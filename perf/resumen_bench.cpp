// The copies view's first summary of 200 generated Steam games (each with its Proton prefix, save folders
// and three copies) against `du -sb` of their save folders, and exporting every copy against `cp -r` of
// the same archives followed by `sync -f`, in the same run. Prints the ratios (goals: summary <= 2, export
// <= 1.2). Rounds are interleaved; each export starts with the previous one removed and synced, untimed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "nucleo/reloj.h"
#include "plataforma/dialogos.h"
#include "ubicaciones/ajustes_copias.h"
#include "rozovaz/comandos_internos.h"
#include "rozovaz/resumen.h"
#include "ubicaciones/ubicaciones.h"
#include "informe.h"
#include "lanzar.h"

// Builds a throwaway Steam library under one temporary folder, then times two pairs of benchmarks
// over it and prints one ratio per pair. The benchmarks share a single tree, built on the first
// call to fixture(), so both sides of a ratio work on the same files. Wall times pass from the
// library through the reporter, which keeps them by benchmark name, and main divides the medians
// once the runs are over. The fake clock has to be set in main before any benchmark runs, and the
// tree is deleted last.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace zidivur;
using namespace std::chrono_literals;

constexpr int juegos = 200;

// Each byte takes one draw from the shared generator, masked to 0-63, so adding or reordering
// calls changes the contents and random sizes of the files written later.
void escribir(const fs::path& p, std::size_t n, std::mt19937_64& r) {
  fs::create_directories(p.parent_path());
  std::string s(n, '\0');
  for (auto& c : s)
    c = static_cast<char>(r() & 0x3F);
  std::ofstream(p, std::ios::binary) << s;
}

// Everything lives below raiz, so removing that one folder cleans up. The member juegos is the
// list of games; a bare juegos in fixture() is still the constant 200.
struct Fixture {
  fs::path raiz;
  std::vector<tiendas::Juego> juegos;
  std::vector<std::string> partidas;  // every save folder the summary measures
  fs::path copias, destino_cp;
};

const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture r;
    // mkdtemp overwrites the X's in place, so it needs this writable string.
    std::string plantilla = (fs::temp_directory_path() / "zidivur-resumen-XXXXXX").string();
    r.raiz = ::mkdtemp(plantilla.data());
    const auto casa = r.raiz / "casa";
    ::setenv("HOME", casa.c_str(), 1);
    ::setenv("USER", "jugador", 1);
    ::setenv("XDG_DATA_HOME", (r.raiz / "datos").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (r.raiz / "config").c_str(), 1);
    std::mt19937_64 azar(20261216);
    r.copias = r.raiz / "copias";
    r.destino_cp = r.raiz / "cp";
    (void)ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) { a.carpeta = r.copias.string(); });
    const auto steamapps = casa / ".local/share/Steam/steamapps";
    fs::create_directories(steamapps);
    // The unnamed stream closes at the end of the statement, so the file is complete before
    // anything reads it.
    std::ofstream(steamapps / "libraryfolders.vdf")
        << "\"libraryfolders\"\n{\n \"0\" { \"path\" \"" << (casa / ".local/share/Steam").string() << "\" }\n}\n";
    for (int i = 0; i < juegos; ++i) {
      // For i = 7 the game is app 200007, named "Juego 7"; the manifest, prefix and install folder
      // must agree on these.
      const std::string app = std::to_string(200000 + i), nombre = "Juego " + std::to_string(i);
      std::ofstream(steamapps / ("appmanifest_" + app + ".acf"))
          << "\"AppState\"\n{\n \"appid\" \"" << app << "\"\n \"name\" \"" << nombre
          << "\"\n \"StateFlags\" \"4\"\n \"installdir\" \"" << nombre << "\"\n}\n";
      const auto instalacion = steamapps / "common" / nombre;
      for (const char* archivo : {"Juego.exe", "bin/motor.dll", "data/a.pak"})
        escribir(instalacion / archivo, 16, azar);
      const auto usuario = steamapps / "compatdata" / app / "pfx/drive_c/users/steamuser";
      for (const char* c : {"AppData/Roaming/", "AppData/Local/", "AppData/LocalLow/", "Saved Games/", "Documents/"})
        fs::create_directories(usuario / c);
      const auto partidas = usuario / "Documents/My Games" / nombre;
      // Saves: 30 files of 1-64 KiB in three slots.
      for (int k = 0; k < 30; ++k)
        escribir(partidas / ("ranura" + std::to_string(k % 3)) / ("p" + std::to_string(k) + ".sav"),
                 1024 + azar() % (63 * 1024), azar);
      const auto carpeta = r.copias / nombre;
      // Sizes run from 98304 to 425983 bytes; k = 0 gives the copy dated 2026-01-01.
      for (int k = 0; k < 3; ++k)
        escribir(carpeta / ("2026-01-0" + std::to_string(k + 1) + " 10-00-00 al cerrar.zip"), 96 * 1024 + azar() % (320 * 1024),
                 azar);
      tiendas::Juego j;
      j.id = "steam:" + app;
      j.tienda = tiendas::Tienda::steam;
      j.id_tienda = app;
      j.nombre = nombre;
      j.carpeta = instalacion.string();
      j.instalado = true;
      r.juegos.push_back(j);
    }
    // Runs after the whole tree is written, because only locations that exist are kept: du would
    // report an error for a missing path.
    for (const auto& j : r.juegos)
      for (const auto& u : ubicaciones::ubicaciones_a_copiar(j))
        if (fs::exists(u.ruta))
          r.partidas.push_back(u.ruta);
    return r;
  }();
  return f;
}

// Points at a local of main, so it is usable only while main runs.
reloj::RelojFalso* reloj_falso = nullptr;

// Returns the raw wait status, not the exit code: a child that exits with 1 gives 256 on Linux. It
// stays -1 if the launch fails.
int correr(std::vector<std::string> args) {
  int estado = -1;
  if (const pid_t pid = perf::lanzar_callado(std::move(args)); pid > 0)
    waitpid(pid, &estado, 0);
  return estado;
}

// The first summary: no cache, every cache of the save-location code expired.
void BM_PrimerResumen(benchmark::State& s) {
  const auto& f = fixture();
  for (auto _ : s) {
    s.PauseTiming();
    reloj_falso->avanzar(3600s);
    s.ResumeTiming();
    benchmark::DoNotOptimize(rozovaz::resumen_copias(f.juegos));
  }
}
BENCHMARK(BM_PrimerResumen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Du(benchmark::State& s) {
  const auto& f = fixture();
  std::vector<std::string> args{"du", "-sb"};
  args.insert(args.end(), f.partidas.begin(), f.partidas.end());
  for (auto _ : s)
    correr(args);
}
// Real time matters here: du works in a child process, whose processor time is not counted as this
// one's.
BENCHMARK(BM_Du)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A missing folder is fine, as in the first round. The sync keeps earlier pending writes from
// being charged to the next timed round.
void limpiar(const fs::path& p) {
  fs::remove_all(p);
  ::sync();
}

void BM_Exportar(benchmark::State& s) {
  const auto& f = fixture();
  const auto elegida = f.raiz / "exportadas";
  // Answers the dialog with a fixed folder, so the export needs no user.
  plataforma::fijar_respuesta_dialogos(
      [&](const plataforma::PeticionDialogo&) { return Resultado<std::optional<fs::path>>(elegida); });
  for (auto _ : s) {
    s.PauseTiming();
    limpiar(elegida);
    fs::create_directories(elegida);
    s.ResumeTiming();
    auto r = rozovaz::exportar_copias(f.juegos, "todas", std::nullopt);
    if (!r)
      s.SkipWithError(r.error().c_str());
  }
}
BENCHMARK(BM_Exportar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CpYSync(benchmark::State& s) {
  const auto& f = fixture();
  for (auto _ : s) {
    s.PauseTiming();
    // The destination must be absent: cp -r would otherwise put the copy inside it, as cp/copias.
    limpiar(f.destino_cp);
    s.ResumeTiming();
    correr({"cp", "-r", f.copias.string(), f.destino_cp.string()});
    correr({"sync", "-f", f.destino_cp.string()});
  }
}
BENCHMARK(BM_CpYSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

class Informe : public zidivur::perf::ConFallos {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConFallos::ReportRuns(runs);
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        ms[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
  }
  double mediana(const std::string& n) {
    // Sorts a copy, leaving the stored order alone. With an even count it takes the upper middle:
    // 10, 20, 30, 40 gives 30. Zero means no figures.
    auto v = ms[n];
    if (v.empty())
      return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  std::map<std::string, std::vector<double>> ms;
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
  // Prints nothing when either side has no figure, as when a filter ran only one of them, which
  // also avoids dividing by zero. 30 ms against 20 ms prints 1.50.
  const auto ratio = [&](const char* a, const char* b, const char* meta) {
    const double x = informe.mediana(a), y = informe.mediana(b);
    if (x > 0 && y > 0)
      std::printf("%-18s %9.1f ms / %-12s %9.1f ms = %.2f (meta <= %s)\n", a, x, b, y, x / y, meta);
  };
  ratio("BM_PrimerResumen", "BM_Du", "2");
  ratio("BM_Exportar", "BM_CpYSync", "1.2");
  std::error_code ec;
  // With an error code the removal does not throw on a filesystem error, and a failure leaves the
  // exit status at 0.
  fs::remove_all(fixture().raiz, ec);
  benchmark::Shutdown();
  return 0;
}
