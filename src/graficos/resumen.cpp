/*
 * Handles the record shared by the engine readers at both ends of its life. A reader starts from
 * resumen_vacio, fills in what its file holds and hands the record to
 * si_tiene_calidad_o_resolucion, which keeps or drops it. A kept record can then be written as
 * JSON by a_json.
 */
#include "graficos/resumen.h"

#include <cmath>
#include <utility>

namespace zidivur::graficos {

json::Valor a_json(const ResumenGraficos& r) {
  json::Valor j = json::Valor::object();
  j["motor"] = r.motor;
  j["origen"] = r.origen;
  j["calidad"] = r.calidad;
  // JSON has no NaN nor infinity: a level that is not a number is no level.
  if (r.calidad_media && std::isfinite(*r.calidad_media))
    j["calidad_media"] = *r.calidad_media;
  else
    j["calidad_media"] = nullptr;
  j["resolucion"] = r.resolucion;
  j["pantalla"] = r.pantalla;
  j["limite_fps"] = r.limite_fps;
  j["vsync"] = r.vsync;
  j["escalado"] = r.escalado;
  j["escala_render"] = r.escala_render;
  j["generacion_frames"] = r.generacion_frames;
  j["generacion_leida"] = r.generacion_leida;
  j["trazado_rayos"] = r.trazado_rayos;
  // Created as an object so that a summary without details writes {} and not null.
  json::Valor detalles = json::Valor::object();
  for (const auto& [clave, valor] : r.detalles)
    detalles[clave] = valor;
  j["detalles"] = std::move(detalles);
  if (!r.generaciones.empty())
    j["generaciones"] = r.generaciones;
  return j;
}

ResumenGraficos resumen_vacio(std::string motor, std::string_view origen) {
  ResumenGraficos r;
  r.motor = std::move(motor);
  r.origen = std::string(origen);
  return r;
}

std::optional<ResumenGraficos> si_tiene_calidad_o_resolucion(ResumenGraficos r) {
  // Either one is enough; an average without its word does not count.
  if (!r.calidad && !r.resolucion)
    return std::nullopt;
  return r;
}

}  // namespace zidivur::graficos
