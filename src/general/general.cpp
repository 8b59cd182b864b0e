#include "general/general.h"

#include <mutex>

#include "nucleo/archivos.h"
#include "nucleo/tr.h"

namespace zidivur::general {
namespace {
// Changes take turns on `escritura`, held across the disk write; `m` guards the cached value alone and is
// held only to copy it, so a reader (the window's close handler among them) never waits on the disk.
std::mutex escritura;
std::mutex m;
std::optional<General> cache;
}  // namespace

std::optional<std::filesystem::path> ruta_general() {
  return archivos::ruta_datos("general.json");
}

namespace {
// The cached value, read from the file (outside any lock) the first time.
General cargada() {
  {
    std::lock_guard l(m);
    if (cache)
      return *cache;
  }
  const auto ruta = ruta_general();
  General leida = ruta ? archivos::leer_registro<General>(*ruta) : General{};
  std::lock_guard l(m);
  if (!cache)
    cache = std::move(leida);
  return *cache;
}

void publicar(const General& g) {
  std::lock_guard l(m);
  cache = g;
}
}  // namespace

General general_leer() {
  return cargada();
}

Resultado<General> general_modificar(const std::function<void(General&)>& cambio) {
  std::lock_guard turno(escritura);
  General g = cargada();
  cambio(g);
  if (const auto ruta = ruta_general(); ruta && !archivos::escribir_atomico(*ruta, json::bonito(json::Valor(g))))
    return fallo(texto_no_guardado());
  publicar(g);
  return g;
}

Resultado<void> general_guardar(General g) {
  std::lock_guard turno(escritura);
  if (const auto ruta = ruta_general(); ruta && !archivos::escribir_atomico(*ruta, json::bonito(json::Valor(g))))
    return fallo(texto_no_guardado());
  publicar(g);
  return {};
}

std::string texto_no_guardado() {
  return std::string(tr("No se pudieron guardar los cambios en el disco."));
}

void general_olvidar_cache() {
  std::lock_guard l(m);
  cache.reset();
}

}  // namespace zidivur::general
