/*
 * Checks how a game record leads to its Windows prefix, a folder that holds drive_c, and how that
 * prefix becomes the values of path tokens such as <winDocuments>. The tests build a temporary
 * home on disk, create or leave out the folders that matter, and then ask for the prefix, its
 * Windows user or the finished variables. The disk is the state these calls share, so a folder
 * created between two checks can change the answer for the same game. When no prefix is found, the
 * variables must be those of the host.
 */
#include "graficos/prefijo.h"

#include <gtest/gtest.h>

#include "../comun/hogar.h"
#include "../tiendas/casa_tiendas.h"
#include "nucleo/texto.h"
#include "ubicaciones/plantillas.h"

namespace zidivur::graficos {
namespace {
namespace fs = std::filesystem;

// The fallback text keeps a token that is missing apart from one that is present but empty, a
// difference the test without a prefix depends on.
std::string valor(const ubicaciones::VariablesRuta& v, std::string_view token) {
  return texto::buscar_variable(v.variables, token).value_or("<falta>");
}

// Takes the game by value and returns the changed copy, so a table row can add a launcher to a
// record in one expression.
tiendas::Juego con_exe(tiendas::Juego j, std::string exe) {
  j.lanzador = tiendas::Ejecutable{std::move(exe), "/j", {}};
  return j;
}

// Builds a record by hand, without a launcher, for stores whose files the test does not need to
// create.
tiendas::Juego juego(tiendas::Tienda t, std::string id, std::string nombre) {
  tiendas::Juego j;
  j.tienda = t;
  // Reads id before the next line moves from it; in the other order the combined id could lose its
  // second half.
  j.id = std::string(tiendas::nombre_tienda(t)) + ":" + id;
  j.id_tienda = std::move(id);
  j.nombre = std::move(nombre);
  return j;
}

// Where each game's prefix is found, store by store; nothing: the host's own variables.
TEST(PrefijoJuego, CadaTiendaBuscaDondeLeCorresponde) {
  prueba::Hogar h;
  const auto casa = h.casa();
  const auto j730 = h.juego_steam(730, "Contraataque", "CA");
  const auto pfx730 = h.prefijo_proton(730);
  const auto j40 = h.juego_steam(40, "Segunda", "Seg", true);
  const auto pfx40 = h.prefijo_proton(40, true);
  // A compatdata folder without drive_c is what an uninstall leaves: no prefix.
  const auto j50 = h.juego_steam(50, "Vacio", "Vac");
  fs::create_directories(h.steamapps() / "compatdata/50/pfx/users");
  // The umu prefix that a game started by its own .exe gets.
  const auto umu = casa / "Games/umu/Atajo";
  fs::create_directories(umu / "drive_c/users/steamuser");
  fs::create_directories(casa / "Games/umu/Xbox Juego/drive_c");

  // The same Steam game with its id written as "+0730": it must still be read as the number 730
  // and lead to the same compatdata folder.
  auto j_mas = j730;
  j_mas.id_tienda = "+0730";
  // An empty prefijo means the host's own variables are expected. Ids that are no valid Steam
  // number, such as "abc", "-5" or 4294967296, one past the largest 32-bit value, are treated as
  // shortcuts and looked up by title under Games/umu. That route needs a launcher ending in .exe,
  // in upper or lower case; a .sh or no launcher ends without a prefix.
  struct Caso {
    const char* nombre;
    tiendas::Juego juego;
    std::optional<fs::path> prefijo;
  } casos[] = {
      {"steam", j730, pfx730},
      {"signo y ceros", j_mas, pfx730},
      {"segunda biblioteca", j40, pfx40},
      {"sin drive_c", j50, std::nullopt},
      {"atajo abc", con_exe(juego(tiendas::Tienda::steam, "abc", "Atajo"), "/j/a.EXE"), umu},
      {"atajo negativo", con_exe(juego(tiendas::Tienda::steam, "-5", "Atajo"), "/j/a.exe"), umu},
      {"atajo enorme", con_exe(juego(tiendas::Tienda::steam, "4294967296", "Atajo"), "/j/a.exe"), umu},
      {"atajo sin exe", juego(tiendas::Tienda::steam, "abc", "Atajo"), std::nullopt},
      {"atajo .sh", con_exe(juego(tiendas::Tienda::steam, "abc", "Atajo"), "/j/a.sh"), std::nullopt},
      {"xbox", con_exe(juego(tiendas::Tienda::xbox, "X", "Xbox Juego"), "/j/x.exe"), casa / "Games/umu/Xbox Juego"},
      {"epic sin heroic", con_exe(juego(tiendas::Tienda::epic, "E", "Atajo"), "/j/E.EXE"), umu},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(prefijo_del_juego(c.juego), c.prefijo) << c.nombre;
    // Asks both functions about the same game, so that the variables cannot follow a different
    // prefix from the one reported.
    const auto v = ubicaciones::resolver_prefijo_juego(c.juego);
    if (c.prefijo) {
      EXPECT_EQ(valor(v, "<winDocuments>"), (*c.prefijo / "drive_c/users/steamuser/Documents").string()) << c.nombre;
    } else {
      EXPECT_EQ(v.variables, ubicaciones::variables_de_ruta().variables) << c.nombre;
    }
  }
}

// The second library is found through the install folder alone when libraryfolders.vdf is unreadable,
// and the record has every token in place.
TEST(PrefijoJuego, SegundaBibliotecaSinLibraryfoldersYLosOchoValores) {
  prueba::Hogar h;
  const auto j = h.juego_steam(40, "Segunda", "Seg", true);
  const auto pfx = h.prefijo_proton(40, true);
  // The file has to go first: create_directory cannot put a folder where a file of that name
  // exists. The name is then still present but cannot be read as a file.
  fs::remove(h.steamapps() / "libraryfolders.vdf");
  fs::create_directory(h.steamapps() / "libraryfolders.vdf");
  const auto v = ubicaciones::resolver_prefijo_juego(j);
  const auto u = pfx / "drive_c/users/steamuser";
  // The two xdg tokens keep the host's values even when the game has a prefix, so they are taken
  // from here and not written out.
  const auto nativas = ubicaciones::variables_de_ruta();
  // Compared as a whole, so an extra token fails the test just as a missing or wrong one does.
  const texto::Variables esperadas = {
      {"<home>", u.string()},
      {"<xdgData>", valor(nativas, "<xdgData>")},
      {"<xdgConfig>", valor(nativas, "<xdgConfig>")},
      {"<osUserName>", "steamuser"},
      {"<winAppData>", (u / "AppData/Roaming").string()},
      {"<winLocalAppData>", (u / "AppData/Local").string()},
      {"<winDocuments>", (u / "Documents").string()},
      {"<winProgramData>", (pfx / "drive_c/ProgramData").string()},
      {"<winPublic>", (pfx / "drive_c/users/Public").string()},
      {"<winDir>", (pfx / "drive_c/windows").string()},
  };
  EXPECT_EQ(v.variables, esperadas);
  // The game lives in the second library, but the Steam root reported is still the main one.
  EXPECT_EQ(v.raiz_steam, h.raiz_steam());
}

TEST(PrefijoJuego, UsuarioDeWindows) {
  prueba::CarpetaTemporal t;
  // Fixes USER for this test, so the result does not depend on who runs it.
  prueba::Variable user("USER", "ana");
  // The order of preference is steamuser, then the folder named like USER, then the first one that
  // is not Public in whatever case, and finally the name steamuser even if no such folder exists.
  struct Caso {
    const char* nombre;
    std::vector<std::string> usuarios;
    std::string esperado;
  } casos[] = {
      {"steamuser gana a USER", {"ana", "steamuser"}, "steamuser"},
      {"USER", {"ana", "otro"}, "ana"},
      {"solo Public en cualquier caja", {"PUBLIC"}, "steamuser"},
      {"el primero que no es Public", {"Public", "wine"}, "wine"},
      {"sin usuarios", {}, "steamuser"},
  };
  int n = 0;
  for (const auto& c : casos) {
    // A new prefix for each case; in a shared one the users of earlier rows would remain and
    // decide the later ones.
    const auto pfx = t / std::to_string(n++);
    fs::create_directories(pfx / "drive_c/users");
    for (const auto& u : c.usuarios)
      fs::create_directories(pfx / "drive_c/users" / u);
    EXPECT_EQ(usuario_windows_del_prefijo(pfx), c.esperado) << c.nombre;
  }
  // A file named like a user is no user folder.
  const auto pfx = t / "archivo";
  fs::create_directories(pfx / "drive_c/users/Public");
  // An ordinary file with the name USER holds: if the type were not checked, the answer would be
  // "ana".
  prueba::escribir(pfx / "drive_c/users/ana", "");
  EXPECT_EQ(usuario_windows_del_prefijo(pfx), "steamuser");
}

// Only "Public": the paths point at a steamuser folder that does not exist, and the login user does not
// leak in.
TEST(PrefijoJuego, SoloPublicDaSteamuserInexistente) {
  prueba::Hogar h;
  const auto j = h.juego_steam(9, "Nueve", "Nueve");
  // Laid out by hand because this prefix must have no user folder except Public.
  const auto pfx = h.steamapps() / "compatdata/9/pfx";
  fs::create_directories(pfx / "drive_c/users/Public");
  const auto v = ubicaciones::resolver_prefijo_juego(j);
  EXPECT_EQ(valor(v, "<home>"), (pfx / "drive_c/users/steamuser").string());
  EXPECT_EQ(valor(v, "<osUserName>"), "steamuser");
  // Resolving names the folder but must not create it.
  EXPECT_FALSE(fs::exists(valor(v, "<home>")));
}

TEST(PrefijoJuego, SinPrefijoLasCarpetasDeWindowsVacias) {
  prueba::Hogar h;
  const auto v = ubicaciones::resolver_prefijo_juego(juego(tiendas::Tienda::ubisoft, "u", "Ubi"));
  EXPECT_EQ(valor(v, "<home>"), h.casa().string());
  // The token is there with an empty value; had it been missing, valor would return "<falta>".
  EXPECT_EQ(valor(v, "<winDocuments>"), "");
  // The same ten tokens as with a prefix, so a reader of the variables finds the same names in
  // both situations.
  EXPECT_EQ(v.variables.size(), 10u);
}

// Heroic: the per-game prefix, else the default folder's subfolder named like the title, else the
// default folder itself; a title that is not one plain name never leads elsewhere.
TEST(PrefijoJuego, Heroic) {
  prueba::Hogar h;
  const auto heroic = prueba::heroic_nativo(h.casa());
  const auto defecto = h.casa() / "Games/Heroic/Prefixes";
  // Sets the default folder that the games without a prefix of their own fall back to.
  prueba::escribir_archivo(heroic / "config.json",
                           json::compacto({{"defaultSettings", {{"winePrefix", defecto.string()}}}}));
  const auto propio = h.casa() / "propio";
  // Without drive_c the configured folder would not count as a prefix.
  fs::create_directories(propio / "drive_c");
  prueba::escribir_archivo(heroic / "GamesConfig/conpropio.json",
                           json::compacto({{"conpropio", {{"winePrefix", propio.string()}}}}));
  // Has a settings file for the game but no winePrefix in it, which must lead to the default and
  // not to a failure.
  prueba::escribir_archivo(heroic / "GamesConfig/sinclave.json", json::compacto({{"sinclave", {{"otra", 1}}}}));
  auto de_heroic = [](std::string id, std::string nombre) {
    auto j = juego(tiendas::Tienda::gog, id, std::move(nombre));
    j.lanzador = tiendas::Enlace{"heroic://launch/gog/" + id};
    return j;
  };
  fs::create_directories(defecto / "Hades/drive_c");
  EXPECT_EQ(prefijo_del_juego(de_heroic("conpropio", "Hades")), propio);
  EXPECT_EQ(prefijo_del_juego(de_heroic("sinclave", "Hades")), defecto / "Hades");
  EXPECT_EQ(prefijo_del_juego(de_heroic("sinclave", "Otro")), std::nullopt);  // default without drive_c
  // From here the default folder itself is a prefix, so the same call that was empty a moment ago
  // now returns it. The check above must therefore run first.
  fs::create_directories(defecto / "drive_c");
  EXPECT_EQ(prefijo_del_juego(de_heroic("sinclave", "Otro")), defecto);
  // A real prefix just outside the default folder: joining the title "../fuera" to the path would
  // reach it, so the expected result shows that the title was refused.
  fs::create_directories(h.casa() / "Games/Heroic/fuera/drive_c");
  EXPECT_EQ(prefijo_del_juego(de_heroic("sinclave", "../fuera")), defecto);
  // A GOG game Heroic does not start: straight to the fallback.
  EXPECT_EQ(prefijo_del_juego(juego(tiendas::Tienda::gog, "conpropio", "Hades")), std::nullopt);
}

// Lutris: the row by slug or by numeric id, its YAML's game prefix with "~/" expanded.
TEST(PrefijoJuego, Lutris) {
  prueba::Hogar h;
  const auto datos = h.casa() / ".local/share/lutris";
  // Fatal, because without the table the lookups below would say nothing. configpath links each
  // row to its file: "celeste-1" leads to games/celeste-1.yml.
  ASSERT_TRUE(prueba::ejecutar_sql(
      datos / "pga.db",
      "CREATE TABLE games (id, slug, name, directory, configpath, lastplayed, playtime, installed, runner, service);"
      "INSERT INTO games VALUES (7, 'celeste', 'Celeste', NULL, 'celeste-1', NULL, NULL, 1, 'wine', NULL);"
      "INSERT INTO games VALUES (8, 'sinprefijo', 'Sin', NULL, 'sin-1', NULL, NULL, 1, 'wine', NULL);"));
  prueba::escribir_archivo(datos / "games/celeste-1.yml", "game:\n  exe: a.exe\n  prefix: ~/Games/celeste\n");
  prueba::escribir_archivo(datos / "games/sin-1.yml", "game:\n  exe: a.exe\n");
  // The prefix named in the YAML counts once it holds drive_c.
  fs::create_directories(h.casa() / "Games/celeste/drive_c");
  EXPECT_EQ(prefijo_del_juego(juego(tiendas::Tienda::lutris, "celeste", "Celeste")), h.casa() / "Games/celeste");
  EXPECT_EQ(prefijo_del_juego(juego(tiendas::Tienda::lutris, "7", "Celeste")), h.casa() / "Games/celeste");
  // The row and its YAML exist, but no prefix is written there.
  EXPECT_EQ(prefijo_del_juego(juego(tiendas::Tienda::lutris, "sinprefijo", "Sin")), std::nullopt);
  // No row has this slug or id, and the result is empty in the same way.
  EXPECT_EQ(prefijo_del_juego(juego(tiendas::Tienda::lutris, "nadie", "Nadie")), std::nullopt);
}

}  // namespace
}  // namespace zidivur::graficos
