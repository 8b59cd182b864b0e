#include "app/estados.h"

#include <mutex>

#include "potato/banderas.h"

namespace zidivur::app {

Banderas& banderas() {
  static Banderas b;
  return b;
}

bool ventana_ligera_activa() {
  const auto& b = potato::banderas();
  return (b.potato_activo.load() && !b.potato_temporal.load()) || b.bench_en_curso.load();
}

namespace {
std::mutex m_vista;
std::optional<std::pair<std::string, std::optional<std::string>>> vista_pendiente;
}  // namespace

void fijar_vista_pendiente(std::string vista, std::optional<std::string> detalle) {
  std::lock_guard l(m_vista);
  vista_pendiente.emplace(std::move(vista), std::move(detalle));
}

std::optional<std::pair<std::string, std::optional<std::string>>> tomar_vista_pendiente() {
  std::lock_guard l(m_vista);
  return std::exchange(vista_pendiente, std::nullopt);
}

void fijar_ventana_oculta(bool oculta) {
  auto& b = banderas();
  if (b.ventana_oculta.exchange(oculta) != oculta)
    b.cambios_ventana_oculta.fetch_add(1);
}

}  // namespace zidivur::app
