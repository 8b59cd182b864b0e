// The library scan on a generated Steam account of 2,000 apps: a cold listing (app info parsed again), a
// warm one (app info cached), and the app-info parse against a plain read of the same file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../tests/tiendas/escritor_appinfo.h"
#include "tiendas/appinfo.h"
#include "tiendas/biblioteca.h"
#include "tiendas/escaneo.h"

namespace {
namespace fs = std::filesystem;
using namespace zidivur;
using namespace zidivur::prueba;

constexpr int apps = 2000;

struct Cuenta {
  fs::path casa;
  fs::path raiz;
  fs::path appinfo;

  Cuenta() {
    std::string plantilla = (fs::temp_directory_path() / "zidivur-bench-XXXXXX").string();
    casa = ::mkdtemp(plantilla.data());
    raiz = casa / ".local/share/Steam";
    fs::create_directories(raiz / "steamapps");
    ::setenv("HOME", casa.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (casa / "datos").c_str(), 1);
    EscritorAppinfo e(0x29);
    for (int i = 0; i < apps; ++i) {
      const auto id = static_cast<std::uint32_t>(10 + i * 10);
      // Roughly what Steam keeps per app: names per language, launch entries, depots and many small keys.
      std::vector<ItemKv> extra;
      for (int k = 0; k < 120; ++k)
        extra.push_back(cadena("clave_" + std::to_string(k), "valor relleno " + std::to_string(k * id)));
      std::vector<ItemKv> lanzar;
      for (int k = 0; k < 4; ++k)
        lanzar.push_back(objeto(std::to_string(k), {cadena("executable", "bin\\juego" + std::to_string(k) + ".exe"),
                                                  cadena("type", "default")}));
      e.app(id, objeto("appinfo", {objeto("common", {cadena("name", "Juego " + std::to_string(id)),
                                                    cadena("type", "Game"), objeto("relleno", extra)}),
                                   objeto("config", {cadena("installdir", "Juego" + std::to_string(id)),
                                                     objeto("launch", lanzar)})}));
      fs::create_directories(raiz / "appcache/librarycache" / std::to_string(id));
      std::ofstream(raiz / "appcache/librarycache" / std::to_string(id) / "library_600x900.jpg") << "x";
      if (i % 2 == 0)
        std::ofstream(raiz / "steamapps" / ("appmanifest_" + std::to_string(id) + ".acf"))
            << "\"AppState\" { \"appid\" \"" << id << "\" \"name\" \"Juego " << id
            << "\" \"StateFlags\" \"4\" \"installdir\" \"Juego" << id << "\" \"SizeOnDisk\" \"1000\" }";
    }
    appinfo = raiz / "appcache" / "appinfo.vdf";
    std::ofstream(appinfo, std::ios::binary) << e.bytes();
  }
  ~Cuenta() {
    std::error_code ec;
    fs::remove_all(casa, ec);
  }
};

Cuenta& cuenta() {
  static Cuenta c;
  return c;
}

std::string leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void listar() {
  auto lista = tiendas::escanear_biblioteca({});
  tiendas::guardar_biblioteca(cuenta().casa / "datos" / "com.corvalen.zidivur", lista);
  benchmark::DoNotOptimize(lista);
}

void BM_ListarFrio(benchmark::State& s) {
  auto& c = cuenta();
  for (auto _ : s) {
    s.PauseTiming();
    // A new modification time makes the next lookup parse app info again.
    fs::last_write_time(c.appinfo, fs::last_write_time(c.appinfo) + std::chrono::seconds(1));
    s.ResumeTiming();
    listar();
  }
}
BENCHMARK(BM_ListarFrio)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListarTemplado(benchmark::State& s) {
  listar();
  for (auto _ : s)
    listar();
}
BENCHMARK(BM_ListarTemplado)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LecturaPlana(benchmark::State& s) {
  const auto& c = cuenta();
  for (auto _ : s)
    benchmark::DoNotOptimize(leer(c.appinfo));
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * fs::file_size(c.appinfo)));
}
BENCHMARK(BM_LecturaPlana)->Unit(benchmark::kMillisecond);

void BM_LecturaYAnalisisAppinfo(benchmark::State& s) {
  const auto& c = cuenta();
  for (auto _ : s)
    benchmark::DoNotOptimize(tiendas::datos_de_appinfo(leer(c.appinfo)));
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * fs::file_size(c.appinfo)));
}
BENCHMARK(BM_LecturaYAnalisisAppinfo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
