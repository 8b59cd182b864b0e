#include "app/general.h"

#include <mutex>

#include "app/autoarranque.h"
#include "nucleo/archivos.h"

namespace zidivur::app {
namespace {
std::mutex m;
std::optional<General> cache;
}  // namespace

std::optional<std::filesystem::path> ruta_general() {
  return archivos::ruta_datos("general.json");
}

namespace {
// With the lock held.
General& cargada() {
  if (!cache) {
    const auto ruta = ruta_general();
    cache = ruta ? archivos::leer_registro<General>(*ruta) : General{};
  }
  return *cache;
}
}  // namespace

General general_leer() {
  std::lock_guard l(m);
  return cargada();
}

General general_modificar(const std::function<void(General&)>& cambio) {
  std::lock_guard l(m);
  General g = cargada();
  cambio(g);
  if (const auto ruta = ruta_general())
    archivos::escribir_atomico(*ruta, json::bonito(json::Valor(g)));
  cache = g;
  return g;
}

Resultado<void> general_cambiar(bool bandeja, bool con_windows) {
  general_modificar([bandeja](General& g) { g.bandeja = bandeja; });
  const auto activo = autoarranque::activo();
  if (!activo && !con_windows)
    return {};
  if (activo && *activo == con_windows)
    return {};
  if (activo && !con_windows)
    return autoarranque::desactivar();
  if (auto r = autoarranque::activar(); !r)
    return r;
  autoarranque::autoarranque_escribir();
  return {};
}

void configuracion_interfaz(const json::Valor& ajustes) {
  if (const auto ruta = archivos::ruta_datos("interfaz.json"))
    archivos::escribir_atomico(*ruta, json::compacto(ajustes));
}

void general_guardar(General g) {
  if (const auto ruta = ruta_general())
    archivos::escribir_atomico(*ruta, json::bonito(json::Valor(g)));
  std::lock_guard l(m);
  cache = std::move(g);
}

void general_olvidar_cache() {
  std::lock_guard l(m);
  cache.reset();
}

}  // namespace zidivur::app
