/*
 * Keeps a single pending frame time and turns it into a redraw or a sleep for the loop. Translated
 * events and finished frames store a time in Cuadros through programar_cuadro; al_esperar takes it
 * out once due. The finish time left by cuadro_terminado is what the next gap is measured from.
 */
#include "potato_ui/cuadro.h"

#include <algorithm>

namespace zidivur::potato_ui {

void programar_cuadro(Cuadros& cuadros, reloj::Duracion retraso, reloj::Monotono ahora) {
  // A negative delay counts as 0. With the last frame finished at 100 ms, a request at 105 ms with
  // no delay is due at 116.667 ms.
  auto objetivo = ahora + std::max(retraso, reloj::Duracion::zero());
  if (cuadros.ultimo_cuadro)
    objetivo = std::max(objetivo, *cuadros.ultimo_cuadro + separacion_cuadros);
  cuadros.proximo_cuadro = cuadros.proximo_cuadro ? std::min(*cuadros.proximo_cuadro, objetivo) : objetivo;
}

Despacho atender_evento_ventana(Entrada& entrada, Cuadros& cuadros, const nativa::EventoVentana& evento,
                                float ppp, reloj::Monotono ahora) {
  const auto despacho = despachar_evento_ventana(evento);
  if (despacho == Despacho::traducir) {
    traducir_evento_ventana(entrada, evento, ppp);
    programar_cuadro(cuadros, reloj::Duracion::zero(), ahora);
  }
  return despacho;
}

Espera al_esperar(Cuadros& cuadros, reloj::Monotono ahora) {
  if (!cuadros.proximo_cuadro)
    return {};
  if (ahora < *cuadros.proximo_cuadro)
    return {.redibujar = false, .hasta = cuadros.proximo_cuadro};
  // Cleared as it is handed out, or every later wait would ask for the same redraw again.
  cuadros.proximo_cuadro.reset();
  return {.redibujar = true, .hasta = std::nullopt};
}

void cuadro_terminado(Cuadros& cuadros, reloj::Monotono ahora, std::optional<reloj::Duracion> repintado,
                      bool quedan_eventos) {
  // Stored before scheduling, since programar_cuadro measures the gap from it.
  cuadros.ultimo_cuadro = ahora;
  if (quedan_eventos)
    repintado = reloj::Duracion::zero();
  if (repintado)
    programar_cuadro(cuadros, *repintado, ahora);
}

std::optional<reloj::Duracion> repintado_pedido(std::optional<reloj::Duracion> retraso_ui) {
  if (retraso_ui && *retraso_ui < repintado_lejano)
    return retraso_ui;
  return std::nullopt;
}

CamposCuadro campos_cuadro(const Entrada& entrada, reloj::Monotono ahora, TamanoFisico interior, double escala,
                           double zoom) {
  CamposCuadro campos;
  campos.tiempo = std::chrono::duration<double>(ahora - entrada.creada).count();
  campos.ppp_nativo = escala;
  const double ppp = escala * zoom;
  // Also keeps the division away from a zero ppp. 1920 pixels at scale 1.5 and zoom 1 are 1280
  // points.
  if (interior.ancho > 0 && interior.alto > 0 && ppp > 0)
    campos.pantalla = RectanguloPuntos{
        .min = {0, 0},
        .max = {static_cast<float>(interior.ancho / ppp), static_cast<float>(interior.alto / ppp)}};
  return campos;
}

}  // namespace zidivur::potato_ui
