// A data folder of its own for each test of the settings bundle and the copy file, with every module's
// cached copy forgotten before and after, so each test reads what it put on disk.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "../nucleo/temporal.h"
#include "app/general.h"
#include "comandos/estados.h"
#include "comunidad/marcas.h"
#include "contribuir/ajustes.h"
#include "horas/comandos.h"
#include "horas/horas.h"
#include "nucleo/archivos.h"
#include "nucleo/json.h"
#include "nucleo/reloj.h"
#include "personajes/personajes.h"
#include "tiendas/sin_launcher.h"
#include "ubicaciones/ajustes_copias.h"

namespace zidivur::app::prueba_paquete {
namespace fs = std::filesystem;

inline json::Valor J(std::string_view texto) {
  auto v = json::parsear(texto);
  EXPECT_TRUE(v) << texto;
  return v ? *v : json::Valor();
}

inline std::string C(const json::Valor& v) {
  return json::compacto(v);
}

inline void olvidar_todo() {
  general_olvidar_cache();
  ubicaciones::olvidar_ajustes_copias();
  tiendas::sueltos_olvidar_cache();
  comunidad::olvidar_marcas();
  contribuir::olvidar_ajustes_contribuir();
  comandos::olvidar_estado<horas::Horas>();
  *personajes::bloqueo_personajes() = {};
}

class Paquete : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(datos());
    olvidar_todo();
  }
  void TearDown() override { olvidar_todo(); }

  fs::path datos() const { return t / "datos" / "com.corvalen.zidivur"; }
  void poner(std::string_view nombre, std::string_view texto) const {
    prueba::escribir(datos() / nombre, std::string(texto));
  }
  // A folder where the file should be: it cannot be read, and nothing can be written over it.
  void carpeta_en_lugar_de(std::string_view nombre) const {
    fs::create_directories(datos() / nombre);
    prueba::escribir(datos() / nombre / "dentro", "lo que había");
  }
  std::optional<json::Valor> en_disco(std::string_view nombre) const {
    return archivos::leer_objeto_json(datos() / nombre);
  }
  // A real program file on this machine.
  std::string programa(std::string_view nombre) const {
    const auto p = t / "juegos" / std::string(nombre);
    fs::create_directories(p.parent_path());
    prueba::escribir(p, "MZ");
    return p.string();
  }

  reloj::RelojFalso reloj;  // the retries of unreadable files sleep on it
  prueba::CarpetaTemporal t;
  prueba::Variable xdg{"XDG_DATA_HOME", (t / "datos").string()};
  prueba::Variable xdg_config{"XDG_CONFIG_HOME", (t / "config").string()};
  prueba::Variable home{"HOME", t.ruta().string()};
};

}  // namespace zidivur::app::prueba_paquete
