// The icons command over a library held in memory, with executables built by the tests.
#include "iconos/comandos/comandos.h"

#include <gtest/gtest.h>

#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "constructor_pe.h"
#include "iconos/iconos.h"
#include "nucleo/base64.h"
#include "tiendas/comandos.h"

namespace zidivur {
namespace {
namespace fs = std::filesystem;
using tiendas::Juego;
using tiendas::Tienda;

// Checks which program a game's icon is taken from, and then the whole way from a list of game ids
// to icons as data URLs. For the second part the library is filled, the state and the command are
// registered, and only then is the command invoked by name. The PNG placed in the executable here
// must come back byte for byte, in base64 and as a file in the data folder.
std::string exe_con_icono() {
  return prueba::ejecutable(prueba::grupo_iconos({{0, 32, 9}}), {{9, prueba::png_minimo()}});
}

TEST(EjecutableParaIcono, ElPropioSalvoLanzadoresQueGuardanSuCliente) {
  prueba::CarpetaTemporal t;
  fs::create_directories(t / "Valorant");
  // Not a real executable: the table asks only which path is chosen, and no icon is read from it.
  prueba::escribir(t / "Valorant" / "VALORANT.exe", std::string(4096, 'v'));
  const auto carpeta = (t / "Valorant").string();
  struct Caso {
    const char* que;
    Juego juego;
    std::optional<fs::path> exe;
  } casos[] = {
      {"own program", {.tienda = Tienda::manual, .lanzador = tiendas::Ejecutable{"/juegos/a.exe", "/juegos", {}}}, "/juegos/a.exe"},
      {"riot records its client",
       {.tienda = Tienda::riot, .carpeta = carpeta, .lanzador = tiendas::Ejecutable{"/riot/RiotClientServices.exe", "/riot", {}}},
       t / "Valorant" / "VALORANT.exe"},
      {"store link with a folder", {.tienda = Tienda::epic, .carpeta = carpeta, .lanzador = tiendas::Enlace{"com.epicgames.launcher://x"}},
       t / "Valorant" / "VALORANT.exe"},
      {"store link without a folder", {.tienda = Tienda::steam, .lanzador = tiendas::Enlace{"steam://rungameid/1"}}, std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(iconos::ejecutable_para_icono(c.juego), c.exe) << c.que;
}

TEST(IconosJuegos, CadaJuegoConIconoSaleComoDireccionDataYLosDemasFaltan) {
  prueba::CarpetaTemporal t;
  prueba::Variable xdg("XDG_DATA_HOME", (t / "datos").string());
  prueba::escribir(t / "juego.exe", exe_con_icono());
  prueba::escribir(t / "script.sh", "#!/bin/sh\n");
  // Static, so that the library handed to registrar_estado outlives the test body.
  static tiendas::Biblioteca b;
  {
    // The block releases the lock before the command runs, since the command has to read the same
    // library.
    auto g = b.bloquear();
    ASSERT_TRUE(g);
    (*g)->clear();
    (*g)->emplace("manual:1", Juego{.id = "manual:1", .tienda = Tienda::manual,
                                    .lanzador = tiendas::Ejecutable{(t / "juego.exe").string(), t.ruta().string(), {}}});
    (*g)->emplace("manual:2", Juego{.id = "manual:2", .tienda = Tienda::manual,
                                    .lanzador = tiendas::Ejecutable{(t / "script.sh").string(), t.ruta().string(), {}}});
  }
  comandos::registrar_estado(b);
  iconos::registrar_comandos();
  // A script without an icon and an id that is not in the library are left out of the answer;
  // neither turns it into an error.
  const auto r = prueba::invocar("iconos_juegos", {{"ids", {"manual:1", "manual:2", "no:esta"}}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, json::Valor({{"manual:1", "data:image/png;base64," + base64::codificar(prueba::png_minimo())}}));
  // Kept in the data folder's "iconos" under the path's name.
  EXPECT_TRUE(fs::exists(t / "datos" / "com.corvalen.zidivur" / "iconos" / (iconos::nombre_icono(t / "juego.exe") + ".png")));
  comandos::olvidar_comandos();
}

}  // namespace
}  // namespace zidivur
