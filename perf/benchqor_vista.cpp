// The lab view with 50 stored runs and a public database of 1,000 community rows, in one run of the program
// that also lists 500 games: the time from a click on the side bar's BenchQor entry (from another view) to the
// drawn results and community rows, against the time from a click on the library entry to its drawn grid (goal:
// at most 1.5×). The two alternate over rounds so that a slow moment of the shared machine does not land on one
// side only. Run under a virtual display: perf/benchqor_vista.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "../tests/comun/arbol.h"
#include "../tests/e2e/conductor.h"
#include "../tests/e2e/pagina.h"
#include "../tests/nucleo/temporal.h"
#include "casa_steam.h"
#include "con_biblioteca.h"
#include "mediana.h"

namespace zidivur {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using perf::mediana;

constexpr int juegos = 500, runs = 50, filas_comunidad = 1000;

// One stored run as the lab writes it on a 16-core machine: every series filled.
json::Valor run_lab(int i) {
  json::Valor datos = json::Valor::array();
  const char* ids[] = {"cpu.comprimir.1", "cpu.comprimir.n", "cpu.resumenes.1", "cpu.resumenes.n", "cpu.fisica.1",
                       "cpu.fisica.n", "cpu.logica.1", "cpu.logica.n", "cpu.juego.1", "cpu.juego.n",
                       "cpu.vectorial.1", "cpu.vectorial.n", "cpu.un_nucleo", "cpu.todos", "cpu.mhz_1",
                       "cpu.entre_nucleos", "cpu.entre_nucleos_max", "ram.lectura", "ram.escritura", "ram.copia",
                       "ram.latencia", "ram.latencia_carga", "ram.l1", "ram.l2", "ram.l3", "gpu.vram.lectura",
                       "gpu.vram.escritura", "gpu.vram.latencia", "gpu.tflops", "gpu.1080p.fps", "gpu.1440p.fps",
                       "gpu.4k.fps", "gpu.1080p.fps_1", "gpu.1440p.fps_1", "gpu.4k.fps_1"};
  int k = 0;
  for (const char* id : ids)
    datos.push_back({{"id", id}, {"valor", 100.0 + i * 3 + k++ * 17.5}, {"ruido", 0.8}, {"unidad", "pts"},
                     {"menos_mejor", std::string(id).find("latencia") != std::string::npos}});
  json::Valor nucleos = json::Valor::array(), matriz = json::Valor::array();
  for (int n = 0; n < 16; ++n) {
    nucleos.push_back({{"n", n}, {"clase", n < 8 ? 1 : 0}, {"puntos", 900.0 + n * 7 + i}, {"mhz", 5200 + n * 10}});
    json::Valor fila = json::Valor::array();
    for (int m = 0; m < 16; ++m)
      fila.push_back(n == m ? 0.0 : (n < 8) == (m < 8) ? 18.5 + (n + m) % 5 : 70.25 + (n + m) % 9);
    matriz.push_back(fila);
  }
  json::Valor curva = json::Valor::array(), curva_gpu = json::Valor::array(), ancho = json::Valor::array(),
              escalado = json::Valor::array();
  for (int p = 0; p < 17; ++p)
    curva.push_back({16u << p, 0.9 + p * p * 0.4});
  for (int p = 0; p < 15; ++p)
    curva_gpu.push_back({16u << p, 20.0 + p * p * 2});
  for (int h = 1; h <= 32; h *= 2) {
    ancho.push_back({h, 20.0 * std::min(h, 4)});
    escalado.push_back({h, 1000.0 * std::min(h, 16)});
  }
  json::Valor gpu = json::Valor::array();
  for (const char* r : {"1080p", "1440p", "4k"})
    gpu.push_back({{"id", r}, {"fps", 144.5}, {"fps_1", 110.25}, {"fps_01", 90.5}});
  json::Valor ajustes = json::Valor::array();
  for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
           {"PPT", "200 W"}, {"RAM", "6000"}, {"RAM de fábrica", "6000"}, {"tCL-tRCD-tRP-tRAS", "30-36-36-76"},
           {"Módulos", "2 × KF560C30-32"}, {"FCLK", "2000"}, {"VRAM MHz", std::to_string(2500 + i % 5 * 50)},
           {"Driver", "Mesa 25.0"}, {"PCIe", "4.0 x16"}})
    ajustes.push_back({a, b});
  return {{"fecha", 1760000000 - i * 86400}, {"version", 3}, {"version_gpu", 2}, {"zidivur", "26.11.0"},
          {"etiqueta", "Prueba " + std::to_string(i)}, {"repeticiones", 3}, {"cpu_modelo", "AMD Ryzen 9 7950X 16-Core Processor"},
          {"gpu_modelo", "AMD Radeon RX 7900 XTX"}, {"hilos", 32}, {"ram_texto", "32 GB DDR5-6000"},
          {"instrucciones", "avx512"}, {"puntos", {{"total", 1500 + i}, {"cpu", 1600 + i}, {"ram", 1100}, {"gpu", 1700}}},
          {"datos", datos}, {"escalado", escalado}, {"nucleos", nucleos}, {"entre_nucleos", matriz}, {"curva", curva},
          {"ancho_hilos", ancho}, {"gpu", gpu}, {"curva_gpu", curva_gpu}, {"ajustes", ajustes},
          {"avisos", json::Valor::array({{{"id", "variacion"}, {"n", 2.5}}})}, {"valida", true}, {"enviada", false},
          {"no_mejora", false}, {"mejor", false}};
}

// The same home as Play Qor's benchmark, with the lab's history and the public database beside the library.
struct Casa : perf::CasaSteam {
  Casa() : CasaSteam(juegos) {
    const auto datos = casa / "datos/com.corvalen.zidivur";
    json::Valor h = json::Valor::array();
    for (int i = 0; i < runs; ++i)
      h.push_back(run_lab(i));
    prueba::escribir(datos / "benchlab.json", json::compacto(h));
    sqlite3* bd = nullptr;
    sqlite3_open((datos / "CorvalenZidiVur.db").c_str(), &bd);
    const std::string sql =
        "BEGIN; CREATE TABLE meta(key TEXT, value TEXT);"
        "INSERT INTO meta VALUES('generated_at','2026-12-01T00:00:00Z'),('lab_version','3');"
        "CREATE TABLE bench_runs(position INTEGER);"
        "CREATE TABLE lab_runs(position INTEGER, nickname TEXT, os TEXT, laptop INTEGER, total INTEGER, cpu_score INTEGER,"
        " ram_score INTEGER, gpu_score INTEGER, cpu_model TEXT, gpu_model TEXT, ram_gb INTEGER, ram_type TEXT,"
        " ram_mts INTEGER, data TEXT, settings TEXT, warnings TEXT);"
        "WITH RECURSIVE i(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM i WHERE x < " + std::to_string(filas_comunidad) + ")"
        "INSERT INTO lab_runs SELECT x, 'Jugador ' || x, 'linux', x % 7 = 0, 3000 - x, 2900 - x, 1500 - x % 300,"
        " 3100 - x, 'AMD Ryzen 9 ' || (7000 + x % 9 * 100) || 'X', 'AMD Radeon RX ' || (6000 + x % 30 * 100) || ' XT', 32,"
        " 'DDR5', 6000, '{\"cpu.un_nucleo\":' || (2000 + x) || ',\"cpu.todos\":' || (30000 + x) || ',\"ram.lectura\":' ||"
        " (60.5 + x % 20) || ',\"cpu.mhz_1\":' || (5000 + x % 900) || '}',"
        " '[[\"PPT\",\"200 W\"],[\"RAM\",\"6000\"],[\"tCL-tRCD-tRP-tRAS\",\"30-36-36-76\"],[\"VRAM MHz\",\"2500\"]]', '[]' FROM i;"
        "COMMIT;";
    sqlite3_exec(bd, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(bd);
  }
};

// In the page: from an action to the second animation frame after `listo()` holds. Milliseconds, as a number.
std::string cronometro(const std::string& accion, const std::string& listo) {
  return std::string(prueba::buscar_js) + "const fin = arguments[arguments.length - 1];"
         "const listo = () => " + listo + ";"
         "const t0 = performance.now();" + accion + ";"
         "const mirar = () => listo() ? requestAnimationFrame(() => requestAnimationFrame(() => fin(performance.now() - t0)))"
         "  : requestAnimationFrame(mirar);"
         "requestAnimationFrame(mirar);";
}

std::string clic_lateral(const std::string& entrada) {
  return "[...document.querySelectorAll('button.opcion-lateral')].find((b) => b.textContent.trim().startsWith('" + entrada +
         "'))?.click()";
}

const std::string en_biblioteca = "buscar('article[data-juego]').length > 0";
const std::string en_bench = "document.querySelector('[data-vista=bench] [data-prueba=resultados] header') !== null &&"
                             " document.querySelector('[data-vista=bench] [data-prueba=fila-hall]') !== null";

double numero(const json::Valor& v) { return v.is_number() ? v.get<double>() : -1; }

}  // namespace
}  // namespace zidivur

int main() {
  using namespace zidivur;
  Casa casa;
  prueba::Conductor c;
  if (!perf::abrir_con_biblioteca(c, ZIDIVUR_PROGRAMA, juegos))
    return 1;
  prueba::PaginaPrincipal pagina(c);
  // Each side starts from the same other view, its own drawing gone.
  const auto desde_otra_vista = [&](const std::string& script, const std::string& listo) {
    pagina.ir_a("Mi resumen");
    if (c.esperar_texto(std::string(prueba::buscar_js) + "return (" + en_biblioteca + ") || document.querySelector("
                        "'[data-vista=bench]') ? '' : 'fuera';")
            .empty())
      return -1.0;
    return numero(c.ejecutar_async(cronometro(script, listo)));
  };
  const auto bench = [&] { return desde_otra_vista(clic_lateral("BenchQor"), en_bench); };
  const auto biblioteca = [&] { return desde_otra_vista(clic_lateral("Biblioteca"), en_biblioteca); };
  // Warm: each side's module and first round.
  if (bench() < 0 || biblioteca() < 0) {
    std::cerr << "[perf] una de las vistas no llegó a pintarse\n";
    return 1;
  }
  bench();
  const auto filas = c.ejecutar("return document.querySelectorAll('[data-prueba=fila-hall]').length;");
  std::cout << "[perf] filas de la comunidad dibujadas: " << json::compacto(filas) << "\n";

  const char* rondas_texto = std::getenv("ZIDIVUR_RONDAS_VISTA");
  const int rondas = rondas_texto ? std::max(1, std::atoi(rondas_texto)) : 7;
  std::vector<double> de_bench, de_biblioteca;
  for (int i = 0; i < rondas; ++i) {
    const auto uno = [&](bool b) {
      const double ms = b ? bench() : biblioteca();
      std::cout << "[perf] " << (b ? "BenchQor desde la barra" : "biblioteca desde la barra") << ": " << ms << " ms\n";
      if (ms > 0)
        (b ? de_bench : de_biblioteca).push_back(ms);
    };
    uno(i % 2 == 0);
    uno(i % 2 != 0);
  }
  // A round that found no page (the program gone) leaves the figure out: a benchmark of a program that fell is
  // no figure.
  const bool entera = static_cast<int>(de_bench.size()) == rondas && static_cast<int>(de_biblioteca.size()) == rondas;
  c.terminar();
  if (!entera) {
    std::cerr << "[perf] faltan rondas: " << de_bench.size() << " de BenchQor y " << de_biblioteca.size()
              << " de la biblioteca de " << rondas << "\n";
    return 1;
  }
  std::cout << "[perf] hasta la vista pintada (mediana): BenchQor " << mediana(de_bench) << " ms, biblioteca "
            << mediana(de_biblioteca) << " ms, proporción " << mediana(de_bench) / mediana(de_biblioteca)
            << " (meta ≤ 1.5)\n";
  return 0;
}
