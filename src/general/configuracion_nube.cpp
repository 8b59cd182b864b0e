#include "general/configuracion_nube.h"

#include <string>
#include <utility>

#include "nucleo/archivos.h"

namespace zidivur::general {
namespace {
std::mutex cerrojo_configuracion;
Protegido<HistorialNube> historial;
}  // namespace

std::optional<std::filesystem::path> ruta_estado_config_nube() {
  return archivos::ruta_datos("configuracion_nube.json");
}

Resultado<EstadoNube> interpretar_estado_config_nube(std::string_view texto) {
  if (json::anida_mas_de(texto, profundidad_estado_config_nube))
    return fallo("anidamiento de más de " + std::to_string(profundidad_estado_config_nube) + " niveles");
  auto leido = json::parsear_estricto(texto);
  if (!leido)
    return std::unexpected(std::move(leido.error()));
  if (!leido->is_object())
    return fallo("no es un objeto");
  const auto pendiente = leido->find("pendiente");
  if (pendiente == leido->end() || !pendiente->is_boolean())
    return fallo("\"pendiente\" falta o no es true ni false");
  EstadoNube e;
  e.pendiente = pendiente->get<bool>();
  for (auto [clave, destino] : {std::pair{"base_comun", &e.base_comun}, std::pair{"base_sistema", &e.base_sistema}})
    if (const auto it = leido->find(clave); it != leido->end() && !it->is_null())
      *destino = std::move(*it);
  return e;
}

bool guardar_estado_config_nube(const EstadoNube& estado) {
  const auto ruta = ruta_estado_config_nube();
  return ruta && archivos::escribir_atomico(*ruta, json::compacto(json::Valor(estado)));
}

std::unique_lock<std::mutex> bloqueo_configuracion() {
  return std::unique_lock(cerrojo_configuracion);
}

Resultado<Protegido<HistorialNube>::Guardia> bloqueo_historial_nube() {
  return historial.bloquear();
}

void historial_olvidar() {
  // A poisoned cache is refused by every holder already; there is nothing left to empty.
  (void)historial.con([](HistorialNube& h) { h = HistorialNube{}; });
}

}  // namespace zidivur::general
