#include "potato_ui/reparto.h"

#include <bitset>
#include <iterator>
#include <type_traits>
#include <utility>

namespace zidivur::potato_ui {
namespace {

// What the frame taken so far already holds.
class Cuadro {
 public:
  bool admite(const EventoEntrada& evento) const {
    if (aislado_)
      return false;
    return std::visit([this](const auto& e) { return admite(e); }, evento);
  }

  void anadir(const EventoEntrada& evento) {
    std::visit([this](const auto& e) { anadir(e); }, evento);
    primero_ = false;
  }

 private:
  bool admite(const EventoFoco&) const { return primero_; }
  bool admite(const EventoCopiar&) const { return primero_; }
  bool admite(const EventoCortar&) const { return primero_; }
  bool admite(const EventoPegar&) const { return primero_; }
  bool admite(const EventoTecla& e) const { return !teclas_.test(static_cast<std::size_t>(e.tecla)); }
  bool admite(const EventoBoton& e) const { return !botones_.test(static_cast<std::size_t>(e.boton)); }
  bool admite(const EventoModificadores&) const { return !leen_modificadores_; }
  bool admite(const EventoPunteroMovido&) const { return botones_.none(); }
  bool admite(const EventoPunteroFuera&) const { return botones_.none(); }
  bool admite(const EventoTexto&) const { return texto_admitido(); }
  bool admite(const EventoConfirmacion&) const { return texto_admitido(); }
  template <class E>
  bool admite(const E&) const {
    return true;
  }

  // Text may follow only the key press that typed it: the frame's one key press, just before it, and a key
  // that types at all (Enter or Backspace do not, so text after them is new typing).
  bool texto_admitido() const { return pulsaciones_ == 0 || (pulsaciones_ == 1 && ultima_escribe_); }

  static bool escribe(Tecla t) { return t == Tecla::espacio || (t >= Tecla::dos_puntos && t <= Tecla::z); }

  template <class E>
  void anadir(const E&) {
    using T = std::decay_t<E>;
    ultima_escribe_ = false;
    if constexpr (std::is_same_v<T, EventoFoco> || std::is_same_v<T, EventoCopiar> ||
                  std::is_same_v<T, EventoCortar> || std::is_same_v<T, EventoPegar>)
      aislado_ = true;
    if constexpr (std::is_same_v<T, EventoTexto> || std::is_same_v<T, EventoConfirmacion> ||
                  std::is_same_v<T, EventoRueda> || std::is_same_v<T, EventoModificadores>)
      leen_modificadores_ = true;
  }
  void anadir(const EventoTecla& e) {
    teclas_.set(static_cast<std::size_t>(e.tecla));
    leen_modificadores_ = true;
    ultima_escribe_ = e.pulsada && escribe(e.tecla);
    if (e.pulsada)
      ++pulsaciones_;
  }
  void anadir(const EventoBoton& e) {
    botones_.set(static_cast<std::size_t>(e.boton));
    leen_modificadores_ = true;
    ultima_escribe_ = false;
  }

  bool primero_ = true;
  bool aislado_ = false;
  bool leen_modificadores_ = false;
  bool ultima_escribe_ = false;  // the last event is a press of a key that types
  int pulsaciones_ = 0;
  std::bitset<num_teclas> teclas_;
  std::bitset<num_botones> botones_;
};

}  // namespace

std::size_t eventos_de_un_cuadro(std::span<const EventoEntrada> pendientes) {
  Cuadro cuadro;
  std::size_t n = 0;
  for (const auto& evento : pendientes) {
    // The first event always goes, so the queue drains whatever it holds.
    if (n > 0 && !cuadro.admite(evento))
      break;
    cuadro.anadir(evento);
    ++n;
  }
  return n;
}

EntradaCuadro tomar_entrada_cuadro(Entrada& entrada) {
  EntradaCuadro cuadro;
  const auto n = static_cast<std::ptrdiff_t>(eventos_de_un_cuadro(entrada.eventos));
  cuadro.eventos.assign(std::make_move_iterator(entrada.eventos.begin()),
                        std::make_move_iterator(entrada.eventos.begin() + n));
  entrada.eventos.erase(entrada.eventos.begin(), entrada.eventos.begin() + n);
  cuadro.encima = std::exchange(entrada.encima, {});
  cuadro.soltados = std::exchange(entrada.soltados, {});
  return cuadro;
}

}  // namespace zidivur::potato_ui
