#include "plataforma/estado_ventanas.h"

#include "nucleo/archivos.h"
#include "nucleo/json.h"
#include "plataforma/ventana.h"

namespace zidivur::plataforma {
namespace {

struct EstadoVentana {
  int ancho = 0, alto = 0, x = 0, y = 0;
  bool maximizada = false;
};
ZIDIVUR_REGISTRO(EstadoVentana, ancho, alto, x, y, maximizada)

// The whole file, or nothing: a damaged one is moved aside rather than replaced by the next save. Read on
// the GUI thread, so without the sleeps between retries.
std::optional<json::Valor> leer_estado_ventanas(const std::filesystem::path& ruta) {
  auto todo = archivos::leer_json_datos(ruta, archivos::Reintentos::no);
  if (todo && !todo->is_object()) {
    archivos::apartar_danado(ruta, "se esperaba un objeto");
    return std::nullopt;
  }
  return todo;
}

}  // namespace

std::optional<std::filesystem::path> ruta_estado_ventanas() {
  auto c = archivos::carpeta_configuracion();
  if (!c)
    return std::nullopt;
  return *c / ".window-state.json";
}

void restaurar_estado(Ventana& v) {
  const auto ruta = ruta_estado_ventanas();
  if (!ruta)
    return;
  const auto todo = leer_estado_ventanas(*ruta);
  if (!todo || !todo->contains(v.etiqueta()))
    return;
  auto e = json::leer_registro<EstadoVentana>(json::compacto((*todo)[v.etiqueta()]));
  if (!e || e->ancho <= 0 || e->alto <= 0)
    return;
  v.redimensionar(e->ancho, e->alto);
  const int s = v.monitor() ? static_cast<int>(v.monitor()->escala) : 1;
  v.mover(e->x * s, e->y * s);
  if (e->maximizada)
    v.alternar_maximizar();
}

void guardar_estado_ventanas() {
  const auto ruta = ruta_estado_ventanas();
  if (!ruta)
    return;
  json::Valor todo = leer_estado_ventanas(*ruta).value_or(json::Valor::object());
  for (const auto& v : ventanas_abiertas()) {
    if (v->etiqueta() == "opciones-chat")
      continue;
    const auto r = v->interior();
    if (!r)
      continue;
    EstadoVentana e{r->ancho, r->alto, r->x, r->y, v->maximizada()};
    if (e.maximizada) {
      // Keep the size it had before it was maximised.
      if (todo.contains(v->etiqueta())) {
        auto antes = json::leer_registro<EstadoVentana>(json::compacto(todo[v->etiqueta()]));
        if (antes) {
          e.ancho = antes->ancho;
          e.alto = antes->alto;
          e.x = antes->x;
          e.y = antes->y;
        }
      }
    }
    todo[v->etiqueta()] = json::Valor(e);
  }
  archivos::escribir_atomico(*ruta, json::bonito(todo));
}

}  // namespace zidivur::plataforma
