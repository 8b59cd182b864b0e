// The "Opciones" dialog in the real program, once in English and once in Spanish, on the shared fixture home:
// Steam games with copies of their saves and a GOG game through Heroic. Opened from the sidebar, every section
// pictured and measured at 1366×768 and 1024×768 (the dialog inside the window, each control reachable by
// scrolling inside the dialog); a store hidden leaves the library; copies per game reach the copy settings'
// file and the RozoVaz view; a new copies folder chosen in the desktop's folder dialog receives the copies and
// leaves the old one empty; the other language reaches the whole page and the tray's menu.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <regex>

#include "../comun/arbol.h"
#include "../comun/hogar.h"
#include "../nucleo/temporal.h"
#include "../tiendas/casa_tiendas.h"
#include "../ubicaciones/arbol.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"
#include "dialogos.h"
#include "ventanas.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using prueba::PaginaOpciones;
using prueba::tamano_de_ventana;

std::string cadena(const std::string& s) { return json::compacto(json::Valor(s)); }

// The labels of the tray icon's menu, as the desktop's panel reads them: the menu the program exports on the
// session bus (com.canonical.dbusmenu), in order, separators left out; "" when it cannot be read.
std::string menu_de_la_bandeja() {
  auto dueno = proceso::ejecutar({.argumentos = {"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                                 "--object-path", "/org/freedesktop/DBus", "--method",
                                                 "org.freedesktop.DBus.GetNameOwner", "com.corvalen.zidivur"},
                                  .limite = 10s});
  std::smatch m;
  if (!dueno || !std::regex_search(dueno->salida, m, std::regex("'(:[0-9.]+)'")))
    return "";
  auto menu = proceso::ejecutar({.argumentos = {"gdbus", "call", "--session", "--dest", m[1].str(), "--object-path",
                                                "/org/ayatana/NotificationItem/zidivur/Menu", "--method",
                                                "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]"},
                                 .limite = 10s});
  if (!menu || !menu->exito())
    return "";
  std::string r;
  const std::regex etiqueta("'label': <'([^']*)'>");
  for (std::sregex_iterator i(menu->salida.begin(), menu->salida.end(), etiqueta), fin; i != fin; ++i)
    r += (r.empty() ? "" : "|") + (*i)[1].str();
  return r;
}


struct Idioma {
  const char* locale;
  const char* codigo;
  const char* otro;  // the language chosen in the dialog
  const char* opciones;          // the sidebar entry
  const char* limite;            // the RozoVaz view's line for three copies per game
  const char* titulo_carpeta;    // the folder dialog's title
  const char* bandeja;           // the tray menu in this language
  const char* bandeja_otro;      // and in the other one
  const char* palabra_otro;      // a word the page shows only in the other language
  const char* palabra;           // and its word in this one
};

void PrintTo(const Idioma& i, std::ostream* os) { *os << i.codigo; }

const Idioma idiomas[] = {
    {"en_US.UTF-8", "en", "es", "Options", "Up to 3 per game", "Folder where your save copies are kept",
     "Open Corvalen ZidiVur|Quit", "Abrir Corvalen ZidiVur|Salir", "Biblioteca", "Library"},
    {"es_ES.UTF-8", "es", "en", "Opciones", "Hasta 3 por juego", "Carpeta donde guardar las copias de tus partidas",
     "Abrir Corvalen ZidiVur|Salir", "Open Corvalen ZidiVur|Quit", "Library", "Biblioteca"},
};

const char* const secciones[] = {"general", "biblioteca", "jugar", "rozovaz", "mando",
                                 "chat",    "rendimiento", "pc",   "datos",   "test"};

class CasaOpciones : public testing::Test {
 protected:
  void preparar(const char* locale) {
    variables = prueba::entorno_del_programa(casa, locale, false);
    prueba::terminar_programas(programa);
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true})");
    // Two Steam games whose save folders the user added, and a GOG game installed through Heroic.
    prueba::arbol(casa / "partidas", {"luna/slot1.sav=luna", "teselas/save.dat=teselas"});
    const auto ahora = static_cast<std::int64_t>(std::time(nullptr));
    (void)hogar.juego_steam(4242, "Moon Garden", "Moon Garden", false, ahora - 3600);
    (void)hogar.juego_steam(4343, "Star Tiles", "Star Tiles", false, ahora - 7200);
    const auto heroic = casa / "config" / "heroic";
    prueba::carpeta_heroic(heroic);
    fs::create_directories(casa / "j" / "celeste");
    prueba::escribir_archivo(heroic / "gog_store/installed.json",
                             json::compacto({{"installed", {{{"appName", "111"},
                                                             {"install_path", (casa / "j/celeste").string()}}}}}));
    prueba::store_cache(heroic, "gog_library.json", json::Valor::array({prueba::elemento_cache("111", "Celeste", true)}));
    prueba::escribir(datos / "rozovaz.json",
                     json::bonito(json::Valor{{"carpeta", copias.string()},
                                              {"manuales",
                                               {{"steam:4242", json::Valor::array({(casa / "partidas/luna").string()})},
                                                {"steam:4343", json::Valor::array({(casa / "partidas/teselas").string()})}}}}));
  }
  void TearDown() override { prueba::terminar_programas(programa); }

  // Every section, one after the other, measured in the window as it is (see PaginaOpciones::medir); each
  // pictured into the tests' output folder under `prefijo` when one is given.
  void medir_secciones(prueba::Conductor& c, PaginaOpciones& opciones, const std::string& prefijo = "") {
    prueba::PaginaPrincipal pagina(c);
    for (const auto* s : secciones) {
      SCOPED_TRACE(s);
      ASSERT_TRUE(opciones.seccion(s));
      const auto m = opciones.medir();
      EXPECT_EQ(m.value("caja", false), true) << json::compacto(m);
      EXPECT_GT(m.value("controles", 0), 0) << json::compacto(m);
      EXPECT_EQ(m.value("fuera", json::Valor::array()), json::Valor::array()) << json::compacto(m);
      EXPECT_EQ(m.value("anchas", json::Valor::array()), json::Valor::array()) << json::compacto(m);
      if (!prefijo.empty()) {
        // Pictured from the top of the section, where a user lands.
        c.ejecutar(std::string("const d = ") + PaginaOpciones::raiz + "?.closest('[role=dialog]');"
                   "d?.querySelectorAll('*').forEach((e) => { if (e.scrollTop) e.scrollTop = 0; }); return '';");
        EXPECT_TRUE(pagina.captura(salida / (prefijo + s + ".png")));
      }
    }
  }

  // Archives per game folder under a copies folder.
  static std::map<std::string, int> archivos(const fs::path& carpeta) {
    std::map<std::string, int> r;
    std::error_code ec;
    for (const auto& d : fs::directory_iterator(carpeta, ec))
      for (const auto& f : fs::directory_iterator(d.path(), ec))
        if (f.path().extension() == ".zip")
          ++r[d.path().filename().string()];
    return r;
  }
  // Every file left under a folder, however deep.
  static int archivos_dentro(const fs::path& carpeta) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(carpeta, ec))
      n += e.is_regular_file() ? 1 : 0;
    return n;
  }

  prueba::Hogar hogar;
  const fs::path casa = hogar.casa();
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  const fs::path copias = casa / "Copias";
  const std::string programa = ZIDIVUR_PROGRAMA;
  const fs::path salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
};

class Opciones : public CasaOpciones, public testing::WithParamInterface<Idioma> {
 protected:
  void SetUp() override { preparar(GetParam().locale); }
};

TEST_P(Opciones, CadaSeccionCabeYSusCambiosLleganAlProgramaYALaPagina) {
  const auto& idioma = GetParam();
  const std::string codigo = idioma.codigo;
  prueba::PortalDeCarpetas portal;
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  prueba::PaginaBiblioteca biblioteca(c);
  ASSERT_EQ(biblioteca.tarjetas(3), "Celeste:sustituto|Moon Garden:sustituto|Star Tiles:sustituto");
  ASSERT_TRUE(pagina.en_idioma(codigo, idioma.palabra));
  // Copies made beforehand, as each game's "Respaldar" makes them.
  for (const auto* id : {"steam:4242", "steam:4242", "steam:4343"}) {
    const auto r = c.invocar("rozovaz_respaldar", {{"id", id}});
    ASSERT_EQ(r.value("ok", false), true) << json::compacto(r);
  }
  const std::map<std::string, int> hechas{{"Moon Garden", 2}, {"Star Tiles", 1}};
  ASSERT_EQ(archivos(copias), hechas);

  pagina.ir_a(idioma.opciones);
  PaginaOpciones opciones(c);
  ASSERT_TRUE(opciones.abierto());

  // Each section at 1366×768, pictured (1024×768 needs a screen of that size: see PantallaPequena below).
  ASSERT_TRUE(tamano_de_ventana(1366, 768));
  ASSERT_TRUE(prueba::hasta([&] { return c.ejecutar("return innerWidth + 'x' + innerHeight;") == "1366x768"; }, 10s))
      << json::compacto(c.ejecutar("return innerWidth + 'x' + innerHeight;"));
  medir_secciones(c, opciones, "opciones-" + codigo + "-");

  // Each part below opens the dialog on its section when it is not open and closes it at its end; a part whose
  // step fails ends there and the next one still runs.
  const auto en_seccion = [&](const char* id) {
    if (!opciones.abierto(0s))
      pagina.ir_a(idioma.opciones);
    return opciones.abierto() && opciones.seccion(id);
  };
  const auto ajustes = [&] { return json::parsear(prueba::leer(datos / "rozovaz.json")).value_or(json::Valor()); };

  // A store hidden in "Biblioteca": the library no longer lists its game.
  [&] {
    ASSERT_TRUE(en_seccion("biblioteca"));
    ASSERT_TRUE(opciones.pulsar("[data-fila=tiendas] [data-tienda=gog] [role=switch]"));
    ASSERT_TRUE(opciones.cerrar());
    EXPECT_EQ(biblioteca.tarjetas(2), "Moon Garden:sustituto|Star Tiles:sustituto");
  }();

  // Three copies per game: the copy settings' file keeps it and the RozoVaz view tells it.
  [&] {
    ASSERT_TRUE(en_seccion("rozovaz"));
    ASSERT_TRUE(opciones.pulsar("[data-fila=copias_por_juego] [data-valor='3']"));
    EXPECT_TRUE(prueba::hasta([&] { return ajustes().value("copias_por_juego", -1) == 3; }, 10s))
        << prueba::leer(datos / "rozovaz.json");
    ASSERT_TRUE(opciones.cerrar());
    pagina.ir_a("RozoVaz");
    ASSERT_TRUE(pagina.muestra_vista("rozovaz"));
    EXPECT_FALSE(c.esperar_texto("const v = document.querySelector('[data-vista=rozovaz]');"
                                 "return v?.textContent.includes(" + cadena(idioma.limite) + ") ? 'sí' : '';")
                     .empty());
  }();

  // A new copies folder chosen in the desktop's dialog: the copies move there, the old folder is left empty.
  [&] {
    const auto destino = casa / "Otro disco";
    fs::create_directories(destino);
    const auto nueva = destino / "Corvalen ZidiVur";
    ASSERT_TRUE(en_seccion("rozovaz"));
    pagina.escuchar_evento("rozovaz_mover");
    ASSERT_TRUE(opciones.pulsar("[data-accion=cambiar-carpeta]"));
    ASSERT_TRUE(portal.responder(idioma.titulo_carpeta, destino));
    EXPECT_TRUE(prueba::hasta([&] { return archivos(nueva) == hechas && archivos_dentro(copias) == 0; }, 60s))
        << archivos(nueva).size() << " games in the new folder, " << archivos_dentro(copias)
        << " files left in the old one";
    // The page was told how far the move went, up to its end.
    EXPECT_NE(pagina.esperar_evento("rozovaz_mover", "d.total > 0 && d.hechos === d.total", 10s), "");
    EXPECT_TRUE(prueba::hasta([&] { return ajustes().value("carpeta", "") == nueva.string(); }, 10s))
        << prueba::leer(datos / "rozovaz.json");
    EXPECT_TRUE(prueba::hasta(
        [&] { return opciones.texto("[data-fila=carpeta_copias]").find(nueva.string()) != std::string::npos; }, 10s))
        << opciones.texto("[data-fila=carpeta_copias]");
  }();
  if (opciones.abierto(0s))
    ASSERT_TRUE(opciones.cerrar());

  // The other language, chosen in "General": the whole page follows, the open dialog too, and so does the tray.
  EXPECT_EQ(menu_de_la_bandeja(), idioma.bandeja);
  ASSERT_TRUE(en_seccion("general"));
  ASSERT_TRUE(opciones.pulsar(std::string("[data-fila=idioma] [data-valor='") + idioma.otro + "']"));
  EXPECT_FALSE(c.esperar_texto("const t = document.body.innerText;"
                               "return document.documentElement.lang === " + cadena(idioma.otro) +
                               " && t.includes(" + cadena(idioma.palabra_otro) + ") && !t.includes(" +
                               cadena(idioma.palabra) + ") ? 'sí' : '';")
                   .empty())
      << json::compacto(c.ejecutar("return document.documentElement.lang + ' ' + document.body.innerText.slice(0, 400);"));
  EXPECT_TRUE(opciones.abierto());
  EXPECT_TRUE(prueba::hasta([&] { return menu_de_la_bandeja() == idioma.bandeja_otro; }, 10s)) << menu_de_la_bandeja();
  EXPECT_TRUE(pagina.captura(salida / ("opciones-" + codigo + "-a-" + idioma.otro + ".png")));
}

INSTANTIATE_TEST_SUITE_P(EnCadaIdioma, Opciones, testing::ValuesIn(idiomas),
                         [](const testing::TestParamInfo<Idioma>& i) { return std::string(i.param.codigo); });

// On a 1024×768 screen (the smallest the program supports: its window may then be narrower than its usual
// minimum) the window takes the whole screen and every section fits, in English and then in Spanish. Only on
// such a screen: elsewhere the window cannot be made that small.
class PantallaPequena : public CasaOpciones {
 protected:
  void SetUp() override { preparar("en_US.UTF-8"); }
};

TEST_F(PantallaPequena, CadaSeccionCabeEnAmbosIdiomas) {
  const auto raiz = proceso::ejecutar({.argumentos = {"xwininfo", "-root"}, .limite = 10s});
  ASSERT_TRUE(raiz && raiz->exito());
  if (raiz->salida.find("Width: 1024\n") == std::string::npos || raiz->salida.find("Height: 768\n") == std::string::npos)
    GTEST_SKIP() << "needs a 1024x768 screen";
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  ASSERT_FALSE(pagina.version().empty());
  ASSERT_TRUE(tamano_de_ventana(1024, 768));
  ASSERT_TRUE(prueba::hasta([&] { return c.ejecutar("return innerWidth + 'x' + innerHeight;") == "1024x768"; }, 10s))
      << json::compacto(c.ejecutar("return innerWidth + 'x' + innerHeight;"));
  PaginaOpciones opciones(c);
  pagina.ir_a("Options");
  ASSERT_TRUE(opciones.abierto());
  medir_secciones(c, opciones);
  ASSERT_TRUE(opciones.seccion("general"));
  ASSERT_TRUE(opciones.pulsar("[data-fila=idioma] [data-valor='es']"));
  ASSERT_TRUE(pagina.en_idioma("es", "Biblioteca"));
  medir_secciones(c, opciones);
  EXPECT_TRUE(pagina.captura(salida / "opciones-es-1024.png"));
}

// A start on this small screen after a run on a 1920 × 1080 one: the window the state file remembers (1766 × 994)
// comes back inside the screen, its own buttons (it has no frame) on it.
TEST_F(PantallaPequena, LaVentanaDeUnaPantallaMayorCabeEnEsta) {
  const auto raiz = proceso::ejecutar({.argumentos = {"xwininfo", "-root"}, .limite = 10s});
  ASSERT_TRUE(raiz && raiz->exito());
  if (raiz->salida.find("Width: 1024\n") == std::string::npos || raiz->salida.find("Height: 768\n") == std::string::npos)
    GTEST_SKIP() << "needs a 1024x768 screen";
  fs::create_directories(casa / "config" / "com.corvalen.zidivur");
  prueba::escribir(casa / "config" / "com.corvalen.zidivur" / ".window-state.json",
                   R"({"main": {"ancho": 1766, "alto": 994, "x": 77, "y": 41, "maximizada": false}})");
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  ASSERT_FALSE(pagina.version().empty());
  std::optional<prueba::Geometria> g;
  EXPECT_TRUE(prueba::hasta(
      [&] {
        g = prueba::geometria_ventana("Corvalen ZidiVur");
        return g && g->x >= 0 && g->y >= 0 && g->x + g->ancho <= 1024 && g->y + g->alto <= 768;
      },
      10s))
      << (g ? std::to_string(g->ancho) + "x" + std::to_string(g->alto) + "+" + std::to_string(g->x) + "+" +
                  std::to_string(g->y)
            : std::string("no window"));
  // The page's own window buttons lie inside it.
  EXPECT_EQ(c.ejecutar("const b = [...document.querySelectorAll('button')].filter((e) =>"
                       "  e.getBoundingClientRect().right > innerWidth + 0.5);"
                       "return 'fuera ' + b.length;"),
            "fuera 0");
  EXPECT_TRUE(pagina.captura(salida / "ventana-restaurada-1024.png"));
}

}  // namespace
}  // namespace zidivur
