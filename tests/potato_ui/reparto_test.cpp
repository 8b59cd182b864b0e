/*
 * Checks how a queue of input events is cut into frames, so that a GUI which samples its state
 * once per frame still sees each click, key press and piece of text in order. A helper drains the
 * queue through tomar_entrada_cuadro and hands each batch to a small model GUI. Tests then look at
 * the batch sizes, which show where the cuts fell, or at what the model recorded: clicks, Ctrl and
 * the text field. A random test compares the batches with the reference of one event per frame.
 */
#include "potato_ui/reparto.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "potato_ui/cuadro.h"
#include "imprimir.h"

namespace zidivur::potato_ui {
namespace {

// `comando` goes with `ctrl` here while `mac_cmd` stays false. The model GUI reads just `ctrl`.
const Modificadores ctrl{.alt = false, .ctrl = true, .shift = false, .mac_cmd = false, .comando = true};

EventoEntrada movido(float x) {
  return EventoPunteroMovido{{x, 0}};
}
EventoEntrada boton(bool pulsado, float x = 0, Modificadores m = {}) {
  return EventoBoton{.posicion = {x, 0}, .boton = Boton::primario, .pulsado = pulsado, .modificadores = m};
}
EventoEntrada tecla(Tecla t, bool pulsada, Modificadores m = {}) {
  return EventoTecla{.tecla = t, .fisica = t, .pulsada = pulsada, .repeticion = false, .modificadores = m};
}
EventoEntrada texto(std::string s) {
  return EventoTexto{std::move(s)};
}
EventoEntrada modificadores(Modificadores m) {
  return EventoModificadores{m};
}

// A GUI that, like the one the window feeds, keeps the mouse button, the keys and Ctrl as states read once per
// frame, handles a frame's typed text before its key presses, and acts on a click when the button is seen up
// again over the spot where it went down.
struct GuiMuestreada {
  // These states last from one frame to the next. Only their values before and after a whole batch
  // are compared, so a press and release within one batch leave no trace.
  bool boton = false;
  Punto raton;
  bool ctrl = false;
  // One slot per key, indexed by the value of Tecla.
  std::array<bool, num_teclas> teclas{};
  Punto pulsado_en;
  std::vector<Punto> clics;
  // Runs parallel to `clics`: entry i tells whether Ctrl was seen down in the frame of click i.
  std::vector<bool> clics_con_ctrl;
  std::string campo;  // a text field with the focus

  // Applies the whole batch to the states first and acts afterwards, so the order of events inside
  // a frame is lost on purpose. That loss is what the cuts have to make harmless.
  void cuadro(const std::vector<EventoEntrada>& eventos) {
    const bool boton_antes = boton;
    const auto teclas_antes = teclas;
    std::string tecleado;
    for (const auto& e : eventos) {
      if (auto* b = std::get_if<EventoBoton>(&e)) {
        boton = b->pulsado;
        raton = b->posicion;
      } else if (auto* m = std::get_if<EventoPunteroMovido>(&e)) {
        raton = m->posicion;
      } else if (auto* t = std::get_if<EventoTecla>(&e)) {
        teclas[static_cast<std::size_t>(t->tecla)] = t->pulsada;
      } else if (auto* mo = std::get_if<EventoModificadores>(&e)) {
        ctrl = mo->modificadores.ctrl;
      } else if (auto* tx = std::get_if<EventoTexto>(&e)) {
        tecleado += tx->texto;
      } else if (auto* co = std::get_if<EventoConfirmacion>(&e)) {
        tecleado += co->texto;
      }
    }
    // `raton` is where the pointer ended the frame, not where the button went down: a motion after
    // the press in the same batch would shift the spot.
    if (!boton_antes && boton)
      pulsado_en = raton;
    // The release must be seen at exactly the same point. With a press at 5 and a motion to 80 in
    // the release's batch, the click disappears.
    if (boton_antes && !boton && raton == pulsado_en) {
      clics.push_back(raton);
      // Takes Ctrl as it stands after the batch, so a modifier change sharing the release's frame
      // would mark the click wrongly.
      clics_con_ctrl.push_back(ctrl);
    }
    // If Ctrl ends the frame down, all the text of that frame is dropped, even what came before
    // Ctrl.
    if (!ctrl)
      campo += tecleado;
    // Runs after the text has been added, whatever the order of events. With "a" in the field, a
    // backspace and then "b" in one batch give "ab" and then "a", instead of "b".
    const auto i = static_cast<std::size_t>(Tecla::retroceso);
    if (teclas[i] && !teclas_antes[i] && !campo.empty())
      campo.pop_back();
  }
};

// Feeds the GUI frame after frame, as the window does, until no input is left waiting. Returns the frames.
std::vector<std::vector<EventoEntrada>> repartir(std::vector<EventoEntrada> eventos, GuiMuestreada& gui) {
  Entrada entrada;
  entrada.eventos = std::move(eventos);
  std::vector<std::vector<EventoEntrada>> cuadros;
  // The cap ends the loop if a call ever takes nothing. The longest queues here have at most 80
  // events, so a working split stays far below it.
  while (!entrada.eventos.empty() && cuadros.size() < 1000) {
    // Taking a frame also removes its events from `entrada`, which is what brings the loop to its
    // end.
    cuadros.push_back(tomar_entrada_cuadro(entrada).eventos);
    gui.cuadro(cuadros.back());
  }
  return cuadros;
}

std::vector<std::size_t> tamanos(const std::vector<std::vector<EventoEntrada>>& cuadros) {
  std::vector<std::size_t> n;
  for (const auto& c : cuadros)
    n.push_back(c.size());
  return n;
}

TEST(Reparto, UnClicRapidoSigueSiendoUnClic) {
  GuiMuestreada gui;
  const auto cuadros = repartir({movido(5), boton(true, 5), boton(false, 5)}, gui);
  // The motion and the press fit together, but the release waits: in the same frame the button
  // would be up before and after, and no click would be seen.
  EXPECT_EQ(tamanos(cuadros), (std::vector<std::size_t>{2, 1}));
  EXPECT_EQ(gui.clics, (std::vector<Punto>{{5, 0}}));
}

TEST(Reparto, UnDobleClicRapidoSonDosClics) {
  GuiMuestreada gui;
  repartir({movido(5), boton(true, 5), boton(false, 5), boton(true, 5), boton(false, 5)}, gui);
  // Each of the four button changes needs its own frame; with the second press in the first
  // release's frame, the button would never be seen up between them.
  EXPECT_EQ(gui.clics.size(), 2u);
}

TEST(Reparto, ElClicCaeDondeSeHizoAunqueElPunteroSigaMoviendose) {
  GuiMuestreada gui;
  repartir({movido(5), boton(true, 5), boton(false, 5), movido(80), movido(90)}, gui);
  // The motions to 80 and 90 must wait for a frame after the release, or the button would be seen
  // up at 90, away from where it went down.
  EXPECT_EQ(gui.clics, (std::vector<Punto>{{5, 0}}));
}

TEST(Reparto, CtrlClicLlegaConCtrl) {
  GuiMuestreada gui;
  repartir({movido(5), modificadores(ctrl), boton(true, 5, ctrl), boton(false, 5, ctrl), modificadores({})}, gui);
  // Ctrl's release comes last and must not join the button's release, or the click would be
  // recorded without it.
  EXPECT_EQ(gui.clics_con_ctrl, (std::vector<bool>{true}));
  EXPECT_FALSE(gui.ctrl);
}

TEST(Reparto, UnClicSueltoTrasSoltarCtrlNoLlevaCtrl) {
  GuiMuestreada gui;
  repartir({movido(5), boton(true, 5), boton(false, 5), modificadores(ctrl)}, gui);
  // Ctrl goes down just after the click here, so its change has to wait until the release has been
  // handled.
  EXPECT_EQ(gui.clics_con_ctrl, (std::vector<bool>{false}));
}

TEST(Reparto, ElTextoYLasTeclasDeEdicionConservanSuOrden) {
  GuiMuestreada gui;
  repartir({tecla(Tecla::a, true), texto("a"), tecla(Tecla::a, false), tecla(Tecla::retroceso, true),
            tecla(Tecla::retroceso, false), tecla(Tecla::b, true), texto("b"), tecla(Tecla::b, false)},
           gui);
  // "a" has to be in the field before backspace is seen, and "b" has to arrive after it.
  EXPECT_EQ(gui.campo, "b");

  GuiMuestreada sin_teclas;  // text from an input method carries no key press of its own
  repartir({texto("a"), tecla(Tecla::retroceso, true), texto("b")}, sin_teclas);
  EXPECT_EQ(sin_teclas.campo, "b");
}

TEST(Reparto, ElTextoSigueASuPropiaTeclaEnElMismoCuadro) {
  GuiMuestreada gui;
  const auto cuadros = repartir({tecla(Tecla::a, true), texto("a")}, gui);
  // A press followed directly by its text is not cut: adding the text before handling the key
  // changes nothing.
  EXPECT_EQ(tamanos(cuadros), (std::vector<std::size_t>{2}));
}

TEST(Reparto, CincuentaMovimientosVanEnUnCuadro) {
  std::vector<EventoEntrada> eventos;
  for (int i = 0; i < 50; ++i)
    eventos.push_back(movido(static_cast<float>(i)));
  GuiMuestreada gui;
  // Of a run of motions only the last position matters to the GUI, and a frame for each would
  // leave the pointer trailing behind the hand.
  EXPECT_EQ(tamanos(repartir(eventos, gui)), (std::vector<std::size_t>{50}));
}

TEST(Reparto, CortesDeCadaRegla) {
  struct Caso {
    std::string_view nombre;
    std::vector<EventoEntrada> eventos;
    std::vector<std::size_t> cuadros;
  };
  const EventoEntrada rueda = EventoRueda{EventoRueda::Unidad::lineas, {0, 1}, nativa::Fase::ninguna, {}};
  // Each row lists the size expected of every frame, adding up to its number of events. In the
  // first, {1, 4} leaves the press alone, so that the drag starts at 0 and not at 3, and then lets
  // the three motions and the release travel together.
  const Caso casos[] = {
      {"arrastrar: la pulsación, y después el recorrido con la suelta",
       {boton(true), movido(1), movido(2), movido(3), boton(false)},
       {1, 4}},
      {"dos botones distintos comparten cuadro",
       {boton(true), EventoBoton{.posicion = {}, .boton = Boton::secundario, .pulsado = true, .modificadores = {}}},
       {2}},
      {"una tecla pulsada y soltada en dos cuadros", {tecla(Tecla::a, true), tecla(Tecla::a, false)}, {1, 1}},
      {"teclas distintas comparten cuadro", {tecla(Tecla::a, true), tecla(Tecla::b, true)}, {2}},
      {"el texto tras otra pulsación espera",
       {tecla(Tecla::retroceso, true), tecla(Tecla::b, true), texto("b")},
       {2, 1}},
      {"el texto antes de una pulsación no espera", {texto("a"), tecla(Tecla::retroceso, true)}, {2}},
      {"la confirmación del método de entrada es texto",
       {tecla(Tecla::intro, true), EventoConfirmacion{"日本"}},
       {1, 1}},
      {"pegar va solo", {texto("a"), EventoPegar{"x"}, texto("b")}, {1, 1, 1}},
      {"copiar va solo", {tecla(Tecla::c, true), EventoCopiar{}, tecla(Tecla::c, false)}, {1, 1, 1}},
      {"cortar va solo", {EventoCortar{}, EventoCortar{}}, {1, 1}},
      {"el foco va solo", {movido(1), EventoFoco{true}, movido(2), boton(true, 2)}, {1, 1, 2}},
      {"los modificadores tras la rueda esperan", {rueda, modificadores(ctrl), rueda}, {1, 2}},
      {"los modificadores tras el texto esperan", {texto("a"), modificadores(ctrl)}, {1, 1}},
      {"dos cambios de modificadores en dos cuadros", {modificadores(ctrl), modificadores({})}, {1, 1}},
      {"los toques y gestos no cortan",
       {boton(true), EventoToque{}, EventoZoom{2}, EventoRotar{1}, EventoPreedicion{"a", std::nullopt}},
       {5}},
  };
  for (const auto& c : casos) {
    GuiMuestreada gui;
    const auto cuadros = repartir(c.eventos, gui);
    EXPECT_EQ(tamanos(cuadros), c.cuadros) << c.nombre;
    // Nothing is lost, doubled or reordered.
    std::vector<EventoEntrada> juntos;
    for (const auto& cuadro : cuadros)
      juntos.insert(juntos.end(), cuadro.begin(), cuadro.end());
    EXPECT_EQ(juntos, c.eventos) << c.nombre;
  }
}

TEST(Reparto, LasRutasSeTomanEnterasYLoQueEsperaPideOtroCuadro) {
  Entrada entrada;
  entrada.eventos = {movido(1), boton(true, 1), boton(false, 1)};
  entrada.encima = {"/tmp/a"};
  entrada.soltados = {"/tmp/b"};
  // The paths go whole with the first frame although an event is left behind; only events are
  // split.
  const auto cuadro = tomar_entrada_cuadro(entrada);
  EXPECT_EQ(cuadro.eventos.size(), 2u);
  EXPECT_EQ(cuadro.encima, (std::vector<std::filesystem::path>{"/tmp/a"}));
  EXPECT_EQ(cuadro.soltados, (std::vector<std::filesystem::path>{"/tmp/b"}));
  EXPECT_TRUE(entrada.encima.empty());
  EXPECT_TRUE(entrada.soltados.empty());
  ASSERT_EQ(entrada.eventos.size(), 1u);

  // The frame ends with input left over: the next one is due as soon as the spacing allows.
  Cuadros cuadros;
  const auto fin = reloj::Monotono{} + std::chrono::seconds{5};
  cuadro_terminado(cuadros, fin, std::nullopt, !entrada.eventos.empty());
  EXPECT_EQ(cuadros.proximo_cuadro, fin + separacion_cuadros);
}

// Random input, as a hurried user makes it: whatever the GUI makes of it frame by frame must be what it would
// make of it with every event in a frame of its own.
TEST(Reparto, LaGuiVeLoMismoQueConUnCuadroPorEvento) {
  // The fixed seed repeats the same rounds on each run, so the round number in a failure is enough
  // to find it again.
  std::mt19937 azar(20261217);
  for (int ronda = 0; ronda < 500; ++ronda) {
    std::vector<EventoEntrada> eventos;
    // What is held down is remembered so that presses and releases alternate, as on real devices.
    bool boton_abajo = false, retroceso_abajo = false;
    Modificadores mods;
    std::vector<Tecla> letras_abajo;
    float x = 0;
    for (int i = 0; i < 40; ++i) {
      switch (azar() % 6) {
        case 0:
          // Just three positions, so that presses and releases often meet at one point and make
          // clicks.
          x = static_cast<float>(azar() % 3);
          eventos.push_back(movido(x));
          break;
        case 1:
          boton_abajo = !boton_abajo;
          eventos.push_back(boton(boton_abajo, x, mods));
          break;
        case 2: {
          const auto n = static_cast<int>(azar() % 3);
          const auto letra = static_cast<Tecla>(static_cast<int>(Tecla::a) + n);
          // A nonzero count means the letter was down, so this step releases it; otherwise the
          // step presses it.
          if (std::erase(letras_abajo, letra) > 0) {
            eventos.push_back(tecla(letra, false, mods));
          } else {
            letras_abajo.push_back(letra);
            eventos.push_back(tecla(letra, true, mods));
            // A press with Ctrl held brings no text. Without it the text follows at once: n = 1
            // presses the key for b and types "b".
            if (!mods.ctrl)
              eventos.push_back(texto(std::string(1, static_cast<char>('a' + n))));
          }
          break;
        }
        case 3:
          retroceso_abajo = !retroceso_abajo;
          eventos.push_back(tecla(Tecla::retroceso, retroceso_abajo, mods));
          break;
        case 4:
          mods = mods.ctrl ? Modificadores{} : ctrl;
          eventos.push_back(modificadores(mods));
          break;
        case 5:
          // Committed text comes without a key press, so its order against backspace has to be
          // kept by the cuts alone.
          eventos.push_back(EventoConfirmacion{"ñ"});
          break;
      }
    }
    // The reference: with a single event per frame, sampling the state can miss nothing.
    GuiMuestreada exacta;
    for (const auto& e : eventos)
      exacta.cuadro({e});
    GuiMuestreada repartida;
    repartir(eventos, repartida);
    ASSERT_EQ(repartida.clics, exacta.clics) << "ronda " << ronda;
    ASSERT_EQ(repartida.clics_con_ctrl, exacta.clics_con_ctrl) << "ronda " << ronda;
    ASSERT_EQ(repartida.campo, exacta.campo) << "ronda " << ronda;
  }
}

TEST(Reparto, SinEventosNoHayNadaQueTomar) {
  // An empty queue has to give zero, not a minimum of one, since there is no event to take.
  EXPECT_EQ(eventos_de_un_cuadro({}), 0u);
}

}  // namespace
}  // namespace zidivur::potato_ui
