// The disk view's measurement run over a 200,000-file tree laid out as 20 game folders (each 100 folders of
// 100 small files), warm, against `du -sb` of the same folders (goal: at most 0.5 times its wall time) and
// the peak memory of that run, in a child of its own, against `gdu -n -p -c` of the tree (goal: at most a
// fifth of its peak), in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "carpeta_bench.h"
#include "disco/medida/medir.h"
#include "informe.h"
#include "lanzar.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using namespace zidivur;

constexpr int juegos = 20;
constexpr int carpetas = 100;
constexpr int archivos = 100;

struct Arbol {
  perf::CarpetaBench carpeta{"diskqor"};
  fs::path biblioteca;
  std::vector<tiendas::Juego> lista;
  std::vector<std::string> rutas;
};

void hacer(const fs::path& biblioteca) {
  const std::string datos(3000, 'x');
  for (int j = 0; j < juegos; ++j)
    for (int c = 0; c < carpetas; ++c) {
      const auto d = biblioteca / ("Juego " + std::to_string(j)) / ("datos" + std::to_string(c));
      fs::create_directories(d);
      for (int a = 0; a < archivos; ++a) {
        const int fd = ::open((d / (std::to_string(a) + ".pak")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, datos.data(), 1000 + (a * 17) % 2000) < 0) {
          std::perror("arbol");
          std::exit(1);
        }
        ::close(fd);
      }
    }
}

Arbol& arbol() {
  static Arbol* a = [] {
    auto* r = new Arbol;
    r->biblioteca = r->carpeta.ruta() / "steamapps/common";
    hacer(r->biblioteca);
    for (int j = 0; j < juegos; ++j) {
      const auto c = (r->biblioteca / ("Juego " + std::to_string(j))).string();
      r->lista.push_back({.id = "steam:" + std::to_string(j), .tienda = tiendas::Tienda::steam, .carpeta = c, .instalado = true});
      r->rutas.push_back(c);
    }
    ::setenv("XDG_DATA_HOME", (r->carpeta.ruta() / "datos").c_str(), 1);
    discos::fijar_entorno_disco({.juego_en_curso = {}, .prueba_lab_en_curso = {}, .emitir = [](auto, const auto&) {}});
    return r;
  }();
  return *a;
}

// The child's peak resident memory in KiB; -1 when it could not run or failed.
long correr(std::vector<std::string> args) {
  const pid_t pid = perf::lanzar_callado(std::move(args));
  int estado = -1;
  rusage uso{};
  if (pid > 0 && ::wait4(pid, &estado, 0, &uso) == pid && WIFEXITED(estado) && WEXITSTATUS(estado) == 0)
    return uso.ru_maxrss;
  return -1;
}

void BM_MedirBibliotecas(benchmark::State& s) {
  auto& a = arbol();
  (void)discos::medir_bibliotecas(a.lista);  // warm: the tree's metadata in the cache, as for du
  for (auto _ : s) {
    auto r = discos::medir_bibliotecas(a.lista);
    if (!r || r->bibliotecas.empty() || !r->bibliotecas[0].juegos[0].medida ||
        r->bibliotecas[0].juegos[0].medida->archivos != carpetas * archivos)
      s.SkipWithError("la medida no cuenta el árbol");
  }
}
BENCHMARK(BM_MedirBibliotecas)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_DuSb(benchmark::State& s) {
  auto& a = arbol();
  std::vector<std::string> args{"du", "-sb"};
  args.insert(args.end(), a.rutas.begin(), a.rutas.end());
  correr(args);
  for (auto _ : s)
    if (correr(args) < 0)
      s.SkipWithError("du -sb falló");
}
BENCHMARK(BM_DuSb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // The child that measures the tree once, for its peak memory.
  if (argc == 3 && std::strcmp(argv[1], "--medir") == 0) {
    std::vector<tiendas::Juego> lista;
    for (const auto& e : fs::directory_iterator(argv[2]))
      lista.push_back({.id = e.path().filename().string(), .tienda = tiendas::Tienda::steam,
                       .carpeta = e.path().string(), .instalado = true});
    discos::fijar_entorno_disco({.juego_en_curso = {}, .prueba_lab_en_curso = {}, .emitir = [](auto, const auto&) {}});
    return discos::medir_bibliotecas(lista) ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  perf::Informe informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = perf::sin_figuras(informe))
    return *estado;
  const double nuestro = informe.mediana("BM_MedirBibliotecas"), du = informe.mediana("BM_DuSb");
  if (nuestro > 0 && du > 0)
    std::printf("%-22s %9.1f ms / du -sb %9.1f ms = %.2f (meta <= 0.5)\n", "BM_MedirBibliotecas", nuestro, du, nuestro / du);
  const auto raiz = arbol().biblioteca.string();
  const long pico_nuestro = correr({fs::read_symlink("/proc/self/exe").string(), "--medir", raiz});
  const long pico_gdu = correr({"gdu", "-n", "-p", "-c", raiz});
  if (pico_nuestro <= 0 || pico_gdu <= 0) {
    std::fprintf(stderr, "sin medida de memoria (medición %ld KiB, gdu %ld KiB)\n", pico_nuestro, pico_gdu);
    benchmark::Shutdown();
    return 1;
  }
  std::printf("%-22s %9ld KiB / gdu -n -p -c %9ld KiB = %.2f (meta <= 0.2)\n", "pico de memoria", pico_nuestro, pico_gdu,
              static_cast<double>(pico_nuestro) / static_cast<double>(pico_gdu));
  delete &arbol();  // the tree goes with its folder
  benchmark::Shutdown();
  return 0;
}
