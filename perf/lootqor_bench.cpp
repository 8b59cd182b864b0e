// The offers view's list (the body of lootqor_lista without the refresh it may start) over 100 offers with
// their sheets, against reading and parsing those 100 sheets once with plain code, in the same run. At the end the ratio list / sheets is
// printed; the goal is at most 1.3.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "informe.h"
#include "lootqor/comandos.h"
#include "lootqor/ofertas.h"
#include "nucleo/archivos.h"

namespace {

namespace fs = std::filesystem;
using namespace zidivur;

// The benchmark's data on disk: the temporary root that main deletes at the end, the offers
// folder, and one folder per sheet in the order they were written.
struct Carpeta {
  fs::path raiz;
  fs::path gratis;
  std::vector<fs::path> fichas;
};

// Built on the first call and kept for the whole process, so both benchmarks and main see the same
// 100 offers.
Carpeta& carpeta() {
  static Carpeta c = [] {
    Carpeta r;
    // mkdtemp overwrites the six X's in place, so the template has to be a writable string that
    // outlives the call.
    std::string plantilla = (fs::temp_directory_path() / "zidivur-lootqor-XXXXXX").string();
    r.raiz = ::mkdtemp(plantilla.data());
    ::setenv("XDG_DATA_HOME", r.raiz.c_str(), 1);
    r.gratis = *lootqor::carpeta_ofertas();
    json::Valor lista = json::Valor::array();
    for (int i = 0; i < 100; ++i) {
      lootqor::Oferta o;
      o.id = "steam:" + std::to_string(1000 + i);
      o.nombre = "Juego gratis número " + std::to_string(i);
      o.tienda = i % 2 ? "Steam" : "Epic Games";
      o.enlace = "https://store.steampowered.com/app/" + std::to_string(1000 + i);
      // Days run from 01 to 28, valid in any month, with a zero added below 10: i = 8 gives "09",
      // i = 9 gives "10", and i = 28 starts again at "01".
      o.fin = "2099-01-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(1 + i % 28) + "T15:00:00Z";
      lista.push_back(o);
      lootqor::Ficha f;
      f.oferta = o;
      f.appid = 1000 + i;
      f.descripcion = std::string(1500, 'd');
      f.generos = {"Acción", "Aventura", "Indie"};
      f.desarrolladores = {"Estudio " + std::to_string(i)};
      f.minimo.emplace();
      f.minimo->ram_gb = 8.0f, f.minimo->gpu_texto = "GTX 970", f.minimo->cpu_texto = "i5-4590";
      f.recomendado.emplace();
      f.recomendado->ram_gb = 16.0f, f.recomendado->gpu_texto = "RTX 2060", f.recomendado->cpu_texto = "Ryzen 5 3600";
      f.completa = true;
      // The sheet and its cover share a folder named by the offer's key; BM_Fichas later reads
      // ficha.json from this same path.
      const auto dir = r.gratis / lootqor::clave_oferta(o);
      lootqor::guardar_ficha_oferta(dir, f);
      archivos::escribir_atomico(dir / "portada.jpg", "x");
      r.fichas.push_back(dir);
    }
    archivos::escribir_atomico(r.gratis / "lista.json", json::compacto(json::Valor{{"ofertas", lista}}));
    return r;
  }();
  return c;
}

void BM_Lista(benchmark::State& s) {
  const auto& c = carpeta();
  for (auto _ : s)
    benchmark::DoNotOptimize(lootqor::items_ofertas(c.gratis, {"steam"}, {}, std::nullopt));
}
BENCHMARK(BM_Lista)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Each sheet read whole and parsed, as a list that did nothing else would.
void BM_Fichas(benchmark::State& s) {
  const auto& c = carpeta();
  for (auto _ : s)
    for (const auto& f : c.fichas) {
      // Retries are turned off, so the baseline is one plain read per sheet.
      const auto l = archivos::leer_texto_con_reintentos(f / "ficha.json", archivos::Reintentos::no);
      benchmark::DoNotOptimize(json::leer_registro<lootqor::Ficha>(l.texto));
    }
}
BENCHMARK(BM_Fichas)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // This first call to carpeta() also writes the files, before any benchmark runs, so their
  // creation is not timed. The count check stops a short list from passing as a fast one.
  if (lootqor::items_ofertas(carpeta().gratis, {}, {}, std::nullopt).size() != 100) {
    std::fprintf(stderr, "la lista no tiene las 100 ofertas\n");
    return 1;
  }
  zidivur::perf::Informe informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  std::error_code ec;
  // The error code overload keeps a failed deletion from throwing and losing the results.
  fs::remove_all(carpeta().raiz, ec);
  if (const auto estado = zidivur::perf::sin_figuras(informe))
    return *estado;
  const double a = informe.mediana("BM_Lista"), b = informe.mediana("BM_Fichas");
  // The ratio needs a positive baseline. It is only printed: a value above 1.3 still exits with 0.
  if (b > 0)
    std::printf("BM_Lista %8.1f us / BM_Fichas %8.1f us = %.2f (meta <= 1.3)\n", a, b, a / b);
  return 0;
}
