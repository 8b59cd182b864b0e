// Identifying 300 executables that no hint names, against a public database of 60,000 hints, compared in the
// same run with one plain read of every "exe" hint per executable (open, one SELECT, the suffix test). At the
// end the ratio identification / plain read is printed; the goal is at most 1.3.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bd_publica/sqlite.h"
#include "catalogo/identificar.h"
#include "informe.h"

namespace {
namespace fs = std::filesystem;
using namespace zidivur;

constexpr int juegos = 15000;  // four hints each
constexpr int ejecutables = 300;

// The database as the maker publishes it: games, store ids and the hints with their lookup index.
std::string generador() {
  // The count is spliced into the recursive query, whose closing parenthesis starts the second raw
  // string. The query yields x from 1 to 15000. The hints use the rowid of games, which follows
  // insertion order, so 'g7' gets store id '7', 'juego7.exe' and 'bin/ayuda7.exe'.
  const auto n = std::to_string(juegos);
  return R"(
CREATE TABLE games(id TEXT PRIMARY KEY, name TEXT, kind TEXT);
CREATE TABLE game_store_ids(game_id TEXT, store TEXT, store_game_id TEXT);
CREATE TABLE game_hints(game_id TEXT, kind TEXT, value TEXT, normalized TEXT, installations INTEGER);
CREATE INDEX game_hints_busqueda ON game_hints(kind, normalized);
CREATE INDEX game_hints_juego ON game_hints(game_id, kind);
CREATE INDEX game_store_ids_juego ON game_store_ids(game_id);
WITH RECURSIVE i(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM i WHERE x < )" + n + R"()
INSERT INTO games SELECT 'g' || x, 'Juego número ' || x, 'game' FROM i;
INSERT INTO game_store_ids SELECT id, 'steam', substr(id, 2) FROM games;
INSERT INTO game_hints SELECT id, 'main_exe', 'Juego' || rowid || '.exe', 'juego' || rowid || '.exe', 9 FROM games;
INSERT INTO game_hints SELECT id, 'exe', 'bin/Ayuda' || rowid || '.exe', 'bin/ayuda' || rowid || '.exe', 2 FROM games;
INSERT INTO game_hints SELECT id, 'install_dir', 'Carpeta Juego ' || rowid, 'carpeta juego ' || rowid, 10 FROM games;
INSERT INTO game_hints SELECT id, 'name', 'Otro nombre ' || rowid, 'otro nombre ' || rowid, 3 FROM games;
)";
}

// Owns the temporary database folder and the paths to identify; both benchmarks use the same
// instance, so they work on the same data.
struct Escenario {
  fs::path datos;
  std::vector<fs::path> exes;

  Escenario() {
    // The process id keeps two runs at the same time from sharing a folder.
    datos = fs::temp_directory_path() / ("zidivur-bench-identificar-" + std::to_string(::getpid()));
    fs::create_directories(datos);
    sqlite3* db = nullptr;
    sqlite3_open((datos / "CorvalenZidiVur.db").c_str(), &db);
    char* error = nullptr;
    // sqlite3_exec runs the statements one after another and stops at the first failure. The
    // program then ends, since timings against a half-filled database would mean nothing.
    if (sqlite3_exec(db, generador().c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::fprintf(stderr, "SQL: %s\n", error ? error : "?");
      std::exit(1);
    }
    sqlite3_close(db);
    // Only the paths are made up here; no such files are created. A path ending in
    // "Win64/Desconocido7.exe" does not end in a hint such as "bin/ayuda7.exe", so the suffix test
    // finds nothing.
    for (int i = 0; i < ejecutables; ++i)
      exes.push_back(fs::path("/home/ana/Juegos/Desconocido " + std::to_string(i) + "/Win64/Desconocido" +
                              std::to_string(i) + ".exe"));
  }
  ~Escenario() {
    std::error_code ec;
    fs::remove_all(datos, ec);
  }
};

// Built on first use, which in both benchmarks comes before the timed loop, and destroyed at
// normal program exit, when the folder is removed.
Escenario& escenario() {
  static Escenario e;
  return e;
}

void BM_Identificar(benchmark::State& s) {
  auto& e = escenario();
  // One iteration covers all 300 executables, as in the plain read below, so the two times can be
  // divided directly.
  for (auto _ : s)
    for (const auto& exe : e.exes)
      benchmark::DoNotOptimize(catalogo::identificar_ejecutable(exe, e.datos, std::nullopt));
}
BENCHMARK(BM_Identificar)->Unit(benchmark::kMillisecond);

// The floor: what every identification must do at least, read all "exe" hints once.
void BM_LecturaDeHintsExe(benchmark::State& s) {
  auto& e = escenario();
  for (auto _ : s)
    for (const auto& exe : e.exes) {
      const auto ruta = exe.string();
      int coincidencias = 0;
      // The database is opened and the statement prepared again for each executable, so those
      // costs belong to the floor. Each query returns 15,000 rows, or 4.5 million per iteration.
      auto bd = bd_publica::abrir_bd_publica(e.datos);
      auto q = bd->preparar("SELECT game_id, normalized FROM game_hints WHERE kind = 'exe'");
      while (q->paso() == bd_publica::Paso::fila)
        if (auto n = q->texto(1); n && ruta.ends_with(*n))
          ++coincidencias;
      // Keeps the compiler from discarding the count and with it the suffix tests.
      benchmark::DoNotOptimize(coincidencias);
    }
}
BENCHMARK(BM_LecturaDeHintsExe)->Unit(benchmark::kMillisecond);

class Informe : public zidivur::perf::ConFallos {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConFallos::ReportRuns(runs);
    // Only real iteration runs are kept, not aggregates such as means. The time is per iteration
    // in the benchmark's unit, here milliseconds, and with repetitions the last one replaces the
    // earlier ones.
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        tiempos[r.run_name.function_name] = r.GetAdjustedRealTime();
  }
  std::map<std::string, double> tiempos;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Informe informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = zidivur::perf::sin_figuras(informe))
    return *estado;
  const auto id = informe.tiempos["BM_Identificar"];
  // A benchmark left out by a filter has no entry, so the lookup creates one with 0 and the check
  // below prevents the division.
  const auto base = informe.tiempos["BM_LecturaDeHintsExe"];
  if (base > 0)
    std::printf("identificar %d ejecutables / leer los hints exe = %.2f (meta <= 1.3)\n", ejecutables, id / base);
  benchmark::Shutdown();
  return 0;
}
