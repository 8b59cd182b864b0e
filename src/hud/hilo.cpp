/*
 * Each cycle waits on the overlay connection, gathers the look, the running games and the alarm,
 * then either releases the surface or paints a new sample onto it. The cheap decisions come first:
 * a cycle leaves early when nothing is to be shown, the game's window is not visible or no redraw
 * is due, so the sensors are read only when a picture is about to be painted. `ultimo_` carries
 * the last look, output and drawing time from one cycle to the next.
 */
#include "hud/hilo.h"

#include <ctime>

#include "hud/decision.h"
#include "hud/overlay.h"
#include "hud/pintar.h"
#include "hud/superficie.h"
#include "hud/visible.h"
#include "sensores/conector.h"
#include "sensores/muestra.h"
#include "replay/ajustes/estado.h"

namespace zidivur::hud {
namespace {

using namespace std::chrono_literals;
using reloj::Monotono;

std::string hora_local() {
  const std::time_t t = std::chrono::system_clock::to_time_t(reloj::ahora());
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[8];
  std::strftime(buf, sizeof buf, "%H:%M", &tm);
  return buf;
}

bool con_baterias(const Hud& h) {
  return std::any_of(h.elementos.begin(), h.elementos.end(),
                     [](const Elemento& e) { return e.activo && e.id == "bateria"; });
}

// What one HUD thread keeps between cycles.
class Hilo : BaseOverlay {
 public:
  // The stamps start in the past so that the first cycle can run the window test (due after 300
  // ms) and publish the outputs (due after 2 s) without waiting.
  Hilo(EntornoOverlay entorno, std::unique_ptr<ConexionOverlay> c) : BaseOverlay(std::move(entorno), std::move(c)) {
    const auto t = reloj::monotono();
    ultimo_test_ = t - 1s;
    ultimo_.momento = t - 10s;
    ultima_publicacion_ = t - 10s;
  }

  bool ciclo() {
    // A false return ends the thread's loop in correr_overlay.
    if (!c_->esperar(c_->hay_capa() ? 100 : 400))
      return false;
    const auto ahora = reloj::monotono();
    const auto todas = c_->salidas();
    const auto salidas = salidas_logicas(todas);
    if (ahora - ultima_publicacion_ >= 2s) {
      ultima_publicacion_ = ahora;
      *hud_pantallas().tomar() = etiquetas_pantallas(todas);
    }
    revisar_x11(ahora);
    const auto juegos = this->juegos(hud_oculto());
    const auto prueba = en_prueba(hud_prueba());
    // With no copy yet releer answers true, so `documento_` is filled before it is dereferenced
    // below.
    if (releer(hud_releer(), documento_.has_value()))
      documento_ = almacen_hud();

    Situacion s;
    s.prueba = prueba;
    s.documento = &*documento_;
    s.juegos = juegos;
    s.oculto = hud_oculto().load();
    s.clip = clip_reciente(*replay::ultimo_clip().tomar(), ahora);
    const auto alarma = *sensores::alerta_hud().tomar();
    s.alarma = alarma.has_value();
    const auto mostrar = que_mostrar(s);
    if (!mostrar) {
      ocultar();
      return true;
    }
    // A forced look skips the window test. Otherwise the last answer is reused until 300 ms have
    // passed.
    if (!mostrar->forzado && x11_) {
      if (ahora - ultimo_test_ >= 300ms) {
        visible_ = programa_visible(*x11_, raices_de_juegos(carpetas(juegos)), salidas);
        ultimo_test_ = ahora;
      }
      if (!visible_.visible) {
        ocultar();
        return true;
      }
    } else if (!x11_) {
      visible_ = {};
    }
    const auto salida = elegir_salida(salidas, documento_->pantalla, mostrar->forzado,
                                      mostrar->forzado ? std::nullopt : visible_.ventana);
    const auto nombre = salida ? std::optional(salida->nombre) : std::nullopt;
    if (!hay_que_redibujar(ultimo_, mostrar->aspecto, nombre, ahora))
      return true;
    // Stamped before painting, so a cycle that yields no picture counts as a drawing too.
    ultimo_.momento = ahora;
    auto muestra = sensores::tomar_lectura(con_baterias(mostrar->aspecto));
    // The watchdog's slot is what the box's first row shows.
    muestra.alerta_conector = alarma;
    const auto dibujo = pintar_hud(mostrar->aspecto, muestra, {s.clip, hora_local()});
    if (!dibujo) {
      c_->soltar();
      ultimo_.aspecto = mostrar->aspecto;
      ultimo_.salida = nombre;
      return true;
    }
    // Size is not compared: a picture that only grew or shrank goes to the existing surface, while
    // a change of position, margin or output creates another.
    const bool mismo_sitio = c_->hay_capa() && ultimo_.aspecto && ultimo_.aspecto->posicion == mostrar->aspecto.posicion &&
                             ultimo_.aspecto->margen_x == mostrar->aspecto.margen_x &&
                             ultimo_.aspecto->margen_y == mostrar->aspecto.margen_y && ultimo_.salida == nombre;
    if (!mismo_sitio) {
      const auto a = anclaje_hud(mostrar->aspecto);
      c_->crear_capa("corvalen-hud", a.bits, {a.arriba, a.derecha, a.abajo, a.izquierda},
                     static_cast<std::uint32_t>(dibujo->ancho), static_cast<std::uint32_t>(dibujo->alto), nombre);
    }
    c_->mostrar(*dibujo);
    ultimo_.aspecto = mostrar->aspecto;
    ultimo_.salida = nombre;
    return true;
  }

 private:
  // Forgetting the look makes `mismo_sitio` false, so the next picture gets a newly created
  // surface.
  void ocultar() {
    c_->soltar();
    ultimo_.aspecto.reset();
  }

  std::optional<Ajustes> documento_;
  Visibilidad visible_;
  Monotono ultimo_test_{};
  UltimoDibujo ultimo_;
  Monotono ultima_publicacion_{};
};

}  // namespace

EntornoOverlay entorno_vacio() {
  return {};
}

Protegido<std::vector<std::pair<std::string, std::string>>>& hud_pantallas() {
  static Protegido<std::vector<std::pair<std::string, std::string>>> pantallas;
  return pantallas;
}

void hilo_hud(EntornoOverlay entorno) {
  correr_overlay<Hilo>(std::move(entorno));
}

}  // namespace zidivur::hud
