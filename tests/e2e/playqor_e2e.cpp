// Play Qor in the real program, driven from the keyboard: a home with three Steam games and two games without
// launcher (one of them a copy of `sleep`, some with play time). F11 opens it full screen, the arrows and Tab
// move the focus and the summary follows, Enter starts the game, and once it ends a new page comes back to
// Play Qor on its card; Escape leaves. Pictured: the grid, the summary, the side menu and the game page.
#include <gtest/gtest.h>

#include <ctime>

#include "../comun/arbol.h"
#include "../nucleo/temporal.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* FARO = "sinlauncher:00000000fa50";
constexpr const char* ISLA = "sinlauncher:00000000b1a0";

class PlayQor : public testing::Test {
 protected:
  void SetUp() override {
    variables = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
    prueba::terminar_programas(programa);
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    // The window stays on screen while the game runs, so the page can be watched throughout.
    prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true, "cerrar_ventana_al_jugar": false})");
    const auto steam = casa / ".local/share/Steam/steamapps";
    for (const auto& [app, nombre] : {std::pair{"620", "Portal 2"}, {"504230", "Celeste"}, {"1145360", "Hades"}}) {
      fs::create_directories(steam / "common" / nombre);
      prueba::escribir(steam / (std::string("appmanifest_") + app + ".acf"),
                       std::string("\"AppState\" { \"appid\" \"") + app + "\" \"name\" \"" + nombre +
                           "\" \"StateFlags\" \"4\" \"installdir\" \"" + nombre + "\" }");
    }
    // The game the test plays: its program is a copy of `sleep` in its folder, started by a script there (a game
    // without launcher takes no arguments), so the session watcher sees a process of the game's folder run and end.
    const auto faro = casa / "Juegos/Faro";
    fs::create_directories(faro);
    fs::copy_file("/bin/sleep", faro / "faro-bin");
    prueba::escribir(faro / "faro.sh", "#!/bin/sh\nexec \"$(dirname \"$0\")/faro-bin\" 8\n");
    fs::permissions(faro / "faro.sh", fs::perms::owner_all);
    const auto isla = casa / "Juegos/Isla/isla.sh";
    fs::create_directories(isla.parent_path());
    prueba::escribir(isla, "#!/bin/sh\n");
    fs::permissions(isla, fs::perms::owner_all);
    prueba::escribir(datos / "sin_launcher.json",
                     json::compacto(json::Valor{{"juegos", json::Valor::array({
                                                               json::Valor{{"id", FARO}, {"nombre", "Faro"}, {"exe", (faro / "faro.sh").string()}},
                                                               json::Valor{{"id", ISLA}, {"nombre", "Isla"}, {"exe", isla.string()}},
                                                           })}}));
    const auto ahora = static_cast<std::int64_t>(std::time(nullptr));
    json::Valor horas{
        {"steam:504230", {{"segundos", 2 * 3600}, {"ultima_vez", ahora - 7200}, {"sesiones", 2}, {"exes", json::Valor::array()}}},
        {FARO, {{"segundos", 1800}, {"ultima_vez", ahora - 86400}, {"sesiones", 1}, {"exes", json::Valor::array()}}}};
    prueba::escribir(datos / "horas.json", json::bonito(horas));
  }
  void TearDown() override { prueba::terminar_programas(programa); }

  prueba::CarpetaTemporal casa;
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const std::string programa = ZIDIVUR_PROGRAMA;
};

// A key as the window hears it (Play Qor listens on the whole window).
std::string tecla_js(const std::string& tecla) {
  return "window.dispatchEvent(new KeyboardEvent('keydown', {key: " + json::compacto(json::Valor(tecla)) +
         ", bubbles: true, cancelable: true})); return '';";
}

TEST_F(PlayQor, SeAbreAPantallaCompletaSeMueveConElTecladoLanzaYVuelveAlJuego) {
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  ASSERT_FALSE(pagina.version().empty());
  const fs::path salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
  fs::create_directories(salida);
  const auto tecla = [&](const std::string& t) { c.ejecutar(tecla_js(t)); };
  const std::string enfocada = "return document.querySelector('[data-vista=playqor] [data-tarjeta][aria-current=true]')"
                               "?.dataset.tarjeta ?? '';";
  // The focused card and the summary's game, once both agree.
  const auto foco = [&] {
    return c.esperar_texto("const t = document.querySelector('[data-vista=playqor] [data-tarjeta][aria-current=true]');"
                           "const r = document.querySelector('[data-vista=playqor] [data-prueba=resumen]');"
                           "return t && r && t.dataset.tarjeta === r.dataset.juego ? t.dataset.tarjeta : '';");
  };
  const auto pestana = [&] {
    return c.esperar_texto("return document.querySelector('[data-vista=playqor] [role=tab][aria-selected=true]')"
                           "?.dataset.pestana ?? '';");
  };

  // The library has its five games before F11 is pressed in it.
  ASSERT_EQ(c.esperar_texto("const d = document.querySelector('iframe[data-marco]')?.contentDocument;"
                            "return d && d.querySelectorAll('article[data-juego]').length === 5 ? 'sí' : '';",
                            60s),
            "sí");
  tecla("F11");
  ASSERT_EQ(c.esperar_texto("return document.querySelector('[data-vista=playqor] [data-tarjeta]') ? 'sí' : '';"), "sí");
  // No window manager here: the window's full screen is the page filling the screen.
  EXPECT_EQ(c.esperar_texto("return innerWidth === screen.width && innerHeight === screen.height ?"
                            " innerWidth + 'x' + innerHeight : '';"),
            "1920x1080")
      << json::compacto(c.ejecutar("return [innerWidth, innerHeight, screen.width, screen.height, outerWidth, outerHeight];"));
  // Tabs: all games, then Steam (three games), then no launcher last.
  EXPECT_EQ(c.esperar_texto("return [...document.querySelectorAll('[data-vista=playqor] [role=tab]')]"
                            ".map((t) => t.dataset.pestana).join('|');"),
            "todos|steam|sinlauncher");
  // The first row continues the game played last.
  EXPECT_EQ(foco(), "steam:504230");
  EXPECT_TRUE(pagina.captura(salida / "playqor-rejilla.png"));

  tecla("ArrowRight");
  EXPECT_EQ(c.esperar_texto("const f = (() => {" + enfocada + "})(); return f === " + json::compacto(json::Valor(FARO)) +
                            " ? f : '';"),
            FARO);
  EXPECT_EQ(foco(), FARO);
  // Down into the library row, sorted by name (Celeste, Faro, …), keeping the column; left to its first card.
  tecla("ArrowDown");
  tecla("ArrowDown");
  tecla("ArrowLeft");
  EXPECT_EQ(c.esperar_texto("const f = (() => {" + enfocada + "})(); return f === 'steam:504230' ? f : '';"), "steam:504230");
  EXPECT_EQ(foco(), "steam:504230");
  EXPECT_EQ(c.esperar_texto("return document.querySelector('[data-vista=playqor] [data-prueba=posicion]')?.textContent"
                            ".replace(/\\s/g, ' ') ?? '';"),
            "5 · 1/5");
  tecla("ArrowRight");
  EXPECT_EQ(c.esperar_texto("const f = (() => {" + enfocada + "})(); return f === " + json::compacto(json::Valor(FARO)) +
                            " ? f : '';"),
            FARO);
  EXPECT_EQ(foco(), FARO);
  EXPECT_NE(c.esperar_texto("return document.querySelector('[data-vista=playqor] [data-prueba=resumen]')?.textContent"
                            ".includes('30 min jugadas') ? 'sí' : '';"),
            "");
  EXPECT_TRUE(pagina.captura(salida / "playqor-resumen.png"));

  // Tab goes to Steam's tab, then to the games without launcher, where Faro is the first card.
  tecla("Tab");
  EXPECT_EQ(c.esperar_texto("return document.querySelector('[role=tab][aria-selected=true]')?.dataset.pestana === 'steam'"
                            " ? 'steam' : '';"),
            "steam");
  tecla("Tab");
  EXPECT_EQ(c.esperar_texto("return document.querySelector('[role=tab][aria-selected=true]')?.dataset.pestana ==="
                            " 'sinlauncher' ? 'sinlauncher' : '';"),
            "sinlauncher");
  EXPECT_EQ(foco(), FARO);

  // The side menu and the game's page.
  tecla("m");
  EXPECT_EQ(c.esperar_texto("return document.querySelector('[data-vista=playqor] [role=dialog]')?.dataset.pagina ?? '';"), "menu");
  EXPECT_TRUE(pagina.captura(salida / "playqor-menu.png"));
  tecla("Escape");
  EXPECT_EQ(c.esperar_texto("return document.querySelector('[data-vista=playqor] [role=dialog]') ? '' : 'no';"), "no");
  tecla("i");
  EXPECT_EQ(c.esperar_texto("return document.querySelector('[data-vista=playqor] [role=dialog]')?.dataset.pagina ?? '';"), "ficha");
  EXPECT_NE(c.esperar_texto("return document.querySelector('[data-entrada=copiar]') ? 'sí' : '';"), "");
  EXPECT_TRUE(pagina.captura(salida / "playqor-ficha.png"));
  tecla("Escape");
  EXPECT_EQ(c.esperar_texto("return document.querySelector('[data-vista=playqor] [role=dialog]') ? '' : 'no';"), "no");

  // Enter starts it: the page hears it run, and the way back is written with its card.
  pagina.escuchar_evento("jugando");
  const auto id_js = json::compacto(json::Valor(FARO));
  tecla("Enter");
  EXPECT_NE(pagina.esperar_evento("jugando", "d.en_marcha.includes(" + id_js + ")", 60s), "");
  const auto vuelta = json::parsear(pagina.leer_local("volverPlayQor"));
  ASSERT_TRUE(vuelta) << pagina.leer_local("volverPlayQor");
  EXPECT_EQ((*vuelta)["pestana"], "sinlauncher");
  EXPECT_EQ((*vuelta)["juego"], FARO);
  EXPECT_NE(c.esperar_texto("return document.querySelector('[data-vista=playqor] [data-prueba=resumen]')?.textContent"
                            ".includes('Jugando ahora') ? 'sí' : '';"),
            "");
  // Under a minute of play records no session: its end is the game no longer running, in an event after those.
  c.ejecutar("window.__eventosPrueba.jugando = []; return '';");
  EXPECT_NE(pagina.esperar_evento("jugando", "!d.en_marcha.includes(" + id_js + ")", 60s), "");

  // A page that starts again (as the window that comes back after a game does) opens Play Qor on that card.
  c.ejecutar("location.reload(); return '';");
  ASSERT_FALSE(pagina.version().empty());
  EXPECT_EQ(pestana(), "sinlauncher");
  EXPECT_EQ(foco(), FARO);
  EXPECT_EQ(pagina.leer_local("volverPlayQor"), "");

  tecla("Escape");
  EXPECT_EQ(c.esperar_texto("return document.querySelector('[data-vista=playqor]') ? '' : 'fuera';"), "fuera");
  // And the window is back to the size it had.
  EXPECT_EQ(c.esperar_texto("return innerWidth < screen.width ? 'menor' : '';"), "menor");
}

}  // namespace
}  // namespace zidivur
