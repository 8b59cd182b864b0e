// The community's answers on this PC, each against the plain work it cannot avoid, in the same run:
// - fps_estimados for 500 library games against 20,000 cached community rows (40 per game), against one plain
//   pass over the same cached rows per game (every entry's keys and rows read once): goal ≤ 1.5;
// - a cold upscaler walk of a 50,000-entry tree against one plain listing of it (opendir/readdir, the same
//   folders): goal ≤ 1.2;
// - estadisticas_hw over 20,000 detailed rows against the three statements read plainly (each row's columns
//   read and its data parsed into the list a reader must hand back, nothing checked or assembled): goal ≤ 1.5.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bd_publica/sqlite.h"
#include "comunidad/fps/escaladores.h"
#include "comunidad/estadisticas/estadisticas.h"
#include "comunidad/fps/estimados.h"
#include "informe.h"
#include "nucleo/json.h"

namespace {

using namespace zidivur;
namespace fs = std::filesystem;

// 500 games by 40 rows make the 20,000 cached rows, and the plain pass loops over the same 500
// keys, so both sides of the ratio grow together.
constexpr unsigned juegos = 500, filas_por_juego = 40;
// The length is written out as % 8 where rows are built: change both together, or an index runs
// past the end. The RTX 4070 must stay, since it is the card of the prepared PC.
const char* tarjetas[] = {"NVIDIA GeForce RTX 3060", "NVIDIA GeForce RTX 4070", "AMD Radeon RX 6700 XT",
                          "NVIDIA GeForce GTX 1060 6GB", "AMD Radeon RX 7800 XT", "Intel Arc A770",
                          "NVIDIA GeForce RTX 2070 SUPER", "NVIDIA GeForce RTX 4090"};
// Indexed with % 4, like the qualities below. The prepared PC reports the first of these with
// "6-Core Processor" after it, so the two spellings differ on purpose of the data, not only in
// case.
const char* procesadores[] = {"AMD Ryzen 5 5600X", "Intel Core i5-12400F", "AMD Ryzen 7 7800X3D", "Intel Core i7-9700K"};
const char* calidades[] = {"bajo", "medio", "alto", "ultra"};

// The folder is made on the first call and its path kept, so later calls return the same one even
// after HOME changes. The process id in the name keeps two simultaneous runs apart, and main
// removes the whole folder once the benchmarks are done.
fs::path casa() {
  static const fs::path c = [] {
    auto p = fs::temp_directory_path() / ("comunidad_bench_" + std::to_string(::getpid()));
    fs::create_directories(p / "datos/com.corvalen.zidivur");
    return p;
  }();
  return c;
}

// Holds the library that fps_estimados is asked about; its constructor also fills state outside
// the object: the environment, the files under casa() and the shared community cache.
struct Preparado {
  tiendas::Biblioteca biblioteca;
  Preparado();
};

// The benchmark library may call a benchmark function several times while it settles the iteration
// count; the static makes the costly setup, with its two-second wait, happen once.
Preparado& preparado() {
  static Preparado p;
  return p;
}

// The environment comes first, so that whatever looks up HOME or XDG_DATA_HOME afterwards finds
// the benchmark's folder and not the user's own.
Preparado::Preparado() {
  {
    auto& r = *this;
    ::setenv("HOME", casa().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (casa() / "datos").c_str(), 1);
    hw::Hw h;
    h.gpu_modelo = "NVIDIA GeForce RTX 4070";
    h.cpu_modelo = "AMD Ryzen 5 5600X 6-Core Processor";
    h.pantalla = "2560x1440";
    h.ram_gb = 32;
    h.gpu_vram_gb = 12;
    (void)hw::escribir_hw_json(h);
    // A played library: 200 sessions over 50 games, as the recorder leaves them.
    std::string sesiones = "[";
    // i % 50 gives steam:0 to steam:49 four sessions each, and the other 450 games none. For
    // steam:0, i = 0, 50, 100 and 150 give averages of 60, 80, 70 and 60 fps.
    for (unsigned i = 0; i < 200; ++i) {
      graficos::Sesion s;
      s.id = "steam:" + std::to_string(i % 50);
      s.gpu = h.gpu_modelo;
      s.cpu = h.cpu_modelo;
      s.segundos = 1800;
      s.fps_media = 60 + static_cast<float>(i % 30);
      s.fps_1_bajo = 45;
      s.graficos = json::Valor{{"calidad", "alto"}, {"resolucion", "2560x1440"}, {"escalado", "DLSS Calidad"}};
      // The text is built as one JSON array: a comma goes before each session but the first, and
      // the closing bracket is added when the file is written.
      sesiones += i ? "," : "";
      (void)graficos::serializar_sesion_fps(s, sesiones);
    }
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // wait below begins.
    std::ofstream(casa() / "datos/com.corvalen.zidivur/fps.json") << sesiones << "]";
    // A file written a moment ago is read again on every call (its identity cannot tell a change in the same
    // tick yet); a library's sessions file is older than that.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    std::vector<bd_publica::JuegoComunidad> cache;
    for (unsigned j = 0; j < juegos; ++j) {
      bd_publica::JuegoComunidad e;
      e.nombre = "Juego " + std::to_string(j);
      // The first key is the same id the library game gets further down, which ties the cached
      // entry to the installed game.
      e.ids = {"steam:" + std::to_string(j), "nombre:juego" + std::to_string(j)};
      // Forty rows over eight cards give every game five rows for each card, the PC's own
      // included: for game 0 the RTX 4070 is at f = 1, 9, 17, 25 and 33. The average runs from 40
      // to 159 fps; game 0 with f = 1 gets 40 + 13 = 53.
      for (unsigned f = 0; f < filas_por_juego; ++f)
        e.grupos_fps.push_back({tarjetas[(j + f) % 8], f % 3 ? "2560x1440" : "1920x1080", calidades[f % 4], f % 7 == 0,
                                f % 5 == 0 ? std::optional<std::string>("DLSS") : std::nullopt, 1 + f % 9,
                                40.0f + static_cast<float>((j * 7 + f * 13) % 120), 30, f % 6 == 0});
      // Four consecutive values of j + c cover all four processors, so each game has one row for
      // each, only in a different order.
      for (unsigned c = 0; c < 4; ++c)
        e.cpus.push_back({procesadores[(j + c) % 4], 1 + c, 90.0f + static_cast<float>(c * 10)});
      e.ram_used_gb = 9;
      cache.push_back(std::move(e));
    }
    // The cache has to be filled before any benchmark reads it: the plain pass dereferences the
    // optional it is handed without a check.
    bd_publica::comunidad_bd().cambiar(std::move(cache));
    (void)r.biblioteca.con([](auto& m) {
      for (unsigned j = 0; j < juegos; ++j) {
        tiendas::Juego g;
        g.id = "steam:" + std::to_string(j);
        g.nombre = "Juego " + std::to_string(j);
        // The 500 games share 20 empty folders, 25 games to each; creating a folder that already
        // exists does nothing.
        g.carpeta = (casa() / "juegos" / std::to_string(j % 20)).string();
        fs::create_directories(*g.carpeta);
        m.emplace(g.id, g);
      }
      return 0;
    });
  }
}

// One iteration answers for the whole library, so the time is that of 500 calls. Counting the
// non-null answers stops a quick empty reply from passing as a good figure.
void BM_FpsEstimados(benchmark::State& s) {
  auto& p = preparado();
  for (auto _ : s) {
    std::size_t con = 0;
    for (unsigned j = 0; j < juegos; ++j)
      con += !comunidad::fps_estimados(p.biblioteca, "steam:" + std::to_string(j)).is_null();
    if (con != juegos)
      s.SkipWithError("un juego sin estimación");
  }
}
BENCHMARK(BM_FpsEstimados)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every game goes through all 500 entries without stopping at its own: 250,000 entry visits an
// iteration, with 10,000,000 fps rows and 1,000,000 processor rows. The sum takes something from
// each so that the compiler cannot drop the reads.
void BM_PasadaPlanaPorJuego(benchmark::State& s) {
  (void)preparado();
  for (auto _ : s) {
    double suma = 0;
    for (unsigned j = 0; j < juegos; ++j) {
      const auto clave = "steam:" + std::to_string(j);
      bd_publica::comunidad_bd().leer([&](const std::optional<std::vector<bd_publica::JuegoComunidad>>& c) {
        for (const auto& e : *c) {
          for (const auto& k : e.ids)
            suma += k == clave;
          for (const auto& f : e.grupos_fps)
            suma += f.fps_avg * static_cast<float>(f.installations) + static_cast<double>(f.gpu.size());
          for (const auto& t : e.cpus)
            suma += t.fps_avg;
        }
        return 0;
      });
    }
    benchmark::DoNotOptimize(suma);
  }
}
BENCHMARK(BM_PasadaPlanaPorJuego)->Unit(benchmark::kMillisecond)->UseRealTime();

// 50,000 entries: 500 folders of 99 files over five levels, a few libraries among them.
const fs::path& arbol() {
  static const fs::path a = [] {
    const auto raiz = casa() / "arbol";
    // d % 25 also fixes d % 5, so there are 5 outer folders, 25 middle ones and 500 leaves; with
    // 49,500 files that makes 50,030 entries. The library replaces file 7 where d is a multiple of
    // 50, ten times in all, always under n0/m0.
    for (unsigned d = 0; d < 500; ++d) {
      const auto carpeta = raiz / ("n" + std::to_string(d % 5)) / ("m" + std::to_string(d % 25)) / ("c" + std::to_string(d));
      fs::create_directories(carpeta);
      for (unsigned f = 0; f < 99; ++f)
        std::ofstream(carpeta / (f == 7 && d % 50 == 0 ? "nvngx_dlss.dll" : "archivo_" + std::to_string(f) + ".pak"));
    }
    return raiz;
  }();
  return a;
}

// Counts what lies below the folder, not the folder itself; one that cannot be opened counts as
// empty.
std::size_t listar(const std::string& carpeta) {
  DIR* d = ::opendir(carpeta.c_str());
  if (!d)
    return 0;
  std::size_t n = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view nombre(e->d_name);
    // Descending into these two would walk the same folders over and over.
    if (nombre == "." || nombre == "..")
      continue;
    ++n;
    // The type comes with the directory entry, which saves a stat call for each one; symbolic
    // links have a type of their own and are not followed.
    if (e->d_type == DT_DIR)
      n += listar(carpeta + "/" + e->d_name);
  }
  ::closedir(d);
  return n;
}

void BM_RecorridoEscaladores(benchmark::State& s) {
  // The tree is built here, before the timed loop. Requiring DLSS in the result shows that the
  // walk got as far as one of the planted libraries.
  const auto raiz = arbol().string();
  for (auto _ : s)
    if (!comunidad::detectar_escaladores(raiz).dlss)
      s.SkipWithError("sin DLSS");
}
BENCHMARK(BM_RecorridoEscaladores)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListadoPlano(benchmark::State& s) {
  const auto raiz = arbol().string();
  // The 50,030 entries made above clear this limit, and a listing cut short is reported instead of
  // giving a flattering baseline.
  for (auto _ : s)
    if (listar(raiz) < 50'000)
      s.SkipWithError("árbol corto");
}
BENCHMARK(BM_ListadoPlano)->Unit(benchmark::kMillisecond)->UseRealTime();

// Built once, under casa(), and shared by both statistics benchmarks. The BEGIN that ends the
// first batch stays open until the COMMIT, so the 20,600 inserts are one transaction and not one
// each.
const fs::path& bd_estadisticas() {
  static const fs::path carpeta = [] {
    const auto c = casa() / "estadisticas";
    fs::create_directories(c);
    sqlite3* db = nullptr;
    sqlite3_open((c / "CorvalenZidiVur.db").c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE hardware_stats(category TEXT, value TEXT, installations INTEGER, percent REAL, position INTEGER);"
                 "CREATE TABLE hardware_rows(data TEXT, position INTEGER);"
                 "CREATE TABLE meta(key TEXT, value TEXT);"
                 "INSERT INTO meta VALUES ('hw_installations', '20000'), ('hw_days', '180'),"
                 " ('generated_at', '2026-12-01T00:00:00Z'), ('hw_columns', '[\"cpu\",\"gpu\",\"ram\",\"os\"]');"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO hardware_stats VALUES (?1, ?2, ?3, ?4, ?5)", -1, &st, nullptr);
    // Twelve categories of 50 values each. The position is global, but it still orders the values
    // inside a category: cat0 holds 0, 12, 24 and so on up to 588.
    for (int i = 0; i < 600; ++i) {
      const auto cat = "cat" + std::to_string(i % 12), val = "valor " + std::to_string(i);
      // SQLITE_TRANSIENT makes SQLite take its own copy: the bindings survive the reset, while
      // these strings end with the iteration.
      sqlite3_bind_text(st, 1, cat.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, val.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 3, 10 + i);
      sqlite3_bind_double(st, 4, i / 6.0);
      sqlite3_bind_int(st, 5, i);
      sqlite3_step(st);
      // A statement that has been stepped must be reset before it accepts new bindings.
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "INSERT INTO hardware_rows VALUES (?1, ?2)", -1, &st, nullptr);
    for (int i = 0; i < 20'000; ++i) {
      // Row 5, for example, has the second processor, the sixth card and 16 + 2 * 16 = 48 GB. The
      // country is in every row but not among the names in hw_columns.
      const auto fila = json::compacto(json::Valor{{"cpu", procesadores[i % 4]}, {"gpu", tarjetas[i % 8]},
                                                   {"ram", 16 + i % 3 * 16}, {"os", "Arch Linux"}, {"pais", "ES"}});
      sqlite3_bind_text(st, 1, fila.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 2, i);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return c;
  }();
  return carpeta;
}

void BM_EstadisticasHw(benchmark::State& s) {
  const auto c = bd_estadisticas();
  // The size check makes sure the time paid for all the rows, none dropped on the way.
  for (auto _ : s)
    if (comunidad::leer_estadisticas_comunidad(c)["datos"]["filas"].size() != 20'000)
      s.SkipWithError("filas perdidas");
}
BENCHMARK(BM_EstadisticasHw)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TresConsultasPlanas(benchmark::State& s) {
  const auto c = bd_estadisticas();
  for (auto _ : s) {
    // Opening the database is inside the loop, so its cost counts in every iteration. The
    // dereferences below rely on the tables made above, which have no nulls and only valid JSON.
    auto bd = bd_publica::abrir_bd_publica(c);
    std::size_t n = 0;
    auto q = bd->preparar("SELECT category, value, installations, percent FROM hardware_stats ORDER BY category, position");
    while (q->paso() == bd_publica::Paso::fila)
      n += q->texto(0)->size() + q->texto(1)->size() + static_cast<std::size_t>(*q->entero(2)) +
           static_cast<std::size_t>(*q->numero(3));
    auto f = bd->preparar("SELECT data FROM hardware_rows ORDER BY position");
    std::vector<json::Valor> filas;
    // The parsed rows are kept until the iteration ends, so the baseline also pays for the memory
    // of a full list.
    while (f->paso() == bd_publica::Paso::fila)
      filas.push_back(std::move(*json::parsear(*f->texto(0))));
    n += filas.size();
    for (const char* k : {"hw_columns", "hw_installations", "hw_days", "generated_at"}) {
      auto m = bd->preparar("SELECT value FROM meta WHERE key = ?1");
      m->ligar(1, k);
      if (m->paso() == bd_publica::Paso::fila)
        n += m->texto(0)->size();
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_TresConsultasPlanas)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints the first median over the second, so 3 ms against 2 ms reads 1.50. Without a positive
// baseline it prints nothing, which also avoids dividing by zero. The goal is only shown:
// exceeding it does not change the exit code.
void razon(const perf::Informe& i, const char* a, const char* b, const char* que, double meta) {
  const double x = i.mediana(a), y = i.mediana(b);
  if (y > 0)
    std::printf("%s: %.2f ms / %.2f ms = %.2f (meta <= %.1f)\n", que, x, y, x / y, meta);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  perf::Informe informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  std::error_code ec;
  // Removed before the early return below, so both ways out leave no folder behind; with the error
  // code, a failed removal does not throw and lose the figures.
  fs::remove_all(casa(), ec);
  if (const auto estado = perf::sin_figuras(informe))
    return *estado;
  razon(informe, "BM_FpsEstimados", "BM_PasadaPlanaPorJuego", "fps_estimados, 500 juegos", 1.5);
  razon(informe, "BM_RecorridoEscaladores", "BM_ListadoPlano", "recorrido de escaladores, 50.000 entradas", 1.2);
  razon(informe, "BM_EstadisticasHw", "BM_TresConsultasPlanas", "estadisticas_hw, 20.000 filas", 1.5);
  benchmark::Shutdown();
  return 0;
}
