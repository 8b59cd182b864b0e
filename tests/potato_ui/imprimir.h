// Readable failure messages: how the tests print the GUI's input events.
#pragma once

#include <ostream>

#include "potato_ui/eventos.h"

namespace zidivur::potato_ui {

// GoogleTest finds these overloads by argument-dependent lookup, so they must stay in the
// namespace of the event types. This one and the next come first because the printers below call
// them.
inline void PrintTo(const Punto& p, std::ostream* os) {
  *os << "(" << p.x << ", " << p.y << ")";
}
// One mark per held modifier, in fixed order: alt with shift gives "AS", and none held prints
// nothing. "⌘" and "M" keep `comando` and `mac_cmd` apart.
inline void PrintTo(const Modificadores& m, std::ostream* os) {
  *os << (m.alt ? "A" : "") << (m.ctrl ? "C" : "") << (m.shift ? "S" : "") << (m.comando ? "⌘" : "")
      << (m.mac_cmd ? "M" : "");
}
// An event without a physical key prints -1 in its place; key codes appear as their enum numbers.
inline void PrintTo(const EventoTecla& e, std::ostream* os) {
  *os << "tecla " << static_cast<int>(e.tecla) << " física "
      << (e.fisica ? static_cast<int>(*e.fisica) : -1) << (e.pulsada ? " pulsada " : " suelta ");
  PrintTo(e.modificadores, os);
}
inline void PrintTo(const EventoTexto& e, std::ostream* os) {
  *os << "texto \"" << e.texto << "\"";
}
inline void PrintTo(const EventoPegar& e, std::ostream* os) {
  *os << "pegar \"" << e.texto << "\"";
}
inline void PrintTo(const EventoBoton& e, std::ostream* os) {
  *os << "botón " << static_cast<int>(e.boton) << (e.pulsado ? " pulsado en " : " suelto en ");
  PrintTo(e.posicion, os);
  *os << " ";
  PrintTo(e.modificadores, os);
}
inline void PrintTo(const EventoPunteroMovido& e, std::ostream* os) {
  *os << "puntero a ";
  PrintTo(e.posicion, os);
}
// Any unit other than `lineas` is printed as "puntos".
inline void PrintTo(const EventoRueda& e, std::ostream* os) {
  *os << "rueda " << (e.unidad == EventoRueda::Unidad::lineas ? "líneas " : "puntos ");
  PrintTo(e.delta, os);
}
inline void PrintTo(const EventoToque& e, std::ostream* os) {
  *os << "toque " << e.id << " fase " << static_cast<int>(e.fase) << " en ";
  PrintTo(e.posicion, os);
}

}  // namespace zidivur::potato_ui
