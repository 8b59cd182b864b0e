// The library as a user meets it: the real program on a home with Steam games, its grid, search and game
// detail, pictured in two languages.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <tuple>

#include "../comun/arbol.h"
#include "../comun/png_azul.h"
#include "../nucleo/temporal.h"
#include "../tiendas/escritor_appinfo.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using prueba::Conductor;
using prueba::PaginaBiblioteca;
using prueba::PaginaPrincipal;

struct AppSteam {
  std::string app;
  std::string nombre;
  bool con_portada;
};

// Installed Steam games; some with their cover in Steam's library cache, the others without any.
const AppSteam apps_casa[] = {
    {"620", "Portal 2", true},       {"570", "Dota 2", false},         {"504230", "Celeste", true},
    {"1145360", "Hades", true},      {"367520", "Hollow Knight", false}, {"220", "Half-Life 2", true},
};

class Biblioteca : public testing::Test {
 protected:
  void SetUp() override {
    variables = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
    terminar_restos();
    ASSERT_TRUE(prueba::esperar_instancia(false));
    const auto datos = casa / "datos" / "com.corvalen.zidivur";
    fs::create_directories(datos);
    // The welcome is done and closing the window ends the program.
    prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true})");
    const auto steam = casa / ".local/share/Steam";
    const std::string png = prueba::png_azul();
    fs::create_directories(steam / "steamapps");
    for (const auto& a : apps_casa) {
      prueba::escribir(steam / "steamapps" / ("appmanifest_" + a.app + ".acf"),
                       "\"AppState\" { \"appid\" \"" + a.app + "\" \"name\" \"" + a.nombre +
                           "\" \"StateFlags\" \"4\" \"installdir\" \"" + a.nombre + "\" }");
      fs::create_directories(steam / "steamapps" / "common" / a.nombre);
      if (a.con_portada) {
        fs::create_directories(steam / "appcache/librarycache" / a.app);
        prueba::escribir(steam / "appcache/librarycache" / a.app / "library_600x900.jpg", png);
      }
    }
  }
  void TearDown() override { terminar_restos(); }

  void terminar_restos() { prueba::terminar_programas(programa); }

  prueba::CarpetaTemporal casa;
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const std::string programa = ZIDIVUR_PROGRAMA;
  const fs::path salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
};

TEST_F(Biblioteca, LaRejillaMuestraCadaJuegoLaBusquedaLaEstrechaYElDetalleSeVeEnDosIdiomas) {
  Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  PaginaPrincipal pagina(c);
  PaginaBiblioteca biblioteca(c);
  ASSERT_FALSE(pagina.version().empty());
  // Sorted by name; covers from Steam's cache, the others drawn from their names.
  const std::string todas =
      "Celeste:portada|Dota 2:sustituto|Hades:portada|Half-Life 2:portada|Hollow Knight:sustituto|Portal 2:portada";
  EXPECT_EQ(biblioteca.tarjetas(6), todas);
  EXPECT_TRUE(pagina.captura(salida / "biblioteca-es.png")) << "captura";

  biblioteca.buscar("ho");
  EXPECT_EQ(biblioteca.tarjetas(1), "Hollow Knight:sustituto");
  biblioteca.buscar("");
  EXPECT_EQ(biblioteca.tarjetas(6), todas);

  ASSERT_TRUE(biblioteca.abrir_juego("Portal 2"));
  biblioteca.pestana("Información");
  EXPECT_FALSE(c.esperar_texto("return document.body.textContent.includes('ID 620') ? 'sí' : '';").empty());
  EXPECT_TRUE(pagina.captura(salida / "detalle-es.png"));
  biblioteca.cerrar_detalle();

  pagina.elegir_idioma_y_recargar("de");
  ASSERT_TRUE(pagina.en_idioma("de", "Bibliothek"));
  EXPECT_EQ(biblioteca.tarjetas(6), todas);
  EXPECT_TRUE(pagina.captura(salida / "biblioteca-de.png"));
  ASSERT_TRUE(biblioteca.abrir_juego("Celeste"));
  biblioteca.pestana("Informationen");
  EXPECT_FALSE(c.esperar_texto("return document.body.textContent.includes('Installiert in') ? 'sí' : '';").empty());
  EXPECT_TRUE(pagina.captura(salida / "detalle-de.png"));
}

// The library's header on a 1366-pixel-wide window with every toggle it can show (games not installed, and one of
// them perhaps of another account): at most two lines, and no control wrapping its own text, in two languages.
TEST_F(Biblioteca, LaCabeceraDeLaBibliotecaCabeEnDosLineasA1366) {
  const auto steam = casa / ".local/share/Steam";
  fs::create_directories(steam / "userdata/12345/config");
  prueba::escribir(steam / "userdata/12345/config/localconfig.vdf", R"("UserLocalConfigStore" { })");
  using prueba::cadena, prueba::objeto;
  auto app = [](const std::string& nombre) {
    return objeto("appinfo", {objeto("common", {cadena("name", nombre), cadena("type", "game")})});
  };
  // Owned and not installed (Steam keeps their library pictures' folders), so listed as not installed and as
  // perhaps another account's.
  for (const auto* id : {"730", "440"})
    fs::create_directories(steam / "appcache/librarycache" / id);
  prueba::escribir(steam / "appcache/appinfo.vdf",
                   prueba::EscritorAppinfo(0x29).app(730, app("Counter-Strike 2")).app(440, app("Team Fortress 2")).bytes());
  const auto config = casa / "config" / "com.corvalen.zidivur";
  fs::create_directories(config);
  prueba::escribir(config / ".window-state.json",
                   R"({"main": {"ancho": 1366, "alto": 740, "x": 0, "y": 0, "maximizada": false}})");
  Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  PaginaPrincipal pagina(c);
  ASSERT_FALSE(pagina.version().empty());
  EXPECT_EQ(c.ejecutar("return window.innerWidth;"), 1366);
  // The rows the header's controls stand in, and the controls whose text does not fit them: taller than one
  // line, or spilling out of their box.
  const std::string medir =
      "const h = document.querySelector('main header');"
      "const es = [...h.querySelectorAll('h1, button, select, input, [data-prueba=listados]')]"
      "  .filter((e) => e.getClientRects().length > 0);"
      "const filas = [];"
      "for (const e of es) { const r = e.getBoundingClientRect();"
      "  if (!filas.some((f) => Math.abs(f - r.top) < r.height / 2)) filas.push(r.top); }"
      "const sinSitio = es.filter((e) => e.getBoundingClientRect().height > 40 || e.scrollWidth > e.clientWidth + 1"
      "  || e.scrollHeight > e.clientHeight + 1).map((e) => e.textContent.slice(0, 30));"
      "const botones = [...h.querySelectorAll('button[aria-pressed]')].length;"
      "return botones === 2 ? JSON.stringify({filas: filas.length, sinSitio}) : '';";
  for (const auto& [idioma, palabra] : {std::pair{"es", "Biblioteca"}, std::pair{"de", "Bibliothek"}}) {
    pagina.guardar_local("zidivur_ajustes", R"({"noInstalados": true, "ocultarDudosos": false})");
    pagina.elegir_idioma_y_recargar(idioma);
    ASSERT_TRUE(pagina.en_idioma(idioma, palabra));
    const auto medida = c.esperar_texto(medir);
    ASSERT_FALSE(medida.empty()) << idioma << ": the header never showed both toggles: "
                                 << json::compacto(c.ejecutar("return document.querySelector('main header')?.textContent + ' | ' + localStorage.getItem('zidivur_ajustes') + ' | ' + window.innerWidth;"));
    const auto m = json::parsear(medida);
    ASSERT_TRUE(m) << medida;
    EXPECT_LE((*m)["filas"].get<int>(), 2) << idioma << ": " << medida;
    EXPECT_TRUE((*m)["sinSitio"].empty()) << idioma << ": " << medida;
    // Nothing of the page lies beyond the window's right edge.
    EXPECT_EQ(c.ejecutar("return document.documentElement.scrollWidth;"), 1366) << idioma;
    EXPECT_TRUE(pagina.captura(salida / ("cabecera-1366-" + std::string(idioma) + ".png")));
  }
}

// A game without a cover has its name drawn on the card; the box of a pending update over the card's bottom
// leaves that name uncovered.
TEST_F(Biblioteca, LaCajaDeActualizacionPendienteNoTapaElNombreDelJuego) {
  // Dota 2 has no cover; its manifest says an update is waiting (installed, update required).
  prueba::escribir(casa / ".local/share/Steam/steamapps/appmanifest_570.acf",
                   R"("AppState" { "appid" "570" "name" "Dota 2" "StateFlags" "6" "installdir" "Dota 2" })");
  Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  PaginaBiblioteca biblioteca(c);
  ASSERT_FALSE(biblioteca.tarjetas(6).empty());
  const auto medida = c.esperar_texto(
      std::string(prueba::buscar_js) +
      "const a = buscar('article[data-juego=\"steam:570\"]')[0];"
      "const caja = a && [...a.querySelectorAll('button')].find((b) => b.textContent.includes('Actualización pendiente'));"
      "const nombre = a && [...a.querySelectorAll('div[role=img] span')].find((s) => s.textContent === 'Dota 2');"
      "if (!caja || !nombre) return '';"
      "const c = caja.getBoundingClientRect(), n = nombre.getBoundingClientRect();"
      "return JSON.stringify({solapa: n.bottom > c.top && n.top < c.bottom, nombre: n.bottom, caja: c.top});",
      60s);
  ASSERT_FALSE(medida.empty()) << "the card never showed its pending update";
  const auto m = json::parsear(medida);
  ASSERT_TRUE(m) << medida;
  EXPECT_FALSE((*m)["solapa"].get<bool>()) << medida;
}

// The library is drawn in a frame of the page (its own document): the frame follows the page's theme, a press
// in it leaves the keyboard focus in the page, and a shortcut pressed in it reaches the page.
TEST_F(Biblioteca, ElMarcoDeLaBibliotecaSigueALaPaginaYLeDevuelveLasTeclas) {
  // Enough games for the frame to scroll.
  for (int i = 0; i < 60; ++i) {
    const auto n = std::to_string(i);
    prueba::escribir(casa / ".local/share/Steam/steamapps" / ("appmanifest_" + std::to_string(300000 + i) + ".acf"),
                     "\"AppState\" { \"appid\" \"" + std::to_string(300000 + i) + "\" \"name\" \"Relleno " + n +
                         "\" \"StateFlags\" \"4\" \"installdir\" \"Relleno " + n + "\" }");
    fs::create_directories(casa / ".local/share/Steam/steamapps/common" / ("Relleno " + n));
  }
  Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  PaginaPrincipal pagina(c);
  PaginaBiblioteca biblioteca(c);
  ASSERT_FALSE(pagina.version().empty());
  ASSERT_FALSE(c.esperar_texto(std::string(prueba::buscar_js) +
                                "return buscar('section[data-juegos=\"66\"]').length ? 'sí' : '';")
                   .empty());
  const std::string marco = "const f = document.querySelector('iframe[data-marco]'); const d = f.contentDocument;"
                            "const w = f.contentWindow; const a = d.querySelector('article[data-juego]');";
  // Styled by the page's sheets, and following a change of theme.
  EXPECT_EQ(c.esperar_texto(marco + "return w.getComputedStyle(a).cursor;"), "pointer");
  c.ejecutar("document.documentElement.dataset.tema = 'medianoche'; return '';");
  EXPECT_EQ(c.esperar_texto(marco + "return d.documentElement.dataset.tema === 'medianoche' ? 'sí' : '';"), "sí");
  // A press on a card is kept from moving the focus; Ctrl+F pressed in the frame focuses the page's search.
  EXPECT_EQ(json::compacto(c.ejecutar(marco + "return a.dispatchEvent(new w.MouseEvent('mousedown', {bubbles: true,"
                                              " cancelable: true, clientX: 5, clientY: 5})) ? 'siguió' : 'retenido';")),
            R"("retenido")");
  EXPECT_EQ(json::compacto(c.ejecutar(marco + "return a.dispatchEvent(new w.KeyboardEvent('keydown', {key: 'f',"
                                              " code: 'KeyF', ctrlKey: true, bubbles: true, cancelable: true}))"
                                              " ? 'siguió' : 'atendido';")),
            R"("atendido")");
  EXPECT_EQ(c.esperar_texto("const e = document.activeElement; return e && e.tagName === 'INPUT' ? e.placeholder : '';"),
            "Buscar un juego… (Ctrl+F)");
  // With nothing focused in the page, its scrolling keys scroll the frame. Each answer: how far the frame is
  // scrolled and how far it can be.
  const auto tecla = [&](const std::string& k) {
    const auto r = c.ejecutar(marco + "document.activeElement.blur();"
                                      "window.dispatchEvent(new KeyboardEvent('keydown', {key: '" + k + "', bubbles: true,"
                                      " cancelable: true})); return [Math.round(w.scrollY),"
                                      " d.documentElement.scrollHeight - w.innerHeight];");
    return r.is_array() && r.size() == 2 ? std::pair{r[0].get<int>(), r[1].get<int>()} : std::pair{-1, -1};
  };
  const auto [al_final, maximo] = tecla("End");
  ASSERT_GT(maximo, 500);
  EXPECT_EQ(al_final, maximo);
  EXPECT_EQ(tecla("Home").first, 0);
  EXPECT_GT(tecla("PageDown").first, 300);
}

// The games played last: the banner shows the latest, the others beside it by their last session, and a click
// opens its detail.
TEST_F(Biblioteca, ElBannerMuestraElUltimoJuegoYAbreSuDetalle) {
  const auto steam = casa / ".local/share/Steam";
  for (const auto& [app, nombre, cuando] : {std::tuple{"504230", "Celeste", "1700000300"},
                                            std::tuple{"1145360", "Hades", "1700000200"},
                                            std::tuple{"620", "Portal 2", "1700000100"}})
    prueba::escribir(steam / "steamapps" / (std::string("appmanifest_") + app + ".acf"),
                     std::string("\"AppState\" { \"appid\" \"") + app + "\" \"name\" \"" + nombre +
                         "\" \"StateFlags\" \"4\" \"installdir\" \"" + nombre + "\" \"LastPlayed\" \"" + cuando + "\" }");
  Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  PaginaPrincipal pagina(c);
  PaginaBiblioteca biblioteca(c);
  ASSERT_FALSE(pagina.version().empty());
  const auto banner = biblioteca.banner();
  // How many small covers fit depends on the window's width; those shown keep their order.
  EXPECT_TRUE(banner == "steam:504230|Continuar jugando|steam:1145360|steam:620" ||
              banner == "steam:504230|Continuar jugando")
      << banner;
  EXPECT_FALSE(biblioteca.tarjetas(6).empty());  // every cover drawn before the picture
  EXPECT_TRUE(pagina.captura(salida / "banner-es.png"));
  EXPECT_TRUE(biblioteca.abrir_banner("Celeste"));
}

// A program standing in for umu-run: it writes its arguments and the variables a launch sets, one per line.
void registrador(const fs::path& programa, const fs::path& registro) {
  fs::create_directories(programa.parent_path());
  prueba::escribir(programa, "#!/bin/sh\n{\n for a in \"$@\"; do echo \"arg=$a\"; done\n"
                             " for v in WINEPREFIX PROTONPATH GAMEID; do eval \"echo $v=\\${$v-«sin»}\"; done\n"
                             "} > \"" + registro.string() + ".tmp\"\nmv \"" + registro.string() + ".tmp\" \"" +
                             registro.string() + "\"\n");
  fs::permissions(programa, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// A double click on a game of the user's games folder starts it through umu-run with its prefix and the
// installed Proton, and the page says so.
TEST_F(Biblioteca, UnDobleClicArrancaUnJuegoSinLauncherPorUmuRun) {
  const auto exe = casa / "Juegos/Balatro/balatro.exe";
  fs::create_directories(exe.parent_path());
  prueba::escribir(exe, "MZ");
  prueba::escribir(casa / "datos/com.corvalen.zidivur/sin_launcher.json",
                   R"({"juegos": [], "carpetas": [)" + json::compacto(json::Valor((casa / "Juegos").string())) +
                       R"(], "quitadas": []})");
  const auto proton = casa / ".local/share/Steam/compatibilitytools.d/GE-Proton9-20";
  fs::create_directories(proton);
  prueba::escribir(proton / "proton", "#!/bin/sh\nexit 0\n");
  prueba::escribir(proton / "version", "1700000000 GE-Proton9-20\n");
  registrador(casa / "bin/umu-run", casa / "registro");
  prueba::Variable path("PATH", (casa / "bin").string() + ":" + std::getenv("PATH"));

  Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  PaginaPrincipal pagina(c);
  PaginaBiblioteca biblioteca(c);
  ASSERT_FALSE(pagina.version().empty());
  biblioteca.buscar("bala");
  ASSERT_EQ(biblioteca.tarjetas(1), "Balatro:sustituto");
  ASSERT_TRUE(biblioteca.doble_clic("Balatro"));
  EXPECT_EQ(pagina.aviso(), "Abriendo Balatro…");
  const auto fin = std::chrono::steady_clock::now() + 30s;
  while (!fs::exists(casa / "registro") && std::chrono::steady_clock::now() < fin)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(prueba::leer(casa / "registro"), "arg=" + exe.string() + "\nWINEPREFIX=" + (casa / "Games/umu/Balatro").string() +
                                                 "\nPROTONPATH=" + proton.string() + "\nGAMEID=umu-default\n");
  // One start for one double click.
  EXPECT_TRUE(c.esperar_texto("return document.querySelector('aside[data-detalle]') ? 'detalle' : '';", 1s).empty());
}

}  // namespace
}  // namespace zidivur
