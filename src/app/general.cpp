#include "app/general.h"

#include <mutex>

#include "nucleo/archivos.h"

namespace zidivur::app {
namespace {
std::mutex m;
std::optional<General> cache;
}  // namespace

std::optional<std::filesystem::path> ruta_general() {
  return archivos::ruta_datos("general.json");
}

General general_leer() {
  std::lock_guard l(m);
  if (!cache) {
    const auto ruta = ruta_general();
    cache = ruta ? archivos::leer_registro<General>(*ruta) : General{};
  }
  return *cache;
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
