/*
 * Checks the reading of a Steam installation against a made-up home. The root found under HOME
 * gives the libraries in libraryfolders.vdf, each library gives its appmanifest files, and the
 * chosen account's localconfig.vdf adds the minutes played; leer_appmanifests_steam joins all of
 * it into games. Manifests are remembered between listings and their reads are counted in a
 * running total, so tests compare differences and call olvidar_manifiestos_steam to start cold. A
 * file changed within the last two seconds is not trusted to stay the same, which is why some
 * tests move a fake clock or sleep.
 */
#include "tiendas/steam.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include <thread>

#include "../nucleo/temporal.h"
#include "nucleo/ajenos.h"
#include "nucleo/reloj.h"

namespace zidivur::tiendas {
namespace {
namespace fs = std::filesystem;

// A fake home with a native Steam root, a second library and one account.
class Steam : public testing::Test {
 protected:
  // Five well-named manifests are written, but just Dota 2 and Portal 2 are to be listed; the rest
  // are there to be left out, and later tests count their reads.
  void SetUp() override {
    fs::create_directories(raiz / "steamapps");
    fs::create_directories(otra / "steamapps");
    // Three entries for two libraries: the root is written with a trailing slash and the second
    // library comes twice, so paths must be tidied before they are compared.
    prueba::escribir(raiz / "steamapps" / "libraryfolders.vdf",
                     "\"libraryfolders\"\n{\n \"0\" { \"path\" \"" + raiz.string() + "/\" }\n"
                     " \"1\" { \"path\" \"" + otra.string() + "\" }\n"
                     " \"2\" { \"path\" \"" + otra.string() + "\" }\n}\n");
    // The plus sign in the size is deliberate: numbers may carry one, and it reads as 1024.
    manifiesto(raiz, "570", "Dota 2", "4", "dota 2 beta", "+1024", "1700000000");
    // 1026 is 1024 + 2.
    manifiesto(otra, "620", "Portal 2", "1026", "Portal 2", "0", "0");  // updating: bit 2 set
    manifiesto(otra, "730", "Counter-Strike 2", "1024", "csgo", "5", "5");  // neither installed nor updating
    // This and the next one have the installed flag, so only their names can keep them out of the
    // list.
    manifiesto(raiz, "228980", "Steamworks Common Redistributables", "4", "x", "1", "1");
    manifiesto(raiz, "1493710", "Proton Experimental", "4", "x", "1", "1");
    // Neither this name nor the next ends in ".acf", so neither is a manifest nor adds to the
    // count of reads.
    prueba::escribir(raiz / "steamapps" / "appmanifest_570.acf.bak", "x");
    prueba::escribir(raiz / "steamapps" / "appmanifest_", "x");
    fs::create_directories(raiz / "userdata" / "1234" / "config");
    // The three apps cover a real figure, a zero, and an entry that lacks the Playtime key.
    prueba::escribir(raiz / "userdata" / "1234" / "config" / "localconfig.vdf",
                     R"("UserLocalConfigStore" { "Software" { "Valve" { "Steam" { "Apps" {
                         "570" { "Playtime" "4321" } "620" { "Playtime" "0" } "730" { "Playtime2wks" "3" } } } } } })");
  }

  // Values are pasted between quotes as they are, so a quote or backslash in one has to arrive
  // already escaped. A second call for the same app and library rewrites the file.
  static void manifiesto(const fs::path& biblioteca, const std::string& app, const std::string& nombre,
                         const std::string& banderas, const std::string& dir, const std::string& tam,
                         const std::string& ultima) {
    prueba::escribir(biblioteca / "steamapps" / ("appmanifest_" + app + ".acf"),
                     "\"AppState\" { \"appid\" \"" + app + "\" \"name\" \"" + nombre + "\" \"StateFlags\" \"" +
                         banderas + "\" \"installdir\" \"" + dir + "\" \"SizeOnDisk\" \"" + tam +
                         "\" \"LastPlayed\" \"" + ultima + "\" }");
  }

  // Must stay first: the HOME variable and both paths below are built from it, in declaration
  // order.
  prueba::CarpetaTemporal casa;
  prueba::Variable home{"HOME", casa.ruta().string()};
  fs::path raiz = casa / ".local/share/Steam";
  fs::path otra = casa / "Juegos/SteamLibrary";
};

TEST_F(Steam, LaRaizNativaGanaALaDeFlatpak) {
  // Both roots exist at this point, so the first check is about preference; removing the native
  // one then shows the fallback.
  fs::create_directories(casa / ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps");
  EXPECT_EQ(ruta_steam(), raiz);
  fs::remove_all(raiz);
  EXPECT_EQ(ruta_steam(), casa / ".var/app/com.valvesoftware.Steam/.local/share/Steam");
  // Unsets HOME. With no root to be found, the listing is empty rather than an error.
  prueba::Variable sin("HOME", std::nullopt);
  EXPECT_EQ(ruta_steam(), std::nullopt);
  EXPECT_TRUE(leer_appmanifests_steam().empty());
}

TEST_F(Steam, LasBibliotecasNoSeRepiten) {
  const auto b = leer_bibliotecas_steam(raiz);
  ASSERT_EQ(b.size(), 2u);
  // Equal to the path without the trailing slash that the file gives it.
  EXPECT_EQ(b[0], raiz);
  EXPECT_EQ(b[1], otra);
  // The doubled backslash is an escape, so the first path is C:\Steam. It differs from c:/steam/
  // in case, separator and final slash, yet both are one library; with the root that makes two.
  // "x" holds text instead of an object and is skipped.
  prueba::escribir(raiz / "steamapps" / "libraryfolders.vdf",
                   R"("libraryfolders" { "0" { "path" "C:\\Steam" } "1" { "path" "c:/steam/" } "x" "y" })");
  EXPECT_EQ(leer_bibliotecas_steam(raiz).size(), 2u);
  fs::remove(raiz / "steamapps" / "libraryfolders.vdf");
  // Without the file the root still counts as a library.
  EXPECT_EQ(leer_bibliotecas_steam(raiz).size(), 1u);
}

// What was read of the file is kept only while the file stays the same: a file that rested (two seconds),
// then was rewritten at the same size, is read again.
TEST_F(Steam, LasBibliotecasSiguenAlArchivo) {
  const auto archivo = raiz / "steamapps" / "libraryfolders.vdf";
  const auto escribir = [&](const fs::path& segunda) {
    prueba::escribir(archivo, "\"libraryfolders\"\n{\n \"0\" { \"path\" \"" + raiz.string() + "\" }\n \"1\" { \"path\" \"" +
                                  segunda.string() + "\" }\n}\n");
  };
  // As long as "SteamLibrary", so the rewritten file keeps its size and only its times can give
  // the change away.
  const auto tercera = casa / "Juegos/SteamLibrarz";
  escribir(otra);
  // A real wait: file times come from the system, and the file has to be more than two seconds old
  // before its content may be remembered.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  ASSERT_EQ(leer_bibliotecas_steam(raiz), (std::vector<fs::path>{raiz, otra}));
  // The repeat may be answered from memory and must give the same.
  EXPECT_EQ(leer_bibliotecas_steam(raiz), (std::vector<fs::path>{raiz, otra}));
  escribir(tercera);
  EXPECT_EQ(leer_bibliotecas_steam(raiz), (std::vector<fs::path>{raiz, tercera}));
  // A deleted file must not live on in memory: only the root is left.
  fs::remove(archivo);
  EXPECT_EQ(leer_bibliotecas_steam(raiz), (std::vector<fs::path>{raiz}));
}

TEST_F(Steam, LeeLosJuegosInstaladosSegunSusBanderas) {
  auto juegos = leer_appmanifests_steam();
  // Of five manifests, the two tools fall by name and 730 by its flags. The root's games come
  // before those of the second library.
  ASSERT_EQ(juegos.size(), 2u);
  const auto& dota = juegos[0];
  EXPECT_EQ(dota.id, "steam:570");
  EXPECT_EQ(dota.carpeta, (raiz / "steamapps/common/dota 2 beta").string());
  EXPECT_EQ(dota.tamano, 1024u);
  EXPECT_EQ(dota.ultima_vez, 1700000000u);
  EXPECT_EQ(dota.minutos_tienda, 4321u);
  EXPECT_TRUE(dota.instalado);
  EXPECT_EQ(std::get<Enlace>(dota.lanzador).uri, "steam://rungameid/570");
  const auto& portal = juegos[1];
  EXPECT_EQ(portal.id, "steam:620");
  // The manifest says 0 for both size and last use, which means unknown and not a value of zero.
  EXPECT_FALSE(portal.tamano);
  EXPECT_FALSE(portal.ultima_vez);
  EXPECT_FALSE(portal.minutos_tienda);  // 0 minutes is no figure
}

// A manifest that did not change since the last listing is not read again; one rewritten, replaced or
// changed just before the listing is.
TEST_F(Steam, UnManifiestoSinCambiosNoSeLeeOtraVez) {
  // Sorted, because files are replaced below and directory order may change with them.
  const auto ids = [] {
    std::vector<std::string> r;
    for (const auto& j : leer_appmanifests_steam())
      r.push_back(j.id + " " + j.nombre);
    std::sort(r.begin(), r.end());
    return r;
  };
  // The files were written moments ago: seen from ten seconds later, they have settled.
  reloj::RelojFalso reloj(reloj::Sistema(std::chrono::system_clock::now()) + std::chrono::seconds(10));
  // The total also holds reads of earlier tests, so only the difference from here means anything.
  const auto antes = lecturas_manifiestos_steam();
  EXPECT_EQ(ids(), (std::vector<std::string>{"steam:570 Dota 2", "steam:620 Portal 2"}));
  // All five are read, the tools and 730 included: what to leave out is known only after reading.
  // The second listing adds none, so the ones left out are remembered as well.
  EXPECT_EQ(lecturas_manifiestos_steam() - antes, 5u);
  EXPECT_EQ(ids(), (std::vector<std::string>{"steam:570 Dota 2", "steam:620 Portal 2"}));
  EXPECT_EQ(lecturas_manifiestos_steam() - antes, 5u);

  manifiesto(raiz, "570", "Dota 2 Reborn", "4", "dota 2 beta", "+1024", "1700000000");  // rewritten in place
  // Moved to a name that is no manifest, so that the next write makes a new file rather than
  // filling the old one.
  fs::rename(otra / "steamapps/appmanifest_620.acf", otra / "steamapps/viejo");
  manifiesto(otra, "620", "Portal 2", "1026", "Portal 2", "0", "0");  // the same text as a new file
  fs::remove(otra / "steamapps/appmanifest_730.acf");
  manifiesto(otra, "730", "Counter-Strike 2", "4", "csgo", "5", "5");
  EXPECT_EQ(ids(), (std::vector<std::string>{"steam:570 Dota 2 Reborn", "steam:620 Portal 2", "steam:730 Counter-Strike 2"}));
  // Five plus one read each for 570, 620 and 730; the two tools are unchanged and cost nothing.
  EXPECT_EQ(lecturas_manifiestos_steam() - antes, 8u);
  fs::remove(raiz / "steamapps/appmanifest_570.acf");
  EXPECT_EQ(ids(), (std::vector<std::string>{"steam:620 Portal 2", "steam:730 Counter-Strike 2"}));
  // A manifest that is gone drops out of the list without a read.
  EXPECT_EQ(lecturas_manifiestos_steam() - antes, 8u);
  olvidar_manifiestos_steam();  // as a restart: all four read again
  EXPECT_EQ(ids(), (std::vector<std::string>{"steam:620 Portal 2", "steam:730 Counter-Strike 2"}));
  EXPECT_EQ(lecturas_manifiestos_steam() - antes, 12u);

  // Changed less than two seconds before the listing: a later write in the same tick could keep its times.
  reloj.avanzar(-std::chrono::seconds(9));
  manifiesto(otra, "620", "Portal Dos", "4", "Portal 2", "0", "0");
  // The clock is now about one second past the start of the test, so this file is too fresh to be
  // remembered.
  EXPECT_EQ(ids()[0], "steam:620 Portal Dos");
  EXPECT_EQ(ids()[0], "steam:620 Portal Dos");
  // Twelve plus one read of 620 in each of the two listings; the other three manifests still come
  // from memory.
  EXPECT_EQ(lecturas_manifiestos_steam() - antes, 14u);
}

// A library of hundreds of manifests not read before (as after a restart) is read by several threads at
// once: the games still come in the folder's order, each manifest is read once, broken ones are left out,
// and the next listing reads none again.
TEST_F(Steam, MuchosManifiestosNuevosSeLeenUnaVezYEnElOrdenDeLaCarpeta) {
  // Ten seconds ahead, the files written below already count as settled and may be remembered.
  reloj::RelojFalso reloj(reloj::Sistema(std::chrono::system_clock::now()) + std::chrono::seconds(10));
  // Of the 400 names, eight are broken text (1007, 1057 and so on) and eight are directories
  // (1009, 1059 and so on), spread out so that they fall among good ones.
  for (int i = 1000; i < 1400; ++i) {
    const auto app = std::to_string(i);
    if (i % 50 == 7)
      prueba::escribir(otra / "steamapps" / ("appmanifest_" + app + ".acf"), "\"AppState\" { \"appid\"");
    else if (i % 50 == 9)
      fs::create_directories(otra / "steamapps" / ("appmanifest_" + app + ".acf"));
    else
      manifiesto(otra, app, "Juego " + app, "4", "j" + app, "1", "1");
  }
  // What a walk of the folders gives, in the same order as the listing's own walk.
  std::vector<std::string> esperados;
  // Counts each regular manifest file, broken or not listed included, because each costs one read.
  // Directories are not counted.
  std::size_t archivos = 0;
  for (const auto& biblioteca : {raiz, otra})
    for (const auto& e : fs::directory_iterator(biblioteca / "steamapps")) {
      const auto nombre = e.path().filename().string();
      // "appmanifest_" has 12 characters and ".acf" has 4, so a name must be longer than 16 to
      // hold an id.
      if (!nombre.starts_with("appmanifest_") || !nombre.ends_with(".acf") || nombre.size() <= 16 ||
          !e.is_regular_file())
        continue;
      ++archivos;
      // For "appmanifest_570.acf", 19 characters long, this takes 3 from position 12: "570".
      const auto app = nombre.substr(12, nombre.size() - 16);
      const int n = std::stoi(app);
      // The tools and 730 fail here. The directories need no test of their own, as they were
      // skipped above.
      if (app == "570" || app == "620" || (n >= 1000 && n < 1400 && n % 50 != 7))
        esperados.push_back("steam:" + app);
    }
  // Two from the fixture, then 400 less the broken ones and the directories: 386. It guards the
  // expected list itself before anything is compared with it.
  ASSERT_EQ(esperados.size(), 2u + 400u - 8u - 8u);
  const auto ids = [] {
    std::vector<std::string> r;
    for (const auto& j : leer_appmanifests_steam())
      r.push_back(j.id);
    return r;
  };
  olvidar_manifiestos_steam();
  const auto antes = lecturas_manifiestos_steam();
  // Compared without sorting: reading on several threads must not change the order.
  EXPECT_EQ(ids(), esperados);
  // Exactly one read per file: 392 made here and five of the fixture. A file taken by two threads
  // would push it higher.
  EXPECT_EQ(lecturas_manifiestos_steam() - antes, archivos);
  EXPECT_EQ(ids(), esperados);
  EXPECT_EQ(lecturas_manifiestos_steam() - antes, archivos);
  // Looked at by the same threads, one manifest rewritten among hundreds unchanged is the only one read.
  manifiesto(otra, "1234", "Juego cambiado", "4", "j1234", "1", "1");
  const auto juegos = leer_appmanifests_steam();
  EXPECT_EQ(lecturas_manifiestos_steam() - antes, archivos + 1);
  ASSERT_EQ(juegos.size(), esperados.size());
  // The new name has to show, and on one game only.
  EXPECT_EQ(std::count_if(juegos.begin(), juegos.end(), [](const Juego& j) { return j.nombre == "Juego cambiado"; }), 1);
}

TEST_F(Steam, SoloCuentanLosBitsDeInstaladoYActualizando) {
  struct Caso {
    const char* banderas;
    bool leido;
  };
  // Bit 4 or bit 2 is enough, whatever else is set: 6 is both, 1026 has bit 2, and 1024 has
  // neither. Text that is not a plain decimal counts as no flags, so "4a" is not read as 4.
  const Caso casos[] = {{"4", true}, {"2", true}, {"1026", true}, {"6", true}, {"1024", false},
                        {"0", false}, {"4a", false}, {"-4", false}, {"", false}};
  for (const auto& c : casos) {
    // Each round rewrites the same file right after a listing, often at the same size, as from "4"
    // to "2". It works because a file this fresh is read again.
    manifiesto(raiz, "900", "Prueba", c.banderas, "p", "1", "1");
    const auto juegos = leer_appmanifests_steam();
    const bool hallado = std::any_of(juegos.begin(), juegos.end(), [](const Juego& j) { return j.id == "steam:900"; });
    EXPECT_EQ(hallado, c.leido) << c.banderas;
  }
}

// Manifests are Steam's files, not ours: whatever they hold, the id must be a number and the folder must stay
// under steamapps/common before anything is built from them.
TEST_F(Steam, UnManifiestoAjenoNoLlevaFueraDeSuSitio) {
  struct Caso {
    const char* que;
    std::string appid;
    // Goes into the file as written, so a backslash must be escaped here.
    std::string carpeta;
    std::optional<std::string> id;  // nullopt: not listed
    // Without a value the game is still listed, but with no folder: a bad folder does not cost the
    // game its entry, while a bad id does.
    std::optional<std::string> queda;
  };
  const auto comun = (raiz / "steamapps/common").string();
  // Two dots count only as a whole step: "Juego..Remaster" stays, while "Juego/../.." would go
  // down one folder and up two, ending in steamapps. 4294967296 is one more than 32 bits can hold.
  const Caso casos[] = {
      {"a plain folder", "900", "Juego", "steam:900", comun + "/Juego"},
      {"a folder with two dots inside its name", "900", "Juego..Remaster", "steam:900", comun + "/Juego..Remaster"},
      {"a parent step", "900", "../../../.ssh", "steam:900", std::nullopt},
      {"a parent step after a folder", "900", "Juego/../..", "steam:900", std::nullopt},
      {"a parent step with Windows separators", "900", R"(Juego\\..\\..)", "steam:900", std::nullopt},
      {"an absolute folder", "900", "/etc", "steam:900", std::nullopt},
      {"an empty folder: all of common", "900", "", "steam:900", std::nullopt},
      {"a number written with a plus sign gets its plain form", "+900", "J", "steam:900", comun + "/J"},
      {"an id that is a path", "../../x", "J", std::nullopt, std::nullopt},
      {"an id past 32 bits", "4294967296", "J", std::nullopt, std::nullopt},
      {"an id with letters", "900a", "J", std::nullopt, std::nullopt},
  };
  for (const auto& c : casos) {
    // Starts each round from a new file; the full manifest written next is replaced at once by the
    // case's own text.
    fs::remove(raiz / "steamapps" / "appmanifest_900.acf");
    manifiesto(raiz, "900", "Prueba", "4", "x", "1", "1");
    prueba::escribir(raiz / "steamapps" / "appmanifest_900.acf",
                     "\"AppState\" { \"appid\" \"" + c.appid + "\" \"name\" \"Prueba\" \"StateFlags\" \"4\" "
                     "\"installdir\" \"" + c.carpeta + "\" }");
    const auto juegos = leer_appmanifests_steam();
    // Found by name, since the id is what changes between cases.
    const auto it = std::find_if(juegos.begin(), juegos.end(), [](const Juego& j) { return j.nombre == "Prueba"; });
    ASSERT_EQ(it != juegos.end(), c.id.has_value()) << c.que;
    if (it == juegos.end())
      continue;
    EXPECT_EQ(it->id, *c.id) << c.que;
    // The six characters of "steam:" are cut off. For "+900" this leaves 900, so the id, the store
    // id and the link agree on the plain form.
    EXPECT_EQ(it->id_tienda, c.id->substr(6)) << c.que;
    EXPECT_EQ(it->carpeta, c.queda) << c.que;
    EXPECT_EQ(std::get<Enlace>(it->lanzador).uri, "steam://rungameid/" + c.id->substr(6)) << c.que;
  }
}

// A manifest that cannot be read, or is not UTF-8, is skipped at once: no waiting and retrying as for our
// own data files, which would cost 450 ms per bad file.
TEST_F(Steam, UnArchivoAjenoIlegibleSeSaltaSinEsperar) {
  // Sleeps asked of this clock are added up instead of waited for, so the last check can prove
  // there were none.
  reloj::RelojFalso reloj;
  fs::create_directories(raiz / "steamapps" / "appmanifest_1.acf");
  prueba::escribir(raiz / "steamapps" / "appmanifest_2.acf", "\"AppState\" { \"appid\" \"2\" \"name\" \"\xff\" }");
  // Opening a pipe for reading normally blocks until someone writes, so reading it like a plain
  // file would hang the test here.
  ASSERT_EQ(::mkfifo((raiz / "steamapps" / "appmanifest_3.acf").c_str(), 0600), 0);  // nobody ever writes
  // An unreadable library list leaves just the root, which is why Portal 2, in the second library,
  // is missing from the result.
  prueba::escribir(raiz / "steamapps" / "libraryfolders.vdf", "\"libraryfolders\" { \"1\" { \"path\" \"\xff\" } }");
  prueba::escribir(raiz / "userdata" / "1234" / "config" / "localconfig.vdf", "\xfe");
  const auto juegos = leer_appmanifests_steam();
  ASSERT_EQ(juegos.size(), 1u);
  EXPECT_EQ(juegos[0].id, "steam:570");
  // Bad settings cost only the minutes; the game is listed all the same.
  EXPECT_FALSE(juegos[0].minutos_tienda);
  EXPECT_EQ(reloj.dormido(), reloj::Duracion::zero());
}

// A manifest is read as a stream and left once its keys are met, yet it must answer what a lookup in its
// whole tree answers: the first entry of each key inside the first "AppState" decides, and an object there
// is no value.
TEST_F(Steam, UnManifiestoSeLeeComoSuArbol) {
  struct Caso {
    const char* que;
    const char* texto;
    std::optional<std::string> nombre;  // nullopt: not listed
    // Empty by default, for the rows whose manifest gives no size.
    std::optional<std::uint64_t> tamano = {};
  };
  // A game is listed only when its id, name and flags are all found. Many rows use that: they put
  // one of the three where it must not be taken, and the game goes missing. In the row with the
  // key without value, the brace after "k" closes AppState, so the flags that follow fall outside
  // it.
  const Caso casos[] = {
      {"the first of two names", R"("AppState" { "appid" "900" "name" "Primero" "name" "Segundo" "StateFlags" "4" })",
       "Primero"},
      {"an object as the first name hides a later text",
       R"("AppState" { "appid" "900" "name" { "x" "y" } "name" "Tarde" "StateFlags" "4" })", std::nullopt},
      {"AppState first as text", R"("AppState" "x" "AppState" { "appid" "900" "name" "N" "StateFlags" "4" })",
       std::nullopt},
      {"another object before AppState is skipped whole",
       R"("Otro" { "appid" "1" "name" "No" "StateFlags" "4" } "AppState" { "appid" "900" "name" "N" "StateFlags" "4" })",
       "N"},
      {"keys inside a nested object are not AppState's",
       R"("AppState" { "Sub" { "name" "X" } "appid" "900" "StateFlags" "4" })", std::nullopt},
      {"a key after AppState's end is not AppState's", R"("AppState" { "appid" "900" "StateFlags" "4" } "name" "N")",
       std::nullopt},
      {"an AppState left open keeps what it holds", R"("AppState" { "appid" "900" "name" "N" "StateFlags" "4")", "N"},
      {"keys in any letter case", R"("appstate" { "APPID" "900" "NAME" "N" "stateflags" "4" "sizeondisk" "7" })", "N",
       7},
      {"a key without value ends AppState and the root",
       R"("AppState" { "appid" "900" "name" "N" "k" } "StateFlags" "4" })", std::nullopt},
      {"an object as the first size leaves no size",
       R"("AppState" { "appid" "900" "name" "N" "StateFlags" "4" "SizeOnDisk" { } "SizeOnDisk" "9" })", "N",
       std::nullopt},
      {"escapes in a name, and every key met before the depots",
       R"("AppState" { "appid" "900" "name" "A\"B\\C" "StateFlags" "4" "installdir" "d" "SizeOnDisk" "5" )"
       R"("LastPlayed" "6" "InstalledDepots" { "1" { "manifest" "2" } } "name" "Otro" })",
       "A\"B\\C", 5},
  };
  for (const auto& c : casos) {
    prueba::escribir(raiz / "steamapps" / "appmanifest_900.acf", c.texto);
    const auto juegos = leer_appmanifests_steam();
    // Found by id here, because the names differ from row to row.
    const auto it = std::find_if(juegos.begin(), juegos.end(), [](const Juego& j) { return j.id == "steam:900"; });
    ASSERT_EQ(it != juegos.end(), c.nombre.has_value()) << c.que;
    if (it == juegos.end())
      continue;
    EXPECT_EQ(it->nombre, *c.nombre) << c.que;
    EXPECT_EQ(it->tamano, c.tamano) << c.que;
  }
}

// The account's settings are read as a stream too; the same rules as a lookup in their tree.
TEST_F(Steam, LosMinutosSeLeenComoSuArbol) {
  struct Caso {
    const char* que;
    const char* apps;  // the inside of UserLocalConfigStore
    // Apps without a usable Playtime are absent from the map, not present with zero.
    std::unordered_map<std::string, std::uint64_t> minutos;
  };
  // Two rules meet here. Inside one app the first Playtime decides, even when it is an object and
  // gives nothing; between repeated apps the later figure wins, so app 2 goes from 3 to 4, and its
  // third block, without a Playtime, does not erase that.
  const Caso casos[] = {
      {"an object as the first Playtime hides a later text", R"("Software" { "Valve" { "Steam" { "apps" {
           "1" { "Playtime" { "x" "1" } "Playtime" "5" } "2" { "Playtime" "6" } } } } })",
       {{"2", 6}}},
      {"a Playtime inside a nested object is not the app's", R"("Software" { "Valve" { "Steam" { "apps" {
           "1" { "cloud" { "Playtime" "5" } "Playtime" "7" } } } } })",
       {{"1", 7}}},
      {"an app given as text is skipped; a repeated app takes the later minutes", R"("Software" { "Valve" {
           "Steam" { "apps" { "1" "9" "2" { "Playtime" "3" } "2" { "Playtime" "4" } "2" { "x" "y" } } } } })",
       {{"2", 4}}},
      {"the first Software decides even when it is text",
       R"("Software" "x" "Software" { "Valve" { "Steam" { "apps" { "1" { "Playtime" "5" } } } } })", {}},
      {"other sections before the path are skipped whole", R"("friends" { "Software" { "x" "y" } }
           "Software" { "valve" { "STEAM" { "Apps" { "1" { "Playtime" "5" } } } } })",
       {{"1", 5}}},
      {"what follows the apps is not read as apps", R"("Software" { "Valve" { "Steam" { "apps" {
           "1" { "Playtime" "5" } } "2" { "Playtime" "6" } } } })",
       {{"1", 5}}},
  };
  for (const auto& c : casos) {
    prueba::escribir(raiz / "userdata" / "1234" / "config" / "localconfig.vdf",
                     std::string("\"UserLocalConfigStore\" { ") + c.apps + " }");
    EXPECT_EQ(leer_localconfig_steam(raiz, 1234), c.minutos) << c.que;
  }
}

// The settings file is read on every listing; a change of its bytes shows at once, even one that keeps its
// size and modification time.
TEST_F(Steam, LosMinutosSiguenAlArchivoEnCadaListado) {
  const auto ruta = raiz / "userdata" / "1234" / "config" / "localconfig.vdf";
  // Keyed by store id, so each check can ask for one app whatever the listing's order.
  const auto minutos = [] {
    std::map<std::string, std::optional<std::uint64_t>> r;
    for (const auto& j : leer_appmanifests_steam())
      r[j.id_tienda] = j.minutos_tienda;
    return r;
  };
  // Listed twice before the change, so that anything the reader might keep is in place when the
  // bytes are altered.
  EXPECT_EQ(minutos()["570"], 4321u);
  EXPECT_EQ(minutos()["570"], 4321u);
  // Saved and put back after the write. As "1234" is also as long as "4321", neither size nor
  // modification time tells the two files apart; only the content does.
  const auto hora = fs::last_write_time(ruta);
  auto texto = *ajenos::leer_texto(ruta);
  texto.replace(texto.find("4321"), 4, "1234");
  prueba::escribir(ruta, texto);
  fs::last_write_time(ruta, hora);
  EXPECT_EQ(minutos()["570"], 1234u);
  // Once the file is unreadable the minutes go away; the last good figure is not kept.
  prueba::escribir(ruta, "\xfe");
  EXPECT_EQ(minutos()["570"], std::nullopt);
}

TEST(SteamDecimales, SonEstrictos) {
  struct Caso {
    const char* t;
    std::optional<std::uint64_t> v;
  };
  // The limit is exact: 18446744073709551615 is the largest 64-bit value and one more is refused
  // instead of wrapping round. A plus sign needs digits after it.
  const Caso casos[] = {{"0", 0},       {"+1024", 1024}, {"", std::nullopt},  {"+", std::nullopt},
                        {"-1", std::nullopt}, {"12a", std::nullopt}, {"18446744073709551615", 18446744073709551615u},
                        {"18446744073709551616", std::nullopt}};
  for (const auto& c : casos)
    EXPECT_EQ(decimal_u64(c.t), c.v) << c.t;
  // Fits in 64 bits but is one past the 32-bit range, so the narrower reader refuses it rather
  // than cutting it down.
  EXPECT_EQ(decimal_u32("4294967296"), std::nullopt);
}

TEST(SteamHerramientas, SeReconocenPorSuNombre) {
  struct Caso {
    const char* nombre;
    bool herramienta;
  };
  // Case does not matter, but "Proton" must be a whole word: "Protonaut" is a game. The words are
  // matched in English only, so "Servidor dedicado" is one too.
  const Caso casos[] = {{"Proton 8.0", true},          {"PROTON EXPERIMENTAL", true}, {"Protonaut", false},
                        {"Steam Linux Runtime 3.0", true}, {"Steamworks Shared", true}, {"SteamVR", true},
                        {"Foo Dedicated Server", true}, {"Game Public Test", true},    {"Half-Life", false},
                        {"Servidor dedicado", false}};
  for (const auto& c : casos)
    EXPECT_EQ(es_herramienta_steam(c.nombre), c.herramienta) << c.nombre;
}

TEST_F(Steam, GanaLaCuentaConElArchivoMasReciente) {
  fs::create_directories(raiz / "userdata" / "99" / "config");
  // Not a number, so it names no account.
  fs::create_directories(raiz / "userdata" / "anonymous" / "config");
  fs::create_directories(raiz / "userdata" / "5");  // no settings file: never chosen
  // Empty on purpose: the newest file wins even with nothing in it, and the account then has no
  // minutes rather than borrowing those of 1234.
  prueba::escribir(raiz / "userdata" / "99" / "config" / "localconfig.vdf", "");
  // Both files were written moments apart, so the time is set from the other file's to make the
  // order certain.
  fs::last_write_time(raiz / "userdata" / "99" / "config" / "localconfig.vdf",
                      fs::last_write_time(raiz / "userdata" / "1234" / "config" / "localconfig.vdf") +
                          std::chrono::seconds(10));
  EXPECT_EQ(usuarios_steam(raiz), 99u);
  EXPECT_EQ(leer_localconfig_steam(raiz, 99).size(), 0u);
  const auto m = leer_localconfig_steam(raiz, 1234);
  EXPECT_EQ(m.at("570"), 4321u);
  // The zero is kept at this level; it is the listing that turns it into no figure.
  EXPECT_EQ(m.at("620"), 0u);
  // Has only Playtime2wks, which is not taken for the total.
  EXPECT_FALSE(m.contains("730"));
}

TEST_F(Steam, ElPrefijoDeProtonNecesitaDriveC) {
  // Made in the second library, so finding it takes a search beyond the root.
  fs::create_directories(otra / "steamapps/compatdata/620/pfx");
  // The pfx folder alone is not enough; it counts once drive_c is inside.
  EXPECT_EQ(buscar_prefijo_proton(std::nullopt, "620"), std::nullopt);
  fs::create_directories(otra / "steamapps/compatdata/620/pfx/drive_c");
  EXPECT_EQ(buscar_prefijo_proton(std::nullopt, "620"), otra / "steamapps/compatdata/620/pfx");
}

}  // namespace
}  // namespace zidivur::tiendas
