// The library scan on a generated Steam account of 2,000 installed apps (their manifests, the account's
// localconfig.vdf, app info for 3,000 apps and a library cache in both of Steam's layouts), against a plain C
// open-read-close pass over the same files in the same run:
// - warm: app info already cached and the files in the page cache, as on every refresh of the library;
// - cold: app info changed (parsed again), the files dropped from the page cache and nothing kept of earlier
//   listings, as after a restart.
// At the end the ratios listing / read pass are printed (medians over the repetitions); the goal is at most 1.5
// for both.
// The "Todas" benchmarks list the same account with every other store of the library beside it
// (otras_tiendas.h), against the plain read of all their files; the goal there is at most 2 for both.
// On a machine loaded by other work the times swing widely; `valgrind --tool=callgrind` with
// --toggle-collect on escanear_biblioteca counts the listing's instructions repeatably.
// The download states read the 2,000 manifests again each call: the goal is at most 2 against a plain read of
// them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../tests/tiendas/escritor_appinfo.h"
#include "lectura_plana.h"
#include "otras_tiendas.h"
#include "tiendas/amazon.h"
#include "tiendas/appinfo.h"
#include "tiendas/biblioteca.h"
#include "tiendas/descargas.h"
#include "tiendas/epic.h"
#include "tiendas/galaxia.h"
#include "tiendas/escaneo.h"
#include "tiendas/heroic.h"
#include "tiendas/steam.h"
#include "tiendas/vdf.h"
#include "informe.h"

namespace {
namespace fs = std::filesystem;
using namespace zidivur;
using namespace zidivur::prueba;

constexpr int instaladas = 2000;
constexpr int solo_en_cache = 1000;  // owned, not installed: known from app info and the library cache

std::uint32_t id_de(int i) {
  return static_cast<std::uint32_t>(10 + i * 10);
}

// A manifest as Steam writes it, about 1 KB.
std::string manifiesto(std::uint32_t id) {
  const auto n = std::to_string(id);
  std::string depositos;
  for (int d = 1; d <= 3; ++d)
    depositos += "\t\t\"" + std::to_string(id + static_cast<std::uint32_t>(d)) +
                 "\"\n\t\t{\n\t\t\t\"manifest\"\t\t\"1234567890123456789\"\n\t\t\t\"size\"\t\t\"123456789\"\n\t\t}\n";
  return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + n + "\"\n\t\"universe\"\t\t\"1\"\n"
         "\t\"LauncherPath\"\t\t\"C:\\\\Program Files (x86)\\\\Steam\\\\steam.exe\"\n\t\"name\"\t\t\"Juego " + n +
         "\"\n\t\"StateFlags\"\t\t\"4\"\n\t\"installdir\"\t\t\"Juego" + n +
         "\"\n\t\"LastUpdated\"\t\t\"1700000000\"\n\t\"LastPlayed\"\t\t\"1700000000\"\n\t\"SizeOnDisk\"\t\t\"123456789\"\n"
         "\t\"StagingSize\"\t\t\"0\"\n\t\"buildid\"\t\t\"1234567\"\n\t\"LastOwner\"\t\t\"76561198000000000\"\n"
         "\t\"UpdateResult\"\t\t\"0\"\n\t\"BytesToDownload\"\t\t\"0\"\n\t\"BytesDownloaded\"\t\t\"0\"\n"
         "\t\"BytesToStage\"\t\t\"0\"\n\t\"BytesStaged\"\t\t\"0\"\n\t\"TargetBuildID\"\t\t\"0\"\n"
         "\t\"AutoUpdateBehavior\"\t\t\"0\"\n\t\"AllowOtherDownloadsWhileRunning\"\t\t\"0\"\n"
         "\t\"ScheduledAutoUpdate\"\t\t\"0\"\n\t\"InstalledDepots\"\n\t{\n" + depositos +
         "\t}\n\t\"SharedDepots\"\n\t{\n\t\t\"228983\"\t\t\"228980\"\n\t}\n"
         "\t\"UserConfig\"\n\t{\n\t\t\"language\"\t\t\"english\"\n\t}\n"
         "\t\"MountedConfig\"\n\t{\n\t\t\"language\"\t\t\"english\"\n\t}\n}\n";
}

// The account's settings: about 300 bytes per app, plus the sections that are not about apps.
std::string localconfig() {
  std::string apps;
  for (int i = 0; i < instaladas; ++i) {
    const auto n = std::to_string(id_de(i));
    apps += "\t\t\t\t\t\"" + n + "\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"LastPlayed\"\t\t\"1700000000\"\n"
            "\t\t\t\t\t\t\"Playtime\"\t\t\"" + std::to_string(i * 7) + "\"\n\t\t\t\t\t\t\"Playtime2wks\"\t\t\"0\"\n"
            "\t\t\t\t\t\t\"cloud\"\n\t\t\t\t\t\t{\n\t\t\t\t\t\t\t\"last_sync_state\"\t\t\"synchronized\"\n\t\t\t\t\t\t}\n"
            "\t\t\t\t\t\t\"autocloud\"\n\t\t\t\t\t\t{\n\t\t\t\t\t\t\t\"lastlaunch\"\t\t\"1700000000\"\n"
            "\t\t\t\t\t\t\t\"lastexit\"\t\t\"1700000000\"\n\t\t\t\t\t\t}\n\t\t\t\t\t}\n";
  }
  std::string amigos;
  for (int i = 0; i < 300; ++i)
    amigos += "\t\t\"" + std::to_string(76561198000000000 + i) + "\"\n\t\t{\n\t\t\t\"name\"\t\t\"amigo " +
              std::to_string(i) + "\"\n\t\t\t\"tag\"\t\t\"\"\n\t\t}\n";
  return "\"UserLocalConfigStore\"\n{\n\t\"friends\"\n\t{\n" + amigos +
         "\t}\n\t\"Software\"\n\t{\n\t\t\"Valve\"\n\t\t{\n\t\t\t\"Steam\"\n\t\t\t{\n\t\t\t\t\"apps\"\n\t\t\t\t{\n" + apps +
         "\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n";
}

ItemKv app_info(std::uint32_t id, bool con_imagenes) {
  // Roughly what Steam keeps per app: names per language, launch entries, depots and many small keys.
  std::vector<ItemKv> extra;
  for (int k = 0; k < 120; ++k)
    extra.push_back(cadena("clave_" + std::to_string(k), "valor relleno " + std::to_string(k * id)));
  std::vector<ItemKv> lanzar;
  for (int k = 0; k < 4; ++k)
    lanzar.push_back(objeto(std::to_string(k), {cadena("executable", "bin\\juego" + std::to_string(k) + ".exe"),
                                              cadena("type", "default")}));
  std::vector<ItemKv> comun = {cadena("name", "Juego " + std::to_string(id)), cadena("type", "Game"),
                               entero("steam_release_date", 1500000000), objeto("relleno", extra)};
  if (con_imagenes)
    comun.push_back(objeto("library_assets_full",
                           {objeto("library_capsule", {objeto("image", {cadena("english", "cap.jpg")})}),
                            objeto("library_hero", {objeto("image", {cadena("english", "hero.jpg")})})}));
  return objeto("appinfo", {objeto("common", comun), objeto("config", {cadena("installdir", "Juego" + std::to_string(id)),
                                                                      objeto("launch", lanzar)})});
}

struct Cuenta {
  fs::path casa;
  fs::path raiz;
  fs::path appinfo;
  std::vector<fs::path> textos;  // what a warm listing reads
  std::vector<fs::path> manifiestos;  // what the download states read
  std::vector<fs::path> todos;   // and app info: what a cold listing reads

  Cuenta() {
    std::string plantilla = (fs::temp_directory_path() / "zidivur-bench-XXXXXX").string();
    casa = ::mkdtemp(plantilla.data());
    raiz = casa / ".local/share/Steam";
    fs::create_directories(raiz / "steamapps");
    fs::create_directories(raiz / "userdata/1234/config");
    ::setenv("HOME", casa.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (casa / "datos").c_str(), 1);
    const auto escribir = [&](const fs::path& p, const std::string& t) {
      std::ofstream(p, std::ios::binary) << t;
      textos.push_back(p);
    };
    escribir(raiz / "steamapps/libraryfolders.vdf",
             "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + raiz.string() + "\"\n\t}\n}\n");
    escribir(raiz / "userdata/1234/config/localconfig.vdf", localconfig());
    EscritorAppinfo e(0x29);
    const auto cache = raiz / "appcache/librarycache";
    for (int i = 0; i < instaladas + solo_en_cache; ++i) {
      const auto id = id_de(i);
      const auto n = std::to_string(id);
      e.app(id, app_info(id, i % 2 == 0));
      if (i < instaladas) {
        escribir(raiz / "steamapps" / ("appmanifest_" + n + ".acf"), manifiesto(id));
        manifiestos.push_back(textos.back());
      }
      // Steam's two layouts of the library cache: images in a subfolder named by a hash, or straight in
      // the app's folder; and apps without any.
      if (i % 3 == 2)
        continue;
      const auto carpeta = i % 3 == 0 ? cache / n / "4f6d2a9c" : cache / n;
      fs::create_directories(carpeta);
      std::ofstream(carpeta / "library_600x900.jpg") << "x";
      std::ofstream(carpeta / "library_hero.jpg") << "x";
    }
    appinfo = raiz / "appcache" / "appinfo.vdf";
    std::ofstream(appinfo, std::ios::binary) << e.bytes();
    todos = textos;
    todos.push_back(appinfo);
    ::sync();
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

using perf::leer_plano;

// Drops the files from the page cache (they are clean: written and synced at set-up).
void enfriar(const std::vector<fs::path>& archivos) {
  for (const auto& p : archivos) {
    const int fd = ::open(p.c_str(), O_RDONLY);
    if (fd < 0)
      continue;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

void listar() {
  auto lista = tiendas::escanear_biblioteca({});
  tiendas::guardar_biblioteca(cuenta().casa / "datos" / "com.corvalen.zidivur", lista);
  benchmark::DoNotOptimize(lista);
}

void BM_LecturaPlanaTemplada(benchmark::State& s) {
  const auto& c = cuenta();
  for (auto _ : s)
    benchmark::DoNotOptimize(leer_plano(c.textos));
}
BENCHMARK(BM_LecturaPlanaTemplada)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListarTemplado(benchmark::State& s) {
  listar();
  const auto leidos = tiendas::lecturas_manifiestos_steam();
  for (auto _ : s)
    listar();
  // Manifests read again per listing: none once they have settled.
  s.counters["manifiestos"] =
      benchmark::Counter(static_cast<double>(tiendas::lecturas_manifiestos_steam() - leidos), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ListarTemplado)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LecturaPlanaFria(benchmark::State& s) {
  const auto& c = cuenta();
  for (auto _ : s) {
    s.PauseTiming();
    enfriar(c.todos);
    s.ResumeTiming();
    benchmark::DoNotOptimize(leer_plano(c.todos));
  }
}
BENCHMARK(BM_LecturaPlanaFria)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListarFrio(benchmark::State& s) {
  auto& c = cuenta();
  for (auto _ : s) {
    s.PauseTiming();
    // A new modification time makes the next lookup parse app info again.
    fs::last_write_time(c.appinfo, fs::last_write_time(c.appinfo) + std::chrono::seconds(1));
    tiendas::olvidar_lecturas_anteriores();
    enfriar(c.todos);
    s.ResumeTiming();
    listar();
  }
}
BENCHMARK(BM_ListarFrio)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts of a warm listing, to see where its time goes.
void BM_ParteManifiestos(benchmark::State& s) {
  cuenta();
  for (auto _ : s)
    benchmark::DoNotOptimize(tiendas::leer_appmanifests_steam());
}
BENCHMARK(BM_ParteManifiestos)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParteJuegosSteam(benchmark::State& s) {
  cuenta();
  for (auto _ : s)
    benchmark::DoNotOptimize(tiendas::juegos_steam());
}
BENCHMARK(BM_ParteJuegosSteam)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParteEscaneo(benchmark::State& s) {
  cuenta();
  for (auto _ : s)
    benchmark::DoNotOptimize(tiendas::escanear_biblioteca({}));
}
BENCHMARK(BM_ParteEscaneo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParteGuardar(benchmark::State& s) {
  const auto lista = tiendas::escanear_biblioteca({});
  for (auto _ : s)
    tiendas::guardar_biblioteca(cuenta().casa / "datos" / "com.corvalen.zidivur", lista);
}
BENCHMARK(BM_ParteGuardar)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The app-info parse alone, against a plain read of the same file.
void BM_LecturaPlanaAppinfo(benchmark::State& s) {
  const auto& c = cuenta();
  for (auto _ : s)
    benchmark::DoNotOptimize(leer(c.appinfo));
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * fs::file_size(c.appinfo)));
}
BENCHMARK(BM_LecturaPlanaAppinfo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LecturaYAnalisisAppinfo(benchmark::State& s) {
  const auto& c = cuenta();
  for (auto _ : s)
    benchmark::DoNotOptimize(tiendas::datos_de_appinfo(leer(c.appinfo)));
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * fs::file_size(c.appinfo)));
}
BENCHMARK(BM_LecturaYAnalisisAppinfo)->Unit(benchmark::kMillisecond)->UseRealTime();

// Steam's text files read as a stream in memory, every entry met and nothing kept: the parsing's own speed.
void BM_AnalisisVdfEnMemoria(benchmark::State& s) {
  const auto& c = cuenta();
  std::vector<std::string> textos;
  std::size_t bytes = 0;
  for (const auto& p : c.textos) {
    textos.push_back(leer(p));
    bytes += textos.back().size();
  }
  for (auto _ : s)
    for (const auto& t : textos) {
      tiendas::LectorVdf l(t);
      tiendas::LectorVdf::Evento e;
      while (l.siguiente(e))
        benchmark::DoNotOptimize(e);
    }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * bytes));
}
BENCHMARK(BM_AnalisisVdfEnMemoria)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every store of the library: the Steam account and the other stores' files (otras_tiendas.h), against
// the plain read of all of them.
prueba::CasaTodas& casa_todas() {
  static prueba::CasaTodas c;
  return c;
}

std::vector<fs::path> archivos_todas(bool frio) {
  auto r = frio ? cuenta().todos : cuenta().textos;
  const auto& otros = casa_todas().archivos;
  r.insert(r.end(), otros.begin(), otros.end());
  return r;
}

void BM_LecturaPlanaTodasTemplada(benchmark::State& s) {
  const auto archivos = archivos_todas(false);
  for (auto _ : s)
    benchmark::DoNotOptimize(leer_plano(archivos));
}
BENCHMARK(BM_LecturaPlanaTodasTemplada)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListarTodasTemplado(benchmark::State& s) {
  prueba::CasaTodas::Entorno e(casa_todas());
  listar();
  // A warm listing parses none of the cached sources again: these stay 0.
  const auto catalogo = tiendas::analisis_catalogo_epic();
  const auto galaxy = tiendas::lecturas_galaxy();
  const auto store_cache = tiendas::analisis_store_cache();
  for (auto _ : s)
    listar();
  s.counters["catalogo_epic"] = static_cast<double>(tiendas::analisis_catalogo_epic() - catalogo);
  s.counters["galaxy"] = static_cast<double>(tiendas::lecturas_galaxy() - galaxy);
  // Heroic's store caches are read on every listing but parsed only when their bytes changed.
  s.counters["store_cache"] = static_cast<double>(tiendas::analisis_store_cache() - store_cache);
}
BENCHMARK(BM_ListarTodasTemplado)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LecturaPlanaTodasFria(benchmark::State& s) {
  const auto archivos = archivos_todas(true);
  ::sync();
  for (auto _ : s) {
    s.PauseTiming();
    enfriar(archivos);
    s.ResumeTiming();
    benchmark::DoNotOptimize(leer_plano(archivos));
  }
}
BENCHMARK(BM_LecturaPlanaTodasFria)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListarTodasFrio(benchmark::State& s) {
  prueba::CasaTodas::Entorno e(casa_todas());
  auto& c = cuenta();
  const auto archivos = archivos_todas(true);
  ::sync();
  for (auto _ : s) {
    s.PauseTiming();
    // New times: app info and the Epic catalogue are parsed again, as after a restart.
    fs::last_write_time(c.appinfo, fs::last_write_time(c.appinfo) + std::chrono::seconds(1));
    fs::last_write_time(casa_todas().catalogo, fs::last_write_time(casa_todas().catalogo) + std::chrono::seconds(1));
    fs::last_write_time(casa_todas().base_galaxy,
                        fs::last_write_time(casa_todas().base_galaxy) + std::chrono::seconds(1));
    tiendas::olvidar_lecturas_anteriores();
    enfriar(archivos);
    s.ResumeTiming();
    listar();
  }
}
BENCHMARK(BM_ListarTodasFrio)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts of a warm listing of the other stores.
template <class F>
void parte_todas(benchmark::State& s, F&& f) {
  prueba::CasaTodas::Entorno e(casa_todas());
  for (auto _ : s)
    benchmark::DoNotOptimize(f());
}
void BM_ParteHeroic(benchmark::State& s) {
  parte_todas(s, [] {
    tiendas::LecturaHeroic h;
    auto r = h.instalados();
    auto n = h.no_instalados();
    return r.size() + n.size();
  });
}
BENCHMARK(BM_ParteHeroic)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_ParteManifiestosEpic(benchmark::State& s) {
  parte_todas(s, [] { return tiendas::leer_manifiestos_epic(); });
}
BENCHMARK(BM_ParteManifiestosEpic)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_ParteCatalogoEpic(benchmark::State& s) {
  parte_todas(s, [] { return tiendas::juegos_epic(); });
}
BENCHMARK(BM_ParteCatalogoEpic)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_ParteAmazon(benchmark::State& s) {
  parte_todas(s, [] { return tiendas::juegos_amazon(); });
}
BENCHMARK(BM_ParteAmazon)->Unit(benchmark::kMillisecond)->UseRealTime();

// The download states, polled every second during a download: every manifest read again.
void BM_LecturaPlanaManifiestos(benchmark::State& s) {
  const auto& c = cuenta();
  for (auto _ : s)
    benchmark::DoNotOptimize(leer_plano(c.manifiestos));
}
BENCHMARK(BM_LecturaPlanaManifiestos)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EstadosActualizacion(benchmark::State& s) {
  cuenta();
  for (auto _ : s)
    benchmark::DoNotOptimize(tiendas::estados_actualizacion());
}
BENCHMARK(BM_EstadosActualizacion)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console's report, and each benchmark's times per iteration kept for the ratios: one per repetition.
// The machine may be busy with other work; with repetitions run interleaved (perf/ratios asks for both) a
// change of load falls on both sides of a ratio, and the median of each side leaves out the odd slow run.
class Informe : public zidivur::perf::ConFallos {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConFallos::ReportRuns(runs);
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        ms[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
  }
  std::optional<double> mediana(const std::string& nombre) const {
    const auto it = ms.find(nombre);
    if (it == ms.end() || it->second.empty())
      return std::nullopt;
    auto v = it->second;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }
  std::map<std::string, std::vector<double>> ms;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Informe informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = zidivur::perf::sin_figuras(informe))
    return *estado;
  const auto razon = [&](const char* listar, const char* leer, const char* meta = " (meta <= 1.5)") {
    const auto a = informe.mediana(listar), b = informe.mediana(leer);
    if (a && b && *b > 0)
      std::printf("%-26s %8.2f ms / %-24s %8.2f ms = %.2f%s\n", listar, *a, leer, *b, *a / *b, meta);
  };
  razon("BM_ListarTemplado", "BM_LecturaPlanaTemplada");
  razon("BM_ListarFrio", "BM_LecturaPlanaFria");
  razon("BM_LecturaYAnalisisAppinfo", "BM_LecturaPlanaAppinfo", "");
  razon("BM_ListarTodasTemplado", "BM_LecturaPlanaTodasTemplada", " (meta <= 2)");
  razon("BM_ListarTodasFrio", "BM_LecturaPlanaTodasFria", " (meta <= 2)");
  razon("BM_EstadosActualizacion", "BM_LecturaPlanaManifiestos", " (meta <= 2)");
  benchmark::Shutdown();
  return 0;
}
