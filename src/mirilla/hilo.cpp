/*
 * Runs the crosshair's overlay as a polling loop. Each `ciclo` waits, then decides in a fixed
 * order: a style under test, no game or a hidden crosshair, the saved settings, the visibility of
 * the game's window. It ends in `dibujar` or `ocultar`, which keep `mostrado_` in step with the
 * surface so that an unchanged crosshair costs no redraw. A failed wait is what ends the loop.
 */
#include "mirilla/hilo.h"

#include <algorithm>

#include "hud/decision.h"
#include "hud/overlay.h"
#include "hud/superficie.h"
#include "hud/visible.h"
#include "mirilla/imagen.h"

namespace zidivur::mirilla {
namespace {

using namespace std::chrono_literals;
using reloj::Monotono;

// Without an output, or without its logical size, there is nothing to centre on: the empty result
// makes `colocar_mirilla` leave the position to the compositor.
std::optional<SalidaUsada> usada(const std::optional<hud::Salida>& s) {
  if (!s || !s->ancho || !s->alto)
    return std::nullopt;
  return SalidaUsada{s->nombre, *s->ancho, *s->alto, escala_de_salida(*s)};
}

// What is on screen: the style and the placement it was drawn for.
struct Mostrado {
  Mirilla mirilla;
  std::optional<SalidaUsada> salida;
  bool operator==(const Mostrado&) const = default;
};

class Hilo : hud::BaseOverlay {
 public:
  // The last test is dated one second back, past the 299 ms pause, so the first cycle that needs
  // the visibility tests it at once.
  Hilo(hud::EntornoOverlay entorno, std::unique_ptr<hud::ConexionOverlay> c)
      : BaseOverlay(std::move(entorno), std::move(c)), ultimo_test_(reloj::monotono() - 1s) {}

  bool ciclo() {
    // The wait is shorter while something is shown or under test, so that hiding or changing it is
    // prompt; idle cycles come less often.
    if (!c_->esperar(mostrado_ || con_prueba_ ? 100 : 400))
      return false;
    const auto ahora = reloj::monotono();
    revisar_x11(ahora);
    // `this->` is needed: the local of the same name is already in scope in its own initialiser.
    const auto juegos = this->juegos(mirilla_oculta());
    const auto prueba = en_prueba(mirilla_prueba());
    con_prueba_ = prueba.has_value();
    const auto todas = c_->salidas();

    // Comes before the checks on games and hiding, so a style can be tried with no game running.
    if (prueba) {
      std::optional<hud::Salida> salida;
      if (e_.monitor_ventana)
        if (const auto m = e_.monitor_ventana())
          salida = salida_del_monitor(todas, m->x, m->y, m->factor);
      dibujar(*prueba, usada(salida));
      return true;
    }
    if (juegos.empty() || mirilla_oculta().load()) {
      ocultar();
      return true;
    }
    if (releer(mirilla_releer(), ajustes_.has_value()))
      ajustes_ = almacen_mirilla();
    bool querida = false;
    // Without a list the switch alone decides, for whatever game runs. With one, some running game
    // must be in it, so an empty list shows nothing.
    if (!ajustes_->juegos) {
      querida = ajustes_->activa;
    } else {
      for (const auto& id : juegos)
        if (std::find(ajustes_->juegos->begin(), ajustes_->juegos->end(), id) != ajustes_->juegos->end()) {
          querida = ajustes_->activa;
          break;
        }
    }
    if (!querida) {
      ocultar();
      return true;
    }
    if (!x11_) {
      visible_ = {};
      ultimo_test_ = ahora;
    } else if (ahora - ultimo_test_ > 299ms) {
      // Between tests the cycles go by the last answer kept in `visible_`.
      visible_ = hud::programa_visible(*x11_, hud::raices_de_juegos(carpetas(juegos)), hud::salidas_logicas(todas));
      ultimo_test_ = ahora;
    }
    if (!visible_.visible) {
      ocultar();
      return true;
    }
    std::optional<hud::Salida> salida;
    if (visible_.ventana) {
      const auto logicas = hud::salidas_logicas(todas);
      // The index belongs to `logicas`, whose positions need not match those of `todas`, so the
      // output is looked up again by name.
      if (const auto i = hud::salida_del_centro(logicas, *visible_.ventana))
        salida = *std::find_if(todas.begin(), todas.end(),
                               [&](const hud::Salida& s) { return s.nombre == logicas[*i].nombre && s.logica(); });
    }
    dibujar(ajustes_->mirilla, usada(salida));
    return true;
  }

 private:
  void dibujar(const Mirilla& m, const std::optional<SalidaUsada>& salida) {
    const Mostrado nuevo{m, salida};
    // A lost layer makes the same style be drawn again. A style that has no placement never has a
    // layer; the flag keeps it from being rebuilt in each cycle.
    if (mostrado_ && *mostrado_ == nuevo && (c_->hay_capa() || en_ninguna_parte_))
      return;
    // A style whose canvas would be too large (an offset of a share code's choosing) is drawn nowhere; what
    // it replaces goes, and the thread keeps going.
    const auto colocacion = colocar_mirilla(construir_imagen(m), salida);
    en_ninguna_parte_ = !colocacion;
    if (!colocacion) {
      c_->soltar();
      mostrado_ = nuevo;
      return;
    }
    c_->fijar_escala(colocacion->escala);
    c_->crear_capa("corvalen-mirilla", colocacion->anclaje,
                   {colocacion->arriba, 0, 0, colocacion->izquierda}, colocacion->ancho, colocacion->alto,
                   salida ? std::optional(salida->nombre) : std::nullopt);
    c_->mostrar(colocacion->lienzo);
    mostrado_ = nuevo;
  }

  // Forgetting what was shown makes the next `dibujar` draw even the same style again.
  void ocultar() {
    c_->soltar();
    mostrado_.reset();
  }

  std::optional<AjustesMirilla> ajustes_;
  hud::Visibilidad visible_;
  Monotono ultimo_test_{};
  // Kept from the previous cycle, because the wait is chosen before the test slot is read.
  bool con_prueba_ = false;
  std::optional<Mostrado> mostrado_;
  bool en_ninguna_parte_ = false;
};

}  // namespace

void hilo_mirilla(hud::EntornoOverlay entorno) {
  hud::correr_overlay<Hilo>(std::move(entorno));
}

}  // namespace zidivur::mirilla
