// The requirement texts' analysis over 60,000 store texts of a generated corpus (minimum and recommended of
// 30,000 games) with the process's one compiled set of the sixteen expressions, against the same analysis
// compiling the sixteen for each text, in the same run. The figure is the time per text, shared / compiled per
// call; the goal is at most 0.1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "informe.h"
#include "requisitos/analisis.h"
#include "requisitos/expresiones.h"

namespace {

using namespace zidivur;

// Store texts as Steam writes them: HTML lines with the usual labels, a spread of processor and graphics names.
const std::vector<std::string>& corpus() {
  static const std::vector<std::string> c = [] {
    const char* cpus[] = {"Intel Core i5-4460 / AMD FX-6300", "Intel® Core™ i7-8700K or AMD Ryzen™ 7 3700X",
                          "Dual core 2.4 GHz", "Ryzen 5 1600 / Core i5-6600K", "Intel Core i3-2100", "quad-core 3.0 GHz",
                          "AMD Ryzen 9 5900X", "Intel Core i7-12700 or AMD Ryzen 7 5800X3D"};
    const char* gpus[] = {"NVIDIA GeForce GTX 760 / AMD Radeon R7 260x", "NVIDIA GeForce RTX 3060 Ti (8 GB)",
                          "AMD Radeon RX 580 8GB", "Intel HD Graphics 4000", "DirectX 11 compatible, 2 GB",
                          "GTX 1050 Ti / RX 570", "RTX 4070 Super / RX 7800 XT", "Intel Arc A750"};
    const char* memorias[] = {"4 GB RAM", "8 GB RAM", "16 GB RAM", "4096 MB RAM", "12 GB RAM"};
    std::vector<std::string> r;
    r.reserve(60'000);
    for (unsigned i = 0; i < 60'000; ++i)
      r.push_back(std::string("<strong>") + (i % 2 ? "Recommended:" : "Minimum:") +
                  "</strong><br><ul class=\"bb_ul\"><li><strong>OS:</strong> Windows 10 64-bit<br></li>"
                  "<li><strong>Processor:</strong> " + cpus[(i * 7) % 8] + "<br></li><li><strong>Memory:</strong> " +
                  memorias[(i * 3) % 5] + "<br></li><li><strong>Graphics:</strong> " + gpus[(i * 5) % 8] +
                  "<br></li><li><strong>DirectX:</strong> Version 11<br></li><li><strong>Storage:</strong> " +
                  std::to_string(20 + i % 80) + " GB available space</li></ul>");
    return r;
  }();
  return c;
}

void BM_Compartidas(benchmark::State& s) {
  const auto& c = corpus();
  for (auto _ : s) {
    std::size_t niveles = 0;
    for (const auto& t : c)
      niveles += requisitos::limpiar_html_requisitos(t).has_value();
    if (niveles != c.size())
      s.SkipWithError("un texto sin nivel");
  }
  s.counters["ns_por_texto"] = benchmark::Counter(static_cast<double>(c.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Compartidas)->Unit(benchmark::kMillisecond)->UseRealTime();

// Compiling costs the same for any text: every 20th text of the corpus is enough to weigh it.
void BM_CompiladasCadaVez(benchmark::State& s) {
  const auto& c = corpus();
  for (auto _ : s) {
    std::size_t niveles = 0;
    for (std::size_t i = 0; i < c.size(); i += 20) {
      const requisitos::Expresiones propias;
      niveles += requisitos::limpiar_html_requisitos_con(propias, c[i]).has_value();
    }
    if (niveles != c.size() / 20)
      s.SkipWithError("un texto sin nivel");
  }
}
BENCHMARK(BM_CompiladasCadaVez)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("%zu textos de requisitos\n", corpus().size());
  zidivur::perf::Informe informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = zidivur::perf::sin_figuras(informe))
    return *estado;
  const double compartidas = informe.mediana("BM_Compartidas") / static_cast<double>(corpus().size());
  const double cada_vez = informe.mediana("BM_CompiladasCadaVez") / static_cast<double>(corpus().size() / 20);
  if (cada_vez > 0)
    std::printf("por texto: compartidas %.2f µs / compiladas cada vez %.2f µs = %.3f (meta <= 0.1)\n", compartidas * 1000,
                cada_vez * 1000, compartidas / cada_vez);
  benchmark::Shutdown();
  return 0;
}
