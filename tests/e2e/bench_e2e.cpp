// The lab history and the nickname through the page's bridge, on the real program and a data folder an
// earlier version could have left: seven runs written compact, some without the newer keys and one with a key
// no version writes any more, and a nickname file without the sent nickname. No page shows them yet, so the
// commands are called as the page will call them.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <climits>
#include <optional>
#include <set>
#include <thread>

#include <sqlite3.h>

#include "../comun/arbol.h"
#include "conductor.h"
#include "dialogos.h"
#include "entorno.h"
#include "pagina.h"

namespace zidivur {
namespace {
namespace fs = std::filesystem;

// The keys of a stored run, in the order every run is written.
const std::vector<std::string> claves_lab = {
    "fecha",  "version", "version_gpu", "zidivur", "etiqueta", "repeticiones", "cpu_modelo", "gpu_modelo",
    "hilos",  "ram_texto", "piezas", "instrucciones", "puntos", "datos", "escalado", "nucleos", "entre_nucleos",
    "curva",  "ancho_hilos", "gpu", "curva_gpu", "ajustes", "avisos", "valida", "enviada", "no_mejora", "mejor"};

std::vector<std::string> claves(const json::Valor& objeto) {
  std::vector<std::string> r;
  for (const auto& [k, v] : objeto.items())
    r.push_back(k);
  return r;
}

// What the display's clipboard holds as `tipo`, asked as another program would (the transfer in pieces
// included, as a large image comes); none when nothing of that type is offered within the limit.
std::optional<std::string> portapapeles(const char* tipo) {
  Display* d = XOpenDisplay(nullptr);
  if (!d)
    return std::nullopt;
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(d, w, PropertyChangeMask);
  const Atom clip = XInternAtom(d, "CLIPBOARD", False), objetivo = XInternAtom(d, tipo, False),
             prop = XInternAtom(d, "ZIDIVUR_PRUEBA", False), incr = XInternAtom(d, "INCR", False);
  XConvertSelection(d, clip, objetivo, prop, w, CurrentTime);
  XFlush(d);
  const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const auto esperar = [&](int tipo_ev, XEvent& ev) {
    while (std::chrono::steady_clock::now() < fin) {
      while (XPending(d)) {
        XNextEvent(d, &ev);
        if (ev.type == tipo_ev && (tipo_ev != PropertyNotify || (ev.xproperty.atom == prop && ev.xproperty.state == PropertyNewValue)))
          return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  const auto leer = [&](Atom& tipo_leido) {
    int formato = 0;
    unsigned long n = 0, resto = 0;
    unsigned char* datos = nullptr;
    std::string r;
    if (XGetWindowProperty(d, w, prop, 0, LONG_MAX / 4, True, AnyPropertyType, &tipo_leido, &formato, &n, &resto, &datos) == Success && datos) {
      r.assign(reinterpret_cast<char*>(datos), n * static_cast<unsigned long>(formato / 8));
      XFree(datos);
    }
    return r;
  };
  std::optional<std::string> r;
  XEvent ev;
  if (esperar(SelectionNotify, ev) && ev.xselection.property != None) {
    Atom tipo_leido = None;
    std::string trozo = leer(tipo_leido);
    if (tipo_leido != incr) {
      r = std::move(trozo);
    } else {
      std::string todo;
      while (esperar(PropertyNotify, ev)) {
        trozo = leer(tipo_leido);
        if (trozo.empty()) {
          r = std::move(todo);
          break;
        }
        todo += trozo;
      }
    }
  }
  XDestroyWindow(d, w);
  XCloseDisplay(d);
  return r;
}

class CasaBench : public testing::Test {
 protected:
  void SetUp() override {
    variables = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
    prueba::terminar_programas(programa);
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    prueba::escribir(datos / "general.json", R"j({"bandeja": false, "bienvenida": true})j");
    // Newest first, as the lab stores them; two runs share a date (a clock set back).
    prueba::escribir(
        datos / "benchlab.json",
        R"j([{"fecha":1733000000,"version":3,"version_gpu":2,"zidivur":"26.9.0","repeticiones":3,"valida":true,)j"
        R"j("puntos":{"total":1400,"cpu":1500},"piezas":{"cpu_modelo":"Ryzen 7","gpu_modelo":"RX 7800","ram_gb":32},)j"
        R"j("datos":[{"id":"cpu.todos","valor":41234.5,"ruido":0.5,"unidad":"pts"}],"curva":[[16,0.9]]},)j"
        R"j({"fecha":1732000000,"version":3,"version_gpu":2,"valida":true,"puntos":{"total":1500},"obsoleto":[1,2]},)j"
        R"j({"fecha":1731000000,"version":3,"version_gpu":2,"valida":true,"puntos":{"total":1300}},)j"
        R"j({"fecha":1731000000,"version":3,"version_gpu":2,"valida":false,"puntos":{"total":9000}},)j"
        R"j({"fecha":1720000000,"version":2,"valida":true,"puntos":{"total":800},"etiqueta":"viejo"},)j"
        R"j({"fecha":1710000000,"version":2,"valida":true,"puntos":{"total":700},"mejor":true},)j"
        R"j({"fecha":1700000000,"version":1,"valida":false}])j");
    prueba::escribir(datos / "bench_ajustes.json", R"j({"apodo":"Lunara"})j");
  }
  void TearDown() override { prueba::terminar_programas(programa); }

  std::vector<std::uint64_t> fechas(const json::Valor& lista) const {
    std::vector<std::uint64_t> r;
    for (const auto& l : lista)
      r.push_back(l["fecha"].get<std::uint64_t>());
    return r;
  }
  json::Valor en_disco(const char* nombre) const {
    return json::parsear(prueba::leer(datos / nombre)).value_or(json::Valor());
  }

  prueba::CarpetaTemporal casa;
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  const std::string programa = ZIDIVUR_PROGRAMA;
};

TEST_F(CasaBench, LosCincoComandosLeenYReescribenElHistorialYElApodo) {
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  ASSERT_FALSE(pagina.version().empty());
  const auto original = prueba::leer(datos / "benchlab.json");

  // The history as read: every key of every run in its order, the best of each pair of versions marked anew.
  auto r = c.invocar("benchlab_historial", json::Valor::object());
  ASSERT_EQ(r.value("ok", false), true) << json::compacto(r);
  const auto& lista = r["v"];
  ASSERT_EQ(lista.size(), 7u);
  for (const auto& l : lista)
    EXPECT_EQ(claves(l), claves_lab);
  std::vector<bool> mejor;
  for (const auto& l : lista)
    mejor.push_back(l["mejor"].get<bool>());
  EXPECT_EQ(mejor, (std::vector<bool>{false, true, false, false, true, false, false}));
  EXPECT_EQ(lista[0]["puntos"], json::parsear(R"({"total":1400,"cpu":1500,"ram":null,"gpu":null})").value());
  EXPECT_EQ(prueba::leer(datos / "benchlab.json"), original);  // reading writes nothing

  // A label: trimmed, cut to 40 characters, on the first run of that date only; the file rewritten whole.
  r = c.invocar("benchlab_etiqueta", {{"fecha", 1731000000},
                                      {"etiqueta", "  Con el disipador nuevo y la pasta térmica recién puesta  "}});
  ASSERT_EQ(r.value("ok", false), true) << json::compacto(r);
  EXPECT_EQ(r["v"][2]["etiqueta"], "Con el disipador nuevo y la pasta térmic");
  EXPECT_EQ(r["v"][3]["etiqueta"], "");
  auto archivo = en_disco("benchlab.json");
  ASSERT_EQ(archivo.size(), 7u);
  for (const auto& l : archivo)
    EXPECT_EQ(claves(l), claves_lab);  // the key no version writes is gone, the missing ones are there
  EXPECT_EQ(archivo, r["v"]);
  const auto texto = prueba::leer(datos / "benchlab.json");
  EXPECT_TRUE(texto.starts_with("[\n  {\n    \"fecha\": 1733000000,\n    \"version\": 3,\n")) << texto.substr(0, 80);
  EXPECT_NE(texto.find("\"curva\": [\n      [\n        16,\n        0.9\n      ]\n    ],"), std::string::npos);
  EXPECT_FALSE(texto.ends_with("\n"));

  // Deleting a date removes both runs of it and marks the best again.
  r = c.invocar("benchlab_borrar", {{"fecha", 1731000000}});
  ASSERT_EQ(r.value("ok", false), true) << json::compacto(r);
  EXPECT_EQ(fechas(r["v"]), (std::vector<std::uint64_t>{1733000000, 1732000000, 1720000000, 1710000000, 1700000000}));
  EXPECT_EQ(en_disco("benchlab.json"), r["v"]);
  r = c.invocar("benchlab_borrar", {{"fecha", 1732000000}});  // the best of version 3
  ASSERT_EQ(r.value("ok", false), true);
  EXPECT_TRUE(r["v"][0]["mejor"].get<bool>());
  // A date that is not a whole number touches nothing.
  const auto antes = prueba::leer(datos / "benchlab.json");
  r = c.invocar("benchlab_borrar", {{"fecha", -3}});
  EXPECT_EQ(json::compacto(r),
            R"j({"ok":false,"e":"invalid args `fecha` for command `benchlab_borrar`: invalid value: integer `-3`, expected u64"})j");
  r = c.invocar("benchlab_borrar", json::Valor::object());
  EXPECT_EQ(r.value("ok", true), false);
  EXPECT_EQ(prueba::leer(datos / "benchlab.json"), antes);

  // The nickname: read, cleaned, stored with the sent one kept.
  EXPECT_EQ(json::compacto(c.invocar("bench_apodo", json::Valor::object())), R"j({"ok":true,"v":"Lunara"})j");
  r = c.invocar("bench_apodo_cambiar", {{"apodo", "  <Ana>   López²!!\t"}});
  EXPECT_EQ(json::compacto(r), R"j({"ok":true,"v":"Ana López²"})j");
  EXPECT_EQ(prueba::leer(datos / "bench_ajustes.json"), "{\n  \"apodo\": \"Ana López²\",\n  \"enviado\": null\n}");
  EXPECT_EQ(json::compacto(c.invocar("bench_apodo", json::Valor::object())), R"j({"ok":true,"v":"Ana López²"})j");
  EXPECT_FALSE(fs::exists(datos / "benchlab.json.dañado"));
}

// The view itself on that history and a public database with community rows: the newest run compared with
// the next older one, the history folded to three, the evolution chart, an explicit comparison and the
// community column, whose nickname that is markup is drawn as its characters.
TEST_F(CasaBench, LaVistaMuestraElHistorialLaComparacionYLaComunidad) {
  sqlite3* bd = nullptr;
  ASSERT_EQ(sqlite3_open((datos / "CorvalenZidiVur.db").c_str(), &bd), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(bd,
                         "CREATE TABLE meta(key TEXT, value TEXT);"
                         "INSERT INTO meta VALUES('generated_at','2026-12-01T00:00:00Z'),('lab_version','3');"
                         "CREATE TABLE bench_runs(position INTEGER);"
                         "CREATE TABLE lab_runs(position INTEGER, nickname TEXT, os TEXT, total INTEGER, cpu_score INTEGER,"
                         " ram_score INTEGER, gpu_score INTEGER, cpu_model TEXT, gpu_model TEXT, data TEXT);"
                         "INSERT INTO lab_runs VALUES(1,'<img src=x onerror=alert(1)>','linux',1900,1800,1500,2100,"
                         "'AMD Ryzen 7 9800X3D 8-Core Processor','AMD Radeon RX 9070 XT','{\"cpu.mhz_1\":5600}'),"
                         "(2,'Ana','windows',1450,1400,1000,1500,'Intel Core i5-13600K','NVIDIA GeForce RTX 4070',NULL);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(bd);
  const fs::path salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  ASSERT_FALSE(pagina.version().empty());
  c.ejecutar("window.resizeTo?.(1600, 1000); return '';");
  pagina.ir_a("BenchQor");
  ASSERT_TRUE(pagina.muestra_vista("bench"));
  // The newest run, set against the next older one.
  EXPECT_EQ(c.esperar_texto("const h = document.querySelector('[data-prueba=resultados] header')?.textContent ?? '';"
                            "return h.includes('comparada con «') ? 'sí' : '';"),
            "sí");
  const auto filas = c.esperar_texto("const f = document.querySelectorAll('[data-prueba=fila-historial]');"
                                     "return f.length ? String(f.length) : '';");
  EXPECT_EQ(filas, "3");
  EXPECT_FALSE(c.esperar_texto("return document.querySelector('[data-prueba=evolucion] svg') ? 'sí' : '';").empty());
  EXPECT_TRUE(pagina.captura(salida / "bench-vista.png"));
  // "Ver las otras 4", then the oldest valid run as the explicit comparison.
  c.ejecutar("[...document.querySelectorAll('button')].find((b) => b.textContent === 'Ver las otras 4')?.click(); return '';");
  EXPECT_EQ(c.esperar_texto("const f = document.querySelectorAll('[data-prueba=fila-historial]');"
                            "return f.length === 7 ? '7' : '';"),
            "7");
  c.ejecutar("const f = [...document.querySelectorAll('[data-prueba=fila-historial]')];"
             "[...f[4].querySelectorAll('button')].find((b) => b.textContent === 'Comparar')?.click(); return '';");
  EXPECT_EQ(c.esperar_texto("const h = document.querySelector('[data-prueba=resultados] header')?.textContent ?? '';"
                            "return h.includes('comparada con «viejo»') ? 'sí' : '';"),
            "sí");
  EXPECT_TRUE(pagina.captura(salida / "bench-comparacion.png"));
  // The community column: both rows, the nickname as its characters and no element made of it.
  const auto hall = c.esperar_texto("const f = [...document.querySelectorAll('[data-prueba=fila-hall]')];"
                                    "return f.length === 2 ? f[0].textContent : '';");
  EXPECT_NE(hall.find("<img src=x onerror=alert(1)>"), std::string::npos) << hall;
  EXPECT_EQ(c.ejecutar("return document.querySelectorAll('img[src=\"x\"]').length;"), json::Valor(0));
  c.ejecutar("document.querySelector('[data-prueba=comunidad]')?.scrollIntoView(); return '';");
  EXPECT_TRUE(pagina.captura(salida / "bench-comunidad.png"));

  // The share card saved through the desktop's dialog, answered with the keyboard as a person would.
  const auto destino = casa / "tarjeta.png";
  ASSERT_TRUE(pagina.pulsar("Guardar una imagen con tu resultado"));
  ASSERT_TRUE(prueba::responder_dialogo_de_guardar("Guardar la imagen", destino));
  EXPECT_EQ(c.esperar_texto("return document.querySelector('[role=status]')?.textContent ?? '';"), "Guardada");
  ASSERT_TRUE(prueba::hasta([&] { return fs::exists(destino) && fs::file_size(destino) > 1000; }, std::chrono::seconds(10)));
  EXPECT_EQ(prueba::leer(destino).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  fs::copy_file(destino, salida / "bench-tarjeta.png", fs::copy_options::overwrite_existing);

  // "Copiar imagen", clicked by the driver as a person clicks (the clipboard wants the user's gesture): the
  // same card as a PNG on the display's clipboard for the next program that pastes.
  // After "Guardada" has gone (3.5 s).
  ASSERT_EQ(c.esperar_texto("return document.querySelector('[data-prueba=resultados] [role=status]') ? '' : 'fuera';"), "fuera");
  ASSERT_TRUE(c.clic("[data-prueba=resultados] header button[title^='Copiar una imagen']"));
  EXPECT_EQ(c.esperar_texto("return document.querySelector('[data-prueba=resultados] [role=status]')?.textContent ?? '';"),
            "Copiada: pégala con Ctrl+V");
  const auto copiada = portapapeles("image/png");
  ASSERT_TRUE(copiada.has_value()) << "no image on the clipboard";
  EXPECT_GT(copiada->size(), 1000u);
  EXPECT_EQ(copiada->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

// The community's own column on eight rows: the hall dialog with the user's would-be slot, two rows chosen
// with "+" and the side-by-side comparison they open beside the user's best run, its charts included.
TEST_F(CasaBench, ElHallAbreSuDialogoYLaComparacionDeVarias) {
  sqlite3* bd = nullptr;
  ASSERT_EQ(sqlite3_open((datos / "CorvalenZidiVur.db").c_str(), &bd), SQLITE_OK);
  std::string filas;
  // Totals 2400 down to 1000 by 200: the user's best valid total of this lab version, 1500, would be sixth.
  for (int i = 0; i < 8; ++i) {
    const int total = 2400 - i * 200;
    filas += std::string(i ? "," : "") + "(" + std::to_string(i + 1) + ",'Jugador " + std::to_string(i + 1) + "','" +
             (i % 2 ? "linux" : "windows") + "'," + std::to_string(total) + "," + std::to_string(total - 100) +
             ",1000,1500,'AMD Ryzen 7 9800X3D 8-Core Processor','AMD Radeon RX 9070 XT',"
             "'{\"cpu.mhz_1\":5150,\"ram.latencia\":" + std::to_string(60 + i) + "}',"
             "'[[\"PPT\",\"162 W\"],[\"FCLK\",\"2000\"]]','{\"threads\":[[1,100],[2,190],[4,360],[8," +
             std::to_string(700 - i * 10) + "]]}')";
  }
  ASSERT_EQ(sqlite3_exec(bd,
                         ("CREATE TABLE meta(key TEXT, value TEXT);"
                          "INSERT INTO meta VALUES('generated_at','2026-12-01T00:00:00Z'),('lab_version','3');"
                          "CREATE TABLE bench_runs(position INTEGER);"
                          "CREATE TABLE lab_runs(position INTEGER, nickname TEXT, os TEXT, total INTEGER, cpu_score INTEGER,"
                          " ram_score INTEGER, gpu_score INTEGER, cpu_model TEXT, gpu_model TEXT, data TEXT, settings TEXT,"
                          " curves TEXT);"
                          "INSERT INTO lab_runs VALUES" + filas + ";")
                             .c_str(),
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(bd);
  const fs::path salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  ASSERT_FALSE(pagina.version().empty());
  c.ejecutar("window.resizeTo?.(1600, 1000); return '';");
  pagina.ir_a("BenchQor");
  ASSERT_TRUE(pagina.muestra_vista("bench"));
  EXPECT_EQ(c.esperar_texto("return document.querySelector('[data-prueba=puesto]')?.textContent ?? '';"),
            "Con tu prueba estarías en el puesto 6 de 9.");
  EXPECT_EQ(c.esperar_texto("return String(document.querySelectorAll('[data-prueba=fila-hall]').length);"), "5");
  c.ejecutar("[...document.querySelectorAll('button')].find((b) => b.textContent === 'Ver los 8')?.click(); return '';");
  // The dialog: every row on one page, the dashed slot before the sixth.
  EXPECT_EQ(c.esperar_texto("const d = document.querySelector('[data-dialogo=hall]');"
                            "const h = d?.querySelector('[data-prueba=hueco]');"
                            "return h && h.nextElementSibling?.dataset.puesto === '6' ? h.textContent : '';"),
            "Aquí estarías tú (puesto 6)");
  EXPECT_EQ(c.esperar_texto("return document.querySelector('[data-dialogo=hall] [data-prueba=pagina]')?.textContent ?? '';"),
            "Página 1 de 1");
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(pagina.pulsar("Añadir a la comparación"));
  EXPECT_EQ(c.esperar_texto("return document.querySelector('[data-prueba=elegidas]')?.textContent ?? '';"),
            "Elegidas: #1 Jugador 1, #2 Jugador 2");
  EXPECT_TRUE(pagina.captura(salida / "bench-hall.png"));
  c.ejecutar("[...document.querySelectorAll('[data-dialogo=hall] button')].find((b) => b.textContent === 'Ver comparación')"
             "?.click(); return '';");
  // The best run and both rows side by side, headed by the stored nickname once it has loaded; the rows'
  // scaling charted beside the run's empty one.
  EXPECT_EQ(c.esperar_texto("const c = [...document.querySelectorAll('[data-dialogo=comparar] thead th')].slice(1)"
                            ".map((x) => x.querySelector('span')?.textContent).join(' | ');"
                            "return c.startsWith('Lunara') ? c : '';"),
            "Lunara · Sin etiqueta | Jugador 1 | Jugador 2");
  EXPECT_EQ(c.esperar_texto("const g = document.querySelector('[data-dialogo=comparar] svg[aria-label=\"Escalado por hilos\"]');"
                            "return g ? String(g.querySelectorAll('polyline').length) : '';"),
            "2");
  EXPECT_EQ(c.ejecutar("return document.querySelector('[data-dialogo=comparar] [data-fila=pt] [data-mejor] span')?.textContent;"),
            json::Valor("2400"));
  c.ejecutar("document.querySelector('[data-dialogo=comparar] figure')?.scrollIntoView({ block: 'center' }); return '';");
  EXPECT_TRUE(pagina.captura(salida / "bench-varias.png"));
}

}  // namespace
}  // namespace zidivur
