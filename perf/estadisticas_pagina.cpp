// The community statistics view with 20,000 machines' rows of 60 columns, in one run of the program: a change of
// the hardware tab's filter, from the select's change to the drawn counts, against one plain counting pass over
// the same rows in the same page (every column counted over the rows that match the filter; goal: at most 3×),
// the two alternating over rounds; then a change to a tab already seen and back, against the same plain pass
// (goal: far below it, as nothing is counted again). Run under a virtual display: perf/estadisticas.
#include <iostream>
#include <random>
#include <sstream>

#include "../tests/bd_publica/bd_prueba.h"
#include "../tests/comun/arbol.h"
#include "../tests/e2e/conductor.h"
#include "../tests/e2e/pagina.h"
#include "casa_steam.h"
#include "mediana.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

using perf::mediana;
constexpr int filas = 20000;
constexpr int columnas = 60;

// The hardware tab's items first (so that its selects and cards are columns), then columns of no tab.
const std::vector<std::string> nombres_de_tab = {
    "Procesador (marca)", "Procesador (modelo)", "Núcleos", "Hilos", "Gráfica (marca)", "Gráfica (modelo)",
    "Gráfica (ensamblador)", "Memoria de la gráfica", "RAM", "Tipo de RAM", "Velocidad de RAM", "Latencia CL de la RAM",
    "Velocidad y latencia de la RAM", "Placa base (marca)", "Placa base (modelo)", "Espacio total en discos",
    "Discos NVMe (M.2)", "Discos SSD SATA", "Discos duros (HDD)", "Tipo de equipo", "ZidiVur descargado de"};

std::string sql_de_la_casa() {
  std::vector<std::string> cols = nombres_de_tab;
  for (int i = static_cast<int>(cols.size()); i < columnas; ++i)
    cols.push_back("Columna " + std::to_string(i));
  json::Valor lista = json::Valor::array();
  for (const auto& c : cols)
    lista.push_back(c);
  const auto cita = [](const std::string& s) {
    std::string r = "'";
    for (char ch : s)
      r += ch == '\'' ? std::string("''") : std::string(1, ch);
    return r + "'";
  };
  std::ostringstream sql;
  sql << prueba::esquema_reglas
      << "CREATE TABLE hardware_stats(category TEXT, value TEXT, installations INTEGER, percent REAL, position INTEGER);"
         "CREATE TABLE hardware_rows(data TEXT, position INTEGER);"
         "INSERT INTO meta VALUES ('version', '1'), ('hw_installations', '"
      << filas << "'), ('hw_days', '180'), ('generated_at', '2026-12-01'), ('hw_columns', " << cita(json::compacto(lista))
      << ");BEGIN;";
  for (const auto& c : cols)
    sql << "INSERT INTO hardware_stats VALUES (" << cita(c) << ", 'Valor 0', 1, 100.0, 0);";
  std::mt19937 azar(7);
  for (int f = 0; f < filas; ++f) {
    json::Valor fila = json::Valor::array();
    for (int c = 0; c < columnas; ++c)
      // A few values per column, more for the models: as the community's columns are.
      fila.push_back("Valor " + std::to_string(azar() % (c % 5 == 1 ? 40 : 6)));
    sql << "INSERT INTO hardware_rows VALUES (" << cita(json::compacto(fila)) << ", " << f << ");";
  }
  sql << "COMMIT;";
  return sql.str();
}

// In the page: from an action to the second animation frame after `listo()` holds. Milliseconds.
std::string cronometro(const std::string& accion, const std::string& listo) {
  return "const fin = arguments[arguments.length - 1];"
         "const listo = () => " + listo + ";"
         "const t0 = performance.now();" + accion + ";"
         "const mirar = () => listo() ? requestAnimationFrame(() => requestAnimationFrame(() => fin(performance.now() - t0)))"
         "  : requestAnimationFrame(mirar);"
         "requestAnimationFrame(mirar);";
}

// Sets the hardware tab's graphics brand select to a value, as a user's choice reaches React.
std::string elegir(const std::string& valor) {
  return "const s = [...document.querySelectorAll('[data-prueba=filtros] label')].find((l) => l.textContent.startsWith('Gráfica (marca)'))"
         "?.querySelector('select');"
         "Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, " + json::compacto(json::Valor(valor)) + ");"
         "s.dispatchEvent(new Event('change', {bubbles: true}))";
}

// The match line once it counts `n` machines, in the page's number form.
std::string coincide(int n) {
  return "document.querySelector('[data-prueba=coinciden]')?.textContent.startsWith('Coinciden ' + (" + std::to_string(n) +
         ").toLocaleString('es-ES') + ' de')";
}

double numero(const json::Valor& v) { return v.is_number() ? v.get<double>() : -1; }

}  // namespace
}  // namespace zidivur

int main() {
  using namespace zidivur;
  perf::CasaSteam casa(0);
  const auto datos = casa.casa / "datos/com.corvalen.zidivur";
  prueba::escribir(datos / "hw.json", R"({"gpu_marca": "Valor 1", "ram_gb": 32})");
  prueba::crear_bd(datos / "CorvalenZidiVur.db", sql_de_la_casa());
  prueba::Conductor c;
  if (!c.abrir_sesion({{"binary", std::string(ZIDIVUR_PROGRAMA)}, {"args", json::Valor::array()}})) {
    std::cerr << "[perf] el programa no arrancó\n";
    return 1;
  }
  c.limite_scripts(120s);
  prueba::PaginaPrincipal pagina(c);
  if (pagina.version().empty())
    return 1;
  pagina.ir_a("Estadísticas");
  if (c.esperar_texto("return document.querySelector('[data-vista=estadisticas][data-estado=ok]') ? 'sí' : '';", 120s).empty()) {
    std::cerr << "[perf] la vista no llegó a pintarse\n";
    return 1;
  }
  c.ejecutar("document.querySelector('[data-pestana=hardware]').click(); return '';");
  // The same rows, in the page, for the plain pass.
  const auto leidas = c.ejecutar_async(
      std::string(prueba::abrir_respuesta_js) + "const fin = arguments[arguments.length - 1];"
      "window.webkit.messageHandlers.zidivur.postMessage(JSON.stringify({c: 'estadisticas_hw', a: {}})).then(abrirRespuesta).then((t) => {"
      "  window.__filas = JSON.parse(t).v.datos.filas; fin(window.__filas.length); });");
  if (numero(leidas) != filas) {
    std::cerr << "[perf] filas leídas: " << json::compacto(leidas) << "\n";
    return 1;
  }
  // One plain pass: the rows matching the filter, and every column counted over them.
  const std::string plano =
      "const fin = arguments[arguments.length - 1]; const v = 'Valor 3';"
      "const t0 = performance.now(); const m = window.__filas.filter((f) => f[4] === v);"
      "const cuentas = []; for (let c = 0; c < " + std::to_string(columnas) + "; c++) { const n = new Map();"
      "  for (const f of m) if (f[c] !== null) n.set(f[c], (n.get(f[c]) ?? 0) + 1); cuentas.push(n.size); }"
      "const ms = performance.now() - t0; window.__cuentas = cuentas; fin(ms);";
  const auto cuantas = [&](const std::string& v) {
    return numero(c.ejecutar("return window.__filas.filter((f) => f[4] === " + json::compacto(json::Valor(v)) + ").length;"));
  };
  const auto filtro = [&](const std::string& v) {
    return numero(c.ejecutar_async(cronometro(elegir(v), coincide(static_cast<int>(cuantas(v))))));
  };
  // Warm: the module, the first filter and the plain pass.
  filtro("Valor 2");
  c.ejecutar_async(plano);

  std::vector<double> de_filtro, de_plano, de_pestana;
  for (int i = 0; i < 7; ++i) {
    const std::string v = "Valor " + std::to_string(i % 2 ? 3 : 4);
    const auto uno = [&](bool f) {
      const double ms = f ? filtro(v) : numero(c.ejecutar_async(plano));
      std::cout << "[perf] " << (f ? "cambio del filtro" : "pasada plana") << ": " << ms << " ms\n";
      if (ms > 0)
        (f ? de_filtro : de_plano).push_back(ms);
    };
    uno(i % 2 == 0);
    uno(i % 2 != 0);
    // A tab already seen and back: drawn from what is counted.
    const double ida = numero(c.ejecutar_async(cronometro("document.querySelector('[data-pestana=perifericos]').click()",
                                                          "document.querySelector('[data-pestana=perifericos][aria-selected=true]') !== null")));
    const double vuelta = numero(c.ejecutar_async(cronometro("document.querySelector('[data-pestana=hardware]').click()",
                                                             "document.querySelector('[data-pestana=hardware][aria-selected=true]') !== null && "
                                                             "document.querySelector('[data-prueba=filtros]') !== null")));
    if (i > 0 && vuelta > 0)
      de_pestana.push_back(vuelta);
    std::cout << "[perf] a Periféricos " << ida << " ms, de vuelta a Hardware " << vuelta << " ms\n";
  }
  if (!de_filtro.empty() && !de_plano.empty()) {
    std::cout << "[perf] cambio del filtro con " << filas << " filas y " << columnas << " columnas (mediana): " << mediana(de_filtro)
              << " ms, pasada plana " << mediana(de_plano) << " ms, proporción " << mediana(de_filtro) / mediana(de_plano)
              << " (meta ≤ 3)\n";
    if (!de_pestana.empty())
      std::cout << "[perf] vuelta a una pestaña ya vista (mediana): " << mediana(de_pestana) << " ms, "
                << mediana(de_pestana) / mediana(de_plano) << " veces la pasada plana (sin volver a contar)\n";
  }
  c.terminar();
  return 0;
}
