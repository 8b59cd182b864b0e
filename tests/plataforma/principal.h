// The start of the test programs that drive the shell's page on a real display (under Xvfb): a home of their own,
// so nothing the webviews or the shell keep lands in (or is read from) the user's, then GTK, the context, the
// page and its bridge as the application sets them up.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "../nucleo/temporal.h"
#include "app/inicio.h"
#include "contexto/contexto.h"
#include "plataforma/gui.h"

namespace zidivur::prueba {

inline int correr_con_la_pagina(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  static CarpetaTemporal casa;
  for (const auto& [nombre, sub] : {std::pair{"HOME", ""}, std::pair{"XDG_DATA_HOME", "datos"},
                                    std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_CACHE_HOME", "cache"}})
    ::setenv(nombre, (casa.ruta() / sub).c_str(), 1);
  if (!plataforma::iniciar_gtk()) {
    std::fprintf(stderr, "sin pantalla: estas pruebas se ejecutan bajo Xvfb\n");
    return 1;
  }
  static auto contexto = contexto::construir();
  if (!contexto)
    return 1;
  app::registrar_pagina(&*contexto);
  app::conectar_puente();
  app::registrar_comandos_shell();
  return RUN_ALL_TESTS();
}

}  // namespace zidivur::prueba
