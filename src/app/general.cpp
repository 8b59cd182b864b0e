#include "app/general.h"

#include <mutex>

#include "app/autoarranque.h"
#include "nucleo/archivos.h"
#include "nucleo/tr.h"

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

Resultado<General> general_modificar(const std::function<void(General&)>& cambio) {
  std::lock_guard l(m);
  General g = cargada();
  cambio(g);
  if (const auto ruta = ruta_general(); ruta && !archivos::escribir_atomico(*ruta, json::bonito(json::Valor(g))))
    return fallo(texto_no_guardado());
  cache = g;
  return g;
}

Resultado<void> general_cambiar(bool bandeja, bool con_windows) {
  if (auto g = general_modificar([bandeja](General& x) { x.bandeja = bandeja; }); !g)
    return std::unexpected(g.error());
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

Resultado<void> configuracion_interfaz(const json::Valor& ajustes) {
  const auto ruta = archivos::ruta_datos("interfaz.json");
  if (ruta && !archivos::escribir_atomico(*ruta, json::compacto(ajustes)))
    return fallo(texto_no_guardado());
  return {};
}

Resultado<void> general_guardar(General g) {
  if (const auto ruta = ruta_general(); ruta && !archivos::escribir_atomico(*ruta, json::bonito(json::Valor(g))))
    return fallo(texto_no_guardado());
  std::lock_guard l(m);
  cache = std::move(g);
  return {};
}

std::string texto_no_guardado() {
  return std::string(tr("No se pudieron guardar los cambios en el disco."));
}

void general_olvidar_cache() {
  std::lock_guard l(m);
  cache.reset();
}

}  // namespace zidivur::app
