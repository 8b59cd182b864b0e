/*
 * Holds the one installed send cycle and runs it, on the caller's thread or on a new one that logs
 * the unusual outcomes.
 */
#include "contribuir/ciclo.h"

#include <iostream>
#include <mutex>

#include "nucleo/hilos.h"

namespace zidivur::contribuir {
namespace {

std::mutex cerrojo;
CicloContribucion& instalado() {
  static CicloContribucion c;
  return c;
}

}  // namespace

void fijar_ciclo(CicloContribucion ciclo) {
  std::lock_guard l(cerrojo);
  instalado() = std::move(ciclo);
}

std::string enviar_contribuciones(const std::vector<json::Valor>& juegos, bool forzar) {
  CicloContribucion c;
  {
    // The function is copied under the lock and called after it is released, so a long cycle never
    // blocks fijar_ciclo or another start.
    std::lock_guard l(cerrojo);
    c = instalado();
  }
  return c ? c(juegos, forzar) : std::string("desactivado");
}

void bucle_contribuir(std::vector<json::Valor> juegos, bool forzar) {
  hilos::lanzar("", [juegos = std::move(juegos), forzar] {
    const auto estado = enviar_contribuciones(juegos, forzar);
    if (estado != "espera" && estado != "limite" && estado != "nada nuevo" && estado != "en curso" &&
        estado != "desactivado")
      std::cerr << "[contribuir] " << estado << '\n';
  });
}

}  // namespace zidivur::contribuir
