// The achievement shares of 2,000 Steam games (what suerte_logros does on the blocking pool: the Steam root,
// the account, then each game's schema and user statistics files), against one plain open-read-close pass
// over the same 4,000 files in the same run:
//   cold  the first call: nothing kept, every file read and parsed (the summaries' cache emptied before
//         each round);
//   warm  the next call: both files' times unchanged, nothing read.
// The files stay in the page cache for both sides (they live on /dev/shm unless ZIDIVUR_BENCH_CARPETA
// says otherwise): the comparison is of the work on them, not of the disk.
// Goals: cold / plain read at most 1.5, warm / plain read at most 0.1 (medians of interleaved rounds, wall
// time). The call looks at the games with up to three helper threads; the processor time of each side (all
// threads) is printed beside, and so are the schema parses during the warm rounds (must be 0), the files'
// sizes and the walk alone over the files' bytes already in memory.
//
// The schemas are shaped as Steam writes them, from a fixed seed: 1 to 80 achievements (every 40th game
// 400), each with its name and description in English, often Spanish and up to 12 other languages, its
// token, icons and hidden flag; besides, statistics that are plain numbers. The user files unlock a part
// of them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../tests/tiendas/escritor_kv.h"
#include "catalogo/logros.h"
#include "carpeta_bench.h"
#include "lectura_plana.h"
#include "mediana.h"
#include "procesador.h"

namespace {
namespace fs = std::filesystem;
using namespace zidivur;
using namespace zidivur::prueba;
using Reloj = std::chrono::steady_clock;

constexpr int juegos = 2000;
constexpr std::uint32_t cuenta = 77;

fs::path carpeta;
std::vector<std::pair<std::string, std::string>> pares;  // (game id, appid), as the command collects them
std::vector<fs::path> archivos;                           // every statistics file, for the plain pass
std::uintmax_t bytes_totales = 0;

std::mt19937_64 azar(20261219);
int entre(int a, int b) { return std::uniform_int_distribution<int>(a, b)(azar); }

std::string letras(int n) {
  static constexpr char abc[] = "abcdefghijklmnopqrstuvwxyz      ";
  std::string s;
  for (int i = 0; i < n; ++i)
    s += abc[entre(0, sizeof abc - 2)];
  return s;
}

std::string hash_icono() {
  static constexpr char hex[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 40; ++i)
    s += hex[entre(0, 15)];
  return s + ".jpg";
}

constexpr const char* idiomas[] = {"german", "french", "italian", "japanese", "koreana", "polish", "brazilian",
                                   "russian", "schinese", "tchinese", "turkish", "latam"};

std::vector<ItemKv> en_idiomas(const std::string& token, int largo, bool espanol, int otros) {
  std::vector<ItemKv> v{cadena("english", letras(largo))};
  if (espanol)
    v.push_back(cadena("spanish", letras(largo + 4)));
  for (int i = 0; i < otros; ++i)
    v.push_back(cadena(idiomas[i], letras(largo)));
  v.push_back(cadena("token", token));
  return v;
}

std::string esquema(const std::string& app, int logros, int* definidos) {
  const bool espanol = entre(0, 9) < 6;
  const int otros = entre(0, 12);
  std::vector<ItemKv> stats;
  int n = 0;
  for (int s = 1; n < logros; ++s) {
    std::vector<ItemKv> bits;
    for (int b = 0; b < 32 && n < logros; ++b, ++n) {
      const auto clave = std::to_string(n);
      bits.push_back(objeto(std::to_string(b),
                            {cadena("name", "ACH_" + clave), entero("bit", static_cast<std::uint32_t>(b)),
                             objeto("display", {objeto("name", en_idiomas("NEW_ACHIEVEMENT_" + clave + "_NAME", 18, espanol, otros)),
                                                objeto("desc", en_idiomas("NEW_ACHIEVEMENT_" + clave + "_DESC", 60, espanol, otros)),
                                                cadena("hidden", entre(0, 5) == 0 ? "1" : "0"),
                                                cadena("icon", hash_icono()), cadena("icon_gray", hash_icono())})}));
    }
    stats.push_back(objeto(std::to_string(s), {entero("type", 4), entero("id", static_cast<std::uint32_t>(s)), objeto("bits", bits)}));
  }
  // Statistics that are numbers, with no achievement.
  for (int s = 0, n_numeros = entre(0, 6); s < n_numeros; ++s)
    stats.push_back(objeto(std::to_string(100 + s), {entero("type", 1), entero("id", static_cast<std::uint32_t>(100 + s)),
                                                     cadena("name", "stat_" + letras(8)),
                                                     objeto("display", {cadena("name", letras(12))}),
                                                     entero("min", 0), entero("max", 1000000), entero("default", 0),
                                                     entero("incrementonly", 1)}));
  *definidos = n;
  return kv_binario({objeto(app, {cadena("gamename", "Juego " + app), entero("version", 7), objeto("stats", stats)})});
}

std::string usuario(int logros) {
  std::vector<ItemKv> nodos{entero("crc", 0x1234abcd), entero("PendingChanges", 0)};
  std::vector<ItemKv> tiempos;
  int stat = 1;
  for (int n = 0; n < logros; ++n) {
    if (entre(0, 2) == 0)
      tiempos.push_back(entero(std::to_string(n % 32), 1'500'000'000u + static_cast<std::uint32_t>(entre(0, 200'000'000))));
    if (n % 32 == 31 || n + 1 == logros) {
      nodos.push_back(objeto(std::to_string(stat++), {entero("data", 0xFFFF), objeto("AchievementTimes", tiempos)}));
      tiempos.clear();
    }
  }
  return kv_binario({objeto("cache", nodos)});
}

void escribir_archivo(const fs::path& p, const std::string& bytes) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::perror(p.c_str());
    std::exit(1);
  }
  ::close(fd);
  archivos.push_back(p);
  bytes_totales += bytes.size();
}

void preparar() {
  const auto steam = carpeta / ".local/share/Steam";
  fs::create_directories(steam / "steamapps");
  fs::create_directories(steam / "userdata/77/config");
  escribir_archivo(steam / "userdata/77/config/localconfig.vdf", "\"UserLocalConfigStore\"{}");
  archivos.clear();  // the account's file is not a statistics file
  bytes_totales = 0;
  const auto stats = steam / "appcache/stats";
  fs::create_directories(stats);
  for (int i = 0; i < juegos; ++i) {
    const auto app = std::to_string(200'000 + i * 10);
    int definidos = 0;
    escribir_archivo(stats / ("UserGameStatsSchema_" + app + ".bin"), esquema(app, i % 40 == 0 ? 400 : entre(1, 80), &definidos));
    escribir_archivo(stats / ("UserGameStats_" + std::to_string(cuenta) + "_" + app + ".bin"), usuario(definidos));
    pares.emplace_back("steam:" + app, app);
  }
  ::setenv("HOME", carpeta.c_str(), 1);
}

std::string leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::map<std::string, std::vector<double>> tiempos, cpu;
std::uint64_t lecturas_en_templado = 0;
std::size_t respondidos = 0;

template <class F, class Antes = void (*)()>
void medir(benchmark::State& st, const char* lado, F&& f, Antes antes = [] {}) {
  for (auto _ : st) {
    antes();
    const auto t0 = Reloj::now();
    const double c0 = perf::segundos_cpu();
    f();
    const auto t = std::chrono::duration<double>(Reloj::now() - t0).count();
    cpu[lado].push_back(perf::segundos_cpu() - c0);
    st.SetIterationTime(t);
    tiempos[lado].push_back(t);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(bytes_totales) * st.iterations());
}

void BM_LecturaPlana(benchmark::State& st) {
  medir(st, "plana", [] { benchmark::DoNotOptimize(perf::leer_plano(archivos)); });
}
void BM_LogrosFrio(benchmark::State& st) {
  medir(
      st, "frio",
      [] {
        const auto r = catalogo::logros_steam(pares);
        respondidos = r.size();
        benchmark::DoNotOptimize(r);
      },
      catalogo::olvidar_logros);
}
void BM_LogrosTemplado(benchmark::State& st) {
  (void)catalogo::logros_steam(pares);
  const auto antes = catalogo::lecturas_esquema_logros();
  medir(st, "templado", [] { benchmark::DoNotOptimize(catalogo::logros_steam(pares)); });
  lecturas_en_templado += catalogo::lecturas_esquema_logros() - antes;
}

// The summaries alone, from the files' bytes already in memory: the walk's own cost, for the record.
void BM_SoloAnalisis(benchmark::State& st) {
  static const auto bytes = [] {
    std::vector<std::pair<std::string, std::string>> r;
    for (std::size_t k = 0; k + 1 < archivos.size(); k += 2)
      r.emplace_back(leer(archivos[k]), leer(archivos[k + 1]));
    return r;
  }();
  medir(st, "analisis", [] {
    for (std::size_t k = 0; k < bytes.size(); ++k)
      benchmark::DoNotOptimize(catalogo::resumen_logros(bytes[k].first, bytes[k].second, pares[k].second, false));
  });
}

#define BANCO(f) BENCHMARK(f)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)
BANCO(BM_LecturaPlana);
BANCO(BM_LogrosFrio);
BANCO(BM_LogrosTemplado);
BANCO(BM_SoloAnalisis);

}  // namespace

int main(int argc, char** argv) {
  perf::CarpetaBench trabajo("zidivur-bench-logros");
  carpeta = trabajo.ruta();
  preparar();
  std::printf("%zu archivos, %.2f MiB en %s\n", archivos.size(), static_cast<double>(bytes_totales) / (1 << 20),
              carpeta.c_str());

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const auto m = [](const char* n) { return perf::mediana(tiempos[n]); };
  std::printf("\nmedianas (los más rápidos entre paréntesis):\n");
  for (const auto* lado : {"plana", "frio", "templado", "analisis"})
    if (m(lado) > 0)
      std::printf("  %-9s %8.3f ms (%.3f ms) en %zu rondas; procesador %.3f ms\n", lado, m(lado) * 1e3,
                  perf::minimo(tiempos[lado]) * 1e3, tiempos[lado].size(), perf::mediana(cpu[lado]) * 1e3);
  std::printf("juegos con su parte: %zu de %d\n", respondidos, juegos);
  std::printf("esquemas leídos en las llamadas templadas: %llu%s\n", static_cast<unsigned long long>(lecturas_en_templado),
              lecturas_en_templado ? "  ¡DEBERÍAN SER 0!" : "");
  bool bien = lecturas_en_templado == 0;
  if (m("plana") > 0) {
    for (const auto& [lado, objetivo] : {std::pair("frio", 1.5), std::pair("templado", 0.1)}) {
      if (m(lado) <= 0)
        continue;
      const double razon = m(lado) / m("plana");
      std::printf("%s / lectura plana = %.3f (objetivo <= %.1f)%s; los más rápidos: %.3f\n", lado, razon, objetivo,
                  razon > objetivo ? "  FUERA DEL OBJETIVO" : "", perf::minimo(tiempos[lado]) / perf::minimo(tiempos["plana"]));
    }
  }
  return bien ? 0 : 1;
}
