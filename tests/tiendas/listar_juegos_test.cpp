/*
 * Runs the registered commands end to end, by name, and compares the JSON they return and save.
 * Each test points HOME and the XDG variables at a temporary folder, plants the files launchers
 * would leave there, and only then registers a Biblioteca and the commands. The registered
 * commands and the counter of changed listings live outside the tests, so a test registers before
 * its first invocar and calls olvidar_comandos at its end. Within a test the calls build on each
 * other: a later listing is judged against what the earlier one found.
 */
#include <gtest/gtest.h>

#include <future>
#include <map>

#include "../bd_publica/bd_prueba.h"
#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "../tiendas/casa_tiendas.h"
#include "comandos/comandos.h"
#include "tiendas/comandos.h"
#include "tiendas/listado.h"
#include "ubicaciones/bd_carga.h"

namespace zidivur::tiendas {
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
  // Writes one Steam manifest named after the app id. Tests add a game to the library by calling
  // it again with a new id, between two listings.
  auto manifiesto = [&](const std::string& app, const std::string& nombre) {
    prueba::escribir(raiz / "steamapps" / ("appmanifest_" + app + ".acf"),
                     "\"AppState\" { \"appid\" \"" + app + "\" \"name\" \"" + nombre +
                         "\" \"StateFlags\" \"4\" \"installdir\" \"" + nombre + "\" }");
  };
  // 620 is written before 570, yet 570 must come out first: the listing sorts its games and does
  // not follow the order in which the manifests were written.
  manifiesto("620", "portal 2");
  manifiesto("570", "Dota 2");
  // Static, so it is still alive for whatever refers to it after the test body returns. It also
  // keeps its contents if the test runs again in the same process.
  static Biblioteca b;
  comandos::registrar_estado(b);
  registrar_comandos();

  // The counter is not reset between tests, so the checks compare with this starting value and not
  // with fixed numbers.
  const auto antes = listados_con_cambios();
  const auto r = invocar("listar_juegos");
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0]["id"], "steam:570");
  EXPECT_EQ((*r)[1]["id"], "steam:620");
  // Listing also saves the library, below XDG_DATA_HOME and not below ~/.local/share, where the
  // Steam manifests are.
  EXPECT_TRUE(fs::exists(casa / "datos" / "com.corvalen.zidivur" / "biblioteca.json"));
  EXPECT_EQ(listados_con_cambios(), antes + 1);
  // The same library again: no follow-up work.
  ASSERT_TRUE(invocar("listar_juegos"));
  EXPECT_EQ(listados_con_cambios(), antes + 1);
  // A new game is a change.
  manifiesto("730", "Counter-Strike 2");
  // Of the three listings so far, the first and this one changed the library, hence antes + 2.
  ASSERT_EQ(invocar("listar_juegos")->size(), 3u);
  EXPECT_EQ(listados_con_cambios(), antes + 2);
  olvidar_comandos();
}

TEST(ListarJuegos, UnaCasaConCadaTiendaListaSusJuegosYGuardaSusLanzadores) {
  prueba::CarpetaTemporal casa;
  prueba::Variable home("HOME", casa.ruta().string());
  prueba::Variable xdg("XDG_DATA_HOME", (casa / "datos").string());
  // The configuration folder and the three Windows folders are moved into the temporary home as
  // well, so the stores that look there find the planted files.
  prueba::Variable config("XDG_CONFIG_HOME", (casa / "config").string());
  prueba::Variable datos("ProgramData", (casa / "ProgramData").string());
  prueba::Variable local("LOCALAPPDATA", (casa / "LocalAppData").string());
  prueba::Variable roaming("APPDATA", (casa / "AppData").string());
  // Returns the ids in the order the listing must give them. The check below compares whole
  // sequences, and the indexes 3 and 4 after it depend on that order.
  const auto esperados = prueba::casa_con_cada_tienda(casa.ruta(), casa / "config/heroic");
  static Biblioteca b;
  comandos::registrar_estado(b);
  registrar_comandos();

  const auto r = invocar("listar_juegos");
  ASSERT_TRUE(r) << r.error();
  std::vector<std::string> ids;
  for (const auto& j : *r)
    ids.push_back(j["id"]);
  EXPECT_EQ(ids, esperados);
  EXPECT_EQ((*r)[3]["instalado"], true);  // Fortnite: the launcher's copy, not the catalogue's
  EXPECT_EQ((*r)[4]["portada"], "https://cdn1.epicgames.com/hades.jpg?h=480&quality=high&resize=1&w=360");

  // The launchers are checked in the saved file, whose entries pair each "juego" with its
  // "lanzador".
  const auto guardado = json::parsear(prueba::leer(casa / "datos/com.corvalen.zidivur/biblioteca.json"));
  ASSERT_TRUE(guardado);
  // Keyed by game id, so these checks do not depend on the saved order. An id that was not saved
  // reads as an empty string and fails its comparison.
  std::map<std::string, std::string> lanzadores;
  for (const auto& e : *guardado)
    lanzadores[e["juego"]["id"]] = json::compacto(e["lanzador"]);
  // Writes a path as a JSON string, with quotes and escapes, so that it can be spliced into the
  // expected text.
  const auto j = [&](const fs::path& p) { return json::Valor(p.string()).dump(); };
  // A launcher is saved as an object with a single key: "Enlace" with a URI, or "Ejecutable" with
  // path, folder and arguments. Comparing text fixes the order of the keys too.
  EXPECT_EQ(lanzadores["amazon:amzn1.x"], R"({"Enlace":"amazon-games://play/amzn1.x"})");
  // Namespace, item and app name are joined by colons, written %3A inside the URI.
  EXPECT_EQ(lanzadores["epic:Fortnite"],
            R"({"Enlace":"com.epicgames.launcher://apps/nsFortnite%3AitemFortnite%3AFortnite?action=launch&silent=true"})");
  EXPECT_EQ(lanzadores["epic:Hades"], R"({"Enlace":"heroic://launch?appName=Hades&runner=legendary"})");
  EXPECT_EQ(lanzadores["gog:900"], R"({"Enlace":"heroic://ping"})");
  EXPECT_EQ(lanzadores["riot:valorant.live"], R"({"Ejecutable":{"ruta":)" + j(casa / "j/valorant/Juego.exe") +
                                                  R"(,"carpeta":)" + j(casa / "j/valorant") + R"(,"argumentos":[]}})");
  EXPECT_EQ(lanzadores["wargaming:wot.eu"], R"({"Ejecutable":{"ruta":)" + j(casa / "j/wot/WorldOfTanks.exe") +
                                                R"(,"carpeta":)" + j(casa / "j/wot") + R"(,"argumentos":[]}})");
  EXPECT_EQ(lanzadores["lutris:zeepkist"], R"({"Enlace":"lutris:rungameid/4"})");
  EXPECT_EQ(lanzadores["itch:y1"], R"({"Ejecutable":{"ruta":)" + j(casa / "j/yonder/Yonder.exe") + R"(,"carpeta":)" +
                                       j(casa / "j/yonder") + R"(,"argumentos":[]}})");
  EXPECT_EQ(lanzadores["ankama:wakfu-main"], R"({"Ejecutable":{"ruta":)" + j(casa / "j/wakfu/Wakfu.exe") +
                                                 R"(,"carpeta":)" + j(casa / "j/wakfu") + R"(,"argumentos":[]}})");
  EXPECT_EQ(lanzadores["sinlauncher:s1"], R"({"Ejecutable":{"ruta":)" + j(casa / "j/suelto/Suelto.exe") +
                                              R"(,"carpeta":)" + j(casa / "j/suelto") + R"(,"argumentos":[]}})");

  const auto pase = invocar("xbox_game_pass");
  ASSERT_TRUE(pase) << pase.error();
  EXPECT_EQ(json::compacto(*pase), "[]");

  // Nothing downloads in that home until Steam updates Portal 2, Epic installs Fortnite again and the
  // Ankama launcher updates Wakfu.
  const auto nada = invocar("estados_actualizacion");
  ASSERT_TRUE(nada) << nada.error();
  EXPECT_EQ(json::compacto(*nada), "{}");
  // 250 of 1000 bytes downloaded gives the 25.0 expected below.
  prueba::escribir_archivo(casa / ".local/share/Steam/steamapps/appmanifest_620.acf",
                           R"("AppState" { "appid" "620" "name" "Portal 2" "StateFlags" "1026" )"
                           R"("BytesToDownload" "1000" "BytesDownloaded" "250" })");
  prueba::escribir_archivo(prueba::carpeta_manifiestos(casa / "ProgramData") / "Pending/fn.item",
                           json::compacto({{"AppName", "Fortnite"},
                                           {"InstallLocation", (casa / "j/fn").string()},
                                           {"bIsIncompleteInstall", true},
                                           {"InstallSize", 400}}));
  // The progress of Fortnite comes from what is on disk: 100 bytes here against an InstallSize of
  // 400 give 25.0.
  prueba::escribir_archivo(casa / "j/fn/.egstore/bps/trozo", std::string(100, 'x'));
  const auto wakfu = casa / "config/zaap/repositories/production/wakfu/main/release.json";
  // Read, changed and written back, so the other fields of the release stay as they were. The flag
  // carries no byte counts, which is why Wakfu has null where the other two have a percentage.
  auto release = json::parsear(prueba::leer(wakfu));
  ASSERT_TRUE(release);
  (*release)["isUpdating"] = true;
  prueba::escribir_archivo(wakfu, json::compacto(*release));
  const auto estados = invocar("estados_actualizacion");
  ASSERT_TRUE(estados) << estados.error();
  EXPECT_EQ(json::compacto(*estados), R"({"steam:620":["actualizando",25.0,null,null],)"
                                      R"("epic:Fortnite":["instalando",25.0,null,null],)"
                                      R"("ankama:wakfu-main":["actualizando",null,null,null]})");
  olvidar_comandos();
}

// The public database's entries marked "not a game" stay out of the library; the mark is read once and
// read again after the next load of the database.
TEST(ListarJuegos, DejaFueraLoQueLaBdPublicaMarcaComoNoJuego) {
  prueba::CarpetaTemporal casa;
  prueba::Variable home("HOME", casa.ruta().string());
  prueba::Variable xdg("XDG_DATA_HOME", (casa / "datos").string());
  const auto raiz = casa / ".local/share/Steam";
  fs::create_directories(raiz / "steamapps");
  // Both manifests have the same shape, so only the database row can tell 440 apart from a game.
  for (const auto& [app, nombre] : {std::pair{"620", "Portal 2"}, std::pair{"440", "Herramienta"}})
    prueba::escribir(raiz / "steamapps" / (std::string("appmanifest_") + app + ".acf"),
                     std::string("\"AppState\" { \"appid\" \"") + app + "\" \"name\" \"" + nombre +
                         "\" \"StateFlags\" \"4\" \"installdir\" \"" + nombre + "\" }");
  const auto datos = casa / "datos" / "com.corvalen.zidivur";
  fs::create_directories(datos);
  // Builds the database with one game tied to Steam id 440; tipo is the only thing that differs
  // between calls.
  const auto bd = [&](const char* tipo) {
    prueba::crear_bd(datos / "CorvalenZidiVur.db", std::string(prueba::esquema_reglas) +
                                                       "INSERT INTO games VALUES ('r', 'Redist', '" + tipo +
                                                       "'); INSERT INTO game_store_ids VALUES ('r', 'steam', '440');");
  };
  bd("not_game");
  // The load has to come after the file is written and before the listing that uses the mark.
  ubicaciones::cargar_bd_publica(datos);
  static Biblioteca b;
  comandos::registrar_estado(b);
  registrar_comandos();
  auto r = invocar("listar_juegos");
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0]["id"], "steam:620");
  bd("game");
  EXPECT_EQ(invocar("listar_juegos")->size(), 1u) << "the cache holds until the next load";
  ubicaciones::cargar_bd_publica(datos);
  // With the type now "game" and the database loaded again, 440 joins 620 in the listing.
  EXPECT_EQ(invocar("listar_juegos")->size(), 2u);
  olvidar_comandos();
}

}  // namespace
}  // namespace zidivur::tiendas
