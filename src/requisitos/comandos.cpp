/*
 * Serves the page's two requirement commands: each call reads the stored inventory, turns it into
 * a PC profile and passes that on, present or not, to the level functions.
 */
#include "requisitos/comandos.h"

#include "comandos/comandos.h"
#include "hw/hw.h"
#include "requisitos/niveles.h"

namespace zidivur::requisitos {
namespace {

std::optional<PerfilPc> perfil_guardado() {
  const auto hw = hw::hw_guardado();
  if (!hw)
    return std::nullopt;
  return perfil_pc(hw->gpu_modelo, hw->cpu_modelo, hw->ram_gb, hw->gpu_vram_gb);
}

Resultado<json::Valor> requisitos_niveles() {
  return niveles_requisitos(perfil_guardado());
}

// A comparison without a result reaches the page as null, not as an error.
Resultado<json::Valor> requisitos_detalle(std::string id) {
  const auto d = comparar_requisitos(perfil_guardado(), id);
  return d ? json::Valor(*d) : json::Valor(nullptr);
}

}  // namespace

void registrar_comandos() {
  comandos::registrar<"requisitos_niveles">(requisitos_niveles);
  comandos::registrar<"requisitos_detalle">(requisitos_detalle);
}

}  // namespace zidivur::requisitos
