// Anonymising 20 failure reports of 8,000 characters (stack texts full of paths under the home folder, the
// login name and the host name), against a plain case-insensitive search of the same texts for the same
// values, in the same run. At the end the ratio is printed; the goal is at most 3.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "comunidad/envios/fallos.h"
#include "informe.h"

namespace {

using namespace zidivur;

// Built once and returned by reference, so both benchmarks read the very same texts.
const std::vector<std::string>& informes() {
  static const std::vector<std::string> r = [] {
    std::vector<std::string> v;
    for (int i = 0; i < 20; ++i) {
      std::string s;
      // Restarts for each report, so the twenty texts are equal.
      int linea = 0;
      while (s.size() < 8000) {
        // The login appears as lucia, LUCIA and Lucia, so a search that minds case would miss two
        // of the three.
        s += "    at Componente" + std::to_string(linea) + " (file:///home/lucia/.local/share/juego/app.js:" +
             std::to_string(100 + linea) + ":17) por LUCIA en C:\\Users\\Lucia\\AppData\\x ";
        if (linea % 5 == 0)
          s += "montado en /run/media/otra/Disco/juegos/ y en /var/home/pedro/saves ";
        ++linea;
      }
      // The loop stops only after passing 8,000, so the excess is cut, perhaps in the middle of a
      // path.
      s.resize(8000);
      v.push_back(std::move(s));
    }
    return v;
  }();
  return r;
}

// The values overlap: /home/lucia also matches lucia and /home/, so one path can count three times
// in the plain search.
std::vector<std::string> valores() {
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  // host is zero-filled and its last byte kept out of the call, so it ends in a null even when the
  // name is cut.
  return {"/home/lucia", "lucia", host, "\\users\\", "/home/", "/var/home/", "/run/media/"};
}

void BM_Anonimizar(benchmark::State& s) {
  for (auto _ : s)
    for (const auto& t : informes()) {
      auto r = comunidad::anonimizar_informe(t);
      benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_Anonimizar)->Unit(benchmark::kMillisecond)->UseRealTime();

// Folds ASCII letters only; bytes of accented UTF-8 characters must match exactly.
bool igual_sin_caso(char a, char b) {
  const auto baja = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return baja(a) == baja(b);
}

void BM_BusquedaPlana(benchmark::State& s) {
  const auto v = valores();
  for (auto _ : s)
    for (const auto& t : informes()) {
      // Each of the seven values gets its own pass over the text, resuming after the whole match,
      // so matches of one value never overlap.
      std::size_t encontrados = 0;
      for (const auto& x : v)
        for (auto it = t.begin(); (it = std::search(it, t.end(), x.begin(), x.end(), igual_sin_caso)) != t.end();
             it += static_cast<std::ptrdiff_t>(x.size()))
          ++encontrados;
      benchmark::DoNotOptimize(encontrados);
    }
}
BENCHMARK(BM_BusquedaPlana)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The environment is set before either benchmark runs, so home and login are the ones written in
// the texts whatever the machine.
int main(int argc, char** argv) {
  ::setenv("HOME", "/home/lucia", 1);
  ::setenv("USER", "lucia", 1);
  ::unsetenv("USERPROFILE");
  ::unsetenv("USERNAME");
  ::unsetenv("COMPUTERNAME");
  benchmark::Initialize(&argc, argv);
  perf::Informe informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = perf::sin_figuras(informe))
    return *estado;
  // Only the divisor needs to be above zero.
  const double a = informe.mediana("BM_Anonimizar"), b = informe.mediana("BM_BusquedaPlana");
  if (b > 0)
    std::printf("anonimizar %8.3f ms / búsqueda plana %8.3f ms = %.2f (meta <= 3)\n", a, b, a / b);
  benchmark::Shutdown();
  return 0;
}
