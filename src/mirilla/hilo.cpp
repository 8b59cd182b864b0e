#include "mirilla/hilo.h"

#include <algorithm>

#include "hud/decision.h"
#include "hud/superficie.h"
#include "hud/visible.h"
#include "mirilla/imagen.h"

namespace zidivur::mirilla {
namespace {

using namespace std::chrono_literals;
using reloj::Monotono;

std::vector<hud::SalidaLogica> logicas(const std::vector<hud::Salida>& salidas) {
  std::vector<hud::SalidaLogica> r;
  for (const auto& s : salidas)
    if (const auto l = s.logica())
      r.push_back({s.nombre, *l});
  return r;
}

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

class Hilo {
 public:
  Hilo(hud::EntornoOverlay entorno, std::unique_ptr<hud::ConexionOverlay> c) : e_(std::move(entorno)), c_(std::move(c)) {
    const auto t = reloj::monotono();
    ultima_x11_ = t;
    ultimo_test_ = t - 1s;
  }

  void conectar_x11() { x11_ = plataforma::conectar_x11(); }

  bool ciclo() {
    if (!c_->esperar(mostrado_ || con_prueba_ ? 100 : 400))
      return false;
    const auto ahora = reloj::monotono();
    if (ahora - ultima_x11_ >= 5s) {
      ultima_x11_ = ahora;
      if (!x11_ || !plataforma::conexion_x11_viva(*x11_))
        x11_ = plataforma::conectar_x11();
    }
    auto juegos = e_.juegos ? e_.juegos() : std::vector<std::string>{};
    for (const auto& id : juegos)
      if (std::find(juegos_antes_.begin(), juegos_antes_.end(), id) == juegos_antes_.end())
        mirilla_oculta().store(false);
    juegos_antes_ = juegos;

    std::optional<Mirilla> prueba = *mirilla_prueba().tomar();
    if (prueba && e_.ventana_visible)
      if (const auto v = e_.ventana_visible(); v && !*v)
        prueba.reset();
    con_prueba_ = prueba.has_value();
    const auto todas = c_->salidas();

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
    const bool releer = mirilla_releer().exchange(false);
    const auto segundos = std::max<std::int64_t>(reloj::unix_segundos(), 0);
    if (releer || !ajustes_ || segundos - std::min(leido_, segundos) >= 61) {
      ajustes_ = almacen_mirilla();
      leido_ = segundos;
    }
    bool querida = false;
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
      const auto carpetas = e_.carpetas ? e_.carpetas(juegos) : std::vector<std::pair<std::string, std::string>>{};
      visible_ = hud::programa_visible(*x11_, hud::raices_de_juegos(carpetas), logicas(todas));
      ultimo_test_ = ahora;
    }
    if (!visible_.visible) {
      ocultar();
      return true;
    }
    std::optional<hud::Salida> salida;
    if (visible_.ventana) {
      const auto& v = *visible_.ventana;
      const std::int64_t px = std::int64_t{v.x} + v.ancho / 2, py = std::int64_t{v.y} + v.alto / 2;
      for (const auto& s : todas)
        if (const auto l = s.logica();
            l && l->x <= px && px < std::int64_t{l->x} + l->ancho && l->y <= py && py < std::int64_t{l->y} + l->alto) {
          salida = s;
          break;
        }
    }
    dibujar(ajustes_->mirilla, usada(salida));
    return true;
  }

 private:
  void dibujar(const Mirilla& m, const std::optional<SalidaUsada>& salida) {
    const Mostrado nuevo{m, salida};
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

  void ocultar() {
    c_->soltar();
    mostrado_.reset();
  }

  hud::EntornoOverlay e_;
  std::unique_ptr<hud::ConexionOverlay> c_;
  std::optional<plataforma::ConexionX11> x11_;
  Monotono ultima_x11_{};
  std::vector<std::string> juegos_antes_;
  std::optional<AjustesMirilla> ajustes_;
  std::int64_t leido_ = 0;
  hud::Visibilidad visible_;
  Monotono ultimo_test_{};
  bool con_prueba_ = false;
  std::optional<Mostrado> mostrado_;
  bool en_ninguna_parte_ = false;
};

}  // namespace

void hilo_mirilla(hud::EntornoOverlay entorno) {
  auto c = hud::ConexionOverlay::conectar();
  if (!c)
    return;  // no compositor with the layer shell: no crosshair in this run
  if (entorno.iniciar_atajos)
    entorno.iniciar_atajos();
  Hilo h(std::move(entorno), std::move(c));
  h.conectar_x11();
  while (h.ciclo()) {
  }
}

}  // namespace zidivur::mirilla
