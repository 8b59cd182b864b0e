// A data folder of its own for each character test, and the process-wide character state emptied around it.
#pragma once

#include <filesystem>

#include "../nucleo/temporal.h"
#include "personajes/personajes.h"

namespace zidivur::prueba {

class DatosPersonajes {
 public:
  DatosPersonajes() : xdg_("XDG_DATA_HOME", carpeta_.ruta().string()) {
    std::filesystem::create_directories(datos());
    vaciar();
  }
  ~DatosPersonajes() { vaciar(); }

  std::filesystem::path datos() const { return carpeta_.ruta() / "com.corvalen.zidivur"; }
  std::filesystem::path archivo(const std::string& nombre) const { return datos() / nombre; }

  // As a new process: nothing loaded.
  static void vaciar() { *personajes::bloqueo_personajes() = {}; }

 private:
  CarpetaTemporal carpeta_;
  Variable xdg_;
};

}  // namespace zidivur::prueba
