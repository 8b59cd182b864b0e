// Golden documents beside a fixture tree ("esperado-sonda.json", "esperado-hw.json"): compared by value, with
// the difference shown as text. ZIDIVUR_DORADOS_NUEVOS=1 writes what the code gives instead, to be read and
// checked by hand before it is committed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../nucleo/temporal.h"
#include "maquina.h"
#include "nucleo/json.h"

namespace zidivur::prueba {

inline void comparar_dorado(const std::string& caso, const std::string& archivo, const json::Valor& obtenido) {
  const auto ruta = datos_hw() / caso / archivo;
  if (const char* v = std::getenv("ZIDIVUR_DORADOS_NUEVOS"); v && std::string(v) == "1") {
    escribir(ruta, json::bonito(obtenido) + "\n");
    return;
  }
  const auto esperado = json::parsear_estricto(leer(ruta));
  ASSERT_TRUE(esperado) << ruta << ": " << esperado.error();
  EXPECT_TRUE(json::iguales(*esperado, obtenido))
      << caso << "/" << archivo << "\nesperado:\n" << json::bonito(*esperado) << "\nobtenido:\n" << json::bonito(obtenido);
}

}  // namespace zidivur::prueba
