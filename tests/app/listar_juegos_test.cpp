/*
 * Runs the listar_juegos command over a made-up Steam library in a temporary home and checks its
 * order, its saved file and when it counts a change. The command needs the library state and the
 * store commands registered before it is invoked. The change counter is compared with its value at
 * the start, so earlier listings in the same process do not matter.
 */
#include <gtest/gtest.h>

#include <future>

#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "app/comandos_tiendas.h"
#include "app/estados.h"
#include "comandos/comandos.h"

namespace zidivur::app {
namespace {
namespace fs = std::filesystem;
using comandos::olvidar_comandos;

using prueba::invocar;

TEST(ListarJuegos, DevuelveLaBibliotecaOrdenadaYSoloSigueSiCambio) {
  prueba::CarpetaTemporal casa;
  prueba::Variable home("HOME", casa.ruta().string());
  prueba::Variable xdg("XDG_DATA_HOME", (casa / "datos").string());
  const auto raiz = casa / ".local/share/Steam";
  fs::create_directories(raiz / "steamapps");
  auto manifiesto = [&](const std::string& app, const std::string& nombre) {
    prueba::escribir(raiz / "steamapps" / ("appmanifest_" + app + ".acf"),
                     "\"AppState\" { \"appid\" \"" + app + "\" \"name\" \"" + nombre +
                         "\" \"StateFlags\" \"4\" \"installdir\" \"" + nombre + "\" }");
  };
  // Written in the opposite order to the one expected back, 570 before 620.
  manifiesto("620", "portal 2");
  manifiesto("570", "Dota 2");
  // Static, so the registered state outlives the test body.
  static Biblioteca b;
  registrar_estado(b);
  registrar_comandos_de_tiendas();

  const auto antes = listados_con_cambios();
  const auto r = invocar("listar_juegos");
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0]["id"], "steam:570");
  EXPECT_EQ((*r)[1]["id"], "steam:620");
  EXPECT_TRUE(fs::exists(casa / "datos" / "com.corvalen.zidivur" / "biblioteca.json"));
  EXPECT_EQ(listados_con_cambios(), antes + 1);
  // The same library again: no follow-up work.
  ASSERT_TRUE(invocar("listar_juegos"));
  EXPECT_EQ(listados_con_cambios(), antes + 1);
  // A new game is a change.
  manifiesto("730", "Counter-Strike 2");
  // The new manifest is picked up without registering anything again, and the counter rises by one
  // more.
  ASSERT_EQ(invocar("listar_juegos")->size(), 3u);
  EXPECT_EQ(listados_con_cambios(), antes + 2);
  olvidar_comandos();
}

}  // namespace
}  // namespace zidivur::app
