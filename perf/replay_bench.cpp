// The clip estimate that the replay page asks for on every edit (the body of replay_calcular) over 10,000
// random settings, against the same formula written out plainly over the same numbers, in the same run. At
// the end the ratio estimate / formula is printed; the goal is at most 1.2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "informe.h"
#include "replay/ajustes/ajustes.h"

namespace {

using namespace zidivur;
using replay::AjustesReplay;

// Times the clip estimate against a plain formula over one shared set of settings, built on first
// use and then only read. The generator has a fixed seed and its values are reduced with %, so the
// records are the same on each run. main first compares both results record by record and exits
// with 1 on a difference, before anything is timed. Both benchmarks then walk the whole set per
// iteration, and the reporter averages their times by function name for the final ratio.
const std::vector<AjustesReplay>& ajustes() {
  static const std::vector<AjustesReplay> v = [] {
    std::mt19937 azar(80);
    const char* calidades[] = {"baja", "normal", "alta", "ultra", "personalizada"};
    const char* resoluciones[] = {"nativa", "1440", "1080", "720", "900"};
    std::vector<AjustesReplay> r(10'000);
    for (auto& a : r) {
      a.calidad = calidades[azar() % 5];
      a.resolucion = resoluciones[azar() % 5];
      a.fps = azar() % 2 ? 60 : 30;
      a.mbps = static_cast<double>(azar() % 200);
      a.qp_constante = azar() % 2;
      a.pistas_separadas = azar() % 2;
      a.audio_juego = azar() % 2, a.audio_discord = azar() % 2, a.audio_micro = azar() % 2, a.audio_resto = azar() % 2;
      a.segundos = 5 + azar() % 600;
    }
    return r;
  }();
  return v;
}

// The formula written out inline over the same records, as a page-side estimate would compute it: the
// height read with stoul, the quality by plain comparisons.
replay::CalculoReplay formula(const AjustesReplay& a) {
  // 1080 is both the default and the ceiling: "nativa" and "1440" keep it, while "720" and "900"
  // lower it. The digit check keeps stoul from throwing on a word.
  double h = 1080;
  if (a.resolucion != "nativa" && !a.resolucion.empty() && a.resolucion[0] >= '0' && a.resolucion[0] <= '9') {
    const auto n = std::stoul(a.resolucion);
    if (n < 1080)
      h = double(n);
  }
  // Clearing the lowest bit rounds down to an even number. The width comes from h before that
  // rounding: 721 would give a height of 720 and a width of 1282.
  const double alto = double(unsigned(h) & ~1u);
  const double ancho = double(unsigned(std::round(h * 1920 / 1080)) & ~1u);
  const double px = ancho * alto * a.fps;
  const double q = a.calidad == "baja" ? 0.08 : a.calidad == "alta" ? 0.27 : a.calidad == "ultra" ? 0.4 : 0.16;
  const bool propia = a.calidad == "personalizada";
  const double techo = std::round(std::clamp(0.8 * px / 1e6, 10.0, 150.0));
  // A custom rate is held between 1 and techo: at 1080p60 techo is 100, so 150 becomes 100 Mb/s. A
  // custom rate of 0 falls back to 0.16 bits per pixel, about 19.9 Mb/s there.
  const double b = propia && a.mbps > 0 ? std::trunc(std::min(techo, std::max(a.mbps, 1.0)) * 1e6)
                                        : std::trunc(std::clamp(q * px, 2e6, 1e8));
  const unsigned n = unsigned(a.audio_juego) + a.audio_discord + a.audio_micro + a.audio_resto;
  // Three sources make three tracks when separate and one when mixed; with no source there are
  // none either way.
  const unsigned pistas = a.pistas_separadas ? n : (n > 0 ? 1u : 0u);
  const double t = b + 160'000.0 * pistas;
  replay::CalculoReplay c;
  c.ancho = unsigned(ancho), c.alto = unsigned(alto), c.fps = a.fps, c.formato = "h264";
  c.mbps = b / 1e6, c.max_mbps = techo;
  if (a.qp_constante && !propia)
    c.qp = a.calidad == "baja" ? 28u : a.calidad == "alta" ? 20u : a.calidad == "ultra" ? 16u : 23u;
  // Uses the 0.16 factor whatever quality was chosen.
  c.mbps_normal = std::round(std::trunc(std::clamp(0.16 * px, 2e6, 1e8)) / 1e6);
  c.pistas = pistas, c.segundos = a.segundos;
  // The factor 0.125 turns bits into bytes. At 1080p60, normal quality, one track and 60 s, t is
  // 20,066,560, so the clip takes 150.5 MB, and memory, with 2 s more and 8 MB on top, 163.5 MB.
  c.mb_clip = t * a.segundos * 0.125 / 1e6, c.mb_memoria = (a.segundos + 2.0) * t * 0.125 / 1e6 + 8;
  return c;
}

void BM_Estimacion(benchmark::State& s) {
  const auto& v = ajustes();
  for (auto _ : s)
    for (const auto& a : v)
      benchmark::DoNotOptimize(replay::estimar_tamano_clip(a, a.segundos));
  // Only adds an items-per-second figure; the reported time remains that of a full pass over the
  // 10,000 records.
  s.SetItemsProcessed(static_cast<std::int64_t>(s.iterations() * v.size()));
}
BENCHMARK(BM_Estimacion)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Formula(benchmark::State& s) {
  const auto& v = ajustes();
  for (auto _ : s)
    for (const auto& a : v)
      benchmark::DoNotOptimize(formula(a));
  s.SetItemsProcessed(static_cast<std::int64_t>(s.iterations() * v.size()));
}
BENCHMARK(BM_Formula)->Unit(benchmark::kMicrosecond)->UseRealTime();

class Informe : public zidivur::perf::ConFallos {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConFallos::ReportRuns(runs);
    // Aggregate rows are left out, or repetitions would be counted again through their own mean
    // and median.
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        suma[r.run_name.function_name] += r.GetAdjustedRealTime(), ++veces[r.run_name.function_name];
  }
  std::map<std::string, double> suma;
  std::map<std::string, int> veces;
  // A name that never ran gives 0 instead of dividing by zero; the lookup inserts it in the map,
  // so the method cannot be const.
  double media(const std::string& n) { return veces[n] ? suma[n] / veces[n] : 0; }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Both sides agree before anything is timed.
  for (const auto& a : ajustes())
    if (!(replay::estimar_tamano_clip(a, a.segundos) == formula(a))) {
      // A change to the estimate has to be matched in formula, or the benchmark stops here.
      std::fprintf(stderr, "la fórmula y la estimación no coinciden\n");
      return 1;
    }
  Informe informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = zidivur::perf::sin_figuras(informe))
    return *estado;
  const double a = informe.media("BM_Estimacion"), b = informe.media("BM_Formula");
  if (b > 0)
    std::printf("BM_Estimacion %8.1f us / BM_Formula %8.1f us = %.2f (meta <= 1.2)\n", a, b, a / b);
  return 0;
}
