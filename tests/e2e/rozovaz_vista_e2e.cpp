// The RozoVaz view in the real program: the shared fixture home with Steam games whose save folders the user added, two copies
// of one game made beforehand; the view lists the games with their copies (pictured), and "Respaldar todo"
// writes one new archive for every game that has saves.
#include <gtest/gtest.h>
#include <signal.h>

#include <ctime>
#include <fstream>
#include <optional>
#include <thread>
#include <map>

#include "../comun/arbol.h"
#include "../comun/hogar.h"
#include "../nucleo/temporal.h"
#include "../ubicaciones/arbol.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The view as a user meets it; its markup is known here only.
class PaginaRozovaz {
 public:
  explicit PaginaRozovaz(prueba::Conductor& c) : c_(c) {}

  // Once the list shows this many rows: each row's name and its copies text, in order, joined by "|".
  std::string filas(int cuantas) {
    return c_.esperar_texto(
        "const l = document.querySelector('[data-vista=rozovaz] [data-filas]');"
        "if (!l || Number(l.dataset.filas) !== " + std::to_string(cuantas) + ") return '';"
        "const as = [...l.querySelectorAll('article[data-fila]')];"
        // Only once every cover drew (its image, or the card drawn from the name), so a picture shows them.
        "const dibujada = (a) => { const i = a.querySelector('img[alt]');"
        "  return i ? i.complete && i.naturalWidth > 0 : !!a.querySelector('div[role=img]'); };"
        "if (!as.every(dibujada)) return '';"
        "return as.map((a) => a.getAttribute('aria-label') + ':' +"
        "  a.querySelector('[data-prueba=copias]').textContent).join('|');",
        60s);
  }

  // Waits until the rows read exactly so (the list follows the summary's refreshes).
  bool filas_son(int cuantas, const std::string& esperado) {
    const auto fin = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < fin) {
      if (filas(cuantas) == esperado)
        return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }

  // A picture once what the page last changed has been painted (two frames later).
  bool captura(prueba::PaginaPrincipal& pagina, const fs::path& destino) {
    c_.ejecutar_async("const listo = arguments[arguments.length - 1];"
                      "requestAnimationFrame(() => requestAnimationFrame(() => listo('')));");
    return pagina.captura(destino);
  }

  // Clicks the view's button that reads this text; false when none is drawn or it stays disabled.
  bool pulsar(const std::string& texto) {
    return !c_.esperar_texto("const b = [...document.querySelectorAll('[data-vista=rozovaz] button')]"
                             ".find((b) => b.textContent.trim() === " + json::compacto(json::Valor(texto)) + ");"
                             "if (!b || b.disabled) return ''; b.click(); return 'sí';")
                .empty();
  }

 private:
  prueba::Conductor& c_;
};

struct JuegoCasa {
  std::string app;
  std::string nombre;
  std::string partidas;  // the folder the user added for its saves ("" for none)
  std::int64_t hace;     // seconds since Steam last saw it played
};

class RozovazVista : public testing::Test {
 protected:
  void SetUp() override {
    // The shared fixture home gives HOME and Steam; the program's own folders go inside it too.
    variables = prueba::entorno_del_programa(casa, "es_ES.UTF-8", false);
    terminar_restos();
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true})");
    // Saves: two games with files, one whose folder is empty, and a game with no save folder at all.
    prueba::arbol(casa / "partidas", {"luna/slot1.sav=luna", "luna/perfil/opciones.ini=x=1", "teselas/save.dat=teselas",
                                      "vacio/"});
    json::Valor manuales = json::Valor::object();
    const auto ahora = static_cast<std::int64_t>(std::time(nullptr));
    for (const auto& j : juegos) {
      (void)hogar.juego_steam(static_cast<std::uint32_t>(std::stoul(j.app)), j.nombre, j.nombre, false, ahora - j.hace);
      if (!j.partidas.empty())
        manuales["steam:" + j.app] = json::Valor::array({(casa / "partidas" / j.partidas).string()});
    }
    // The copies go to a folder of the fixture, and the saves are the folders above.
    prueba::escribir(datos / "rozovaz.json",
                     json::bonito(json::Valor{{"carpeta", copias.string()}, {"manuales", manuales}}));
  }
  void TearDown() override { terminar_restos(); }

  void terminar_restos() { prueba::terminar_programas(programa); }

  // Archives per game folder of the copies folder.
  std::map<std::string, int> archivos() const {
    std::map<std::string, int> r;
    std::error_code ec;
    for (const auto& d : fs::directory_iterator(copias, ec))
      for (const auto& f : fs::directory_iterator(d.path(), ec))
        if (f.path().extension() == ".zip")
          ++r[d.path().filename().string()];
    return r;
  }

  prueba::Hogar hogar;
  const fs::path casa = hogar.casa();
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  const fs::path copias = casa / "Copias";
  // Played two hours ago, a day and two hours ago (no copy since: the view warns), three days ago, a week ago.
  const std::vector<JuegoCasa> juegos = {{"4242", "Moon Garden", "luna", 2 * 3600},
                                         {"4343", "Star Tiles", "teselas", 26 * 3600},
                                         {"4444", "Empty Cove", "vacio", 3 * 86400},
                                         {"4545", "No Saves Here", "", 7 * 86400}};
  const std::string programa = ZIDIVUR_PROGRAMA;
  const fs::path salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
};

TEST_F(RozovazVista, LaVistaMuestraLasCopiasDeCadaJuegoYRespaldarTodoHaceUnaPorJuegoConPartidas) {
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  prueba::PaginaBiblioteca biblioteca(c);
  // The library is known once the grid shows the games.
  ASSERT_FALSE(biblioteca.tarjetas(4).empty());
  // Two copies of Moon Garden made beforehand, as its "Respaldar" button makes them.
  for (int i = 0; i < 2; ++i) {
    const auto r = c.invocar("rozovaz_respaldar", {{"id", "steam:4242"}});
    ASSERT_EQ(r.value("ok", false), true) << json::compacto(r);
  }
  ASSERT_EQ(archivos(), (std::map<std::string, int>{{"Moon Garden", 2}}));

  pagina.ir_a("RozoVaz");
  ASSERT_TRUE(pagina.muestra_vista("rozovaz"));
  PaginaRozovaz vista(c);
  // Every game with a save folder is listed, the empty one too; the game without any is not.
  EXPECT_EQ(vista.filas(3), "Moon Garden:2 copias|Star Tiles:Sin copia|Empty Cove:Sin copia");
  EXPECT_FALSE(c.esperar_texto("return document.querySelector('[data-vista=rozovaz] [role=alert]')?.textContent ?? '';")
                   .empty());
  EXPECT_TRUE(vista.captura(pagina, salida / "rozovaz-es.png"));

  ASSERT_TRUE(vista.pulsar("Respaldar todo"));
  EXPECT_EQ(pagina.aviso(), "Copia de 2 juegos hecha");
  // One new archive per game with saves; nothing for the empty folder.
  EXPECT_EQ(archivos(), (std::map<std::string, int>{{"Moon Garden", 3}, {"Star Tiles", 1}}));
  // A summary refresh still running when the last copy landed is followed by one more, so the rows catch up.
  EXPECT_TRUE(vista.filas_son(3, "Moon Garden:3 copias|Star Tiles:1 copia|Empty Cove:Sin copia")) << vista.filas(3);
  EXPECT_TRUE(vista.captura(pagina, salida / "rozovaz-es-respaldado.png"));
}

// Two games whose saves pass the large-saves limit, played in the real program and closed: their automatic
// copies are withheld and the page asks, once no game runs. "Copiar igualmente" makes the copy; "No copiar
// este juego" is remembered in the copy settings.
TEST_F(RozovazVista, UnJuegoDePartidasGrandesSePreguntaAlCerrarloYLaRespuestaSeCumple) {
  prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true, "cerrar_ventana_al_jugar": false})");
  // 300 MiB of saves each, as sparse files: measured by their length, read as zeros.
  for (const auto* carpeta : {"luna", "teselas"}) {
    const auto grande = casa / "partidas" / carpeta / "mundo.dat";
    ASSERT_TRUE(std::ofstream(grande).good());
    fs::resize_file(grande, 300u << 20);
  }
  // Each game's program is a copy of `sleep` in its install folder, where the session watcher finds it.
  auto programa_de = [&](const std::string& carpeta) {
    const auto exe = hogar.steamapps() / "common" / carpeta / "juego";
    fs::copy_file("/bin/sleep", exe, fs::copy_options::overwrite_existing);
    return exe.string();
  };
  const auto luna = programa_de("Moon Garden"), teselas = programa_de("Star Tiles");

  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  prueba::PaginaBiblioteca biblioteca(c);
  ASSERT_FALSE(biblioteca.tarjetas(4).empty());
  pagina.escuchar_evento("jugando");
  {
    // A session counts from a minute on; the two end a few watcher ticks apart, so each is its own close.
    std::optional<prueba::Hijo> primero(std::in_place, std::vector<std::string>{luna, "600"});
    prueba::Hijo segundo(std::vector<std::string>{teselas, "600"});
    ASSERT_NE(pagina.esperar_evento("jugando", "d.en_marcha.length === 2", 60s), "");
    std::this_thread::sleep_for(62s);
    primero.reset();
    ASSERT_NE(pagina.esperar_evento("jugando", "d.en_marcha.length === 1 && Array.isArray(d.terminada)", 60s), "");
    // While a game runs the question waits.
    std::this_thread::sleep_for(8s);
    EXPECT_EQ(json::compacto(c.ejecutar("return document.querySelector('[data-prueba=grandes]') ? 'sí' : '';")), R"("")");
  }
  auto pregunta = [&](const std::string& juego) {
    return !c.esperar_texto("const d = document.querySelector('[role=dialog]');"
                            "return d && d.querySelector('[data-prueba=grandes]') && d.textContent.includes(" +
                                    json::compacto(json::Valor(juego)) + ") ? 'sí' : '';",
                            90s)
                .empty();
  };
  auto pulsar = [&](const std::string& texto) {
    return !c.esperar_texto("const b = [...document.querySelectorAll('[role=dialog] button')]"
                            ".find((b) => b.textContent.trim() === " + json::compacto(json::Valor(texto)) + ");"
                            "if (!b) return ''; b.click(); return 'sí';")
                .empty();
  };
  // Every toast the page shows from here on, kept: the copy's own notice soon replaces the answer's.
  c.ejecutar("window.__avisos = []; new MutationObserver(() => {"
             "  const t = document.querySelector('[role=status]')?.textContent;"
             "  if (t && window.__avisos.at(-1) !== t) window.__avisos.push(t);"
             "}).observe(document.body, {subtree: true, childList: true, characterData: true}); return '';");
  auto aviso = [&](const std::string& texto) {
    return !c.esperar_texto("return window.__avisos.includes(" + json::compacto(json::Valor(texto)) + ") ? 'sí' : '';")
                .empty();
  };
  ASSERT_TRUE(pregunta("Moon Garden"));
  EXPECT_NE(c.ejecutar("return document.querySelector('[role=dialog]').textContent;").get<std::string>().find(
                "Lo que se copia de Moon Garden ocupa 300 MB."),
            std::string::npos);
  ASSERT_TRUE(pulsar("Copiar igualmente"));
  EXPECT_TRUE(aviso("Copiando las partidas de Moon Garden…"));
  const auto fin = std::chrono::steady_clock::now() + 120s;
  while (archivos()["Moon Garden"] < 1 && std::chrono::steady_clock::now() < fin)
    std::this_thread::sleep_for(500ms);
  EXPECT_EQ(archivos(), (std::map<std::string, int>{{"Moon Garden", 1}}));

  ASSERT_TRUE(pregunta("Star Tiles"));
  ASSERT_TRUE(pulsar("No copiar este juego"));
  EXPECT_TRUE(aviso("Star Tiles: sin copias automáticas (puedes hacerlas a mano en su ficha)"));
  const auto ajustes = json::parsear(prueba::leer(datos / "rozovaz.json"));
  ASSERT_TRUE(ajustes);
  EXPECT_EQ((*ajustes)["sin_auto"], json::Valor::array({"steam:4343"}));
  EXPECT_EQ((*ajustes)["grandes_si"], json::Valor::array({"steam:4242"}));
  EXPECT_FALSE(archivos().contains("Star Tiles"));
}

}  // namespace
}  // namespace zidivur
