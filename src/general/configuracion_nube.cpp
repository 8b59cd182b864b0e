#include "general/configuracion_nube.h"

#include "nucleo/archivos.h"

namespace zidivur::general {
namespace {
std::mutex cerrojo_configuracion;
Protegido<HistorialNube> historial;
}  // namespace

std::optional<std::filesystem::path> ruta_estado_config_nube() {
  return archivos::ruta_datos("configuracion_nube.json");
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
