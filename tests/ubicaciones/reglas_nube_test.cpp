/*
 * Checks how a game's cloud save folders are gathered from Steam, Epic, Xbox and community
 * sources, each labelled with where it came from. The disk tests lay out a temporary home, resolve
 * path variables and compare reglas_nube with an ordered list, so order and label count as much as
 * the path. Community templates pass through a database into process-wide rules, which the tests
 * that load them clear at the end. The last test needs no disk: it covers the translators from
 * store variables to template tokens and the name and nesting checks.
 */
#include "ubicaciones/reglas_nube.h"

#include <gtest/gtest.h>

#include "../comun/hogar.h"
#include "../tiendas/casa_tiendas.h"
#include "graficos/prefijo.h"
#include "nucleo/texto.h"
#include "ubicaciones/bd_carga.h"

namespace zidivur::ubicaciones {
namespace {
namespace fs = std::filesystem;
using prueba::cadena;
using prueba::objeto;

// Keeps the order of the arguments, so comparing against it also checks which source comes first.
std::vector<RutaNube> esperadas(std::initializer_list<std::pair<fs::path, const char*>> l) {
  std::vector<RutaNube> r;
  for (const auto& [p, o] : l)
    r.push_back({p.string(), o});
  return r;
}

// The community templates of a database with one game per store key: (key, templates).
void cargar_plantillas(const prueba::Hogar& h, const std::string& sql) {
  // Loading replaces the process-wide rules, so a test that calls this has to end with
  // reglas_bd().cambiar(std::nullopt).
  const auto datos = h.casa() / "datos";
  h.bd_publica(datos, sql);
  cargar_bd_publica(datos);
}

// A Steam game with every Steam source: app rules (one for Windows, one for MacOS only, one that climbs
// out with ".."), community templates (one the same as a Steam rule), the Steam Cloud folder of the
// account. Each source in its order, the repeated template labelled by the first, nothing outside.
TEST(ReglasNube, SteamEnSuOrden) {
  prueba::Hogar h;
  const auto j = h.juego_steam(620, "Portal Dos", "Portal 2");
  const auto pfx = h.prefijo_proton(620);
  const auto cuenta = h.cuenta_steam(22);
  const auto regla = [](std::string n, std::string raiz, std::string ruta, std::string plataforma) {
    return objeto(std::move(n), {cadena("root", raiz), cadena("path", ruta), objeto("platforms", {cadena("1", plataforma)})});
  };
  // Rules 0 and 3 should survive, the latter because platform "all" includes Windows. Rule 2 leads
  // from steamuser/Documents up two levels to users/.ssh, a folder created below.
  h.appinfo(prueba::EscritorAppinfo(0x29).app(
      620, objeto("appinfo", {objeto("ufs", {objeto("savefiles", {
                                                 regla("0", "WinMyDocuments", "Juego\\Saves", "Windows"),
                                                 regla("1", "MacHome", "Mac", "MacOS"),
                                                 regla("2", "WinMyDocuments", "..\\..\\.ssh", "Windows"),
                                                 regla("3", "gameinstall", "saves", "all"),
                                             })})})));
  // The first template resolves to the same Documents/Juego/Saves as Steam rule 0, so it must not
  // appear a second time as "comunidad".
  cargar_plantillas(h, R"(INSERT INTO games VALUES ('g', 'Portal Dos', 'game');
                          INSERT INTO game_store_ids VALUES ('g', 'steam', '620');
                          INSERT INTO save_paths VALUES ('g', '<winDocuments>/Juego/Saves', 0),
                                                        ('g', '<winAppData>/Comun', 0);)");
  const auto u = pfx / "drive_c/users/steamuser";
  // The unwanted targets are created too: users/.ssh, Mac and the cloud folder of account 33.
  // Their absence from the result then comes from the rules and not from a missing folder.
  for (const auto& p : {u / "Documents/Juego/Saves", u / "AppData/Roaming/Comun", pfx / "drive_c/users/.ssh",
                        fs::path(*j.carpeta) / "saves", cuenta / "620/remote", h.raiz_steam() / "userdata/33/620/remote",
                        h.casa() / "Mac"})
    fs::create_directories(p);
  const auto variables = ubicaciones::resolver_prefijo_juego(j);
  // The expected cloud folder belongs to account 22, so the comparison means nothing unless that
  // account was the one resolved.
  ASSERT_EQ(variables.usuario_steam, 22u);
  EXPECT_EQ(reglas_nube(j, variables), esperadas({{u / "Documents/Juego/Saves", "steam"},
                                                  {fs::path(*j.carpeta) / "saves", "steam"},
                                                  {u / "AppData/Roaming/Comun", "comunidad"},
                                                  {cuenta / "620/remote", "steam_nube"}}));
  // The same four folders in the same order, without labels: the plain list must agree with the
  // labelled one.
  const std::vector<std::string> solo_rutas = {(u / "Documents/Juego/Saves").string(),
                                               (fs::path(*j.carpeta) / "saves").string(),
                                               (u / "AppData/Roaming/Comun").string(), (cuenta / "620/remote").string()};
  EXPECT_EQ(rutas_nube_del_juego(j, variables), solo_rutas);
  bd_publica::reglas_bd().cambiar(std::nullopt);
}

// A store id that is not a number has no app rules but still its Steam Cloud folder: the account's,
// or every account's without one.
TEST(ReglasNube, NubeDeSteamConYSinCuenta) {
  prueba::Hogar h;
  auto j = h.juego_steam(1, "Atajo", "Atajo");
  // Replaces the numeric id after the game has been set up, leaving "abc" as the folder name to
  // look for under each account.
  j.id_tienda = "abc";
  j.id = "steam:abc";
  const auto c22 = h.cuenta_steam(22);
  const auto c33 = h.cuenta_steam(33);
  fs::create_directories(c22 / "abc/remote");
  fs::create_directories(c33 / "abc/remote");
  // The account is set by hand here, so the same variables can be tried with account 22 and then
  // with none.
  auto variables = variables_de_ruta();
  variables.usuario_steam = 22;
  EXPECT_EQ(reglas_nube(j, variables), esperadas({{c22 / "abc/remote", "steam_nube"}}));
  variables.usuario_steam.reset();
  auto todas = reglas_nube(j, variables);
  // With no account both folders are found, and sorting keeps the test independent of the order in
  // which the accounts are visited.
  std::ranges::sort(todas, {}, &RutaNube::ruta);
  EXPECT_EQ(todas, esperadas({{c22 / "abc/remote", "steam_nube"}, {c33 / "abc/remote", "steam_nube"}}));
}

// Paths equal but for case or separators are one (the first); a folder inside another goes, one whose name
// only begins with the other's stays. The folder-and-executable key finds a game no id or title names.
TEST(ReglasNube, RepetidasYAnidadas) {
  prueba::Hogar h;
  const auto base = h.casa() / "Juegos/MiJuego";
  // SAVES and Saves are separate folders on a case-sensitive disk, so the merging has to come from
  // comparing the paths and not from the file system.
  for (const char* c : {"SAVES", "Saves/Slot1", "Saves2"})
    fs::create_directories(base / c);
  prueba::escribir(base / "MiJuego.exe", "x");
  // The four templates meet different fates: SAVES stays, "\Saves\" equals it once case and
  // separators are ignored, Saves/Slot1 lies inside it, and Saves2 merely shares its first
  // letters.
  cargar_plantillas(h, R"(INSERT INTO games VALUES ('g', 'Otro nombre', 'game');
                          INSERT INTO game_hints VALUES ('g', 'install_dir', 'MiJuego', 'mijuego', 1),
                                                        ('g', 'main_exe', 'MiJuego.exe', 'mijuego.exe', 1);
                          INSERT INTO save_paths VALUES ('g', '<base>/SAVES', 0), ('g', '<base>\Saves\', 0),
                                                        ('g', '<base>/Saves/Slot1', 0), ('g', '<base>/Saves2', 0);)");
  // Neither the id nor the title matches the database. What matches is the folder name MiJuego and
  // the executable MiJuego.exe, the two hints inserted above.
  tiendas::Juego j;
  j.id = "ubisoft:1";
  j.tienda = tiendas::Tienda::ubisoft;
  j.id_tienda = "1";
  j.nombre = "Sin coincidencia";
  j.carpeta = base.string();
  // All four templates are still present at this stage, which shows that the reduction to two
  // happens later, in reglas_nube.
  ASSERT_EQ(rutas_por_ejecutable(j).size(), 4u);
  EXPECT_EQ(reglas_nube(j, variables_de_ruta()), esperadas({{base / "SAVES", "comunidad"}, {base / "Saves2", "comunidad"}}));
  bd_publica::reglas_bd().cambiar(std::nullopt);
}

// Epic through the stores' catalogue cache; the Xbox package folder. A ".." in an Epic folder dies in the
// expansion like any other.
TEST(ReglasNube, EpicYXbox) {
  prueba::Hogar h;
  const auto heroic = prueba::heroic_nativo(h.casa());
  prueba::carpeta_heroic(heroic);
  json::Valor lib = json::Valor::array();
  // Epic's {AppData} stands for the local application data folder, so this entry leads to
  // AppData/Local/Ep/Saves after its backslashes are turned and the last one dropped.
  lib.push_back({{"app_name", "Ep"}, {"title", "Epico"}, {"save_folder", "{AppData}\\Ep\\Saves\\"}});
  lib.push_back({{"app_name", "Mal"}, {"title", "Malo"}, {"save_folder", "{appdata}/../../.ssh"}});
  prueba::store_cache(heroic, "legendary_library.json", lib);
  const auto local = h.casa() / "pfx/AppData/Local";
  fs::create_directories(local / "Ep/Saves");
  fs::create_directories(h.casa() / ".ssh");
  fs::create_directories(h.casa() / "pfx/.ssh");  // where "{appdata}/../../.ssh" would lead
  fs::create_directories(local / "Packages/Pkg_abc/SystemAppData/wgs");
  fs::create_directories(local / "Packages/Id_xyz/SystemAppData/wgs");
  auto variables = variables_de_ruta();
  // Overwrites the value of an existing entry and adds none, so the token has to be in the list
  // variables_de_ruta returns.
  for (auto& [t, v] : variables.variables)
    if (t == "<winLocalAppData>")
      v = local.string();
  tiendas::Juego j;
  j.tienda = tiendas::Tienda::epic;
  j.id_tienda = "Ep";
  // The game has no title or install folder: the store id "Ep" is enough to find its catalogue
  // entry.
  EXPECT_EQ(reglas_nube(j, variables), esperadas({{local / "Ep/Saves", "epic"}}));
  j.id_tienda = "Mal";
  EXPECT_TRUE(reglas_nube(j, variables).empty());

  tiendas::Juego x;
  x.tienda = tiendas::Tienda::xbox;
  x.id_tienda = "Id";
  x.paquete = "Pkg_abc";
  EXPECT_EQ(reglas_nube(x, variables), esperadas({{local / "Packages/Pkg_abc/SystemAppData/wgs", "xbox"}}));
  // A package name with a separator is refused, and the search falls back to the store id: "Id"
  // finds the package folder Id_xyz.
  x.paquete = "../Pkg_abc";
  EXPECT_EQ(reglas_nube(x, variables), esperadas({{local / "Packages/Id_xyz/SystemAppData/wgs", "xbox"}}));
  // The fallback refuses wildcards in the id. Otherwise "Id*" could match Id_xyz, which exists on
  // disk.
  x.id_tienda = "Id*";
  EXPECT_TRUE(reglas_nube(x, variables).empty());
}

TEST(ReglasNube, VariablesDeEpicYUbicacionesDeGog) {
  // {EpicId} becomes "*" because the translator is not given an account. {InstallDir} with nothing
  // after it gives no template, as it would name the whole install folder; unknown variables and
  // absolute paths give none either.
  const std::pair<const char*, std::optional<std::string>> epic[] = {
      {"{AppData}\\Juego\\Saves\\", "<winLocalAppData>/Juego/Saves"},
      {"{UserDir}/J", "<winDocuments>/J"},
      {"{UserSavedGames}/J", "<home>/Saved Games/J"},
      {"{UserProfile}/J/{EpicId}", "<home>/J/*"},
      {"{InstallDir}/Saves", "<base>/Saves"},
      {"{InstallDir}", std::nullopt},
      {"{Otra}/J", std::nullopt},
      {"C:/Saves", std::nullopt},
  };
  for (const auto& [de, a] : epic)
    EXPECT_EQ(token_de_variable_epic(de), a) << de;
  // The local and local-low variables begin alike and must still map to different folders. Unlike
  // Epic's account piece, a "*" written in the location itself is refused, as is "..".
  const std::pair<const char*, std::optional<std::string>> gog[] = {
      {"<?INSTALL?>\\saves", "<base>/saves"},
      {"<?DOCUMENTS?>/J", "<winDocuments>/J"},
      {"<?SAVED_GAMES?>/J", "<home>/Saved Games/J"},
      {"<?APPLICATION_DATA_ROAMING?>/J", "<winAppData>/J"},
      {"<?APPLICATION_DATA_LOCAL_LOW?>/J", "<home>/AppData/LocalLow/J"},
      {"<?APPLICATION_DATA_LOCAL?>/J", "<winLocalAppData>/J"},
      {"<?OTRA?>/J", std::nullopt},
      {"<?DOCUMENTS?>/../J", std::nullopt},
      {"<?DOCUMENTS?>/*", std::nullopt},
      {"C:/J", std::nullopt},
  };
  for (const auto& [de, a] : gog)
    EXPECT_EQ(token_de_ubicacion_gog(de), a) << de;
  // A location that cannot be translated is skipped without losing those after it, and the rest
  // keep their order.
  EXPECT_EQ(tokens_de_ubicaciones_gog({"C:/x", "<?INSTALL?>/a", "<?DOCUMENTS?>/b"}),
            (std::vector<std::string>{"<base>/a", "<winDocuments>/b"}));
  // Refused are the empty name, both separators, wildcard characters, the colon and two dots in a
  // row, even mid-name as in "a..b". Single dots are accepted, as the next check shows.
  for (const char* malo : {"", "a/b", "a\\b", "a*", "a?", "a[", "a]", "a:b", "a..b"})
    EXPECT_FALSE(nombre_seguro(malo)) << malo;
  EXPECT_TRUE(nombre_seguro("Juego.Uno_2"));
  // Nesting ignores case and treats both separators alike: /A/SAVES/x is inside /a/Saves, and
  // /B/c/d is inside "/b\c". A path equal to an entry is not nested in it, and /a/saves2 is no
  // child of /a/Saves because no separator follows the shared part.
  const std::vector<std::string> todas = {"/a/Saves", "/a/saves2", "/A/SAVES/x", "/b\\c"};
  EXPECT_TRUE(no_anidada(todas, "/a/Saves"));
  EXPECT_TRUE(no_anidada(todas, "/a/saves2"));
  EXPECT_FALSE(no_anidada(todas, "/A/SAVES/x"));
  EXPECT_FALSE(no_anidada(todas, "/B/c/d"));
}

}  // namespace
}  // namespace zidivur::ubicaciones
