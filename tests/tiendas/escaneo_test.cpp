/*
 * Checks how game records from several readers become one library list. Folders and names are
 * reduced to comparable keys, the merge drops repeated records by id, folder or name, and the scan
 * also takes out loose games that lie inside a store game's folder. The merge, folder and name
 * tests work on plain records built with j and read back with ids. The two Escaneo tests write
 * Steam files under a temporary folder instead, and must point HOME at it before they call the
 * scan or a Steam reader.
 */
#include "tiendas/escaneo.h"

#include <gtest/gtest.h>

#include "../nucleo/temporal.h"
#include "escritor_appinfo.h"
#include "tiendas/steam.h"
#include "tiendas/xbox_biblioteca.h"

namespace zidivur::tiendas {
namespace {

// Fields not named here keep their defaults. Without `carpeta` the record has no known folder, so
// no folder rule can match it.
Juego j(std::string id, Tienda t, std::string nombre, bool instalado, std::optional<std::string> carpeta = {}) {
  Juego x;
  x.id = std::move(id);
  x.tienda = t;
  x.nombre = std::move(nombre);
  x.instalado = instalado;
  x.carpeta = std::move(carpeta);
  return x;
}

// Keeps the list's order, so comparing its result checks the order as well as the members.
std::vector<std::string> ids(const std::vector<Juego>& l) {
  std::vector<std::string> r;
  for (const auto& x : l)
    r.push_back(x.id);
  return r;
}

TEST(Carpetas, UnaClaveParaCadaForma) {
  // Case, slash direction and a trailing slash must all vanish in the key; otherwise one folder
  // named by two stores would count as two.
  EXPECT_EQ(normalizar_carpeta("/Juegos/Hades/"), normalizar_carpeta("\\juegos\\HADES"));
  const std::vector<std::string> claves = {normalizar_carpeta("/juegos/hades")};
  // The keys are normalized beforehand, but the path under test is passed raw, capitals included.
  EXPECT_TRUE(dentro_de_carpetas("/Juegos/Hades/bin/x", claves));
  EXPECT_TRUE(dentro_de_carpetas("/juegos/hades", claves));
  // A plain text prefix is not enough: "/juegos/hades2" starts with the key but is a sibling
  // folder, so a match has to end at a separator.
  EXPECT_FALSE(dentro_de_carpetas("/juegos/hades2", claves));
}

TEST(Fusion, CadaJuegoUnaVezYElInstaladoPrimero) {
  using T = Tienda;
  struct Caso {
    const char* que;
    // One inner list per reader, in the order the readers are merged; that order decides ties such
    // as the first case.
    std::vector<std::vector<Juego>> lectores;
    std::vector<std::string> quedan;  // ids, "*" after an installed one: which of two records stayed matters
  };
  const Caso casos[] = {
      {"carpetas que solo difieren en forma: gana el primer lector",
       {{j("steam:1", T::steam, "Uno", true, "/J/Uno/")}, {j("steam:2", T::steam, "Uno bis", true, "\\j\\uno")}},
       {"steam:1*"}},
      {"la misma carpeta en otra tienda se queda",
       {{j("steam:1", T::steam, "Uno", true, "/j/uno")}, {j("epic:1", T::epic, "Uno", true, "/j/uno")}},
       {"steam:1*", "epic:1*"}},
      {"el instalado gana al catálogo con el mismo id",
       {{j("epic:a", T::epic, "A", false)}, {j("epic:a", T::epic, "A", true, "/a")}},
       {"epic:a*"}},
      {"un no instalado con el mismo nombre reducido se va; en otra tienda se queda",
       {{j("steam:1", T::steam, "Half-Life 2", true, "/hl2")},
        {j("steam:9", T::steam, "half life 2", false), j("gog:9", T::gog, "Half Life 2", false)}},
       {"gog:9", "steam:1*"}},
      {"dos instalados con el mismo nombre se quedan",
       {{j("steam:1", T::steam, "Doom", true, "/a"), j("steam:2", T::steam, "DOOM", true, "/b")}},
       {"steam:1*", "steam:2*"}},
  };
  // Both sides are sorted because these cases check only which records stay. The "*" tells apart
  // two records with one id: in the "epic:a" case a plain "epic:a" would mean the catalogue copy
  // had won.
  for (const auto& c : casos) {
    auto r = fusionar(c.lectores);
    std::vector<std::string> quedan;
    for (const auto& x : r)
      quedan.push_back(x.id + (x.instalado ? "*" : ""));
    auto esperado = c.quedan;
    std::sort(quedan.begin(), quedan.end());
    std::sort(esperado.begin(), esperado.end());
    EXPECT_EQ(quedan, esperado) << c.que;
  }
  // Installed first, then sorted by lower-case name.
  auto r = fusionar({{j("b", Tienda::steam, "beta", false), j("a", Tienda::steam, "Alpha", true, "/a")}});
  // The input has "beta" first, so this fails if the merge just keeps the reader's order.
  EXPECT_EQ(ids(r), (std::vector<std::string>{"a", "b"}));
  // A relative install folder from a store file would resolve against our working folder: it is dropped.
  r = fusionar({{j("lutris:x", Tienda::lutris, "X", true, "juegos/x"), j("lutris:y", Tienda::lutris, "Y", true, "/y")}});
  // Both games must survive, since only the folder is dropped and not the game. Stopping here also
  // protects the indexing below, where "X" sorts before "Y".
  ASSERT_EQ(r.size(), 2u);
  EXPECT_FALSE(r[0].carpeta);
  EXPECT_EQ(r[1].carpeta, std::optional<std::string>("/y"));
}

// On a home of its own, with one installed Steam game: whatever Steam the machine running the test has
// never takes part.
TEST(Escaneo, LosJuegosSinLanzadorDentroDeUnaTiendaSeVanYSusHorasTambien) {
  prueba::CarpetaTemporal casa;
  prueba::Variable home("HOME", casa.ruta().string());
  const auto raiz = casa / ".local/share/Steam";
  std::filesystem::create_directories(raiz / "steamapps");
  // The manifest alone makes the game count as installed: the game's own folder is never created.
  // `installdir` is only a name, resolved under steamapps/common, which is how `dota` is built
  // below.
  prueba::escribir(raiz / "steamapps" / "appmanifest_570.acf",
                   R"("AppState" { "appid" "570" "name" "Dota 2" "StateFlags" "4" "installdir" "dota 2 beta" })");
  const auto dota = (raiz / "steamapps/common/dota 2 beta").string();
  VecinosEscaneo v;
  // One loose game for each outcome: aaa lies inside Dota's folder, bbb is in `marcados`, ddd is
  // in `ids_no_juegos`, and ccc matches nothing and stays. The lambda holds `dota` by reference,
  // so it may only run while this test's locals live.
  v.sin_lanzador = [&] {
    return std::vector<Juego>{j("sinlauncher:aaa", Tienda::sinlauncher, "Dentro", true, dota + "/bin/dota.exe"),
                              j("sinlauncher:bbb", Tienda::sinlauncher, "Fuera", true, "/otro"),
                              j("sinlauncher:ccc", Tienda::sinlauncher, "Suelto", true, "/suelto"),
                              j("sinlauncher:ddd", Tienda::sinlauncher, "No juego", true, "/nj")};
  };
  std::vector<std::pair<std::string, std::string>> movidos;
  v.mover_horas = [&](const auto& m) { movidos = m; };
  v.marcados = [] { return std::unordered_set<std::string>{"sinlauncher:bbb"}; };
  v.ids_no_juegos = [] { return std::unordered_set<std::string>{"sinlauncher:ddd"}; };
  const auto r = escanear_biblioteca(v);
  // The loose game inside Dota's folder is Dota: it goes, and its play time moves to Dota's id.
  EXPECT_EQ(ids(r), (std::vector<std::string>{"steam:570", "sinlauncher:ccc"}));
  // Pairs are (old id, new id). Games removed by a mark or by the not-a-game list have no store
  // game to receive their hours, so only aaa appears.
  EXPECT_EQ(movidos, (std::vector<std::pair<std::string, std::string>>{{"sinlauncher:aaa", "steam:570"}}));
}

TEST(NombreReducido, SoloLetrasYDigitosEnMinuscula) {
  struct Caso {
    const char* nombre;
    const char* reducido;
  };
  // Lower-casing has to reach beyond ASCII ("Á" becomes "á"), while "ß" stays one letter and is
  // not spelled out as "ss". A name made only of symbols gives an empty key.
  const Caso casos[] = {{"Half-Life 2: Episode One", "halflife2episodeone"}, {"ÁRBOL ñ", "árbolñ"}, {"™ ® !!", ""},
                        {"Straße", "straße"}};
  for (const auto& c : casos)
    EXPECT_EQ(nombre_reducido(c.nombre), c.reducido) << c.nombre;
}

TEST(Xbox, SeQuitanLasPalabrasDePlataformaUnaTrasOtra) {
  struct Caso {
    const char* nombre;
    const char* limpio;
  };
  // Suffixes are peeled from the end, so each one is exposed by the removal of the one behind it:
  // in the second case "™" must go before "(PC)" is last, and the edition words and the colon
  // follow.
  const Caso casos[] = {{"Forza Horizon 5 - PC", "Forza Horizon 5"},
                        {"Juego: Edición Estándar (PC)™", "Juego"},
                        // Trimmed first: "(PC)" no longer ends with " (pc)", so it stays; a lone suffix
                        // without a leading space does go.
                        {" (PC)", "(PC)"},
                        {" ™", ""},
                        {" :", ""},
                        {"Juego - pc", "Juego"},
                        {"Halo (WINDOWS)", "Halo"},
                        {"Nada que quitar", "Nada que quitar"}};
  for (const auto& c : casos)
    EXPECT_EQ(limpiar_nombre_xbox(c.nombre), c.limpio) << c.nombre;
  // Equal although the ids differ: the id takes no part in the key, and Xbox names are cleaned
  // before they are reduced.
  EXPECT_EQ(clave_duplicado(j("xbox:1", Tienda::xbox, "Forza Horizon 5 - PC", false)),
            clave_duplicado(j("xbox:2", Tienda::xbox, "Forza Horizon 5", false)));
  // Only the second half of the key is compared, so the difference must come from the name. For a
  // GOG game the " - PC" ending is kept as part of it.
  EXPECT_NE(clave_duplicado(j("gog:1", Tienda::gog, "Forza Horizon 5 - PC", false)).second,
            clave_duplicado(j("gog:2", Tienda::gog, "Forza Horizon 5", false)).second);
}

// Steam's owned games of one reading leave out what that reading found installed (the merge would drop
// them by id); alone they list everything, and the scan's answer is the same either way.
TEST(Escaneo, LosPropiosDeSteamNoRepitenLosInstaladosDeLaMismaLectura) {
  using prueba::cadena;
  using prueba::objeto;
  prueba::CarpetaTemporal casa;
  prueba::Variable home("HOME", casa.ruta().string());
  const auto raiz = casa / ".local/share/Steam";
  std::filesystem::create_directories(raiz / "steamapps");
  prueba::escribir(raiz / "steamapps" / "appmanifest_570.acf",
                   R"("AppState" { "appid" "570" "name" "Dota 2" "StateFlags" "4" "installdir" "dota" })");
  prueba::EscritorAppinfo e(0x29);
  // App 570 is in the app-info file and also has a manifest, so it is the one that could be listed
  // twice; 620 and 730 are known only from here.
  for (const auto& [id, nombre] : {std::pair(570u, "Dota 2"), std::pair(620u, "Portal 2"), std::pair(730u, "Zeta")}) {
    e.app(id, objeto("appinfo", {objeto("common", {cadena("type", "Game"), cadena("name", nombre)})}));
    std::filesystem::create_directories(raiz / "appcache/librarycache" / std::to_string(id));
  }
  prueba::escribir(raiz / "appcache/appinfo.vdf", e.bytes());
  const auto ordenados = [](std::vector<Juego> l) {
    auto r = ids(l);
    std::sort(r.begin(), r.end());
    return r;
  };
  // One object serves both calls, and the installed list is asked first; the second list leaves
  // out 570 because of it. The free function juegos_steam below lists all three.
  LecturaSteam l;
  EXPECT_EQ(ids(l.instalados()), (std::vector<std::string>{"steam:570"}));
  EXPECT_EQ(ordenados(l.no_instalados()), (std::vector<std::string>{"steam:620", "steam:730"}));
  EXPECT_EQ(ordenados(juegos_steam()), (std::vector<std::string>{"steam:570", "steam:620", "steam:730"}));
  const auto r = detectar_juegos_instalados();
  // The order is by name (Dota 2, Portal 2, Zeta), so index 0 is the installed record, which must
  // have beaten the app-info one with the same id.
  ASSERT_EQ(ids(r), (std::vector<std::string>{"steam:570", "steam:620", "steam:730"}));
  EXPECT_TRUE(r[0].instalado);
  EXPECT_FALSE(r[1].instalado);
}

}  // namespace
}  // namespace zidivur::tiendas
