// The native window as the program itself opens and closes it: the real program on a home with games
// without a launcher, its native window driven by real clicks on the virtual display, the second start that
// stands in for the tray's "abrir", and the restarts between the webview and the native window.
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool) would break its templates.
#include "../comun/arbol.h"
#include "../potato_ui/x11_prueba.h"
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "../nucleo/temporal.h"
#include "../potato_ui/ventana_prueba.h"
#include "bandeja.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"
#include "ventanas.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using prueba::Conductor;
using prueba::esperar_instancia;
using prueba::esperar_mapeada;
using prueba::hasta;
using prueba::Hijo;
using prueba::ProgramaPropio;
using prueba::PaginaBiblioteca;
using prueba::PaginaPrincipal;
using prueba::cerrar_como_el_gestor;
using prueba::clic;
using prueba::salida_de;
using prueba::ventana_mapeada;
using prueba::Proceso;
using prueba::procesos_del_programa;

const std::string titulo_web = "Corvalen ZidiVur";
const std::string titulo_nativa = "Corvalen ZidiVur · RAROVU VAVE";
const std::uint32_t verde = 0x2ee6a0;  // the colour of a "Jugar" button that can be pressed

// The native window's child and the instance that runs it; nothing when either is missing.
std::optional<Proceso> hijo_nativo(const fs::path& programa) {
  for (auto& p : procesos_del_programa(programa))
    if (p.con("--potato-ui"))
      return p;
  return std::nullopt;
}
std::optional<Proceso> instancia(const fs::path& programa) {
  for (auto& p : procesos_del_programa(programa))
    if (!p.con("--potato-ui"))
      return p;
  return std::nullopt;
}

// Running, not merely waiting to be reaped (the program's restarts leave their processes to others).
bool vive(pid_t pid) {
  const auto estado = prueba::leer(fs::path("/proc") / std::to_string(pid) / "stat");
  const auto fin = estado.rfind(')');
  return fin != std::string::npos && fin + 2 < estado.size() && estado[fin + 2] != 'Z' && estado[fin + 2] != 'X';
}

// The native window on the display; empty when it does not show up within the limit.
std::string ventana_nativa(std::chrono::milliseconds limite = 30s) {
  std::string id;
  hasta([&] {
    id = salida_de("xdotool search --name '^" + titulo_nativa + "$' 2>/dev/null | head -1");
    return !id.empty();
  }, limite);
  return id;
}



prueba::Captura capturar(const std::string& id, const std::string& nombre) {
  return prueba::capturar(id, fs::path(ZIDIVUR_SALIDA_PRUEBAS) / nombre);
}

// Where the window's controls land for this list: the same view laid out without a window, with the same
// fonts and the program's language (Spanish here), of a temporary spell or not.
std::map<std::string, ImVec2> sitios(std::vector<potato_ui::JuegoPotato> juegos, std::vector<std::string> jugando,
                                     bool abrir_salida = false, bool temporal = false) {
  potato_ui::OpcionesPotato opciones;
  opciones.temporal = temporal;
  potato_ui::fijar_modos(opciones);
  potato_ui::Ventana v;
  auto estado = std::make_shared<potato_ui::EstadoPotato>();
  potato_ui::aplicar(*estado, potato_ui::Mensaje{std::move(juegos), std::move(jugando), std::nullopt});
  potato_ui::AppPotato app;
  app.estado = estado;
  app.salir_abierto = abrir_salida;
  auto raiz = [&] { return potato_ui::ui_potato(app, v.entorno); };
  for (int i = 0; i < 3; ++i)
    v.cuadro(raiz);
  potato_ui::fijar_modos({});
  return v.sitios;
}

const std::uint32_t amarillo = 0xffd23f;  // the exit dialog's confirming button

// A point of the confirming button above its label, and one where "Reiniciar" reaches past the shorter
// "Salir" of a temporary spell.
ImVec2 boton_confirmar(const std::map<std::string, ImVec2>& dialogo) {
  const auto c = dialogo.at("confirmar");
  return {c.x, c.y - 9};
}
ImVec2 final_de_reiniciar() {
  const auto c = sitios({}, {}, true).at("confirmar");
  return {c.x + 30, c.y - 9};
}

// The left part of a game's "Jugar" button: green while it can be pressed, dimmed while the game runs.
ImVec2 boton_jugar(const std::map<std::string, ImVec2>& s, const std::string& id) {
  const auto c = s.at("jugar " + id);
  return {c.x - 33, c.y};
}

// A game without a launcher, added by its executable: a script that writes its process id and becomes the
// game's own program (a copy of sleep inside the game's folder, which is what the session watcher looks for).
struct JuegoSuelto {
  std::string id, nombre;
  fs::path carpeta, pid;
  std::optional<pid_t> proceso() const {
    if (!fs::exists(pid))
      return std::nullopt;
    const auto texto = prueba::leer(pid);
    return texto.empty() ? std::nullopt : std::optional<pid_t>(std::stoi(texto));
  }
};

class Potato : public testing::Test {
 protected:
  void SetUp() override {
    variables = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
    terminar_restos();
    ASSERT_TRUE(esperar_instancia(false));
    fs::create_directories(datos);
  }
  void TearDown() override {
    // A game's process, and only while it still is that game (its id is not another process's by now).
    for (const auto& j : juegos)
      if (const auto p = j.proceso()) {
        std::error_code ec;
        if (fs::read_symlink(fs::path("/proc") / std::to_string(*p) / "exe", ec) == j.carpeta / (j.nombre + "-bin"))
          ::kill(*p, SIGKILL);
      }
    terminar_restos();
    // The next test's first start must not find this one's instance on the bus.
    EXPECT_TRUE(esperar_instancia(false));
  }
  void terminar_restos() { prueba::terminar_programas(programa); }

  JuegoSuelto anadir_juego(const std::string& id, const std::string& nombre) {
    JuegoSuelto j{id, nombre, casa / "Juegos" / nombre, casa / (nombre + ".pid")};
    fs::create_directories(j.carpeta);
    const auto binario = j.carpeta / (nombre + "-bin");
    fs::copy_file(fs::canonical("/bin/sleep"), binario);
    const auto script = j.carpeta / (nombre + ".sh");
    prueba::escribir(script, "#!/bin/sh\necho $$ > '" + j.pid.string() + ".tmp'\nmv '" + j.pid.string() + ".tmp' '" +
                                 j.pid.string() + "'\nexec '" + binario.string() + "' 300\n");
    fs::permissions(script, fs::perms::owner_all);
    juegos.push_back(j);
    json::Valor lista = json::Valor::array();
    for (const auto& x : juegos)
      lista.push_back({{"id", x.id}, {"nombre", x.nombre}, {"exe", (x.carpeta / (x.nombre + ".sh")).string()}});
    prueba::escribir(datos / "sin_launcher.json",
                     json::compacto(json::Valor{{"juegos", lista},
                                                {"carpetas", json::Valor::array()},
                                                {"quitadas", json::Valor::array()}}));
    return j;
  }

  // The games as the parent hands them to the window: launcher-less, never played.
  std::vector<potato_ui::JuegoPotato> lista_nativa() const {
    std::vector<potato_ui::JuegoPotato> r;
    for (const auto& j : juegos)
      r.push_back({j.id, j.nombre, "sinlauncher", "Sin launcher", "#ffd23f", std::nullopt});
    return r;
  }

  prueba::CarpetaTemporal casa;
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const std::string programa = ZIDIVUR_PROGRAMA;
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  std::vector<JuegoSuelto> juegos;
};

// A second start of the program, as the tray's "abrir" or a click on its launcher: it hands over to the
// running instance and ends with 0.
void segundo_arranque(const std::string& programa) {
  prueba::Variable sin_inspector("WEBKIT_INSPECTOR_SERVER", std::nullopt);
  Hijo segundo({programa});
  EXPECT_EQ(segundo.esperar(30s), 0);
}

// Play from the library with the default settings: the webview goes and the program stays; the next start
// opens the native window for the time of the game, listing it as running; its "Jugar" starts another game
// and its exit dialog brings the webview back while both games go on.
TEST_F(Potato, AlJugarLaVentanaWebSeVaYLaNativaTemporalLanzaJuegosYDevuelveLaWeb) {
  // A desktop with a tray, where the window is closed for a game (without one it is only minimised).
  prueba::BandejaSimulada bandeja;
  prueba::escribir(datos / "general.json", R"({"bienvenida": true})");
  const auto corredor = anadir_juego("sinlauncher:00000000000a", "Corredor");
  const auto saltador = anadir_juego("sinlauncher:00000000000b", "Saltador");
  ProgramaPropio primero({programa});
  ASSERT_TRUE(primero.escucha());
  std::optional<Conductor> c(std::in_place);
  ASSERT_TRUE(c->abrir_sesion(primero.destino()));
  PaginaPrincipal pagina(*c);
  PaginaBiblioteca biblioteca(*c);
  ASSERT_FALSE(pagina.version().empty());
  ASSERT_EQ(biblioteca.tarjetas(2), "Corredor:sustituto|Saltador:sustituto");
  ASSERT_TRUE(esperar_mapeada(titulo_web, true));
  // The session watcher takes the library in at its next scan, up to 5 s later; a game it finds already
  // running then counts as started before the program, which keeps the window.
  std::this_thread::sleep_for(6s);
  ASSERT_TRUE(biblioteca.doble_clic("Corredor"));
  ASSERT_TRUE(hasta([&] { return corredor.proceso().has_value(); }, 10s)) << "the game never started";

  // Seen running within a scan: the webview is gone and the program lives on without any window.
  EXPECT_TRUE(hasta([&] { return ventana_mapeada(titulo_web) != true; }, 15s));
  EXPECT_TRUE(primero.hijo.sigue());
  EXPECT_FALSE(hijo_nativo(programa)) << "no window opens by itself";

  segundo_arranque(programa);
  const auto id = ventana_nativa();
  ASSERT_FALSE(id.empty()) << "a second start showed nothing";
  const auto nativo = hijo_nativo(programa);
  ASSERT_TRUE(nativo);
  EXPECT_TRUE(nativo->con("--temporal"));
  EXPECT_TRUE(nativo->con("--idioma=es"));
  EXPECT_TRUE(primero.hijo.sigue());

  // Listed as running: its button dimmed, the other game's ready.
  const auto s = sitios(lista_nativa(), {corredor.id});
  prueba::Captura captura;
  EXPECT_TRUE(hasta([&] {
    captura = capturar(id, "potato-e2e-jugando");
    return captura.en(boton_jugar(s, corredor.id)) != verde && captura.en(boton_jugar(s, saltador.id)) == verde;
  }, 5s)) << std::hex << captura.en(boton_jugar(s, corredor.id)) << " " << captura.en(boton_jugar(s, saltador.id));

  // The window's "Jugar" starts the other game through the program.
  clic(id, s.at("jugar " + saltador.id));
  ASSERT_TRUE(hasta([&] { return saltador.proceso().has_value(); }, 10s)) << "the window's game never started";
  EXPECT_TRUE(vive(*saltador.proceso()));
  // Once the watcher sees it, the open window lists it as running too.
  const auto s2 = sitios(lista_nativa(), {corredor.id, saltador.id});
  EXPECT_TRUE(hasta([&] { return capturar(id, "potato-e2e-jugando-dos").en(boton_jugar(s2, saltador.id)) != verde; },
                    12s));

  // The exit dialog of a temporary spell: its confirmation ends the window and the webview comes back, while
  // the games go on.
  clic(id, s2.at("salir"));
  const auto dialogo = sitios(lista_nativa(), {corredor.id, saltador.id}, true, true);
  const auto con_dialogo = capturar(id, "potato-e2e-salir-temporal");
  // Its button is the temporary spell's "Salir", not "Reiniciar".
  EXPECT_EQ(con_dialogo.en(boton_confirmar(dialogo)), amarillo);
  EXPECT_NE(con_dialogo.en(final_de_reiniciar()), amarillo);
  clic(id, dialogo.at("confirmar"));
  EXPECT_TRUE(hasta([&] { return !hijo_nativo(programa); }, 10s)) << "the native window stayed";
  EXPECT_TRUE(esperar_mapeada(titulo_web, true, 20s)) << "the webview did not come back";
  EXPECT_TRUE(primero.hijo.sigue());
  EXPECT_TRUE(vive(*corredor.proceso()));
  EXPECT_TRUE(vive(*saltador.proceso()));
  EXPECT_NE(prueba::leer(datos / "vuelta_potato.txt").find("interfaz a la vista"), std::string::npos);
  // The page that comes back is whole: a new driver's session finds its library.
  c.reset();
  Conductor otra;
  ASSERT_TRUE(otra.abrir_sesion(primero.destino()));
  EXPECT_EQ(PaginaBiblioteca(otra).tarjetas(2), "Corredor:sustituto|Saltador:sustituto");
}

// From the page into the native window and back: the page's command restarts the program in the native
// window (through the AppImage that started it); closing that window leaves the program in the tray; a second
// start opens it again; its exit dialog restarts the program into the webview.
TEST_F(Potato, DeLaPaginaALaVentanaNativaQueSeCierraALaBandejaYReiniciaEnLaWeb) {
  prueba::escribir(datos / "general.json", R"({"bienvenida": true})");  // the tray is on by default
  anadir_juego("sinlauncher:00000000000a", "Corredor");
  // The AppImage's runtime stands in: it writes its arguments and becomes the program.
  const auto appimage = casa / "ZidiVur.AppImage";
  const auto arranques = casa / "arranques";
  prueba::escribir(appimage,
                   "#!/bin/sh\necho \"$*\" >> '" + arranques.string() + "'\nexec '" + programa + "' \"$@\"\n");
  fs::permissions(appimage, fs::perms::owner_all);
  prueba::Variable appimage_var("APPIMAGE", appimage.string());

  ProgramaPropio primero({programa});
  ASSERT_TRUE(primero.escucha());
  const auto pid_web = primero.hijo.pid;
  {
    Conductor c;
    ASSERT_TRUE(c.abrir_sesion(primero.destino()));
    PaginaPrincipal pagina(c);
    ASSERT_FALSE(pagina.version().empty());
    ASSERT_TRUE(esperar_mapeada(titulo_web, true));
    // The command's answer may never come: the program ends right after it.
    const auto mensaje = json::compacto(json::Valor{{"c", "potato_entrar"}, {"a", json::Valor::object()}});
    c.ejecutar("window.webkit.messageHandlers.zidivur.postMessage(" + json::compacto(json::Valor(mensaje)) +
               ").catch(() => {}); return 'enviado';");
    EXPECT_EQ(primero.hijo.esperar(30s), 0);
  }
  EXPECT_EQ(prueba::leer(arranques), "--potato --reinicio --padre=" + std::to_string(pid_web) + "\n");
  auto id = ventana_nativa();
  ASSERT_FALSE(id.empty()) << "the restart showed no native window";
  const auto potato = instancia(programa);
  ASSERT_TRUE(potato);
  EXPECT_TRUE(potato->con("--potato"));
  const auto nativo = hijo_nativo(programa);
  ASSERT_TRUE(nativo);
  EXPECT_FALSE(nativo->con("--temporal"));
  EXPECT_NE(ventana_mapeada(titulo_web), true);
  (void)capturar(id, "potato-e2e-potato");

  // Closed by the window manager: the child ends, the program stays in the tray.
  cerrar_como_el_gestor(id);
  ASSERT_TRUE(hasta([&] { return !hijo_nativo(programa); }, 10s)) << "the native window stayed";
  std::this_thread::sleep_for(1s);  // what follows the window's end has been decided
  ASSERT_TRUE(vive(potato->pid)) << "closing the window ended the program";
  EXPECT_TRUE(prueba::responde_en_el_bus());
  EXPECT_TRUE(ventana_nativa(0ms).empty());

  // The tray's "abrir": the window comes back, a new child of the same instance.
  segundo_arranque(programa);
  id = ventana_nativa();
  ASSERT_FALSE(id.empty()) << "a second start did not reopen the native window";
  const auto otro = hijo_nativo(programa);
  ASSERT_TRUE(otro);
  EXPECT_NE(otro->pid, nativo->pid);
  EXPECT_EQ(instancia(programa)->pid, potato->pid);

  // Its exit dialog (not temporary: "Reiniciar") restarts the program into the webview.
  const auto s = sitios(lista_nativa(), {});
  clic(id, s.at("salir"));
  const auto dialogo = sitios(lista_nativa(), {}, true);
  const auto con_dialogo = capturar(id, "potato-e2e-salir-reiniciar");
  EXPECT_EQ(con_dialogo.en(boton_confirmar(dialogo)), amarillo);
  EXPECT_EQ(con_dialogo.en(final_de_reiniciar()), amarillo);
  clic(id, dialogo.at("confirmar"));
  EXPECT_TRUE(hasta([&] { return !vive(potato->pid); }, 30s)) << "the native-window instance did not end";
  EXPECT_TRUE(esperar_mapeada(titulo_web, true)) << "the webview did not come";
  EXPECT_EQ(prueba::leer(arranques), "--potato --reinicio --padre=" + std::to_string(pid_web) + "\n" +
                                         "--normal --reinicio --padre=" + std::to_string(potato->pid) + "\n");
  EXPECT_FALSE(hijo_nativo(programa));
  const auto web = instancia(programa);
  ASSERT_TRUE(web);
  EXPECT_TRUE(web->con("--normal"));
  Conductor c;
  ASSERT_TRUE(c.abrir_sesion(primero.destino()));
  EXPECT_EQ(PaginaBiblioteca(c).tarjetas(1), "Corredor:sustituto");
}

// The page's command while a game runs and the webview stays for play: the restart's record carries the game
// over, so the new instance opens the native window for the time of that game only, and brings the webview
// back once it ends.
TEST_F(Potato, ReiniciarEnLaVentanaNativaDuranteUnaPartidaVuelveALaWebAlAcabarElJuego) {
  prueba::escribir(datos / "general.json", R"({"bienvenida": true, "cerrar_ventana_al_jugar": false})");
  const auto corredor = anadir_juego("sinlauncher:00000000000a", "Corredor");
  ProgramaPropio primero({programa});
  ASSERT_TRUE(primero.escucha());
  {
    Conductor c;
    ASSERT_TRUE(c.abrir_sesion(primero.destino()));
    PaginaPrincipal pagina(c);
    PaginaBiblioteca biblioteca(c);
    ASSERT_FALSE(pagina.version().empty());
    ASSERT_EQ(biblioteca.tarjetas(1), "Corredor:sustituto");
    std::this_thread::sleep_for(6s);  // the watcher's first scan with the library (see above)
    ASSERT_TRUE(biblioteca.doble_clic("Corredor"));
    ASSERT_TRUE(hasta([&] { return corredor.proceso().has_value(); }, 10s)) << "the game never started";
    // The page hears of it from the session watcher: the webview stays, as the settings ask.
    ASSERT_FALSE(c.esperar_texto(std::string(prueba::buscar_js) +
                                     "const a = buscar('article[data-juego=\"" + corredor.id + "\"]')[0];"
                                     "return a && a.textContent.includes('Jugando') ? 'sí' : '';",
                                 15s)
                     .empty());
    EXPECT_EQ(ventana_mapeada(titulo_web), true);
    const auto mensaje = json::compacto(json::Valor{{"c", "potato_entrar"}, {"a", json::Valor::object()}});
    c.ejecutar("window.webkit.messageHandlers.zidivur.postMessage(" + json::compacto(json::Valor(mensaje)) +
               ").catch(() => {}); return 'enviado';");
    EXPECT_EQ(primero.hijo.esperar(30s), 0);
  }
  const auto id = ventana_nativa();
  ASSERT_FALSE(id.empty()) << "the restart showed no native window";
  const auto nativo = hijo_nativo(programa);
  ASSERT_TRUE(nativo);
  EXPECT_TRUE(nativo->con("--temporal"));
  EXPECT_FALSE(fs::exists(datos / "reinicio.json"));  // read once
  const auto s = sitios(lista_nativa(), {corredor.id});
  EXPECT_TRUE(hasta(
      [&] { return capturar(id, "potato-e2e-reinicio-jugando").en(boton_jugar(s, corredor.id)) != verde; }, 12s));

  // The game ends: the native window goes and the webview comes back.
  ::kill(*corredor.proceso(), SIGKILL);
  EXPECT_TRUE(hasta([&] { return !hijo_nativo(programa); }, 20s)) << "the native window stayed";
  EXPECT_TRUE(esperar_mapeada(titulo_web, true, 20s)) << "the webview did not come back";
  // The restarted program inherited the inspector's port: its page is there to drive.
  Conductor c;
  ASSERT_TRUE(c.abrir_sesion(primero.destino()));
  EXPECT_EQ(PaginaBiblioteca(c).tarjetas(1), "Corredor:sustituto");
}

}  // namespace
}  // namespace zidivur
