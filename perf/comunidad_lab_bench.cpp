// The community rows for the lab page (comunidad_bench) from a public database of 10,000 quick-bench rows and
// 2,000 lab rows, against the sqlite3 shell dumping the same two tables as JSON (-json) to /dev/null, in the
// same run. At the end the ratio reply / shell is printed; the goal is at most 1.5.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/comunidad_bench/comunidad_bench.h"
#include "aimqor/hall.h"
#include "informe.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using namespace zidivur;

// Rows shaped as the backend publishes them: numbers, names, and the data and settings as JSON text.
constexpr const char* generador = R"(
CREATE TABLE meta(key TEXT, value TEXT);
INSERT INTO meta VALUES ('generated_at', '2026-12-01T00:00:00Z'), ('bench_cpu_version', '3'),
  ('bench_gpu_version', '2'), ('lab_version', '3');
CREATE TABLE bench_runs(position INTEGER, nickname TEXT, os TEXT, cpu_model TEXT, gpu_model TEXT, cpu_score INTEGER,
  gpu_score INTEGER, fps REAL, data TEXT);
WITH RECURSIVE i(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM i WHERE x < 10000)
INSERT INTO bench_runs SELECT x, 'Jugador ' || x, CASE WHEN x % 3 = 0 THEN 'linux' ELSE 'windows' END,
  'AMD Ryzen 7 ' || (5000 + x % 50 * 100) || 'X3D', 'NVIDIA GeForce RTX ' || (3000 + x % 90 * 10), 900 + x % 700,
  800 + x % 900, 60.5 + x % 200, '{"cpu.todos":' || (40000 + x) || ',"cpu.mhz_1":' || (4800 + x % 700) || '}' FROM i;
CREATE TABLE lab_runs(position INTEGER, nickname TEXT, os TEXT, laptop INTEGER, total INTEGER, cpu_score INTEGER,
  ram_score INTEGER, gpu_score INTEGER, cpu_model TEXT, gpu_model TEXT, ram_gb INTEGER, ram_type TEXT, ram_mts INTEGER,
  data TEXT, settings TEXT, warnings TEXT);
WITH RECURSIVE i(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM i WHERE x < 2000)
INSERT INTO lab_runs SELECT x, 'Jugador ' || x, 'linux', x % 7 = 0, 1000 + x % 900, 1000 + x % 800, 900 + x % 300,
  1100 + x % 900, 'AMD Ryzen 9 ' || (7000 + x % 9 * 100) || 'X', 'AMD Radeon RX ' || (6000 + x % 30 * 100) || ' XT', 32,
  'DDR5', 6000, '{"cpu.un_nucleo":' || (2000 + x) || ',"cpu.todos":' || (30000 + x) || ',"ram.lectura":' ||
  (60.5 + x % 20) || ',"ram.latencia":' || (70.25 + x % 10) || ',"gpu.1440p.fps":' || (140 + x % 60) || '}',
  '[["PPT","200 W"],["RAM","6000"],["tCL-tRCD-tRP-tRAS","30-36-36-76"],["VRAM MHz","2500"]]', '[]' FROM i;
)";

fs::path preparar() {
  static const fs::path carpeta = [] {
    const auto c = fs::temp_directory_path() / "zidivur-bench-comunidad";
    fs::remove_all(c);
    fs::create_directories(c);
    sqlite3* db = nullptr;
    sqlite3_open((c / "CorvalenZidiVur.db").c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, generador, nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::ofstream(c / "consultas.sql") << "SELECT * FROM meta;\nSELECT * FROM bench_runs ORDER BY position;\n"
                                          "SELECT * FROM lab_runs ORDER BY position;\n";
    // No backend is configured here: the hall of fame is not fetched, only its missing cache is looked for.
    return c;
  }();
  return carpeta;
}

void BM_ComunidadBench(benchmark::State& s) {
  const auto c = preparar();
  for (auto _ : s) {
    // The reply as the command sends it: built and written out.
    auto texto = json::compacto(bench::comunidad_bench(c));
    benchmark::DoNotOptimize(texto);
  }
}
BENCHMARK(BM_ComunidadBench)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// The shell: sqlite3 -readonly -json <file> ".read consultas.sql" > /dev/null.
void BM_ShellSqliteJson(benchmark::State& s) {
  const auto c = preparar();
  const std::string archivo = (c / "CorvalenZidiVur.db").string(), lectura = ".read " + (c / "consultas.sql").string();
  for (auto _ : s) {
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
    const char* args[] = {"sqlite3", "-readonly", "-json", archivo.c_str(), lectura.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sqlite3", &acciones, nullptr, const_cast<char**>(args), environ) != 0) {
      s.SkipWithError("no se pudo ejecutar sqlite3");
      break;
    }
    int estado = 0;
    waitpid(pid, &estado, 0);
    posix_spawn_file_actions_destroy(&acciones);
  }
}
BENCHMARK(BM_ShellSqliteJson)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  perf::Informe informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = perf::sin_figuras(informe))
    return *estado;
  const double a = informe.mediana("BM_ComunidadBench"), b = informe.mediana("BM_ShellSqliteJson");
  if (a > 0 && b > 0)
    std::printf("BM_ComunidadBench %8.2f ms / BM_ShellSqliteJson %8.2f ms = %.2f (meta <= 1.5)\n", a, b, a / b);
  benchmark::Shutdown();
  return 0;
}
