/*
 * Scores the stored hardware inventory and sets requirements against it. Each call asks for the
 * inventory again, so no score is kept here between calls. The two page commands pass the result
 * on even when it is empty, while requisitos_con_hw settles that case itself.
 */
#include "requisitos/comandos/comandos.h"

#include "comandos/comandos.h"
#include "hw/hw.h"
#include "requisitos/niveles.h"

namespace zidivur::requisitos {

std::optional<PuntosEquipo> puntos_guardados() {
  const auto hw = hw::hw_guardado();
  if (!hw)
    return std::nullopt;
  return puntos_equipo(hw->gpu_modelo, hw->cpu_modelo, hw->ram_gb, hw->gpu_vram_gb);
}

std::string requisitos_con_hw(const std::optional<Req>& minimo, const std::optional<Req>& recomendado) {
  const auto pc = puntos_guardados();
  return std::string(pc ? nivel_requisitos(*pc, minimo, recomendado) : "sin_datos");
}

namespace {

Resultado<json::Valor> requisitos_niveles() {
  return niveles_requisitos(puntos_guardados());
}

// No result for `id` becomes a JSON null, not an error.
Resultado<json::Valor> requisitos_detalle(std::string id) {
  const auto d = comparar_requisitos(puntos_guardados(), id);
  return d ? json::Valor(*d) : json::Valor(nullptr);
}

}  // namespace

void registrar_comandos() {
  comandos::registrar<"requisitos_niveles">(requisitos_niveles);
  comandos::registrar<"requisitos_detalle">(requisitos_detalle);
}

}  // namespace zidivur::requisitos
