// Putting the 740 MB copy of bench_copias back on empty save folders, durably, against unzip -q -o of the same
// archive, and a whole restore's file work (strict safety copy of the live saves, its read-back, the copy in
// place, the leftover scan). Rounds are interleaved; each starts with its output removed and synced, untimed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mediana.h"
#include "nucleo/proceso.h"
#include "rozovaz/copias.h"
#include "rozovaz/restaurar.h"
#include "rozovaz/restaurar_aplicar.h"
#include "informe.h"

namespace {

namespace fs = std::filesystem;
using namespace zidivur;

fs::path base() {
  if (const char* b = std::getenv("ZIDIVUR_BENCH_CARPETA"))
    return b;
  return fs::temp_directory_path() / "zidivur-bench-copias";
}
fs::path arbol() { return base() / "arbol"; }
fs::path aqui() { return base() / "restaurar"; }
fs::path copia() { return aqui() / "copia.zip"; }
fs::path partidas() { return aqui() / "partidas"; }
fs::path descomprimido() { return aqui() / "unzip"; }
fs::path seguridad() { return aqui() / "seguridad.zip"; }

rozovaz::OpcionesAplicar opciones() {
  return {.destinos = {{partidas().string()}}};
}

void vaciar(const fs::path& p) {
  fs::remove_all(p);
  fs::create_directories(p);
  ::sync();
}

std::map<std::string, std::vector<double>> tiempos;

template <class F>
void medir(benchmark::State& estado, const char* nombre, F&& preparar, F&& f) {
  for (auto _ : estado) {
    preparar();
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    estado.SetIterationTime(t);
    tiempos[nombre].push_back(t);
  }
}

void BM_Aplicar(benchmark::State& estado) {
  auto preparar = [] { vaciar(partidas()); };
  auto hacer = [&] {
    if (auto e = rozovaz::aplicar_copia(copia(), opciones()))
      estado.SkipWithError(e->c_str());
  };
  medir<std::function<void()>>(estado, "aplicar", preparar, hacer);
}

void BM_Unzip(benchmark::State& estado) {
  auto preparar = [] { vaciar(descomprimido()); };
  auto hacer = [&] {
    auto s = proceso::ejecutar({.argumentos = {"unzip", "-q", "-o", copia().string(), "-d", descomprimido().string()},
                                .limite = std::chrono::minutes(10)});
    if (!s || !s->exito())
      estado.SkipWithError(s ? s->error.c_str() : s.error().c_str());
  };
  medir<std::function<void()>>(estado, "unzip", preparar, hacer);
}

// The live saves hold an older state of the same tree: the copy goes over them.
void BM_RestauracionEntera(benchmark::State& estado) {
  auto preparar = [] {
    if (!fs::exists(partidas() / "mundo"))
      (void)rozovaz::aplicar_copia(copia(), opciones());
    fs::remove(seguridad());
    ::sync();
  };
  auto hacer = [&] {
    const auto parcial = seguridad().string() + ".parcial";
    auto hecha = rozovaz::escribir_indice_copia(parcial, "Banco", "banco", {partidas().string()},
                                                rozovaz::Motivo::antes_de_restaurar, rozovaz::Modo::estricto, {});
    if (!hecha || ::rename(parcial.c_str(), seguridad().c_str()) != 0 || rozovaz::abrir_zip(seguridad())) {
      estado.SkipWithError("copia de seguridad");
      return;
    }
    if (auto e = rozovaz::aplicar_copia(copia(), opciones())) {
      estado.SkipWithError(e->c_str());
      return;
    }
    (void)rozovaz::archivos_sobrantes(copia(), seguridad(), {}, opciones().destinos);
  };
  medir<std::function<void()>>(estado, "entera", preparar, hacer);
}

BENCHMARK(BM_Aplicar)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Unzip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RestauracionEntera)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

using perf::mediana;

// The 740 MB tree is bench_copias's: it makes it when missing. Then one archive of it, made once, whose
// part points at the save folder the rounds fill.
bool preparar_copia() {
  if (!fs::exists(base() / "listo")) {
    const auto copias = fs::read_symlink("/proc/self/exe").parent_path() / "bench_copias";
    (void)proceso::ejecutar({.argumentos = {copias.string(), "--benchmark_filter=^$"}, .limite = std::chrono::minutes(30)});
  }
  if (fs::exists(copia()))
    return true;
  fs::create_directories(aqui());
  fs::remove_all(partidas());
  fs::create_directory_symlink(arbol(), partidas());
  auto r = rozovaz::escribir_indice_copia(copia(), "Banco", "banco", {partidas().string()}, rozovaz::Motivo::manual,
                                          rozovaz::Modo::normal, {.nivel = 6});
  fs::remove(partidas());
  return r.has_value();
}

}  // namespace

int main(int argc, char** argv) {
  if (!preparar_copia()) {
    std::fprintf(stderr, "no se pudo preparar la copia de %s\n", arbol().c_str());
    return 1;
  }
  // The archive cached before the first round.
  (void)proceso::ejecutar({.argumentos = {"cat", copia().string()}});
  benchmark::Initialize(&argc, argv);
  zidivur::perf::ConFallos informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = zidivur::perf::sin_figuras(informe))
    return *estado;
  benchmark::Shutdown();
  const double aplicar = mediana(tiempos["aplicar"]), unzip = mediana(tiempos["unzip"]),
               entera = mediana(tiempos["entera"]);
  std::printf("copia de %.1f MB; medianas: poner en su sitio %.2f s, unzip -q -o %.2f s, restauración entera %.2f s\n",
              static_cast<double>(fs::file_size(copia())) / 1e6, aplicar, unzip, entera);
  std::printf("poner en su sitio (durable) / unzip -q -o: %.2f  (meta <= 0.5)\n", aplicar / unzip);
  std::printf("restauración entera / unzip -q -o: %.2f\n", entera / unzip);
  fs::remove_all(partidas());
  fs::remove_all(descomprimido());
  fs::remove(seguridad());
}
