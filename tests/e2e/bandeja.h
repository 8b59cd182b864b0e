// A desktop with a tray, played for the end-to-end tests.
#pragma once

#include <string>
#include <vector>

#include "../comun/arbol.h"
#include "conductor.h"

namespace zidivur::prueba {

// A desktop with a tray: a StatusNotifier watcher with a host on the test's bus, started before the program (an
// icon registers with the watcher that is there when it is made). Without one the main window is only minimised
// for a game, not closed.
struct BandejaSimulada : Hijo {
  BandejaSimulada() : Hijo(std::vector<std::string>{ZIDIVUR_BANDEJA_SIMULADA}) {
    EXPECT_TRUE(esperar_nombre("org.kde.StatusNotifierWatcher", true, std::chrono::seconds(10))) << "the tray stand-in did not start";
  }
};

}  // namespace zidivur::prueba
