// The overlays on the real program: GTK on X11 under Xvfb, the overlays on a headless sway (tests/con_sway
// around tests/con_pantalla). A home with two Steam games (copies of `sleep` in their folders) and saved
// settings: the HUD for one of them, the crosshair for every game. The HUD shows in its corner over the
// listed game only, the crosshair pixel-exact at the centre over both; an ordinary window in front (made by
// the test, as there is no window manager) hides both, and the game's full-screen window brings them back.
// The screenshots stay in salida-pruebas/.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <thread>
#include <string>
#include <iostream>
#include <vector>

#include "../comun/arbol.h"
#include "../hud/portal_simulado.h"
#include "../hud/sway.h"
#include "../nucleo/temporal.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"
#include "ventanas.h"
#include "mirilla/imagen.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Windows on the virtual display with the properties a window manager would set.
class Escritorio {
 public:
  Escritorio() : c_(xcb_connect(nullptr, nullptr)) { raiz_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }
  ~Escritorio() {
    xcb_delete_property(c_, raiz_, atomo("_NET_ACTIVE_WINDOW"));
    xcb_delete_property(c_, raiz_, atomo("_NET_CLIENT_LIST"));
    sincronizar();
    xcb_disconnect(c_);
  }
  xcb_window_t ventana(std::uint32_t pid, bool completa) {
    const auto w = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, raiz_, 0, 0, 800, 600, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atomo("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    if (completa) {
      const auto a = atomo("_NET_WM_STATE_FULLSCREEN");
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atomo("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &a);
    }
    xcb_map_window(c_, w);
    clientes_.push_back(w);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, raiz_, atomo("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32,
                        static_cast<std::uint32_t>(clientes_.size()), clientes_.data());
    sincronizar();
    return w;
  }
  void activa(xcb_window_t w) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, raiz_, atomo("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &w);
    sincronizar();
  }

 private:
  std::uint32_t atomo(const char* nombre) {
    auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(nombre)), nombre),
                                    nullptr);
    const auto a = r ? r->atom : 0;
    std::free(r);
    return a;
  }
  void sincronizar() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
  xcb_connection_t* c_;
  xcb_window_t raiz_ = 0;
  std::vector<xcb_window_t> clientes_;
};

constexpr int ancho = 640, alto = 480;

bool mirilla_exacta(const prueba::Captura& cap) {
  const auto c = mirilla::colocar_mirilla(mirilla::construir_imagen({}), std::nullopt);
  if (cap.ancho != ancho)
    return false;
  const int x0 = (ancho - c->lienzo.ancho) / 2, y0 = (alto - c->lienzo.alto) / 2;
  for (int y = 0; y < c->lienzo.alto; ++y)
    for (int x = 0; x < c->lienzo.ancho; ++x)
      if (cap.en(x0 + x, y0 + y) != prueba::sobre_fondo(c->lienzo.en(x, y)))
        return false;
  return true;
}

// Whether the top-left quarter holds the HUD's box, 12 pixels from both edges.
bool hud_en_su_esquina(const prueba::Captura& cap) {
  if (cap.ancho != ancho)
    return false;
  int x0 = ancho, y0 = alto;
  for (int y = 0; y < alto / 2; ++y)
    for (int x = 0; x < ancho / 2; ++x)
      if (cap.en(x, y) != prueba::fondo_sway)
        x0 = std::min(x0, x), y0 = std::min(y0, y);
  return x0 == 12 && y0 == 12;
}

bool vacia(const prueba::Captura& cap) {
  if (cap.ancho != ancho)
    return false;
  for (int y = 0; y < alto; ++y)
    for (int x = 0; x < ancho; ++x)
      if (cap.en(x, y) != prueba::fondo_sway)
        return false;
  return true;
}

// The box of whatever is drawn over the background in a region of the output.
struct Caja {
  int x0 = ancho, y0 = alto, x1 = -1, y1 = -1;
};
Caja caja(const prueba::Captura& cap, int x0, int y0, int x1, int y1) {
  Caja c;
  if (cap.ancho != ancho)
    return c;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (cap.en(x, y) != prueba::fondo_sway)
        c.x0 = std::min(c.x0, x), c.y0 = std::min(c.y0, y), c.x1 = std::max(c.x1, x), c.y1 = std::max(c.y1, y);
  return c;
}
// The HUD's box in the bottom-right corner, 12 pixels from both edges (the region leaves the crosshair out).
bool hud_abajo_der(const prueba::Captura& cap) {
  const auto c = caja(cap, ancho / 2 + 60, alto / 2 + 60, ancho, alto);
  return c.x1 == ancho - 13 && c.y1 == alto - 13;
}
bool nada_abajo_der(const prueba::Captura& cap) {
  return cap.ancho == ancho && caja(cap, ancho / 2 + 60, alto / 2 + 60, ancho, alto).x1 < 0;
}
// Something drawn around the centre (the crosshair, whatever its style).
bool algo_en_el_centro(const prueba::Captura& cap) {
  return caja(cap, ancho / 2 - 30, alto / 2 - 30, ancho / 2 + 30, alto / 2 + 30).x1 >= 0;
}

class Overlays : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !std::getenv("SWAYSOCK"))
      GTEST_SKIP() << "se corre bajo tests/con_sway y tests/con_pantalla";
    variables = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
    prueba::terminar_programas(programa);
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true, "cerrar_ventana_al_jugar": false})");
    prueba::escribir(datos / "hud.json", R"({"activo": true, "juegos": ["steam:620"]})");
    prueba::escribir(datos / "mirilla.json", R"({"activa": true})");
    const auto steam = casa / ".local/share/Steam/steamapps";
    for (const auto& [app, nombre] : {std::pair{"620", "Portal 2"}, std::pair{"400", "Portal"}}) {
      fs::create_directories(steam / "common" / nombre);
      prueba::escribir(steam / ("appmanifest_" + std::string(app) + ".acf"),
                       std::string(R"("AppState" { "appid" ")") + app + R"(" "name" ")" + nombre +
                           R"(" "StateFlags" "4" "installdir" ")" + nombre + R"(" })");
      fs::copy_file("/bin/sleep", steam / "common" / nombre / "juego");
    }
  }
  void TearDown() override { prueba::terminar_programas(programa); }
  fs::path juego(const char* nombre) const { return casa / ".local/share/Steam/steamapps/common" / nombre / "juego"; }
  void guardar(const char* nombre) const { prueba::capturar((salida / nombre).string()); }

  prueba::CarpetaTemporal casa;
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  // GTK stays on X11 while the overlays find sway through WAYLAND_DISPLAY.
  prueba::Variable x11{"GDK_BACKEND", "x11"};
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  const std::string programa = ZIDIVUR_PROGRAMA;
  const fs::path salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
};

TEST_F(Overlays, ElHudSobreElJuegoDeLaListaYLaMirillaEnElCentroApartadosPorUnaVentana) {
  fs::create_directories(salida);
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  ASSERT_EQ(c.invocar("listar_juegos", json::Valor::object())["v"].size(), 2u);
  EXPECT_TRUE(vacia(prueba::capturar()));  // no game: nothing

  {
    // The game the HUD does not list: the crosshair alone.
    prueba::Hijo otro(std::vector<std::string>{juego("Portal").string(), "600"});
    ASSERT_TRUE(prueba::hasta([] { return mirilla_exacta(prueba::capturar()); }, 60s));
    const auto cap = prueba::capturar();
    EXPECT_FALSE(hud_en_su_esquina(cap));
    guardar("overlays-otro-juego.png");
  }
  prueba::Hijo listado(std::vector<std::string>{juego("Portal 2").string(), "600"});
  ASSERT_TRUE(prueba::hasta(
      [] {
        const auto cap = prueba::capturar();
        return hud_en_su_esquina(cap) && mirilla_exacta(cap);
      },
      60s));
  guardar("overlays-juego-listado.png");

  // An ordinary window in front: both step aside. The game's full-screen window in front: both are back.
  Escritorio escritorio;
  const auto del_juego = escritorio.ventana(static_cast<std::uint32_t>(listado.pid), true);
  const auto corriente = escritorio.ventana(static_cast<std::uint32_t>(::getpid()), false);
  escritorio.activa(corriente);
  ASSERT_TRUE(prueba::hasta([] { return vacia(prueba::capturar()); }, 30s));
  guardar("overlays-tras-una-ventana.png");
  escritorio.activa(del_juego);
  EXPECT_TRUE(prueba::hasta(
      [] {
        const auto cap = prueba::capturar();
        return hud_en_su_esquina(cap) && mirilla_exacta(cap);
      },
      30s));
}

// A button of the shown tab by its text (the other tab's stays in the page, hidden).
bool pulsar_texto(prueba::Conductor& c, const std::string& texto) {
  return !c.esperar_texto("const t = " + json::compacto(json::Valor(texto)) +
                          "; const b = [...document.querySelectorAll('button')].find((b) => b.offsetParent !== null"
                          " && !b.disabled && b.textContent.trim() === t); if (!b) return ''; b.click(); return 'sí';")
              .empty();
}

// What a user types into the open dialog's text area (through the setter React listens to).
void escribir_en_dialogo(prueba::Conductor& c, const std::string& texto) {
  c.ejecutar("const a = document.querySelector('[role=dialog] textarea'); const v = " + json::compacto(json::Valor(texto)) +
             "; Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(a, v);"
             "a.dispatchEvent(new Event('input', {bubbles: true})); return '';");
}

json::Valor leer_json(const fs::path& p) {
  return json::parsear(prueba::leer(p)).value_or(json::Valor());
}

// The editor on the real program: trying a look on screen, moving it, saving it; a CS2 code pasted with blanks
// and dashes, saved; then over a game the HUD's hotkey (pressed on the stand-in portal of the session bus)
// hides the HUD only, and a new game shows it again. Both tabs are pictured in Spanish and English.
TEST_F(Overlays, ElEditorPruebaMueveYGuardaYLaTeclaEscondeElHud) {
  fs::create_directories(salida);
  const char* sesion = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_TRUE(sesion) << "tests/con_pantalla da un bus de sesión";
  prueba::PortalSimulado portal(sesion, {});
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal p(c);
  ASSERT_FALSE(p.version().empty());
  p.ir_a("HUD y mirilla");
  ASSERT_TRUE(p.muestra_vista("hud"));

  // No game runs: only the look under test shows, first where the file has it, then where the editor puts it.
  ASSERT_TRUE(pulsar_texto(c, "Probar en pantalla"));
  ASSERT_TRUE(prueba::hasta([] { return hud_en_su_esquina(prueba::capturar()); }, 30s));
  ASSERT_TRUE(pulsar_texto(c, "↘ Abajo der."));
  ASSERT_TRUE(prueba::hasta([] { return hud_abajo_der(prueba::capturar()); }, 30s));
  guardar("editor-hud-probado-abajo-der.png");
  ASSERT_TRUE(pulsar_texto(c, "Guardar y aplicar"));
  EXPECT_EQ(p.aviso(), "HUD guardado: saldrá al jugar");
  EXPECT_EQ(leer_json(datos / "hud.json")["hud"]["posicion"], "abajo_der");
  ASSERT_TRUE(pulsar_texto(c, "Quitar de la pantalla"));
  ASSERT_TRUE(prueba::hasta([] { return vacia(prueba::capturar()); }, 30s));

  // A CS2 code as it is often pasted: blanks and dashes around and inside.
  c.ejecutar("[...document.querySelectorAll('[role=tab]')].find((b) => b.textContent === 'Mirilla').click(); return '';");
  ASSERT_TRUE(pulsar_texto(c, "Importar código"));
  escribir_en_dialogo(c, "  -CSMtcz-ZLnzv-kLzRS-49Awi-zGbmG-ex84u-aBANA-TYBeP-dyAoO- \n");
  ASSERT_TRUE(pulsar_texto(c, "Cargar"));
  EXPECT_EQ(p.aviso(), "Mirilla de CS2 cargada: pulsa Guardar y aplicar para usarla");
  ASSERT_TRUE(pulsar_texto(c, "Guardar y aplicar"));
  ASSERT_TRUE(prueba::hasta([&] { return leer_json(datos / "mirilla.json")["mirilla"]["forma"] == "t"; }, 10s));
  const auto m = leer_json(datos / "mirilla.json")["mirilla"];
  EXPECT_EQ(m["color"], "#123456");
  EXPECT_EQ(m["grosor"], 4);

  // The hotkeys were bound at start by the first overlay thread, once.
  ASSERT_TRUE(prueba::esperar([&] { return !portal.llamadas("BindShortcuts").empty(); }));
  EXPECT_EQ(portal.llamadas("CreateSession").size(), 1u);
  prueba::Hijo listado(std::vector<std::string>{juego("Portal 2").string(), "600"});
  ASSERT_TRUE(prueba::hasta(
      [] {
        const auto cap = prueba::capturar();
        return hud_abajo_der(cap) && algo_en_el_centro(cap);
      },
      60s));
  portal.activar("", "ocultar-hud");
  ASSERT_TRUE(prueba::hasta(
      [] {
        const auto cap = prueba::capturar();
        return nada_abajo_der(cap) && algo_en_el_centro(cap);
      },
      30s));
  guardar("editor-tecla-hud-escondido.png");
  // Another game starts: the HUD shows again (over the listed game, which still runs).
  prueba::Hijo otro(std::vector<std::string>{juego("Portal").string(), "600"});
  EXPECT_TRUE(prueba::hasta([] { return hud_abajo_der(prueba::capturar()); }, 60s));

  // Both tabs at 1280 and 1920 wide, in Spanish and then in English.
  const auto fotos = [&](const std::string& idioma, const std::string& hud, const std::string& mirilla) {
    for (const auto& [ancho_v, alto_v] : {std::pair{1280, 800}, std::pair{1920, 1080}}) {
      ASSERT_TRUE(prueba::tamano_de_ventana(ancho_v, alto_v));
      const auto tamano = std::to_string(ancho_v) + "x" + std::to_string(alto_v);
      ASSERT_TRUE(prueba::hasta([&] { return c.ejecutar("return innerWidth + 'x' + innerHeight;") == tamano; }, 10s));
      for (const auto& [pestana, nombre] : {std::pair{std::string("hud"), hud}, std::pair{std::string("mirilla"), mirilla}}) {
        // The tab is pressed from inside the wait: on a busy machine the tab row may not be drawn yet when the
        // wait begins, and a single press before it was lost.
        ASSERT_FALSE(c.esperar_texto("const b = [...document.querySelectorAll('[role=tab]')].find((b) => b.textContent === " +
                                     json::compacto(json::Valor(nombre)) +
                                     "); if (b && b.getAttribute('aria-selected') !== 'true') b.click();"
                                     "return document.querySelector('[data-pestana=" + pestana +
                                     "]')?.offsetParent ? 'sí' : '';",
                                     60s)
                         .empty());
        EXPECT_TRUE(p.captura(salida / ("editor-" + pestana + "-" + idioma + "-" + std::to_string(ancho_v) + ".png")));
      }
    }
  };
  fotos("es", "HUD", "Mirilla");
  p.elegir_idioma_y_recargar("en");
  ASSERT_TRUE(p.en_idioma("en", "HUD and crosshair"));
  p.ir_a("HUD and crosshair");
  ASSERT_TRUE(p.muestra_vista("hud"));
  fotos("en", "HUD", "Crosshair");
}

// The frame-time counter over a Vulkan game: a program paced to 100 fps on lavapipe in a Steam game's folder,
// the layer installed by switching the counter on. The live sample reads the game's own rate, the HUD shows its
// box over the game, and when the game ends its session is stored (a minute of warm-up first) with the game's
// own mean and median; a game during which the counter is switched off stores nothing. The game writes down
// when it presented each frame: on a busy machine it does not keep its 100, and the counter must read what it
// really did. Runs in a network namespace of its own (tests/con_red_propia), so no
// other copy can hold the receiver's name.
class ContadorFps : public Overlays {
 protected:
  void SetUp() override {
    if (!std::getenv("ZIDIVUR_RED_PROPIA"))
      GTEST_SKIP() << "se corre bajo tests/con_red_propia";
    Overlays::SetUp();
    if (IsSkipped())
      return;
    const auto steam = casa / ".local/share/Steam/steamapps";
    fs::create_directories(steam / "common/Celeste");
    prueba::escribir(steam / "appmanifest_504230.acf",
                     R"("AppState" { "appid" "504230" "name" "Celeste" "StateFlags" "4" "installdir" "Celeste" })");
    fs::copy_file(ZIDIVUR_JUEGO_PAUSADO, steam / "common/Celeste/Celeste");
    prueba::escribir(datos / "hud.json", R"({"activo": true, "juegos": ["steam:504230"]})");
    prueba::escribir(datos / "mirilla.json", R"({"activa": false})");
  }
  fs::path celeste() const { return casa / ".local/share/Steam/steamapps/common/Celeste/Celeste"; }
  static double fps_leidos(prueba::Conductor& c) {
    const auto r = c.invocar("hud_lectura", json::Valor::object());
    const auto f = r.is_object() ? r.value("v", json::Valor()).value("fps", json::Valor()) : json::Valor();
    return f.is_number() ? f.get<double>() : 0;
  }
  // The moments the game presented its frames (steady clock, ns), from the file it writes; whole lines only.
  std::vector<std::int64_t> cuadros_propios() const {
    std::vector<std::int64_t> r;
    std::error_code ec;
    if (!fs::exists(cuadros, ec))
      return r;
    const auto texto = prueba::leer(cuadros);
    std::size_t desde = 0;
    for (auto fin = texto.find('\n'); fin != std::string::npos; desde = fin + 1, fin = texto.find('\n', desde))
      r.push_back(std::stoll(texto.substr(desde, fin - desde)));
    return r;
  }
  // The game's own rate over its last second: the frames it presented in it.
  double ritmo_reciente() const {
    const auto c = cuadros_propios();
    if (c.size() < 2)
      return 0;
    return static_cast<double>(std::ranges::count_if(c, [&](std::int64_t t) { return t > c.back() - 1'000'000'000; }));
  }
  // The live sample agrees with what the game did over its last second (within 10 %, the two windows are not
  // the same second).
  bool lee_el_ritmo_del_juego(prueba::Conductor& c, double& leidos, double& propio) const {
    leidos = fps_leidos(c);
    propio = ritmo_reciente();
    return leidos > 0 && propio > 0 && std::abs(leidos - propio) <= 0.1 * propio;
  }
  // The mean (frames over time) and median rate of the frames after the first minute, from the game's own record.
  struct Ritmos {
    double media = 0, mediana = 0;
    std::size_t cuadros = 0;
    // The rates of the 60th and the 40th percentile of the frame times: where a median of nearly the same
    // frames falls. The counter's first minute starts with the layer, a little after the game's own, and on a
    // busy machine the frame times spread, so its median moves within this band.
    double bajo = 0, alto = 0;
  };
  Ritmos ritmos_tras_el_primer_minuto() const {
    const auto c = cuadros_propios();
    std::vector<double> intervalos;
    for (std::size_t i = 1; i < c.size(); ++i)
      if (c[i - 1] >= c.front() + 60'000'000'000)
        intervalos.push_back(static_cast<double>(c[i] - c[i - 1]) / 1e9);
    if (intervalos.empty())
      return {};
    double suma = 0;
    for (const double x : intervalos)
      suma += x;
    std::ranges::sort(intervalos);
    const auto n = intervalos.size();
    return {static_cast<double>(n) / suma, 1 / intervalos[n / 2], n, 1 / intervalos[n * 6 / 10], 1 / intervalos[n * 4 / 10]};
  }
  static json::Valor sesiones(prueba::Conductor& c) {
    return c.invocar("fps_juego", json::Valor{{"id", "steam:504230"}})["v"];
  }
  // lavapipe for the game, on one thread.
  prueba::Variable icd{"VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"};
  prueba::Variable hilos{"LP_NUM_THREADS", "1"};
  const fs::path cuadros = casa / "cuadros.txt";
  prueba::Variable anotar_cuadros{"ZIDIVUR_CUADROS_JUEGO", cuadros.string()};
};

TEST_F(ContadorFps, UnJuegoA100FpsSeLeeSeVeEnElHudYSuSesionSeGuarda) {
  fs::create_directories(salida);
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  ASSERT_EQ(c.invocar("listar_juegos", json::Valor::object())["v"].size(), 3u);
  const auto activado = c.invocar("fps_activar", json::Valor{{"activado", true}});
  ASSERT_EQ(activado.value("v", json::Valor()).value("descargado", false), true) << json::compacto(activado);
  EXPECT_TRUE(fs::exists(casa / "datos/vulkan/implicit_layer.d/corvalen_fps.json"));

  {
    const auto inicio = std::chrono::steady_clock::now();
    prueba::Hijo juego(std::vector<std::string>{celeste().string(), "100"});
    double leidos = 0, propio = 0;
    EXPECT_TRUE(prueba::hasta([&] { return lee_el_ritmo_del_juego(c, leidos, propio); }, 60s))
        << leidos << " leídos, " << propio << " del juego";
    EXPECT_TRUE(prueba::hasta([] { return hud_en_su_esquina(prueba::capturar()); }, 30s));
    guardar("contador-fps-hud.png");
    EXPECT_EQ(c.invocar("fps_estado", json::Valor::object())["v"].value("midiendo", false), true);
    // A minute of frames before any counts, then a few seconds that do.
    std::this_thread::sleep_until(inicio + 68s);
    EXPECT_TRUE(prueba::hasta([&] { return lee_el_ritmo_del_juego(c, leidos, propio); }, 10s))
        << leidos << " leídos, " << propio << " del juego";
  }
  // The game has ended: the watcher sees it go and the session is stored.
  json::Valor guardadas;
  ASSERT_TRUE(prueba::hasta([&] { return (guardadas = sesiones(c)).is_array() && guardadas.size() == 1; }, 60s))
      << json::compacto(guardadas);
  const auto propios = ritmos_tras_el_primer_minuto();
  ASSERT_GE(propios.cuadros, 300u) << "the game presented too few frames after its first minute";
  std::cout << "[e2e] el juego: media " << propios.media << ", mediana " << propios.mediana << " fps\n";
  EXPECT_NEAR(guardadas[0]["fps_media"].get<double>(), propios.media, 0.05 * propios.media);
  const auto mediana = guardadas[0]["fps_mediana"].get<double>();
  EXPECT_TRUE(mediana >= 0.98 * propios.bajo && mediana <= 1.02 * propios.alto)
      << mediana << " fps, the game's own 40th to 60th percentile " << propios.bajo << "–" << propios.alto;
  EXPECT_GE(guardadas[0]["frames"].get<std::uint64_t>(), 300u);
  EXPECT_EQ(guardadas[0]["nombre"], "Celeste");

  // Switched off while a game runs: that game stores nothing.
  {
    prueba::Hijo juego(std::vector<std::string>{celeste().string(), "100"});
    ASSERT_TRUE(prueba::hasta(
        [&] { return c.invocar("fps_estado", json::Valor::object())["v"].value("midiendo", false); }, 60s));
    const auto apagado = c.invocar("fps_activar", json::Valor{{"activado", false}})["v"];
    EXPECT_EQ(apagado.value("midiendo", true), false);
    EXPECT_EQ(apagado.value("descargado", true), false);
  }
  std::this_thread::sleep_for(10s);
  EXPECT_EQ(sesiones(c).size(), 1u);
}

}  // namespace
}  // namespace zidivur
