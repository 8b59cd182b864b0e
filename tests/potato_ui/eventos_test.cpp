#include "potato_ui/eventos.h"

#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "imprimir.h"

namespace zidivur::potato_ui {
namespace {

using nativa::TeclaNombrada;

nativa::ModificadoresVentana mods(bool ctrl, bool shift = false, bool alt = false) {
  return {.alt = alt, .ctrl = ctrl, .shift = shift};
}

// A character key: its layout text, its position, and the text the event produced (the same by default).
nativa::TeclaVentana caracter(std::string texto, std::uint32_t evdev, bool pulsada = true) {
  return {.logica = {.nombrada = TeclaNombrada::ninguna, .texto = texto},
          .codigo_evdev = evdev,
          .pulsada = pulsada,
          .sintetica = false,
          .texto = pulsada ? std::optional<std::string>{texto} : std::nullopt};
}

nativa::TeclaVentana nombrada(TeclaNombrada n, std::uint32_t evdev, std::string texto = "", bool pulsada = true) {
  return {.logica = {.nombrada = n, .texto = texto},
          .codigo_evdev = evdev,
          .pulsada = pulsada,
          .sintetica = false,
          .texto = std::nullopt};
}

nativa::TeclaVentana sintetica(nativa::TeclaVentana t) {
  t.sintetica = true;
  return t;
}

const Modificadores sin_mods{};
const Modificadores con_ctrl{.alt = false, .ctrl = true, .shift = false, .mac_cmd = false, .comando = true};

EventoTecla tecla(Tecla t, std::optional<Tecla> fisica, bool pulsada = true, Modificadores m = {}) {
  return {.tecla = t, .fisica = fisica, .pulsada = pulsada, .repeticion = false, .modificadores = m};
}

EventoBoton boton(float x, float y, bool pulsado, Boton b = Boton::primario, Modificadores m = {}) {
  return {.posicion = {x, y}, .boton = b, .pulsado = pulsado, .modificadores = m};
}

struct Caso {
  std::string_view nombre;
  // Every event goes through the translation; only what the last one queues is compared.
  std::vector<nativa::EventoVentana> eventos;
  std::vector<EventoEntrada> esperados;
  std::optional<std::string> portapapeles = std::nullopt;
  float ppp = 2;
};

std::vector<EventoEntrada> traducir(const Caso& c) {
  Entrada entrada;
  const auto portapapeles = c.portapapeles;
  entrada.portapapeles = [portapapeles] { return portapapeles; };
  std::size_t antes = 0;
  for (const auto& evento : c.eventos) {
    antes = entrada.eventos.size();
    traducir_evento_ventana(entrada, evento, c.ppp);
  }
  return {entrada.eventos.begin() + static_cast<std::ptrdiff_t>(antes), entrada.eventos.end()};
}

void comprobar(const std::vector<Caso>& casos) {
  for (const auto& c : casos)
    EXPECT_EQ(traducir(c), c.esperados) << c.nombre;
}

TEST(TraducirEvento, LosAtajosDelPortapapelesSustituyenALaTecla) {
  comprobar({
      {"Ctrl+V pega con los CR LF hechos LF, sin tecla V ni texto",
       {mods(true), caracter("v", KEY_V)},
       {EventoPegar{"uno\ndos\n"}},
       "uno\r\ndos\r\n"},
      {"un CR suelto se queda", {mods(true), caracter("v", KEY_V)}, {EventoPegar{"a\rb"}}, "a\rb"},
      {"Ctrl+V con el portapapeles vacío no pone nada", {mods(true), caracter("v", KEY_V)}, {}, ""},
      {"Ctrl+V sin texto en el portapapeles no pone nada", {mods(true), caracter("v", KEY_V)}, {}, std::nullopt},
      {"la tecla Pegar pega sin Ctrl", {nombrada(TeclaNombrada::pegar, KEY_PASTE)}, {EventoPegar{"x"}}, "x"},
      {"Ctrl+C copia", {mods(true), caracter("c", KEY_C)}, {EventoCopiar{}}},
      {"la tecla Copiar copia", {nombrada(TeclaNombrada::copiar, KEY_COPY)}, {EventoCopiar{}}},
      {"Ctrl+X corta", {mods(true), caracter("x", KEY_X)}, {EventoCortar{}}},
      {"la tecla Cortar, conocida solo por su posición, corta",
       {nombrada(TeclaNombrada::otra, KEY_CUT)},
       {EventoCortar{}}},
      {"en un teclado cirílico Ctrl+ч (la posición de X) corta", {mods(true), caracter("ч", KEY_X)}, {EventoCortar{}}},
      {"soltar V con Ctrl es una tecla soltada, no otro pegado",
       {mods(true), caracter("v", KEY_V, false)},
       {tecla(Tecla::v, Tecla::v, false, con_ctrl)},
       "no"},
      {"V sin Ctrl escribe", {caracter("v", KEY_V)}, {tecla(Tecla::v, Tecla::v), EventoTexto{"v"}}, "no"},
      {"Alt+V no pega", {mods(false, false, true), caracter("v", KEY_V)},
       {tecla(Tecla::v, Tecla::v, true, {.alt = true}), EventoTexto{"v"}}, "no"},
  });
}

TEST(TraducirEvento, IdentidadYTextoDeCadaTecla) {
  comprobar({
      {"é sin modificadores: la tecla por su posición y el texto é",
       {caracter("é", KEY_2)},
       {tecla(Tecla::n2, Tecla::n2), EventoTexto{"é"}}},
      {"é en una posición desconocida: solo el texto", {caracter("é", 0)}, {EventoTexto{"é"}}},
      {"Ctrl+A: la tecla con Ctrl y ningún texto",
       {mods(true), caracter("a", KEY_A)},
       {tecla(Tecla::a, Tecla::a, true, con_ctrl)}},
      {"Ctrl+A cuando el sistema da el carácter de control", {mods(true), [] {
         auto t = caracter("a", KEY_A);
         t.texto = "\x01";
         return t;
       }()},
       {tecla(Tecla::a, Tecla::a, true, con_ctrl)}},
      {"una tecla cuyo texto es U+F700 no escribe", {caracter("\uF700", 0)}, {}},
      {"U+F700 en la posición de la flecha: solo la flecha", {caracter("\uF700", KEY_UP)},
       {tecla(Tecla::flecha_arriba, Tecla::flecha_arriba)}},
      {"los planos privados tampoco escriben", {caracter("\U000F0000", 0)}, {}},
      {"el plano privado alto tampoco", {caracter("\U0010FFFD", 0)}, {}},
      {"U+E000 tampoco", {caracter("\uE000", 0)}, {}},
      {"U+F8FF tampoco", {caracter("\uF8FF", 0)}, {}},
      {"U+F900 sí escribe", {caracter("\uF900", 0)}, {EventoTexto{"\uF900"}}},
      {"DEL no escribe", {caracter("\x7f", 0)}, {}},
      {"un texto con un carácter de control no escribe nada de él", {caracter("a\tb", 0)}, {}},
      {"un texto que no es UTF-8 válido no escribe", {caracter("\xC3", 0)}, {}},
      {"la disposición manda sobre la posición (Dvorak: a en la posición de Q)",
       {caracter("a", KEY_Q)},
       {tecla(Tecla::a, Tecla::q), EventoTexto{"a"}}},
      {"una letra que la interfaz no tiene se identifica por su posición",
       {caracter("ф", KEY_A)},
       {tecla(Tecla::a, Tecla::a), EventoTexto{"ф"}}},
      {"mayúscula: la tecla de la letra y el texto tal cual",
       {mods(false, true), caracter("A", KEY_A)},
       {tecla(Tecla::a, Tecla::a, true, {.shift = true}), EventoTexto{"A"}}},
      {"el texto del evento manda sobre el de la tecla (tecla muerta compuesta)", {[] {
         auto t = caracter("a", KEY_A);
         t.texto = "á";
         return t;
       }()},
       {tecla(Tecla::a, Tecla::a), EventoTexto{"á"}}},
      {"sin texto en el evento, el de la tecla", {[] {
         auto t = caracter("b", KEY_B);
         t.texto.reset();
         return t;
       }()},
       {tecla(Tecla::b, Tecla::b), EventoTexto{"b"}}},
      {"soltar no escribe", {caracter("a", KEY_A, false)}, {tecla(Tecla::a, Tecla::a, false)}},
      {"Intro: la tecla, su \\r no es texto", {nombrada(TeclaNombrada::intro, KEY_ENTER, "\r")},
       {tecla(Tecla::intro, Tecla::intro)}},
      {"Espacio: la tecla y el espacio", {nombrada(TeclaNombrada::espacio, KEY_SPACE, " ")},
       {tecla(Tecla::espacio, Tecla::espacio), EventoTexto{" "}}},
      {"el espacio como carácter es la tecla Espacio", {caracter(" ", KEY_SPACE)},
       {tecla(Tecla::espacio, Tecla::espacio), EventoTexto{" "}}},
      {"Shift izquierdo, tecla sin nombre para la interfaz: por su posición",
       {nombrada(TeclaNombrada::otra, KEY_LEFTSHIFT)},
       {tecla(Tecla::shift_izquierdo, Tecla::shift_izquierdo)}},
      {"Super derecho", {nombrada(TeclaNombrada::otra, KEY_RIGHTMETA)},
       {tecla(Tecla::super_derecho, Tecla::super_derecho)}},
      {"Alt derecho", {nombrada(TeclaNombrada::otra, KEY_RIGHTALT)}, {tecla(Tecla::alt_derecho, Tecla::alt_derecho)}},
      {"Control derecho", {nombrada(TeclaNombrada::otra, KEY_RIGHTCTRL)},
       {tecla(Tecla::control_derecho, Tecla::control_derecho)}},
      {"una tecla sin identidad ni texto no pone nada", {nombrada(TeclaNombrada::otra, KEY_VOLUMEUP)}, {}},
      {"F25 existe por nombre", {nombrada(TeclaNombrada::f25, 0)}, {tecla(Tecla::f25, std::nullopt)}},
      {"F13 por su posición", {nombrada(TeclaNombrada::otra, KEY_F13)}, {tecla(Tecla::f13, Tecla::f13)}},
      {"F24 por su posición", {nombrada(TeclaNombrada::otra, KEY_F24)}, {tecla(Tecla::f24, Tecla::f24)}},
      {"F11 por nombre", {nombrada(TeclaNombrada::f11, KEY_F11)}, {tecla(Tecla::f11, Tecla::f11)}},
      {"Atrás del navegador", {nombrada(TeclaNombrada::navegador_atras, KEY_BACK)},
       {tecla(Tecla::navegador_atras, std::nullopt)}},
      {"el 7 del teclado numérico es un 7", {nombrada(TeclaNombrada::otra, KEY_KP7)}, {tecla(Tecla::n7, Tecla::n7)}},
      {"el 0 de arriba es un 0", {nombrada(TeclaNombrada::otra, KEY_0)}, {tecla(Tecla::n0, Tecla::n0)}},
      {"el + numérico es Más", {nombrada(TeclaNombrada::otra, KEY_KPPLUS)}, {tecla(Tecla::mas, Tecla::mas)}},
      {"la / numérica es Barra", {nombrada(TeclaNombrada::otra, KEY_KPSLASH)}, {tecla(Tecla::barra, Tecla::barra)}},
      {"el Intro numérico es Intro", {nombrada(TeclaNombrada::otra, KEY_KPENTER)},
       {tecla(Tecla::intro, Tecla::intro)}},
      {"la tecla ISO junto al Shift izquierdo", {nombrada(TeclaNombrada::otra, KEY_102ND)},
       {tecla(Tecla::iso_extra, Tecla::iso_extra)}},
      {"la puntuación por su carácter", {caracter("?", KEY_SLASH)},
       {tecla(Tecla::interrogacion, Tecla::barra), EventoTexto{"?"}}},
      {"la flecha por su nombre", {nombrada(TeclaNombrada::flecha_izquierda, KEY_LEFT)},
       {tecla(Tecla::flecha_izquierda, Tecla::flecha_izquierda)}},
  });
}

TEST(TraducirEvento, LasPulsacionesSinteticasSeIgnoranYSusSueltasNo) {
  comprobar({
      {"pulsación sintética de una letra", {sintetica(caracter("a", KEY_A))}, {}},
      {"pulsación sintética de Ctrl+V tampoco pega", {mods(true), sintetica(caracter("v", KEY_V))}, {}, "x"},
      {"suelta sintética", {sintetica(caracter("a", KEY_A, false))}, {tecla(Tecla::a, Tecla::a, false)}},
  });
}

TEST(TraducirEvento, ModificadoresYFoco) {
  comprobar({
      {"Ctrl también es comando", {mods(true, true, true)},
       {EventoModificadores{{.alt = true, .ctrl = true, .shift = true, .mac_cmd = false, .comando = true}}}},
      {"perder el foco lo anuncia", {mods(false, true), nativa::FocoVentana{false}}, {EventoFoco{false}}},
      {"tras perder el foco un Shift aún pulsado ya no cuenta",
       {mods(false, true), nativa::FocoVentana{false}, caracter("a", KEY_A)},
       {tecla(Tecla::a, Tecla::a, true, sin_mods), EventoTexto{"a"}}},
      {"tras perder el foco Ctrl ya no convierte V en pegar",
       {mods(true), nativa::FocoVentana{false}, caracter("v", KEY_V)},
       {tecla(Tecla::v, Tecla::v), EventoTexto{"v"}},
       "x"},
      {"ganar el foco conserva los modificadores",
       {mods(false, true), nativa::FocoVentana{true}, caracter("a", KEY_A)},
       {tecla(Tecla::a, Tecla::a, true, {.shift = true}), EventoTexto{"a"}}},
  });
}

TEST(TraducirEvento, PunteroRuedaYGestos) {
  using R = nativa::RuedaVentana;
  comprobar({
      {"la posición va en puntos", {nativa::CursorMovido{200, 100}}, {EventoPunteroMovido{{100, 50}}}},
      {"un clic antes de que el puntero pase por la ventana no pone nada",
       {nativa::BotonVentana{nativa::BotonRaton::izquierdo, true}},
       {}},
      {"un clic tras moverse va en su posición con los modificadores",
       {nativa::CursorMovido{20, 40}, mods(true), nativa::BotonVentana{nativa::BotonRaton::izquierdo, true}},
       {boton(10, 20, true, Boton::primario, con_ctrl)}},
      {"derecho es secundario", {nativa::CursorMovido{0, 0}, nativa::BotonVentana{nativa::BotonRaton::derecho, false}},
       {boton(0, 0, false, Boton::secundario)}},
      {"central", {nativa::CursorMovido{0, 0}, nativa::BotonVentana{nativa::BotonRaton::central, true}},
       {boton(0, 0, true, Boton::central)}},
      {"atrás es extra 1", {nativa::CursorMovido{0, 0}, nativa::BotonVentana{nativa::BotonRaton::atras, true}},
       {boton(0, 0, true, Boton::extra1)}},
      {"adelante es extra 2", {nativa::CursorMovido{0, 0}, nativa::BotonVentana{nativa::BotonRaton::adelante, true}},
       {boton(0, 0, true, Boton::extra2)}},
      {"otros botones se ignoran", {nativa::CursorMovido{0, 0}, nativa::BotonVentana{nativa::BotonRaton::otro, true}},
       {}},
      {"salir de la ventana", {nativa::CursorMovido{0, 0}, nativa::CursorFuera{}}, {EventoPunteroFuera{}}},
      {"tras salir, un clic no pone nada",
       {nativa::CursorMovido{0, 0}, nativa::CursorFuera{}, nativa::BotonVentana{nativa::BotonRaton::izquierdo, true}},
       {}},
      {"rueda en líneas tal cual", {mods(false, true), R{R::Unidad::lineas, 1, -3, nativa::Fase::ninguna}},
       {EventoRueda{EventoRueda::Unidad::lineas, {1, -3}, nativa::Fase::ninguna, {.shift = true}}}},
      {"rueda en píxeles pasa a puntos", {R{R::Unidad::pixeles, 10, -30, nativa::Fase::movida}},
       {EventoRueda{EventoRueda::Unidad::puntos, {5, -15}, nativa::Fase::movida, {}}}},
      {"desplazar con dos dedos es rueda en puntos", {nativa::GestoDesplazar{8, 4, nativa::Fase::empezada}},
       {EventoRueda{EventoRueda::Unidad::puntos, {4, 2}, nativa::Fase::empezada, {}}}},
      {"pellizcar amplía por e^delta", {nativa::GestoPellizcar{std::log(2.0), nativa::Fase::movida}},
       {EventoZoom{2}}},
      {"girar 90 grados", {nativa::GestoRotar{90, nativa::Fase::movida}}, {EventoRotar{90 * -0.017453292f}}},
      {"una escala de 0 no da posiciones infinitas", {nativa::CursorMovido{3, 4}}, {EventoPunteroMovido{{3, 4}}},
       std::nullopt, 0},
  });
}

TEST(TraducirEvento, MetodoDeEntrada) {
  using M = nativa::MetodoEntradaVentana;
  using Cursor = std::optional<std::pair<std::size_t, std::size_t>>;
  comprobar({
      {"pre-edición con el cursor en caracteres", {M{M::Clase::preedicion, "añb", Cursor{{3, 4}}}},
       {EventoPreedicion{"añb", Cursor{{2, 3}}}}},
      {"un cursor que cae dentro de un carácter se omite", {M{M::Clase::preedicion, "añb", Cursor{{2, 4}}}},
       {EventoPreedicion{"añb", std::nullopt}}},
      {"un cursor fuera del texto se omite", {M{M::Clase::preedicion, "añb", Cursor{{0, 9}}}},
       {EventoPreedicion{"añb", std::nullopt}}},
      {"sin cursor", {M{M::Clase::preedicion, "か", std::nullopt}}, {EventoPreedicion{"か", std::nullopt}}},
      {"confirmar", {M{M::Clase::confirmacion, "日本", std::nullopt}}, {EventoConfirmacion{"日本"}}},
      {"activar no pone nada", {M{M::Clase::activado, "", std::nullopt}}, {}},
      {"desactivar no pone nada", {M{M::Clase::desactivado, "", std::nullopt}}, {}},
  });
}

TEST(TraducirEvento, LosEventosSinEfectoNoCambianNada) {
  using S = nativa::EventoSinEfecto::Clase;
  for (auto clase : {S::redimensionada, S::movida, S::destruida, S::cursor_dentro, S::presion_touchpad, S::ocultada}) {
    Entrada entrada;
    traducir_evento_ventana(entrada, nativa::EventoSinEfecto{clase}, 1);
    EXPECT_TRUE(entrada.eventos.empty()) << static_cast<int>(clase);
  }
}

// The touch device id is an opaque hash; the cases compare it apart.
std::vector<EventoEntrada> sin_dispositivo(std::vector<EventoEntrada> eventos) {
  for (auto& e : eventos)
    if (auto* t = std::get_if<EventoToque>(&e))
      t->dispositivo = 0;
  return eventos;
}

nativa::ToqueVentana toque(std::uint64_t id, nativa::Fase fase, double x, double y) {
  return {.dispositivo = 7, .id = id, .fase = fase, .x = x, .y = y, .fuerza = std::nullopt};
}

EventoToque toque_gui(std::uint64_t id, nativa::Fase fase, float x, float y, std::optional<float> fuerza = {}) {
  return {.dispositivo = 0, .id = id, .fase = fase, .posicion = {x, y}, .fuerza = fuerza};
}

TEST(TraducirEvento, ElPrimerDedoLlevaElPunteroYLosDemasSoloTocan) {
  using F = nativa::Fase;
  Entrada entrada;
  auto paso = [&](const nativa::EventoVentana& evento) {
    const auto antes = static_cast<std::ptrdiff_t>(entrada.eventos.size());
    traducir_evento_ventana(entrada, evento, 2);
    return sin_dispositivo({entrada.eventos.begin() + antes, entrada.eventos.end()});
  };
  EXPECT_EQ(paso(toque(1, F::empezada, 20, 40)),
            (std::vector<EventoEntrada>{toque_gui(1, F::empezada, 10, 20), EventoPunteroMovido{{10, 20}},
                                        boton(10, 20, true)}));
  EXPECT_EQ(entrada.toque_puntero, 1u);
  EXPECT_TRUE(entrada.boton_pulsado);
  EXPECT_EQ(paso(toque(2, F::empezada, 100, 100)), (std::vector<EventoEntrada>{toque_gui(2, F::empezada, 50, 50)}));
  EXPECT_EQ(paso(toque(2, F::movida, 110, 100)), (std::vector<EventoEntrada>{toque_gui(2, F::movida, 55, 50)}));
  EXPECT_EQ(paso(toque(1, F::movida, 30, 40)),
            (std::vector<EventoEntrada>{toque_gui(1, F::movida, 15, 20), EventoPunteroMovido{{15, 20}}}));
  EXPECT_EQ(paso(toque(1, F::terminada, 30, 40)),
            (std::vector<EventoEntrada>{toque_gui(1, F::terminada, 15, 20), boton(15, 20, false),
                                        EventoPunteroFuera{}}));
  EXPECT_FALSE(entrada.toque_puntero);
  EXPECT_FALSE(entrada.puntero);
  EXPECT_FALSE(entrada.boton_pulsado);
  // The second finger, still down, does not take the pointer over; the next new touch does.
  EXPECT_EQ(paso(toque(3, F::empezada, 2, 2)),
            (std::vector<EventoEntrada>{toque_gui(3, F::empezada, 1, 1), EventoPunteroMovido{{1, 1}},
                                        boton(1, 1, true)}));
  EXPECT_EQ(paso(toque(3, F::cancelada, 2, 2)),
            (std::vector<EventoEntrada>{toque_gui(3, F::cancelada, 1, 1), EventoPunteroFuera{}}));
  EXPECT_FALSE(entrada.toque_puntero);
}

TEST(TraducirEvento, LaFuerzaDelToqueVaDe0A1) {
  struct CasoFuerza {
    std::optional<nativa::Fuerza> fuerza;
    std::optional<float> esperada;
  };
  using C = nativa::Fuerza::Clase;
  const CasoFuerza casos[] = {
      {nativa::Fuerza{C::normalizada, 0.25, 1}, 0.25f},
      {nativa::Fuerza{C::calibrada, 3, 4}, 0.75f},
      {nativa::Fuerza{C::calibrada, 3, 0}, std::nullopt},  // no maximum reported
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : casos) {
    Entrada entrada;
    auto t = toque(1, nativa::Fase::empezada, 0, 0);
    t.fuerza = c.fuerza;
    traducir_evento_ventana(entrada, t, 1);
    EXPECT_EQ(std::get<EventoToque>(entrada.eventos.at(0)).fuerza, c.esperada);
  }
}

TEST(TraducirEvento, CadaDispositivoTactilConservaSuIdentidad) {
  auto id = [](std::uint64_t dispositivo) {
    Entrada entrada;
    auto t = toque(1, nativa::Fase::empezada, 0, 0);
    t.dispositivo = dispositivo;
    traducir_evento_ventana(entrada, t, 1);
    return std::get<EventoToque>(entrada.eventos.at(0)).dispositivo;
  };
  EXPECT_EQ(id(5), id(5));
  EXPECT_NE(id(5), id(4));
}

TEST(TraducirEvento, EstadoDelPunteroYLosBotones) {
  Entrada entrada;
  traducir_evento_ventana(entrada, nativa::CursorMovido{30, 60}, 3);
  EXPECT_EQ(entrada.puntero, (Punto{10, 20}));
  traducir_evento_ventana(entrada, nativa::BotonVentana{nativa::BotonRaton::izquierdo, true}, 3);
  EXPECT_TRUE(entrada.boton_pulsado);
  traducir_evento_ventana(entrada, nativa::BotonVentana{nativa::BotonRaton::izquierdo, false}, 3);
  EXPECT_FALSE(entrada.boton_pulsado);
  traducir_evento_ventana(entrada, nativa::CursorFuera{}, 3);
  EXPECT_FALSE(entrada.puntero);
}

TEST(TraducirEvento, ArchivosTemaYEscala) {
  Entrada entrada;
  traducir_evento_ventana(entrada, nativa::ArchivoEncima{"/tmp/a.png"}, 1);
  traducir_evento_ventana(entrada, nativa::ArchivoEncima{"/tmp/b.png"}, 1);
  EXPECT_EQ(entrada.encima, (std::vector<std::filesystem::path>{"/tmp/a.png", "/tmp/b.png"}));
  traducir_evento_ventana(entrada, nativa::ArchivoCancelado{}, 1);
  EXPECT_TRUE(entrada.encima.empty());
  traducir_evento_ventana(entrada, nativa::ArchivoEncima{"/tmp/c.png"}, 1);
  traducir_evento_ventana(entrada, nativa::ArchivoSoltado{"/tmp/c.png"}, 1);
  EXPECT_TRUE(entrada.encima.empty());
  EXPECT_EQ(entrada.soltados, (std::vector<std::filesystem::path>{"/tmp/c.png"}));

  EXPECT_FALSE(entrada.tema);
  traducir_evento_ventana(entrada, nativa::TemaVentana{nativa::Tema::oscuro}, 1);
  EXPECT_EQ(entrada.tema, nativa::Tema::oscuro);
  traducir_evento_ventana(entrada, nativa::EscalaVentana{1.5}, 1);
  EXPECT_EQ(entrada.ppp_nativo, 1.5);
  EXPECT_TRUE(entrada.eventos.empty());
}

TEST(DespacharEvento, CadaEventoDeVentanaVaDondeToca) {
  using D = nativa::EventoDescartado::Clase;
  struct CasoDespacho {
    nativa::EventoVentana evento;
    Despacho esperado;
  };
  const CasoDespacho casos[] = {
      {nativa::CierrePedido{}, Despacho::cerrar},
      {nativa::RedibujadoPedido{}, Despacho::presentar},
      {nativa::EventoDescartado{D::token_activacion}, Despacho::descartar},
      {nativa::EventoDescartado{D::doble_toque}, Despacho::descartar},
      {nativa::EventoDescartado{D::movimiento_eje}, Despacho::descartar},
      {nativa::EventoSinEfecto{nativa::EventoSinEfecto::Clase::redimensionada}, Despacho::traducir},
      {nativa::CursorMovido{1, 1}, Despacho::traducir},
      {nativa::FocoVentana{false}, Despacho::traducir},
      {nativa::TemaVentana{nativa::Tema::oscuro}, Despacho::traducir},
  };
  for (const auto& c : casos)
    EXPECT_EQ(despachar_evento_ventana(c.evento), c.esperado) << c.evento.index();
}

}  // namespace
}  // namespace zidivur::potato_ui
