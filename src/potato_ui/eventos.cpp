/*
 * Translates the window's events into the GUI's input. despachar_evento_ventana first tells which
 * events the loop handles itself; traducir_evento_ventana visits the others with a Traductor built
 * for that one event. What must last between events (modifiers, pointer position, the finger
 * acting as mouse) lives in Entrada, and later events depend on it: a button takes its position
 * from the last pointer move and its modifiers from the last modifiers event. GUI events are
 * appended to Entrada's queue in the order they are produced, with positions in points.
 */
#include "potato_ui/eventos.h"

#include <linux/input-event-codes.h>

#include <cmath>

#include "nucleo/texto.h"
#include "nucleo/visitante.h"

namespace zidivur::potato_ui {
namespace {

// The window reports rotation in degrees, the GUI wants radians turning the other way.
constexpr float grados_a_radianes = 0.017453292f;

// Relies on the enumerators of a run being consecutive and in order: from Tecla::a, an offset of 2
// must be Tecla::c. Callers keep the offset inside the run.
Tecla desplazada(Tecla base, int n) {
  return static_cast<Tecla>(static_cast<int>(base) + n);
}

std::optional<Tecla> tecla_nombrada(nativa::TeclaNombrada nombrada) {
  using N = nativa::TeclaNombrada;
  // Both enumerations must run from f1 to f35 without gaps, since only the distance from f1 is
  // carried over.
  if (nombrada >= N::f1 && nombrada <= N::f35)
    return desplazada(Tecla::f1, static_cast<int>(nombrada) - static_cast<int>(N::f1));
  switch (nombrada) {
    case N::flecha_abajo: return Tecla::flecha_abajo;
    case N::flecha_izquierda: return Tecla::flecha_izquierda;
    case N::flecha_derecha: return Tecla::flecha_derecha;
    case N::flecha_arriba: return Tecla::flecha_arriba;
    case N::escape: return Tecla::escape;
    case N::tabulador: return Tecla::tabulador;
    case N::retroceso: return Tecla::retroceso;
    case N::intro: return Tecla::intro;
    case N::espacio: return Tecla::espacio;
    case N::insertar: return Tecla::insertar;
    case N::suprimir: return Tecla::suprimir;
    case N::inicio: return Tecla::inicio;
    case N::fin: return Tecla::fin;
    case N::re_pag: return Tecla::re_pag;
    case N::av_pag: return Tecla::av_pag;
    case N::copiar: return Tecla::copiar;
    case N::cortar: return Tecla::cortar;
    case N::pegar: return Tecla::pegar;
    case N::navegador_atras: return Tecla::navegador_atras;
    // A named key without a counterpart yields nothing, and the caller then falls back to its
    // position.
    default: return std::nullopt;
  }
}

// A character key is the GUI key named by its character; a key whose character the GUI has no key for ("é",
// "ч") is left to its position.
std::optional<Tecla> tecla_de_caracter(std::string_view texto) {
  // The size is in bytes, so this also turns away any character outside ASCII: "é" takes two bytes
  // in UTF-8.
  if (texto.size() != 1)
    return std::nullopt;
  const char c = texto[0];
  if (c >= 'a' && c <= 'z')
    return desplazada(Tecla::a, c - 'a');
  // Both cases give the same key, so Shift or Caps Lock does not change which key a shortcut sees.
  if (c >= 'A' && c <= 'Z')
    return desplazada(Tecla::a, c - 'A');
  if (c >= '0' && c <= '9')
    return desplazada(Tecla::n0, c - '0');
  switch (c) {
    case ' ': return Tecla::espacio;
    case ':': return Tecla::dos_puntos;
    case ',': return Tecla::coma;
    case '\\': return Tecla::barra_invertida;
    case '/': return Tecla::barra;
    case '|': return Tecla::barra_vertical;
    case '?': return Tecla::interrogacion;
    case '[': return Tecla::corchete_abierto;
    case ']': return Tecla::corchete_cerrado;
    case '`': return Tecla::acento_grave;
    case '-': return Tecla::menos;
    case '.': return Tecla::punto;
    case '+': return Tecla::mas;
    case '=': return Tecla::igual;
    case ';': return Tecla::punto_y_coma;
    case '\'': return Tecla::comilla;
    // Shifted symbols such as "!" end here; on a US layout the position then gives n1.
    default: return std::nullopt;
  }
}

// A name takes precedence over the text: a named key unknown to the GUI is not looked up by its
// character.
std::optional<Tecla> tecla_logica(const nativa::TeclaLogica& logica) {
  if (logica.nombrada != nativa::TeclaNombrada::ninguna)
    return tecla_nombrada(logica.nombrada);
  return tecla_de_caracter(logica.texto);
}

// The touch device id as the GUI keeps it: mixed so that ids differing in one bit stay apart (splitmix64's
// finaliser), and the same on every run.
std::uint64_t hash_dispositivo(std::uint64_t x) {
  // Every step can be undone (the multipliers are odd, modulo 2^64), so two different ids never
  // get the same result.
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

// Buttons without a GUI counterpart give nothing, and the caller drops the event.
std::optional<Boton> boton_gui(nativa::BotonRaton boton) {
  switch (boton) {
    case nativa::BotonRaton::izquierdo: return Boton::primario;
    case nativa::BotonRaton::derecho: return Boton::secundario;
    case nativa::BotonRaton::central: return Boton::central;
    case nativa::BotonRaton::atras: return Boton::extra1;
    case nativa::BotonRaton::adelante: return Boton::extra2;
    case nativa::BotonRaton::otro: return std::nullopt;
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn when a new button is left out.
  return std::nullopt;
}

// A byte offset that falls on a character boundary of texto, as a count of characters.
std::optional<std::size_t> caracteres_hasta(std::string_view texto, std::size_t byte) {
  // An offset equal to the size is valid: it is the cursor after the last character.
  if (byte > texto.size())
    return std::nullopt;
  // Bytes of the form 10xxxxxx continue a character. In "né" (3 bytes) offset 1 gives 1, offset 2
  // falls inside "é" and gives nothing, and offset 3 gives 2.
  if (byte < texto.size() && (static_cast<unsigned char>(texto[byte]) & 0xC0) == 0x80)
    return std::nullopt;
  return texto::longitud(texto.substr(0, byte));
}

// Visitor with one overload per kind of window event. It keeps only a reference to Entrada and the
// scale, so a new one can be made for each event without losing anything.
class Traductor {
 public:
  // The scale must be above 0, because en_puntos divides by it; traducir_evento_ventana sees to
  // that.
  Traductor(Entrada& entrada, float ppp) : e_(entrada), ppp_(ppp) {}

  void operator()(const nativa::FocoVentana& f) {
    e_.foco = f.enfocada;
    // Keys released while another window had the focus never reach us; held modifiers would stick.
    if (!f.enfocada)
      e_.modificadores = {};
    poner(EventoFoco{f.enfocada});
  }

  void operator()(const nativa::ModificadoresVentana& m) {
    // Here comando simply follows Ctrl, so the shortcut tests below that look at comando mean
    // Ctrl+X, Ctrl+C and Ctrl+V.
    e_.modificadores = {.alt = m.alt, .ctrl = m.ctrl, .shift = m.shift, .mac_cmd = false, .comando = m.ctrl};
    poner(EventoModificadores{e_.modificadores});
  }

  void operator()(const nativa::TeclaVentana& t) {
    // The layout's character decides first and the position is the fallback. On a French layout
    // the KEY_Q position types "a", so the key is Tecla::a while fisica stays Tecla::q. On a
    // Russian layout the KEY_C position types a Cyrillic letter with no GUI key, so Ctrl with it
    // still copies.
    const auto fisica = tecla_fisica(t.codigo_evdev);
    auto tecla = tecla_logica(t.logica);
    if (!tecla)
      tecla = fisica;
    // The window system repeats the presses of keys held while the window was away; acting on them would
    // type or trigger shortcuts nobody pressed now. Their releases are real.
    if (t.sintetica && t.pulsada)
      return;
    const auto& m = e_.modificadores;
    // Only presses become clipboard events, and they replace both the key event and the text. The
    // matching release goes on as an ordinary key event.
    if (t.pulsada && tecla) {
      if (*tecla == Tecla::cortar || (m.comando && *tecla == Tecla::x)) {
        poner(EventoCortar{});
        return;
      }
      if (*tecla == Tecla::copiar || (m.comando && *tecla == Tecla::c)) {
        poner(EventoCopiar{});
        return;
      }
      if (*tecla == Tecla::pegar || (m.comando && *tecla == Tecla::v)) {
        // The reader may be unset and may return nothing, and an empty text makes no event either.
        // The press is consumed in all these cases.
        if (auto texto = e_.portapapeles ? e_.portapapeles() : std::nullopt)
          if (auto pegar = evento_pegar(*texto))
            poner(std::move(*pegar));
        return;
      }
    }
    // The key event is queued before the text it types, and a release sends only the key event.
    if (tecla)
      poner(EventoTecla{.tecla = *tecla, .fisica = fisica, .pulsada = t.pulsada, .repeticion = false,
                        .modificadores = m});
    // The event's own text wins whenever it is present, even if empty; the key's character is used
    // only when it is absent.
    const std::string& texto = t.texto ? *t.texto : t.logica.texto;
    // With Ctrl held, a shortcut would otherwise also type its letter. Enter and Tab give control
    // characters, which texto_imprimible refuses, so they arrive as keys alone.
    if (t.pulsada && !m.ctrl && !m.comando && !m.mac_cmd && !texto.empty() && texto_imprimible(texto))
      poner(EventoTexto{texto});
  }

  void operator()(const nativa::MetodoEntradaVentana& me) {
    using C = nativa::MetodoEntradaVentana::Clase;
    // Classes other than composition and confirmation produce no event.
    if (me.clase == C::preedicion) {
      EventoPreedicion pre{.texto = me.texto, .cursor = std::nullopt};
      // The offsets arrive in bytes and leave in characters. If either end is invalid the whole
      // cursor is left out, but the composition text is still sent.
      if (me.cursor) {
        auto inicio = caracteres_hasta(me.texto, me.cursor->first);
        auto fin = caracteres_hasta(me.texto, me.cursor->second);
        if (inicio && fin)
          pre.cursor = std::pair{*inicio, *fin};
      }
      poner(std::move(pre));
    } else if (me.clase == C::confirmacion) {
      poner(EventoConfirmacion{me.texto});
    }
  }

  void operator()(const nativa::CursorMovido& c) { mover_puntero(c.x, c.y); }

  void operator()(const nativa::CursorFuera&) {
    // Forgetting the position makes pulsar drop clicks until the pointer moves over the window
    // again.
    e_.puntero.reset();
    poner(EventoPunteroFuera{});
  }

  void operator()(const nativa::BotonVentana& b) {
    if (auto boton = boton_gui(b.boton))
      pulsar(*boton, b.pulsado);
  }

  void operator()(const nativa::RuedaVentana& r) {
    EventoRueda rueda{.unidad = EventoRueda::Unidad::lineas, .delta = {}, .fase = r.fase,
                      .modificadores = e_.modificadores};
    if (r.unidad == nativa::RuedaVentana::Unidad::lineas) {
      // Lines are a count, not a distance, so the scale does not apply to them.
      rueda.delta = {static_cast<float>(r.dx), static_cast<float>(r.dy)};
    } else {
      // Pixel deltas are scaled like positions: 30 pixels at ppp 1.5 are 20 points.
      rueda.unidad = EventoRueda::Unidad::puntos;
      rueda.delta = en_puntos(r.dx, r.dy);
    }
    poner(rueda);
  }

  // A pan gesture reaches the GUI as a wheel measured in points, so views need no separate
  // handling for it.
  void operator()(const nativa::GestoDesplazar& g) {
    poner(EventoRueda{.unidad = EventoRueda::Unidad::puntos, .delta = en_puntos(g.dx, g.dy), .fase = g.fase,
                      .modificadores = e_.modificadores});
  }

  // The exponential turns an additive delta into a zoom factor: 0 gives 1 (no change), 0.1 about
  // 1.105, and opposite deltas cancel out.
  void operator()(const nativa::GestoPellizcar& g) { poner(EventoZoom{static_cast<float>(std::exp(g.delta))}); }

  // 90 degrees become about -1.571 radians.
  void operator()(const nativa::GestoRotar& g) {
    poner(EventoRotar{static_cast<float>(g.grados) * -grados_a_radianes});
  }

  void operator()(const nativa::ToqueVentana& t) {
    std::optional<float> fuerza;
    // A normalised force passes as it is; otherwise it is divided by the device's maximum, so 512
    // of 1024 gives 0.5.
    if (t.fuerza) {
      if (t.fuerza->clase == nativa::Fuerza::Clase::normalizada)
        fuerza = static_cast<float>(t.fuerza->valor);
      else if (t.fuerza->maxima > 0)  // a device that reports no maximum gives no usable force
        fuerza = static_cast<float>(t.fuerza->valor / t.fuerza->maxima);
    }
    poner(EventoToque{.dispositivo = hash_dispositivo(t.dispositivo), .id = t.id, .fase = t.fase,
                      .posicion = en_puntos(t.x, t.y), .fuerza = fuerza});
    // The first finger stands in for the mouse, so that views written for a mouse work by touch.
    if (e_.toque_puntero && *e_.toque_puntero != t.id)
      return;
    switch (t.fase) {
      case nativa::Fase::empezada:
        // Remembering the id makes the check above ignore other fingers until this one is lifted
        // or cancelled.
        e_.toque_puntero = t.id;
        // The move comes before the press, because pulsar clicks at the stored position and drops
        // the click if there is none.
        mover_puntero(t.x, t.y);
        pulsar(Boton::primario, true);
        break;
      case nativa::Fase::movida:
        mover_puntero(t.x, t.y);
        break;
      case nativa::Fase::terminada:
        e_.toque_puntero.reset();
        // The release must precede the reset of puntero, or pulsar would drop it and the GUI would
        // keep the button down.
        pulsar(Boton::primario, false);
        // A lifted finger hovers nowhere.
        e_.puntero.reset();
        poner(EventoPunteroFuera{});
        break;
      case nativa::Fase::cancelada:
        e_.toque_puntero.reset();
        e_.puntero.reset();
        poner(EventoPunteroFuera{});
        break;
      case nativa::Fase::ninguna:
        break;
    }
  }

  // Hovering files arrive one per event and pile up until a drop or a cancel empties the list.
  void operator()(const nativa::ArchivoEncima& a) { e_.encima.push_back(a.ruta); }
  void operator()(const nativa::ArchivoCancelado&) { e_.encima.clear(); }
  void operator()(const nativa::ArchivoSoltado& a) {
    // A drop ends the hovering, while soltados keeps growing, so a drop of several files collects
    // all their paths.
    e_.encima.clear();
    e_.soltados.push_back(a.ruta);
  }
  void operator()(const nativa::TemaVentana& t) { e_.tema = t.tema; }
  // Only recorded; positions use the ppp passed in with each event.
  void operator()(const nativa::EscalaVentana& s) { e_.ppp_nativo = s.factor; }

  // Handled by the loop itself, or meaning nothing for the input.
  void operator()(const nativa::CierrePedido&) {}
  // std::visit needs an overload for every alternative, so the empty ones are required for this to
  // compile.
  void operator()(const nativa::RedibujadoPedido&) {}
  void operator()(const nativa::EventoDescartado&) {}
  void operator()(const nativa::EventoSinEfecto&) {}

 private:
  // Physical pixels to points: at ppp 2, (300, 100) becomes (150, 50).
  Punto en_puntos(double x, double y) const {
    return {static_cast<float>(x / ppp_), static_cast<float>(y / ppp_)};
  }

  void mover_puntero(double x, double y) {
    // Stored as well as sent, since button events from the window carry no position of their own.
    e_.puntero = en_puntos(x, y);
    poner(EventoPunteroMovido{*e_.puntero});
  }

  // A button with no known position has nowhere to click: before the pointer ever moved over the window,
  // a click is dropped.
  void pulsar(Boton boton, bool pulsado) {
    if (!e_.puntero)
      return;
    poner(EventoBoton{.posicion = *e_.puntero, .boton = boton, .pulsado = pulsado,
                      .modificadores = e_.modificadores});
    // One flag for all buttons: it holds the state of the last button event that was sent, and a
    // dropped click leaves it alone.
    e_.boton_pulsado = pulsado;
  }

  void poner(EventoEntrada evento) { e_.eventos.push_back(std::move(evento)); }

  Entrada& e_;
  double ppp_;
};

}  // namespace

// Turns each "\r\n" into "\n" by skipping the "\r": "a\r\nb" becomes "a\nb". A "\r" not followed
// by "\n" is kept. Only an empty input gives no event.
std::optional<EventoPegar> evento_pegar(std::string_view texto) {
  std::string limpio;
  limpio.reserve(texto.size());
  for (std::size_t i = 0; i < texto.size(); ++i) {
    if (texto[i] == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n')
      continue;
    limpio += texto[i];
  }
  if (limpio.empty())
    return std::nullopt;
  return EventoPegar{std::move(limpio)};
}

// Maps a Linux key code to the key at that position on a US layout, whatever the active layout
// types. Keypad digits share the keys of the top row.
std::optional<Tecla> tecla_fisica(std::uint32_t codigo) {
  switch (codigo) {
    // The codes of 1 to 9 are consecutive, but 0 comes after 9, hence its own case. KEY_3 is 2
    // past KEY_1, which gives n3.
    case KEY_1: case KEY_2: case KEY_3: case KEY_4: case KEY_5: case KEY_6: case KEY_7: case KEY_8: case KEY_9:
      return desplazada(Tecla::n1, static_cast<int>(codigo - KEY_1));
    case KEY_0: return Tecla::n0;
    case KEY_KP0: return Tecla::n0;
    case KEY_KP1: return Tecla::n1;
    case KEY_KP2: return Tecla::n2;
    case KEY_KP3: return Tecla::n3;
    case KEY_KP4: return Tecla::n4;
    case KEY_KP5: return Tecla::n5;
    case KEY_KP6: return Tecla::n6;
    case KEY_KP7: return Tecla::n7;
    case KEY_KP8: return Tecla::n8;
    case KEY_KP9: return Tecla::n9;
    case KEY_KPPLUS: return Tecla::mas;
    case KEY_KPSLASH: return Tecla::barra;
    case KEY_KPENTER: return Tecla::intro;
    case KEY_A: return Tecla::a;
    case KEY_B: return Tecla::b;
    case KEY_C: return Tecla::c;
    case KEY_D: return Tecla::d;
    case KEY_E: return Tecla::e;
    case KEY_F: return Tecla::f;
    case KEY_G: return Tecla::g;
    case KEY_H: return Tecla::h;
    case KEY_I: return Tecla::i;
    case KEY_J: return Tecla::j;
    case KEY_K: return Tecla::k;
    case KEY_L: return Tecla::l;
    case KEY_M: return Tecla::m;
    case KEY_N: return Tecla::n;
    case KEY_O: return Tecla::o;
    case KEY_P: return Tecla::p;
    case KEY_Q: return Tecla::q;
    case KEY_R: return Tecla::r;
    case KEY_S: return Tecla::s;
    case KEY_T: return Tecla::t;
    case KEY_U: return Tecla::u;
    case KEY_V: return Tecla::v;
    case KEY_W: return Tecla::w;
    case KEY_X: return Tecla::x;
    case KEY_Y: return Tecla::y;
    case KEY_Z: return Tecla::z;
    case KEY_GRAVE: return Tecla::acento_grave;
    case KEY_MINUS: return Tecla::menos;
    case KEY_EQUAL: return Tecla::igual;
    case KEY_LEFTBRACE: return Tecla::corchete_abierto;
    case KEY_RIGHTBRACE: return Tecla::corchete_cerrado;
    case KEY_BACKSLASH: return Tecla::barra_invertida;
    case KEY_SEMICOLON: return Tecla::punto_y_coma;
    case KEY_APOSTROPHE: return Tecla::comilla;
    case KEY_COMMA: return Tecla::coma;
    case KEY_DOT: return Tecla::punto;
    case KEY_SLASH: return Tecla::barra;
    case KEY_102ND: return Tecla::iso_extra;
    case KEY_UP: return Tecla::flecha_arriba;
    case KEY_DOWN: return Tecla::flecha_abajo;
    case KEY_LEFT: return Tecla::flecha_izquierda;
    case KEY_RIGHT: return Tecla::flecha_derecha;
    case KEY_ESC: return Tecla::escape;
    case KEY_TAB: return Tecla::tabulador;
    case KEY_BACKSPACE: return Tecla::retroceso;
    case KEY_ENTER: return Tecla::intro;
    case KEY_SPACE: return Tecla::espacio;
    case KEY_INSERT: return Tecla::insertar;
    case KEY_DELETE: return Tecla::suprimir;
    case KEY_HOME: return Tecla::inicio;
    case KEY_END: return Tecla::fin;
    case KEY_PAGEUP: return Tecla::re_pag;
    case KEY_PAGEDOWN: return Tecla::av_pag;
    case KEY_COPY: return Tecla::copiar;
    case KEY_CUT: return Tecla::cortar;
    case KEY_PASTE: return Tecla::pegar;
    // The codes run without gaps only from F1 to F10; F11 and F12 lie apart, and F13 to F24 form
    // another run.
    case KEY_F1: case KEY_F2: case KEY_F3: case KEY_F4: case KEY_F5: case KEY_F6: case KEY_F7: case KEY_F8:
    case KEY_F9: case KEY_F10:
      return desplazada(Tecla::f1, static_cast<int>(codigo - KEY_F1));
    case KEY_F11: return Tecla::f11;
    case KEY_F12: return Tecla::f12;
    // Linux has no codes beyond F24.
    case KEY_F13: case KEY_F14: case KEY_F15: case KEY_F16: case KEY_F17: case KEY_F18: case KEY_F19:
    case KEY_F20: case KEY_F21: case KEY_F22: case KEY_F23: case KEY_F24:
      return desplazada(Tecla::f13, static_cast<int>(codigo - KEY_F13));
    case KEY_LEFTSHIFT: return Tecla::shift_izquierdo;
    case KEY_RIGHTSHIFT: return Tecla::shift_derecho;
    case KEY_LEFTCTRL: return Tecla::control_izquierdo;
    case KEY_RIGHTCTRL: return Tecla::control_derecho;
    case KEY_LEFTALT: return Tecla::alt_izquierdo;
    case KEY_RIGHTALT: return Tecla::alt_derecho;
    case KEY_LEFTMETA: return Tecla::super_izquierdo;
    case KEY_RIGHTMETA: return Tecla::super_derecho;
    // An unknown position leaves fisica empty; if the logical key is unknown too, no key event is
    // sent, though text still can be.
    default: return std::nullopt;
  }
}

// One refused character rejects the whole text. An empty text is for the caller to rule out.
bool texto_imprimible(std::string_view texto) {
  if (!texto::utf8_valido(texto))
    return false;
  for (std::size_t pos = 0; pos < texto.size();) {
    // siguiente_caracter moves pos forward; the loop has no step of its own.
    const char32_t c = texto::siguiente_caracter(texto, pos);
    // Unicode's three private use ranges, whose code points have no standard character to show.
    const bool privado = (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) ||
                         (c >= 0x100000 && c <= 0x10FFFD);
    // Below 0x20 are control characters such as tab and line breaks; 0x7F is delete.
    if (c < 0x20 || c == 0x7F || privado)
      return false;
  }
  return true;
}

void traducir_evento_ventana(Entrada& entrada, const nativa::EventoVentana& evento, float ppp) {
  // A scale of 0 would turn every position into infinity.
  std::visit(Traductor{entrada, ppp > 0 ? ppp : 1.0f}, evento);
}

// The specific overloads win over the generic one, so every kind not listed counts as traducir.
// That includes EventoSinEfecto, which changes no input but still makes atender_evento_ventana ask
// for a frame.
Despacho despachar_evento_ventana(const nativa::EventoVentana& evento) {
  return std::visit(Visitante{
                        [](const nativa::CierrePedido&) { return Despacho::cerrar; },
                        [](const nativa::RedibujadoPedido&) { return Despacho::presentar; },
                        [](const nativa::EventoDescartado&) { return Despacho::descartar; },
                        [](const auto&) { return Despacho::traducir; },
                    },
                    evento);
}

}  // namespace zidivur::potato_ui
