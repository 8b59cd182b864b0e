// A data folder of its own for each bench test (XDG_DATA_HOME in a temporary folder) and the retries of the
// read rule on a fake clock.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "../comun/arbol.h"
#include "../comun/lineas.h"
#include "../nucleo/temporal.h"
#include "nucleo/disco.h"
#include "nucleo/reloj.h"

namespace zidivur::bench::prueba_bench {
namespace fs = std::filesystem;

using zidivur::prueba::lineas_con;

class CarpetaBench : public testing::Test {
 protected:
  void TearDown() override { disco::quitar_decorador(); }

  fs::path datos() const { return t / "datos" / "com.corvalen.zidivur"; }
  fs::path ruta(std::string_view nombre) const { return datos() / std::string(nombre); }
  void poner(std::string_view nombre, std::string_view texto) const {
    fs::create_directories(datos());
    zidivur::prueba::escribir(ruta(nombre), std::string(texto));
  }
  std::string en_disco(std::string_view nombre) const { return zidivur::prueba::leer(ruta(nombre)); }
  void copiar_dato(std::string_view nombre) const {
    fs::create_directories(datos());
    fs::copy_file(fs::path(ZIDIVUR_DATOS_BENCH) / std::string(nombre), ruta(nombre),
                  fs::copy_options::overwrite_existing);
  }
  // A folder where the file should be, with something in it.
  void carpeta_en_lugar_de(std::string_view nombre) const {
    fs::create_directories(ruta(nombre));
    zidivur::prueba::escribir(ruta(nombre) / "dentro", "lo que había");
  }

  reloj::RelojFalso reloj;
  zidivur::prueba::CarpetaTemporal t;
  zidivur::prueba::Variable xdg{"XDG_DATA_HOME", (t / "datos").string()};
  zidivur::prueba::Variable home{"HOME", t.ruta().string()};
};

}  // namespace zidivur::bench::prueba_bench
