// The fixture of the page tests that start the real program on the shared fixture home: the program's own folders
// inside the home, no program of an earlier test running, the welcome done and no tray; every program it
// started ended after the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../comun/hogar.h"
#include "../nucleo/temporal.h"
#include "conductor.h"
#include "entorno.h"

namespace zidivur::prueba {

class ConPrograma : public testing::Test {
 protected:
  void SetUp() override {
    variables = entorno_del_programa(casa, "es_ES.UTF-8", false);
    terminar_programas(programa);
    ASSERT_TRUE(esperar_instancia(false));
    std::filesystem::create_directories(datos);
    escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true})");
  }
  void TearDown() override { terminar_programas(programa); }

  Hogar hogar;
  const std::filesystem::path casa = hogar.casa();
  std::vector<std::unique_ptr<Variable>> variables;
  const std::filesystem::path datos = casa / "datos" / "com.corvalen.zidivur";
  const std::string programa = ZIDIVUR_PROGRAMA;
  const std::filesystem::path salida = std::filesystem::path(ZIDIVUR_SALIDA_PRUEBAS);
};

}  // namespace zidivur::prueba
