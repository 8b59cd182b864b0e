// The save-location rows of 400 installed games (each with an install folder, a save folder the user added,
// its settings and saves a few levels deep) against one plain walk of the same trees with the same depth
// limit (four levels), in the same run. The rows are the only disk work of a forced contribution cycle: the
// rest reads a handful of small files. At the end the ratio is printed; the goal is at most 2.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "carpeta_bench.h"
#include "comunidad/rutas/rutas.h"
#include "informe.h"
#include "nucleo/archivos.h"
#include "tiendas/juego.h"
#include "ubicaciones/ajustes_copias.h"

namespace {

using namespace zidivur;
namespace fs = std::filesystem;

constexpr int n_juegos = 400;

void escribir(const fs::path& p, std::string_view texto) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << texto;
}

struct Arbol {
  perf::CarpetaBench carpeta{"rutas"};
  std::vector<json::Valor> juegos;
  std::vector<fs::path> raices;

  Arbol() {
    ::setenv("HOME", carpeta.ruta().c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    json::Valor manuales = json::Valor::object();
    for (int i = 0; i < n_juegos; ++i) {
      const auto base = carpeta.ruta() / "Juegos" / ("Juego " + std::to_string(i));
      const auto instalacion = base / "instalado";
      escribir(instalacion / "juego.exe", "MZ");
      escribir(instalacion / "datos/nivel.pak", "x");
      const auto partidas = base / "partidas";
      escribir(partidas / "Perfil/saves/slot1.dat", "x");
      escribir(partidas / "Perfil/saves/slot2.dat", "x");
      escribir(partidas / "Perfil/Config/opciones.ini", "x");
      escribir(partidas / "Otra/Mas/Honda/registro.txt", "x");
      tiendas::Juego j;
      j.id = "steam:" + std::to_string(100000 + i);
      j.tienda = tiendas::Tienda::steam;
      j.id_tienda = std::to_string(100000 + i);
      j.nombre = "Juego " + std::to_string(i);
      j.carpeta = instalacion.string();
      j.instalado = true;
      juegos.push_back(tiendas::a_json(j));
      manuales[j.id] = json::Valor::array({partidas.string()});
      raices.push_back(instalacion);
      raices.push_back(partidas);
    }
    escribir(*archivos::carpeta_datos() / "rozovaz.json", json::compacto(json::Valor{{"manuales", manuales}}));
    ubicaciones::olvidar_ajustes_copias();
  }
};

Arbol& arbol() {
  static Arbol a;
  return a;
}

void BM_FilasDeRutas(benchmark::State& s) {
  auto& a = arbol();
  for (auto _ : s) {
    auto l = comunidad::contribuir_rutas(a.juegos);
    if (l.a.empty() || l.c.empty())
      s.SkipWithError("sin filas");
    benchmark::DoNotOptimize(l);
  }
}
BENCHMARK(BM_FilasDeRutas)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecorridoPlano(benchmark::State& s) {
  auto& a = arbol();
  for (auto _ : s) {
    std::size_t n = 0;
    for (const auto& r : a.raices) {
      std::error_code ec;
      for (fs::recursive_directory_iterator it(r, ec), fin; !ec && it != fin; it.increment(ec)) {
        if (it.depth() >= 3)
          it.disable_recursion_pending();
        n += it->is_regular_file(ec) ? 1 : 0;
      }
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_RecorridoPlano)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  (void)arbol();
  perf::Informe informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = perf::sin_figuras(informe))
    return *estado;
  const double a = informe.mediana("BM_FilasDeRutas"), b = informe.mediana("BM_RecorridoPlano");
  if (b > 0)
    std::printf("filas de %d juegos %8.2f ms / recorrido plano %8.2f ms = %.2f (meta <= 2)\n", n_juegos, a, b, a / b);
  benchmark::Shutdown();
  return 0;
}
