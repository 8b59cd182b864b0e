#include "contribuir/comandos_metricas.h"

#include <mutex>

#include "comandos/comandos.h"

namespace zidivur::contribuir {
namespace {

// A change and a read in flight never interleave their file accesses.
std::mutex cerrojo_metricas;

}  // namespace

Metricas metricas_estado() {
  std::lock_guard l(cerrojo_metricas);
  return metricas_leer();
}

Resultado<void> metricas_cambiar(json::Valor metricas) {
  auto m = metricas_completas(metricas);
  if (!m)
    return std::unexpected(m.error());
  std::lock_guard l(cerrojo_metricas);
  return guardar_metricas(*m);
}

void registrar_comandos_metricas() {
  comandos::registrar<"metricas_estado">(metricas_estado);
  comandos::registrar<"metricas_cambiar">(metricas_cambiar);
}

}  // namespace zidivur::contribuir
