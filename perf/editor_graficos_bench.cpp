// The first save of 200 games' settings files of the seven editable engines (the copy of the unchanged file
// and the rewritten file, each flushed and renamed into place) with aplicar_de, against a floor in the same
// run: the same bytes read once and written twice through temporary files with fsync and rename. Before each
// pass the files are put back and the copies removed, untimed. Rounds run interleaved (perf/ratios); the ratio
// is printed with the goal <= 1.5.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graficos_editar/editor.h"
#include "informe.h"

namespace {

namespace fs = std::filesystem;
using namespace zidivur;
using namespace zidivur::graficos_editar;

// The files are dealt round the seven engines in turn; 200 = 28 * 7 + 4, so the first four engines
// get 29 files and the other three 28.
constexpr int archivos = 200;

// One settings file: where it lives and which engine it is for, its original bytes so that it can
// be put back, and the change to save into it.
struct Caso {
  graficos::ResumenGraficos fuente;
  std::string bytes;
  Cambios cambios;
};

// Everything sits under raiz, so removing that one folder at the end clears the games' files, the
// copies and the floor's output.
struct Arbol {
  fs::path raiz, copias, suelo;
  std::vector<Caso> casos;
};

// Plain setup write, with no fsync. It makes the parent folders and truncates, so calling it again
// on the same path restores the content whole.
void escribir(const fs::path& p, const std::string& texto) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << texto;
}

const Arbol& arbol() {
  // Built on the first call and kept, so both benchmarks work on the same files and main can find
  // the root to remove.
  static const Arbol a = [] {
    Arbol r;
    std::string plantilla = (fs::temp_directory_path() / "zidivur-editor-XXXXXX").string();
    // mkdtemp replaces the X characters in place, hence the mutable string.
    r.raiz = ::mkdtemp(plantilla.data());
    r.copias = r.raiz / "graficos_originales";
    r.suelo = r.raiz / "suelo";
    struct Motor {
      const char* etiqueta;
      const char* archivo;
      std::string texto;
      Cambios cambios;
    };
    // Sixty unrelated CRLF lines, Clave0=0 to Clave59=59, which make the three ini-style files
    // longer than the few keys that matter.
    std::string relleno;
    for (int i = 0; i < 60; ++i)
      relleno += "Clave" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    // Each row ties an engine label to a file in that engine's format and one change to it, for
    // example FullscreenMode from 1 to 0 or TextureQuality from High to Low.
    const std::vector<Motor> motores = {
        {"Unreal Engine", "GameUserSettings.ini",
         "[/Script/Engine.GameUserSettings]\r\nsg.ShadowQuality=3\r\nsg.TextureQuality=2\r\nResolutionSizeX=2560\r\n"
         "ResolutionSizeY=1440\r\nFullscreenMode=1\r\nFrameRateLimit=60.000000\r\nbUseVSync=True\r\n" + relleno,
         {{"FullscreenMode", "0"}}},
        {"Unreal Engine 3", "SystemSettings.ini",
         "[SystemSettings]\r\nResX=1920\r\nResY=1080\r\nFullscreen=True\r\nBloom=True\r\n" + relleno, {{"Bloom", "0"}}},
        {"Source", "cs2_machine_convars.vcfg",
         "\"config\"\n{\n\t\"setting.defaultres\"\t\t\"1920\"\n\t\"setting.defaultresheight\"\t\t\"1080\"\n"
         "\t\"setting.videocfg_shadow_quality\"\t\t\"2\"\n\t\"setting.msaa_samples\"\t\t\"4\"\n}\n",
         {{"@calidad", "3"}}},
        {"RAGE (Rockstar)", "settings.xml",
         "<?xml version=\"1.0\"?>\n<Settings>\n  <graphics>\n    <ShadowQuality value=\"1\" />\n"
         "    <TextureQuality value=\"1\" />\n  </graphics>\n  <video>\n    <ScreenWidth value=\"1920\" />\n"
         "    <ScreenHeight value=\"1080\" />\n  </video>\n</Settings>\n",
         {{"@calidad", "2"}}},
        {"REDengine", "UserSettings.json",
         R"({"version": 3, "data": [{"group_name": "/graphics/advanced", "options": [)"
         R"({"name": "TextureQuality", "type": "name", "value": "High", "values": ["Low", "Medium", "High"]},)"
         R"({"name": "Scale", "type": "float", "value": 1.0, "min_value": 0.5, "max_value": 2.0}]}]})",
         {{"/graphics/advanced|TextureQuality", "Low"}}},
        {"Dunia (Far Cry)", "GamerProfile.xml",
         "<GamerProfile>\n<RenderProfile VideoModeProfile=\"1\" VSyncPreset=\"on\" Quality=\"high\" />\n"
         "<VideoModeProfileFullscreen width=\"1920\" height=\"1080\" windowMode=\"0\" />\n</GamerProfile>\n",
         {{"@vsync", "0"}}},
        {"REDengine 3", "user.settings", "[Viewport]\r\nResolution=\"1920x1080\"\r\nVSync=true\r\n" + relleno,
         {{"Viewport|VSync", "0"}}},
    };
    for (int i = 0; i < archivos; ++i) {
      const auto& m = motores[static_cast<std::size_t>(i) % motores.size()];
      // The numbered folder keeps files apart that share a name: games 0 and 7 both get
      // GameUserSettings.ini.
      const auto ruta = r.raiz / "juegos" / std::to_string(i) / m.archivo;
      escribir(ruta, m.texto);
      Caso c;
      c.fuente.motor = m.etiqueta;
      c.fuente.origen = ruta.string();
      c.bytes = m.texto;
      c.cambios = m.cambios;
      r.casos.push_back(std::move(c));
    }
    // escribir_con_fsync makes no folders, so its target must exist before the first pass. reponer
    // leaves it alone, so from the second pass on the renames there replace files.
    fs::create_directories(r.suelo);
    return r;
  }();
  return a;
}

// Without this a second pass would meet files already changed and copies already made, and would
// no longer be a first save.
void reponer(const Arbol& a) {
  for (const auto& c : a.casos)
    escribir(c.fuente.origen, c.bytes);
  // The error code overload keeps remove_all from throwing if the copies cannot be removed.
  std::error_code ec;
  fs::remove_all(a.copias, ec);
}

// Writes beside the destination and renames over it, so the rename stays within one file system
// and a reader sees the old file or the new one, not a partial one.
bool escribir_con_fsync(const fs::path& destino, const std::string& bytes) {
  auto temporal = destino;
  temporal += ".tmp";
  const int fd = ::open(temporal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  // A short write counts as a failure, and fsync is then not tried.
  const bool bien = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
  ::close(fd);
  // After a failed write or flush the rename is skipped, so the destination keeps its old content.
  return bien && ::rename(temporal.c_str(), destino.c_str()) == 0;
}

void BM_PrimerGuardado(benchmark::State& s) {
  const auto& a = arbol();
  for (auto _ : s) {
    // Restoring the 200 files happens with the clock stopped; only the saves below count.
    s.PauseTiming();
    reponer(a);
    s.ResumeTiming();
    for (const auto& c : a.casos)
      if (!aplicar_de(c.fuente, a.copias, c.cambios, false, std::nullopt))
        s.SkipWithError("a save failed");
  }
}
// Wall time is used because waiting for fsync takes little processor time and would hardly show
// there.
BENCHMARK(BM_PrimerGuardado)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SueloLeerYEscribirDos(benchmark::State& s) {
  const auto& a = arbol();
  for (auto _ : s) {
    s.PauseTiming();
    reponer(a);
    s.ResumeTiming();
    // Numbers the floor's copies 0 to 199, the same names in each pass.
    int n = 0;
    for (const auto& c : a.casos) {
      std::ifstream f(c.fuente.origen, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      // The first write stands for the copy, the second for the rewritten file. The bytes go back
      // unchanged, so parsing and editing are not part of the floor.
      if (!escribir_con_fsync(a.suelo / std::to_string(n++), bytes) || !escribir_con_fsync(c.fuente.origen, bytes))
        s.SkipWithError("a plain write failed");
    }
  }
}
BENCHMARK(BM_SueloLeerYEscribirDos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  perf::Informe informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  // Checked before any ratio is worked out; a status from here ends the program with that code.
  if (const auto estado = perf::sin_figuras(informe))
    return *estado;
  // Both medians must be above zero for a ratio: 300 ms against 200 ms would print 1.50, just
  // within the goal.
  const double a = informe.mediana("BM_PrimerGuardado"), c = informe.mediana("BM_SueloLeerYEscribirDos");
  if (a > 0 && c > 0)
    std::printf("%-24s %9.2f ms / %-24s %9.2f ms = %.2f (meta <= 1.5)\n", "BM_PrimerGuardado", a,
                "BM_SueloLeerYEscribirDos", c, a / c);
  std::error_code ec;
  fs::remove_all(arbol().raiz, ec);
  benchmark::Shutdown();
  return 0;
}
