// Loading the public database's rules (cargar_bd_publica) from a generated 64 MiB database, against the
// sqlite3 shell running the same SELECTs with its output sent to /dev/null, in the same run. At the end the
// ratio load / shell is printed; the goal is at most 2.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "ubicaciones/bd_carga.h"
#include "informe.h"

// Times two ways of reading one generated database and prints how they compare. Both benchmarks
// get their folder from preparar, which builds the database and the shell's query script at most
// once per process and reuses a big enough file left by an earlier run. One benchmark calls the
// loader in this process; the other starts sqlite3 as a child and waits for it. Informe collects
// the time of each while the results are reported, and main divides them once all runs are over.
extern char** environ;

namespace {
namespace fs = std::filesystem;
using namespace zidivur;

constexpr std::uintmax_t objetivo = 64ull * 1024 * 1024;

// Every SELECT of a load, in its order (the ray-tracing and Linux probes included).
constexpr const char* consultas = R"(
SELECT DISTINCT template, '' FROM save_paths WHERE shared = 1;
SELECT game_id, template FROM save_paths;
SELECT game_id, store || ':' || store_game_id FROM game_store_ids;
SELECT id, name FROM games UNION SELECT game_id, value FROM game_hints WHERE kind = 'name';
SELECT game_id, kind || '|' || template FROM config_paths;
SELECT game_id, hash FROM rejected_save_paths;
SELECT template, kind || '|' || value FROM save_exclusions;
SELECT game_id, kind || ':' || normalized FROM game_hints WHERE kind != 'name';
SELECT g.id, g.name, f.gpu, f.resolution, f.quality, f.frame_generation, f.upscaler, f.installations, f.fps_avg, f.fps_1low, f.ray_tracing FROM fps_groups f JOIN games g ON g.id = f.game_id;
SELECT g.id, g.name, c.cpu, c.installations, c.fps_avg FROM cpu_caps c JOIN games g ON g.id = c.game_id;
SELECT g.id, g.name, m.ram_used_gb, m.vram_used_gb FROM game_memory m JOIN games g ON g.id = m.game_id;
SELECT game_id, store || ':' || store_game_id FROM game_store_ids;
SELECT id, name FROM games UNION SELECT game_id, value FROM game_hints WHERE kind = 'name';
)";

// The tables filled for `juegos` games with recursive queries: store ids, hints, save and settings paths,
// rejected paths, frame-rate groups, processors and memory, in the proportions of a real catalogue.
std::string generador(int juegos) {
  // Upper bound of the recursive counter: the seed row is 1 and a step is added while x < n, so
  // 27000 gives exactly x = 1 to 27000.
  const auto n = std::to_string(juegos);
  // The text is two raw literals around n; the second starts with the parenthesis that closes the
  // recursive query. games must be filled first, since the other per-game tables select from it.
  // Its rowid equals x, and the modulo tests on it decide which games get optional rows. Game 30,
  // for example, gets store ids 30 and 130, a second name, a shared path and a rejected path, but
  // no registry entry, as 30 % 4 is 2.
  return R"(
CREATE TABLE meta(key TEXT, value);
INSERT INTO meta VALUES ('version', '1');
CREATE TABLE games(id TEXT PRIMARY KEY, name TEXT, kind TEXT);
CREATE TABLE game_store_ids(game_id TEXT, store TEXT, store_game_id TEXT);
CREATE TABLE game_hints(game_id TEXT, kind TEXT, value TEXT, normalized TEXT, installations INTEGER);
CREATE TABLE save_paths(game_id TEXT, template TEXT, shared INTEGER);
CREATE TABLE config_paths(game_id TEXT, kind TEXT, template TEXT);
CREATE TABLE rejected_save_paths(game_id TEXT, hash TEXT);
CREATE TABLE save_exclusions(template TEXT, kind TEXT, value TEXT);
CREATE TABLE fps_groups(game_id TEXT, gpu TEXT, resolution TEXT, quality TEXT, frame_generation INTEGER,
  upscaler TEXT, installations INTEGER, fps_avg REAL, fps_1low REAL, ray_tracing INTEGER);
CREATE TABLE cpu_caps(game_id TEXT, cpu TEXT, installations INTEGER, fps_avg REAL);
CREATE TABLE game_memory(game_id TEXT, ram_used_gb REAL, vram_used_gb REAL);
WITH RECURSIVE i(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM i WHERE x < )" + n + R"()
INSERT INTO games SELECT 'g' || x, 'Juego número ' || x || ': Edición Ñ', CASE WHEN x % 50 = 0 THEN 'not_game' ELSE 'game' END FROM i;
INSERT INTO game_store_ids SELECT id, 'steam', substr(id, 2) FROM games;
INSERT INTO game_store_ids SELECT id, 'gog', '1' || substr(id, 2) FROM games WHERE rowid % 3 = 0;
INSERT INTO game_hints SELECT id, 'name', 'Otro nombre ' || rowid, 'otro nombre ' || rowid, 3 FROM games WHERE rowid % 2 = 0;
INSERT INTO game_hints SELECT id, 'install_dir', 'Juego' || rowid, 'juego' || rowid, 10 FROM games;
INSERT INTO game_hints SELECT id, 'main_exe', 'Juego' || rowid || '.exe', 'juego' || rowid || '.exe', 9 FROM games;
INSERT INTO game_hints SELECT id, 'exe', 'Ayuda' || rowid || '.exe', 'ayuda' || rowid || '.exe', 2 FROM games;
INSERT INTO save_paths SELECT id, '<winDocuments>/My Games/Juego ' || rowid || '/Saves', 0 FROM games;
INSERT INTO save_paths SELECT id, '<winAppData>/Estudio ' || (rowid % 500) || '/Juego ' || rowid, 0 FROM games;
INSERT INTO save_paths SELECT id, '<winLocalAppData>/Comun ' || (rowid % 40), 1 FROM games WHERE rowid % 10 = 0;
INSERT INTO config_paths SELECT id, 'config', '<winDocuments>/My Games/Juego ' || rowid || '/Config.ini' FROM games;
INSERT INTO config_paths SELECT id, 'registry', 'HKCU\Software\Estudio\Juego ' || rowid FROM games WHERE rowid % 4 = 0;
INSERT INTO rejected_save_paths SELECT id, lower(hex(randomblob(16))) FROM games WHERE rowid % 5 = 0;
WITH RECURSIVE e(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM e WHERE x < 1000)
INSERT INTO save_exclusions SELECT '<base>/Carpeta' || x || '/', CASE WHEN x % 2 = 0 THEN 'skip' ELSE 'only_ext' END,
  CASE WHEN x % 2 = 0 THEN 'Cache*' ELSE '.sav; .dat' END FROM e;
WITH RECURSIVE k(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM k WHERE x < 12)
INSERT INTO fps_groups SELECT g.id, 'NVIDIA GeForce RTX ' || (3000 + k.x * 10), '2560x1440', 'alta', k.x % 2,
  CASE WHEN k.x % 3 = 0 THEN 'dlss' ELSE NULL END, k.x * 7, 60.5 + k.x, 45.25 + k.x, k.x % 2 FROM games g, k;
WITH RECURSIVE k(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM k WHERE x < 5)
INSERT INTO cpu_caps SELECT g.id, 'AMD Ryzen 5 ' || (5000 + k.x * 100) || 'X', k.x * 3, 80.5 + k.x FROM games g, k;
INSERT INTO game_memory SELECT id, 8.5, 4.25 FROM games;
)";
}

// Generates the database once, topped up with a table that no query reads to reach 64 MiB.
fs::path preparar() {
  // The static initializer runs only on the first call, so repeated calls from the benchmark
  // functions cost nothing and both sides read the same file.
  static const fs::path carpeta = [] {
    const auto c = fs::temp_directory_path() / "zidivur-bench-bd";
    const auto archivo = c / "CorvalenZidiVur.db";
    // A file up to 1 MiB short of the target still counts as complete. Only its size is checked,
    // so edits to generador or consultas take effect once this folder is deleted.
    if (fs::exists(archivo) && fs::file_size(archivo) + 1024 * 1024 >= objetivo)
      return c;
    // Clears a leftover smaller file, whose existing tables would make the CREATE TABLE statements
    // fail.
    fs::remove_all(c);
    fs::create_directories(c);
    sqlite3* db = nullptr;
    sqlite3_open(archivo.c_str(), &db);
    // One transaction without journal or syncs keeps the bulk inserts fast, at the price of no
    // rollback, for a file that can be generated again.
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, generador(27000).c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT; CREATE TABLE relleno(x BLOB);", nullptr, nullptr, nullptr);
    // Closed before measuring, so that the size on disk includes everything written.
    sqlite3_close(db);
    const auto tam = fs::file_size(archivo);
    if (tam < objetivo) {
      sqlite3_open(archivo.c_str(), &db);
      // Pages of the filler: each row a little under one page.
      const auto filas = (objetivo - tam) / 4096;
      // With 4096-byte pages, two 3900-byte blobs don't fit in one page, so each row adds about
      // one page: 10 MiB missing gives 2560 rows. The seed row is unconditional, so even a
      // shortfall under 4096 bytes inserts one.
      const auto sql = "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r WHERE x < " +
                       std::to_string(filas) + ") INSERT INTO relleno SELECT zeroblob(3900) FROM r;";
      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
      sqlite3_close(db);
    }
    // The temporary stream is flushed and closed at the end of this statement, so the script is
    // complete before any shell reads it.
    std::ofstream(c / "consultas.sql") << consultas;
    std::fprintf(stderr, "BD generada: %ju bytes\n", static_cast<std::uintmax_t>(fs::file_size(archivo)));
    return c;
  }();
  return carpeta;
}

void BM_CargarBdPublica(benchmark::State& s) {
  // Called outside the timed loop, so generating the database doesn't count.
  const auto c = preparar();
  for (auto _ : s)
    ubicaciones::cargar_bd_publica(c);
}
// Wall-clock time, to be comparable with the shell, whose work happens in another process and
// wouldn't show in this one's CPU time.
BENCHMARK(BM_CargarBdPublica)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shell: sqlite3 -readonly <file> ".read consultas.sql" > /dev/null.
void BM_ShellSqlite(benchmark::State& s) {
  const auto c = preparar();
  // These strings must outlive the loop body's args, which only hold pointers into them.
  const std::string archivo = (c / "CorvalenZidiVur.db").string(), lectura = ".read " + (c / "consultas.sql").string();
  for (auto _ : s) {
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    // Redirects descriptor 1 in the child alone; this process keeps its own standard output for
    // the results.
    posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
    const char* args[] = {"sqlite3", "-readonly", archivo.c_str(), lectura.c_str(), nullptr};
    pid_t pid = 0;
    // Looks sqlite3 up in PATH and returns an error number, not -1, on failure. After
    // SkipWithError the loop has to be left.
    if (posix_spawnp(&pid, "sqlite3", &acciones, nullptr, const_cast<char**>(args), environ) != 0) {
      s.SkipWithError("no se pudo ejecutar sqlite3");
      break;
    }
    int estado = 0;
    // Waiting makes each iteration cover the child's whole life, process start included, and
    // leaves no zombie behind.
    waitpid(pid, &estado, 0);
    posix_spawn_file_actions_destroy(&acciones);
  }
}
BENCHMARK(BM_ShellSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reporter that keeps the base class's behaviour and also remembers the times main needs for the
// ratio.
class Informe : public zidivur::perf::ConFallos {
 public:
  // Aggregates such as the mean are skipped, and with repetitions the last one wins. The key is
  // the bare function name, without the suffix that UseRealTime adds to the full name.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConFallos::ReportRuns(runs);
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        ms[r.run_name.function_name] = r.GetAdjustedRealTime();
  }
  // Real time per iteration by function name, in milliseconds because both benchmarks are
  // registered with that unit.
  std::map<std::string, double> ms;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Informe informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  // When sin_figuras yields a status, it becomes the exit code and no ratio is printed.
  if (const auto estado = zidivur::perf::sin_figuras(informe))
    return *estado;
  // Either entry can be absent, for instance when a command-line filter selects one benchmark; the
  // ratio is then left out. With 300 ms against 200 ms it prints 1.50. The goal is only shown:
  // exceeding it doesn't change the exit code.
  const auto a = informe.ms.find("BM_CargarBdPublica"), b = informe.ms.find("BM_ShellSqlite");
  if (a != informe.ms.end() && b != informe.ms.end() && b->second > 0)
    std::printf("%-22s %8.2f ms / %-16s %8.2f ms = %.2f (meta <= 2)\n", a->first.c_str(), a->second,
                b->first.c_str(), b->second, a->second / b->second);
  benchmark::Shutdown();
  return 0;
}
