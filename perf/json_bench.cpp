// Reading one object of 160,000 members (4 MB, the shape of a large launcher cache) with json::parsear, which
// keeps the members' order, against nlohmann::json::parse of the same bytes, which sorts them in a tree, in
// the same run. At the end the ratio ordered / tree is printed; the goal is at most 1.5.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "nucleo/json.h"
#include "informe.h"

namespace {

using namespace zidivur;

const std::string& texto() {
  static const std::string t = [] {
    std::string s = "{";
    for (int i = 0; i < 160'000; ++i) {
      // Keys in a scattered order, as ids in another program's file are.
      const unsigned clave = static_cast<unsigned>(i) * 2654435761u;
      s += (i ? ",\"" : "\"") + std::to_string(clave) + "-juego\":" + std::to_string(i * 7);
    }
    s += "}";
    return s;
  }();
  return t;
}

void BM_Ordenado(benchmark::State& s) {
  const auto& t = texto();
  for (auto _ : s) {
    auto v = json::parsear(t);
    if (!v || v->size() != 160'000)
      s.SkipWithError("lectura incorrecta");
    benchmark::DoNotOptimize(v);
  }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * t.size()));
}
BENCHMARK(BM_Ordenado)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Arbol(benchmark::State& s) {
  const auto& t = texto();
  for (auto _ : s) {
    auto v = nlohmann::json::parse(t);
    benchmark::DoNotOptimize(v);
  }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * t.size()));
}
BENCHMARK(BM_Arbol)->Unit(benchmark::kMillisecond)->UseRealTime();

class Informe : public zidivur::perf::ConFallos {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConFallos::ReportRuns(runs);
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        suma[r.run_name.function_name] += r.GetAdjustedRealTime(), ++veces[r.run_name.function_name];
    for (const auto& [nombre, total] : suma)
      ms[nombre] = total / veces[nombre];
  }
  // The mean over the repetitions.
  std::map<std::string, double> suma, ms;
  std::map<std::string, int> veces;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("objeto de %zu bytes\n", texto().size());
  Informe informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = zidivur::perf::sin_figuras(informe))
    return *estado;
  const auto a = informe.ms.find("BM_Ordenado"), b = informe.ms.find("BM_Arbol");
  if (a != informe.ms.end() && b != informe.ms.end() && b->second > 0)
    std::printf("%-12s %8.2f ms / %-10s %8.2f ms = %.2f (meta <= 1.5)\n", a->first.c_str(), a->second,
                b->first.c_str(), b->second, a->second / b->second);
  benchmark::Shutdown();
  return 0;
}
