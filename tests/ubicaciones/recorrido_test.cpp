// The whole way from a home folder to a game's save locations: the Steam scan finds the game, its Proton
// prefix gives the variables, and every source of knowledge lands in one list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../comun/hogar.h"
#include "arbol.h"
#include "ubicaciones/aprendido.h"
#include "ubicaciones/bd_carga.h"
#include "bd_publica/reglas.h"
#include "ubicaciones/ubicaciones.h"
#include "tiendas/steam.h"

namespace zidivur::ubicaciones {
namespace {

namespace fs = std::filesystem;
using prueba::cadena;
using prueba::objeto;
using O = OrigenRuta;

// Chains four sources for one game: the app rules in appinfo, the community templates, the
// account's Steam Cloud folder, and the names in app.info. Disk layout comes before the lookup,
// because a location has to exist to be listed.
TEST(Recorrido, DeLaCasaALasUbicacionesDeUnJuego) {
  prueba::Hogar h;
  // Learned folders are kept in process-wide state, so it is cleared here to stop another test's
  // folders from replacing the results below.
  olvidar_aprendido();
  h.juego_steam(48620, "Portal Dos", "Portal Dos");
  const auto pfx = h.prefijo_proton(48620);
  const auto usuario = pfx / "drive_c/users/steamuser";
  const auto cuenta = h.cuenta_steam(12345);

  // Builds one savefiles entry in the shape appinfo uses: root, path, and a platforms object
  // holding a single name under the key "1".
  const auto regla = [](const char* n, const char* raiz, const char* ruta, const char* plataforma) {
    return objeto(n, {cadena("root", raiz), cadena("path", ruta), objeto("platforms", {cadena("1", plataforma)})});
  };
  // Rule 0 alone should give a location. Rule 1 names another platform, and rule 2 would go from
  // AppData/Roaming up two levels to steamuser/.ssh.
  h.appinfo(prueba::EscritorAppinfo(0x29).app(
      48620, objeto("appinfo", {objeto("ufs", {objeto("savefiles", {
                                                  regla("0", "WinMyDocuments", "My Games/Portal Dos/Saves", "Windows"),
                                                  regla("1", "WinAppDataLocal", "Portal Dos Mac", "MacOS"),
                                                  regla("2", "WinAppDataRoaming", "..\\..\\.ssh", "Windows"),
                                              })})})));
  const auto datos = h.casa() / ".local/share/com.corvalen.zidivur";
  // The second template points inside the program's own data folder, which the line above places
  // under the same home.
  h.bd_publica(datos, R"(
    INSERT INTO games VALUES ('g1', 'Portal Dos', 'game');
    INSERT INTO game_store_ids VALUES ('g1', 'steam', '48620');
    INSERT INTO save_paths VALUES ('g1', '<winDocuments>/Portal Dos Comunidad', 0),
                                  ('g1', '<xdgData>/com.corvalen.zidivur/partidas', 0);)");
  cargar_bd_publica(datos);

  prueba::arbol(usuario, {
                             "Documents/My Games/Portal Dos/Saves/partida.sav",
                             "Documents/My Games/Portal Dos/opciones.ini",
                             "Documents/Portal Dos Comunidad/slot1.dat",
                             "AppData/LocalLow/Estudio/Portal Dos/prefs.dat",
                             "AppData/Roaming/otra cosa.txt",
                             // Where the MacOS-only rule and the rule climbing out with ".." would lead.
                             "AppData/Local/Portal Dos Mac/mac.sav",
                             ".ssh/id_ed25519",
                         });
  // The real home gets a key folder as well, so a rule that left the prefix would find something
  // existing to list.
  prueba::arbol(h.casa(), {".ssh/id_ed25519"});
  // A community template into the program's own data folder: never a game's.
  prueba::arbol(datos, {"partidas/x.sav"});
  prueba::arbol(cuenta, {"48620/remote/nube.sav"});

  const auto juegos = tiendas::leer_appmanifests_steam();
  const auto juego = std::ranges::find_if(juegos, [](const tiendas::Juego& j) { return j.id == "steam:48620"; });
  // Stops the test here if the scan missed the game, since the lines below dereference the
  // iterator.
  ASSERT_NE(juego, juegos.end());
  // Text after "=" becomes the file's content. The two lines of app.info, Estudio and Portal Dos,
  // are the names that reappear in the expected LocalLow folder and registry key.
  prueba::arbol(*juego->carpeta, {"Portal Dos.exe", "Portal Dos_Data/app.info=Estudio\nPortal Dos\n"});

  const auto lista = ubicaciones_del_juego(*juego);
  const auto R = [](const fs::path& p, O o) { return RutaConOrigen{p.string(), o}; };
  // Vector equality also fixes the order: save folders first, then configuration, then the
  // registry. opciones.ini lies beside Saves and not inside it, so it is listed on its own as
  // Config.
  EXPECT_EQ(lista, (std::vector<RutaConOrigen>{
                       R(usuario / "Documents/My Games/Portal Dos/Saves", O::Partida),
                       R(usuario / "Documents/Portal Dos Comunidad", O::Partida),
                       R(usuario / "AppData/LocalLow/Estudio/Portal Dos", O::Partida),
                       R(cuenta / "48620/remote", O::Partida),
                       R(usuario / "Documents/My Games/Portal Dos/opciones.ini", O::Config),
                       R("HKCU\\Software\\Estudio\\Portal Dos", O::Registro),
                   }));
  for (const auto& u : lista) {
    if (u.origen != O::Registro) {
      // The added "/" makes this a test of containment: a sibling folder whose name merely starts
      // like the prefix would fail. Registry keys are skipped because they are not file paths.
      EXPECT_TRUE(u.ruta.starts_with(pfx.string() + "/") || u.ruta.starts_with(h.raiz_steam().string() + "/"))
          << u.ruta;
    }
  }
  // The loaded rules are shared by the whole process, so they are dropped before another test
  // runs.
  bd_publica::reglas_bd().cambiar(std::nullopt);
}

}  // namespace
}  // namespace zidivur::ubicaciones
