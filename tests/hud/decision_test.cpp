/*
 * Feeds plain values to the decisions behind the HUD: where it is anchored, when it is redrawn,
 * which look is shown and on which output, and how outputs and game folders are named. No
 * compositor takes part, and time is passed in as fixed points, so nothing depends on the clock or
 * on waiting. The larger tests walk a table whose cases print their own label or inputs when they
 * fail. Looks are told apart by their tam, which serves as a marker.
 */
#include "hud/decision.h"

#include <gtest/gtest.h>

namespace zidivur::hud {
namespace {

using namespace std::chrono_literals;

// An Anclaje holds the edges as bits (1 top, 2 bottom, 4 left, 8 right) and then the top, right,
// bottom and left margins. "abajo_der" gives 2 + 8 = 10 and uses only the right and bottom
// margins; its -5 becomes 0. The centred positions anchor to one edge and ignore margen_x.
TEST(AnclajeHud, CadaPosicionConSusMargenes) {
  struct Caso {
    const char* posicion;
    std::int32_t mx, my;
    Anclaje a;
  };
  const Caso casos[] = {
      {"abajo_der", -5, 30, {10, 0, 0, 30, 0}},
      {"arriba_der", 7, 3, {9, 3, 7, 0, 0}},
      {"arriba_centro", 7, 3, {1, 3, 0, 0, 0}},
      {"abajo_izq", 7, 3, {6, 0, 0, 3, 7}},
      {"abajo_centro", 7, 3, {2, 0, 0, 3, 0}},
      {"arriba_izq", 12, 12, {5, 12, 0, 0, 12}},
      {"Abajo_der", 7, -3, {5, 0, 0, 0, 7}},  // any other text is the top left
  };
  for (const auto& c : casos) {
    Hud h;
    h.posicion = c.posicion;
    h.margen_x = c.mx;
    h.margen_y = c.my;
    EXPECT_EQ(anclaje_hud(h), c.a) << c.posicion;
  }
}

// The interval is held between 250 and 5,000 ms, and the redraw falls due exactly at its end: a
// setting of 100 waits at 249 ms and draws at 250.
TEST(RedibujoHud, ElPeriodoSeLimitaYUnCambioRedibujaEnseguida) {
  const reloj::Monotono t0{10s};
  Hud h;
  struct Caso {
    std::uint32_t intervalo;
    std::chrono::milliseconds espera;
    bool redibuja;
  };
  const Caso casos[] = {
      {100, 249ms, false}, {100, 250ms, true}, {60000, 4999ms, false}, {60000, 5000ms, true},
      {1000, 999ms, false}, {1000, 1000ms, true},
  };
  for (const auto& c : casos) {
    h.intervalo_ms = c.intervalo;
    // Same look and same output as the call below, so only the elapsed time can ask for a redraw.
    const UltimoDibujo u{h, "DP-1", t0};
    EXPECT_EQ(hay_que_redibujar(u, h, "DP-1", t0 + c.espera), c.redibuja) << c.intervalo << " " << c.espera.count();
  }
  // From here no time passes, so a redraw can only come from a difference in the look or the
  // output.
  h.intervalo_ms = 1000;
  const UltimoDibujo u{h, "DP-1", t0};
  auto otro = h;
  otro.elementos.push_back({});
  EXPECT_TRUE(hay_que_redibujar(u, otro, "DP-1", t0));
  auto bateria = h;
  bateria.baterias.push_back({"a", "b", true});
  EXPECT_TRUE(hay_que_redibujar(u, bateria, "DP-1", t0));
  // Moving from a named output to none counts as a change, while none to none, in the last check,
  // does not.
  EXPECT_TRUE(hay_que_redibujar(u, h, std::nullopt, t0));
  EXPECT_TRUE(hay_que_redibujar(u, h, "DP-2", t0));
  EXPECT_TRUE(hay_que_redibujar({std::nullopt, "DP-1", t0}, h, "DP-1", t0));  // nothing drawn since a hide
  EXPECT_FALSE(hay_que_redibujar({h, std::nullopt, t0}, h, std::nullopt, t0));
}

// The default look with a tam that tells the test which source que_mostrar took it from.
Hud marcado(std::uint32_t tam) {
  auto h = aspecto_por_defecto();
  h.tam = tam;
  return h;
}

TEST(QueMostrar, SegunJuegosSiempreOcultoEscritorioYJuegos) {
  // The document's look has tam 30; a look under test tam 40; the badge looks tam 18 (22 with an alarm).
  enum class R { nada, hud, insignia, prueba };
  // The defaults describe a situation that shows nothing, so each case names only what matters to
  // it.
  struct Caso {
    const char* que;
    bool prueba = false;
    bool activo = false;
    bool siempre = false;
    // Unset admits every game, an empty list none.
    std::optional<std::vector<std::string>> lista = std::nullopt;
    std::vector<std::string> juegos = {};
    bool oculto = false;
    bool escritorio = false;
    bool clip = false;
    R r = R::nada;
    bool forzado = false;
  };
  const std::vector<std::string> uno = {"steam:1"};
  // A trial wins over everything, even the hidden switch. Otherwise the HUD needs siempre, or
  // activo with a running game that the list admits. When it is held back, a recent clip can still
  // bring up the badge: with activo, the list "steam:1" and only "gog:2" running, the clip decides
  // between badge and nothing.
  const Caso casos[] = {
      {.que = "una prueba siempre, forzada", .prueba = true, .oculto = true, .r = R::prueba, .forzado = true},
      {.que = "sin juego ni siempre: nada", .activo = true, .r = R::nada},
      {.que = "sin juego, siempre", .siempre = true, .r = R::hud},
      {.que = "sin juego, siempre y oculto: la insignia", .siempre = true, .oculto = true, .clip = true,
       .r = R::insignia},
      {.que = "sin juego, siempre y oculto, sin clip: nada", .siempre = true, .oculto = true, .r = R::nada},
      {.que = "escritorio: forzado", .siempre = true, .escritorio = true, .r = R::hud, .forzado = true},
      {.que = "escritorio oculto: la insignia forzada", .siempre = true, .oculto = true, .escritorio = true,
       .clip = true, .r = R::insignia, .forzado = true},
      {.que = "escritorio sin siempre: la insignia forzada", .escritorio = true, .clip = true, .r = R::insignia,
       .forzado = true},
      {.que = "un juego, activo, todos", .activo = true, .juegos = uno, .r = R::hud},
      {.que = "un juego, activo, en la lista", .activo = true, .lista = uno, .juegos = {"gog:2", "steam:1"},
       .r = R::hud},
      {.que = "otro juego: la insignia", .activo = true, .lista = uno, .juegos = {"gog:2"}, .clip = true,
       .r = R::insignia},
      {.que = "otro juego sin clip: nada", .activo = true, .lista = uno, .juegos = {"gog:2"}, .r = R::nada},
      {.que = "una lista vacía no muestra el HUD", .activo = true, .lista = std::vector<std::string>{},
       .juegos = uno, .r = R::nada},
      {.que = "siempre vale con cualquier juego", .siempre = true, .lista = std::vector<std::string>{},
       .juegos = uno, .r = R::hud},
      {.que = "un juego y oculto: la insignia", .activo = true, .juegos = uno, .oculto = true, .clip = true,
       .r = R::insignia},
      {.que = "un juego, inactivo", .juegos = uno, .r = R::nada},
  };
  for (const auto& c : casos) {
    Ajustes d;
    d.activo = c.activo;
    d.siempre = c.siempre;
    d.juegos = c.lista;
    d.hud = marcado(30);
    // One row that lists "escritorio" is enough to turn the desktop case on; here it is the last.
    if (c.escritorio)
      d.hud.elementos.back().datos.push_back("escritorio");
    // The situation only points to the settings, so d has to outlive it.
    Situacion s;
    s.documento = &d;
    if (c.prueba)
      s.prueba = marcado(40);
    s.juegos = c.juegos;
    s.oculto = c.oculto;
    if (c.clip)
      s.clip = "clip.mp4";
    const auto m = que_mostrar(s);
    EXPECT_EQ(m.has_value(), c.r != R::nada) << c.que;
    if (!m)
      continue;
    // No case raises the alarm, so a badge here has tam 18 and not 22.
    const std::uint32_t tam = c.r == R::hud ? 30 : c.r == R::prueba ? 40 : 18;
    EXPECT_EQ(m->aspecto.tam, tam) << c.que;
    EXPECT_EQ(m->forzado, c.forzado) << c.que;
  }
}

// The badge is built from the recording row of the look: a clip keeps that row, an alarm alone
// needs no rows and changes the colours and size, and with neither to show there is no badge.
TEST(QueMostrar, LaInsigniaLlevaElClipYLaAlarma) {
  const auto r = insignia_grabacion(aspecto_por_defecto().elementos);
  const auto solo_clip = aspecto_insignia(r, "a.mp4", false);
  ASSERT_TRUE(solo_clip);
  EXPECT_EQ(solo_clip->posicion, "arriba_centro");
  EXPECT_EQ(solo_clip->tam, 18u);
  ASSERT_EQ(solo_clip->elementos.size(), 1u);
  EXPECT_EQ(solo_clip->elementos[0].id, "replay");
  const auto alarma = aspecto_insignia(r, std::nullopt, true);
  ASSERT_TRUE(alarma);
  EXPECT_TRUE(alarma->elementos.empty());
  EXPECT_EQ(std::tie(alarma->color_fondo, alarma->tam, alarma->fondo), std::make_tuple("#2a0006", 22u, 85));
  auto sin_clip = r;
  sin_clip.datos = {"grabando"};
  EXPECT_FALSE(aspecto_insignia(sin_clip, "a.mp4", false));  // the row does not list "clip"
  // A clip counts for under 5 s.
  const reloj::Monotono t{100s};
  // The limit is exclusive: at 4,999 ms the clip still counts, at 5 s it no longer does.
  const UltimoClip clip = std::pair<std::string, reloj::Monotono>{"a.mp4", t};
  EXPECT_EQ(clip_reciente(clip, t + 4999ms), "a.mp4");
  EXPECT_FALSE(clip_reciente(clip, t + 5s));
  EXPECT_FALSE(clip_reciente(std::nullopt, t));
}

TEST(ElegirSalida, LaNombradaOLaQueTieneElCentroDeLaVentana) {
  const std::vector<SalidaLogica> salidas = {{"DP-1", {0, 0, 1920, 1080}}, {"HDMI-A-1", {1920, 0, 1280, 1024}}};
  // Its centre is (2400, 400), inside the second output, which runs from x 1920 to 3199.
  const Rectangulo en_segunda{2000, 100, 800, 600};
  struct Caso {
    const char* que;
    std::string pantalla;
    bool forzado;
    std::optional<Rectangulo> ventana;
    std::optional<std::string> salida;
  };
  // A named output that exists wins; failing that, the centre of the window decides, unless the
  // look is forced. The 2 × 2 window at x 1919 has its centre at 1920, one past the last column of
  // DP-1, so it belongs to HDMI-A-1.
  const Caso casos[] = {
      {"la nombrada", "DP-1", false, en_segunda, "DP-1"},
      {"una nombrada que no está: la de la ventana", "DP-9", false, en_segunda, "HDMI-A-1"},
      {"forzado: no mira la ventana", "DP-9", true, en_segunda, std::nullopt},
      {"sin ventana: el compositor elige", "", false, std::nullopt, std::nullopt},
      {"el borde derecho queda fuera", "", false, Rectangulo{1919, 0, 2, 2}, "HDMI-A-1"},
      {"fuera de todas", "", false, Rectangulo{-4000, 0, 10, 10}, std::nullopt},
  };
  for (const auto& c : casos) {
    const auto s = elegir_salida(salidas, c.pantalla, c.forzado, c.ventana);
    EXPECT_EQ(s ? std::optional(s->nombre) : std::nullopt, c.salida) << c.que;
  }
}

TEST(Pantallas, LasEtiquetasDeLasSalidasConPosicionYTamano) {
  Salida a{"DP-1", "Dell", "U2720Q", 0, 0, 1920, 1080, 2, {}};
  // A blank make and an empty model are left out of the label, without stray spaces.
  Salida sin_marca{"HEADLESS-1", " ", "", 1920, 0, 800, 600, 1, {}};
  // Without a logical position the output is skipped and uses up no number, so the one after it is
  // still labelled 2.
  Salida sin_logica{"X", "", "", std::nullopt, std::nullopt, 10, 10, 1, {}};
  EXPECT_EQ(etiquetas_pantallas({a, sin_logica, sin_marca}),
            (std::vector<std::pair<std::string, std::string>>{{"DP-1", "1 · Dell U2720Q · DP-1 (1920×1080)"},
                                                              {"HEADLESS-1", "2 · HEADLESS-1 (800×600)"}}));
}

TEST(RaicesDeJuegos, LasCarpetasEnMinusculasConBarraFinal) {
  // Lowercasing covers letters beyond ASCII, backslashes become slashes, and a final separator is
  // added only where there is none. Because of it, a prefix match on "/juegos/über/" cannot take
  // in a neighbour such as "/juegos/über2".
  const auto r = raices_de_juegos({{"steam:1", "/Juegos/Über"}, {"gog:2", "C:\\Games\\X\\"}});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(std::tie(r[0].prefijo, r[0].etiqueta), std::make_tuple("/juegos/über/", "steam:1"));
  EXPECT_EQ(r[1].prefijo, "c:/games/x/");
}

}  // namespace
}  // namespace zidivur::hud
