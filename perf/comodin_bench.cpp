// The user's exclusion patterns are matched against every file name a watcher or a copy meets. Patterns
// with many stars must not make a long name expensive: for a fixed pattern the time grows with the name's
// length only (the complexity line of the output should read "N").
#include <benchmark/benchmark.h>

#include <string>

#include "ubicaciones/filtro.h"

namespace {

using zidivur::ubicaciones::coincide_comodin;

// The hardest shapes for a greedy matcher: every star can take the whole name, and the end never matches.
void BM_EstrellasContraUnNombreLargo(benchmark::State& estado) {
  const std::u32string nombre(static_cast<std::size_t>(estado.range(0)), U'a');
  std::u32string patron;
  for (int i = 0; i < 20; ++i)
    patron += U"*a";
  patron += U"*b";
  for (auto _ : estado)
    benchmark::DoNotOptimize(coincide_comodin(patron, nombre));
  estado.SetComplexityN(estado.range(0));
}
BENCHMARK(BM_EstrellasContraUnNombreLargo)->RangeMultiplier(4)->Range(64, 65536)->Complexity();

void BM_TramoLargoTrasUnaEstrella(benchmark::State& estado) {
  const std::u32string nombre(static_cast<std::size_t>(estado.range(0)), U'a');
  const std::u32string patron = U"*" + std::u32string(30, U'a') + U"b";
  for (auto _ : estado)
    benchmark::DoNotOptimize(coincide_comodin(patron, nombre));
  estado.SetComplexityN(estado.range(0));
}
BENCHMARK(BM_TramoLargoTrasUnaEstrella)->RangeMultiplier(4)->Range(64, 65536)->Complexity();

}  // namespace

BENCHMARK_MAIN();
