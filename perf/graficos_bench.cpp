// The graphics settings of 500 Steam games of mixed engines and layouts (Unreal under Proton and native,
// Unreal Engine 3, Unity in a prefix's user.reg and in native prefs, Source, Dunia, REDengine 4) read with
// ruta_ajustes_juego, against one plain open-read-close pass over the same settings files in the same run.
// Warm: everything in the page cache; cold: every file of the fixture dropped from it (and the save-location
// caches expired through the fake clock, the kept folder listings forgotten, as at a first look) before each
// pass. Rounds run interleaved (perf/ratios); the ratios
// warm / plain and cold / plain-cold are printed, with the goal <= 2.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "graficos_busqueda/busqueda.h"
#include "informe.h"
#include "nucleo/listados.h"
#include "nucleo/reloj.h"
#include "ubicaciones/aprendido.h"

namespace {

namespace fs = std::filesystem;
using namespace zidivur;
using namespace std::chrono_literals;

// This constant is the number of games made, and comprobar demands the same number of finds;
// inside Biblioteca the name means the vector instead. Spread over eight layouts, 500 games give
// 63 each of types 0 to 3 and 62 each of types 4 to 7.
constexpr int juegos = 500;

// Makes the parent folders first, so callers can name deep paths directly. The temporary stream
// closes at the end of its statement, so the content has left the process before the function
// returns; without a text the file is created empty.
void escribir(const fs::path& p, const std::string& texto = "") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << texto;
}

// ajustes[i] is the settings file of juegos[i], since both are filled once per turn of the same
// loop. That keeps the plain pass on exactly the files the lookup has to find.
struct Biblioteca {
  fs::path raiz;
  std::vector<tiendas::Juego> juegos;
  std::vector<fs::path> ajustes;  // each game's settings file, read by the plain pass
  std::vector<fs::path> todos;    // every file of the fixture, dropped from the page cache when cold
};

const std::string gus = "[/Script/Engine.GameUserSettings]\nsg.ShadowQuality=3\nsg.TextureQuality=2\n"
                        "ResolutionSizeX=2560\nResolutionSizeY=1440\nFullscreenMode=1\nbUseVSync=True\n";

// A home with Steam's root and 500 installed games, eight layouts in turn, made once.
const Biblioteca& biblioteca() {
  // The lambda runs on the first call only, and later calls return the same object. The benchmarks
  // call this before their timed loops, so building the fixture is not counted in a measurement.
  static const Biblioteca b = [] {
    Biblioteca r;
    // mkdtemp replaces the X's in place, so the template has to be a writable string and not a
    // literal.
    std::string plantilla = (fs::temp_directory_path() / "zidivur-graficos-XXXXXX").string();
    r.raiz = ::mkdtemp(plantilla.data());
    // The environment is pointed into the fixture before a lookup runs, so HOME and the XDG
    // folders lead to the files made here and not to the real user's. The change holds for the
    // whole process.
    const auto casa = r.raiz / "casa";
    ::setenv("HOME", casa.c_str(), 1);
    ::setenv("USER", "jugador", 1);
    ::setenv("XDG_DATA_HOME", (r.raiz / "datos").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (casa / ".config").c_str(), 1);
    ::unsetenv("USERPROFILE");
    ::unsetenv("LOCALAPPDATA");
    const auto steamapps = casa / ".local/share/Steam/steamapps";
    escribir(steamapps / "libraryfolders.vdf", "\"libraryfolders\"\n{\n \"0\" { \"path\" \"" +
                                                   (casa / ".local/share/Steam").string() + "\" }\n}\n");
    for (int i = 0; i < juegos; ++i) {
      // The remainder fixes the layout: i = 13 gives type 5, app id 200013 and the name "Juego
      // 13", while i = 14 gives type 6 and "Far Cry 14".
      const int tipo = i % 8;
      const std::string app = std::to_string(200000 + i);
      const std::string n = std::to_string(i);
      const std::string nombre = tipo == 6   ? "Far Cry " + n
                                 : tipo == 7 ? "Cyberpunk 2077 " + n
                                             : "Juego " + n;
      escribir(steamapps / ("appmanifest_" + app + ".acf"),
               "\"AppState\"\n{\n \"appid\" \"" + app + "\"\n \"name\" \"" + nombre +
                   "\"\n \"StateFlags\" \"4\"\n \"installdir\" \"" + nombre + "\"\n}\n");
      const auto instalacion = steamapps / "common" / nombre;
      for (const char* f : {"bin/motor.dll", "data/a.pak", "leeme.txt"})
        escribir(instalacion / f, "x");
      // Types 0, 2, 3, 6 and 7 get a Wine prefix with the usual user folders; types 1, 4 and 5 are
      // native and keep their settings in the install folder or under .config.
      const bool proton = tipo != 1 && tipo != 4 && tipo != 5;
      const auto pfx = steamapps / "compatdata" / app / "pfx";
      const auto usuario = pfx / "drive_c/users/steamuser";
      if (proton)
        for (const char* c : {"AppData/Roaming", "AppData/Local", "AppData/LocalLow", "Documents", "Saved Games"})
          fs::create_directories(usuario / c);
      const auto proyecto = "Proyecto" + n;
      fs::path archivo;
      std::string texto;
      switch (tipo) {
        case 0:  // Unreal under Proton: the project in the install folder, its settings in the prefix
        case 1:  // Unreal native: saved beside the project
          escribir(instalacion / proyecto / "Binaries/Win64/juego.exe");
          escribir(instalacion / proyecto / "Content/Paks/juego.pak");
          // Both Unreal cases share the tail of the path and differ in its root: i = 8 ends up in
          // the prefix's AppData/Local/Proyecto8, i = 9 in "common/Juego 9/Proyecto9".
          archivo = (tipo == 0 ? usuario / "AppData/Local" : instalacion) / proyecto / "Saved/Config/Windows/GameUserSettings.ini";
          texto = gus;
          break;
        case 2:
          archivo = usuario / "Documents/My Games" / nombre / "UDKGame/Config/UDKSystemSettings.ini";
          texto = "[SystemSettings]\nDetailMode=2\nResX=1920\nResY=1080\nFullscreen=True\n";
          break;
        case 3:
          // The two lines of app.info, studio and game name, are the same two parts that make up
          // the registry key below, so the text here and the key in user.reg must change together.
          escribir(instalacion / "Juego_Data/app.info", "Estudio\n" + nombre + "\n");
          archivo = pfx / "user.reg";
          // An unrelated Wine section comes first, so the game's own section is not the first one
          // in the file. The dwords are hexadecimal: 00000780 is 1920 and 00000438 is 1080.
          texto = "WINE REGISTRY Version 2\n\n[Software\\\\Wine\\\\Fonts] 1700000000\n\"LogPixels\"=dword:00000060\n\n"
                  "[Software\\\\Estudio\\\\" + nombre + "] 1700000000\n"
                  "\"UnityGraphicsQuality_h1669003810\"=dword:00000003\n"
                  "\"Screenmanager Resolution Width_h182942802\"=dword:00000780\n"
                  "\"Screenmanager Resolution Height_h2627697771\"=dword:00000438\n";
          break;
        case 4:
          escribir(instalacion / "Juego_Data/app.info", "Estudio\n" + nombre + "\n");
          // The path repeats the studio and name from app.info under casa/.config, which is where
          // XDG_CONFIG_HOME was pointed above.
          archivo = casa / ".config/unity3d/Estudio" / nombre / "prefs";
          texto = "<unity_prefs>\n<pref name=\"UnityGraphicsQuality\" type=\"int\">4</pref>\n"
                  "<pref name=\"Screenmanager Resolution Width\" type=\"int\">1920</pref>\n"
                  "<pref name=\"Screenmanager Resolution Height\" type=\"int\">1080</pref>\n</unity_prefs>\n";
          break;
        case 5:
          archivo = instalacion / "mod/cfg/video.txt";
          texto = "\"config\"\n{\n\t\"setting.gpu_level\"\t\t\"2\"\n\t\"setting.defaultres\"\t\t\"1920\"\n"
                  "\t\"setting.defaultresheight\"\t\t\"1080\"\n}\n";
          break;
        case 6:
          archivo = usuario / "Documents/My Games" / nombre / "GamerProfile.xml";
          texto = "<RenderProfile Quality=\"high\" ResolutionX=\"1920\" ResolutionY=\"1080\" Fullscreen=\"1\" />\n";
          break;
        default:
          archivo = usuario / "AppData/Local/CD Projekt Red/Cyberpunk 2077/UserSettings.json";
          texto = R"({"version":3,"data":[{"group_name":"/graphics/presets","options":[{"name":"QuickPresets","value":"High"}]},)"
                  R"({"group_name":"/video/display","options":[{"name":"Resolution","value":"2560x1440"}]}]})";
          break;
      }
      escribir(archivo, texto);
      r.ajustes.push_back(archivo);
      tiendas::Juego j;
      j.id = "steam:" + app;
      j.tienda = tiendas::Tienda::steam;
      j.id_tienda = app;
      j.nombre = nombre;
      j.carpeta = instalacion.string();
      j.instalado = true;
      r.juegos.push_back(std::move(j));
    }
    // The walk comes after the last write, so it also collects manifests, the library list and the
    // filler files, not just the settings. The sync that follows matters for the cold passes:
    // dirty pages would not be dropped by the advice in enfriar.
    for (const auto& e : fs::recursive_directory_iterator(r.raiz))
      if (e.is_regular_file())
        r.todos.push_back(e.path());
    ::sync();
    return r;
  }();
  return b;
}

// Points at the clock that lives in main, and is set before the benchmarks run. BM_GraficosEnFrio
// dereferences it without a check, so it must be set before that benchmark starts.
reloj::RelojFalso* reloj_falso = nullptr;

// Drops the fixture's files from the page cache (they are clean: written and synced at set-up).
void enfriar(const Biblioteca& b) {
  // Offset 0 with length 0 means the whole file. The advice concerns file contents only; the
  // kernel's cached directory entries and inodes stay, so a cold pass is cold for data and not for
  // path lookups.
  for (const auto& p : b.todos) {
    const int fd = ::open(p.c_str(), O_RDONLY);
    if (fd < 0)
      continue;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

// Adds one for each game whose lookup returned a path, so a complete pass gives 500. The count
// feeds comprobar and also gives the timed loops a result to keep.
std::size_t pasada_graficos(const Biblioteca& b) {
  std::size_t n = 0;
  for (const auto& j : b.juegos)
    n += graficos::ruta_ajustes_juego(j).has_value();
  return n;
}

std::size_t pasada_simple(const Biblioteca& b) {
  std::size_t n = 0;
  char bufer[65536];
  for (const auto& p : b.ajustes) {
    const int fd = ::open(p.c_str(), O_RDONLY);
    if (fd < 0)
      continue;
    // Reading goes on until end of file (0) or an error (-1). The settings files are far smaller
    // than the 64 KiB buffer, so normally one read takes the content and a second one sees the
    // end.
    for (ssize_t leido; (leido = ::read(fd, bufer, sizeof bufer)) > 0;)
      n += static_cast<std::size_t>(leido);
    ::close(fd);
  }
  return n;
}

// Guards against a fast but meaningless figure: a lookup that misses games does less work. Called
// before the loop, SkipWithError marks the run as failed and the loop body does not run.
void comprobar(benchmark::State& s, std::size_t hallados) {
  if (hallados != juegos)
    s.SkipWithError(("solo " + std::to_string(hallados) + " juegos con ajustes").c_str());
}

void BM_GraficosEnCaliente(benchmark::State& s) {
  const auto& b = biblioteca();
  // This untimed pass both checks the result and fills the caches that the warm figure relies on.
  comprobar(s, pasada_graficos(b));
  for (auto _ : s)
    benchmark::DoNotOptimize(pasada_graficos(b));
}
BENCHMARK(BM_GraficosEnCaliente)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LecturaSimple(benchmark::State& s) {
  const auto& b = biblioteca();
  for (auto _ : s)
    benchmark::DoNotOptimize(pasada_simple(b));
}
BENCHMARK(BM_LecturaSimple)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GraficosEnFrio(benchmark::State& s) {
  const auto& b = biblioteca();
  for (auto _ : s) {
    s.PauseTiming();
    // The resets are repeated in each iteration because the previous pass has filled the caches
    // again, and they stay between PauseTiming and ResumeTiming so that their cost is left out.
    reloj_falso->avanzar(3600s);  // past the save-location caches
    listados::olvidar();
    enfriar(b);
    s.ResumeTiming();
    benchmark::DoNotOptimize(pasada_graficos(b));
  }
}
// The fixed count keeps the library from raising the iterations to reach its minimum time, which
// would also repeat the costly untimed reset.
BENCHMARK(BM_GraficosEnFrio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LecturaSimpleEnFrio(benchmark::State& s) {
  const auto& b = biblioteca();
  for (auto _ : s) {
    s.PauseTiming();
    // Only the page cache needs resetting here, as the plain pass goes straight to open and read
    // and uses none of the program's own caches.
    enfriar(b);
    s.ResumeTiming();
    benchmark::DoNotOptimize(pasada_simple(b));
  }
}
BENCHMARK(BM_LecturaSimpleEnFrio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  reloj::RelojFalso reloj;
  reloj_falso = &reloj;
  perf::Informe informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = perf::sin_figuras(informe))
    return *estado;
  // std::pair deduces const char* for both members, so names of different lengths still form one
  // list. Each row is ours over its base: medians of 30 ms and 20 ms print 1.50. The check on both
  // values keeps a missing figure from being divided.
  for (const auto& [nuestro, base] : {std::pair{"BM_GraficosEnCaliente", "BM_LecturaSimple"},
                                      std::pair{"BM_GraficosEnFrio", "BM_LecturaSimpleEnFrio"}}) {
    const double a = informe.mediana(nuestro), c = informe.mediana(base);
    if (a > 0 && c > 0)
      std::printf("%-22s %9.2f ms / %-22s %9.2f ms = %.2f (meta <= 2)\n", nuestro, a, base, c, a / c);
  }
  std::error_code ec;
  // The error_code overload keeps a failed clean-up from throwing after the results are printed.
  fs::remove_all(biblioteca().raiz, ec);
  benchmark::Shutdown();
  return 0;
}
