/*
 * Checks how save folders are found from the engine a game was built with. Files in the install
 * folder reveal the engine and often a project or product name, and that name or the game's title
 * is then looked up below the prefix's user folders. The first tests cover the title keys, the
 * generic names and the text parsers; the Motores tests run the detection on real trees, and one
 * of them its ten-minute cache. The last test looks for the configuration that lies near the saves
 * found.
 */
#include "ubicaciones/motores.h"

#include <gtest/gtest.h>

#include <string>

#include "arbol.h"
#include "nucleo/reloj.h"

namespace zidivur::ubicaciones {
namespace {

namespace fs = std::filesystem;
using prueba::arbol;
using prueba::CarpetaTemporal;

// The id starts with "steam:" whatever the shop, so games that must be told apart by id need
// different names.
tiendas::Juego juego(std::string nombre, tiendas::Tienda tienda = tiendas::Tienda::steam, std::string id_tienda = "") {
  tiendas::Juego j;
  j.id = "steam:" + nombre;
  j.nombre = std::move(nombre);
  j.tienda = tienda;
  j.id_tienda = std::move(id_tienda);
  return j;
}

TEST(Titulos, VariantesDeCadaTitulo) {
  using V = std::vector<std::string>;
  using enum tiendas::Tienda;
  struct Caso {
    tiendas::Juego juego;
    V esperado;
  };
  // The keys are compared as they come, sorted and without repeats. An edition ending gives a key
  // with it and one without, but a title that is nothing else, like "GOTY", is not cut down to an
  // empty key. The store's id adds a key for rockstar only: "rdr2launcher" is missing for epic,
  // where "rdr2" comes from the title's short form. Two characters, as in "XY", are too few for a
  // key.
  const Caso casos[] = {
      // The short form applies to the base only, which still ends with "enhanced".
      {juego("Grand Theft Auto V Enhanced"), V{"grandtheftautov", "grandtheftautovenhanced", "gtavenhanced"}},
      {juego("GOTY"), V{"gameoftheyear", "goty"}},
      {juego("The Witcher 3: Wild Hunt – Game of the Year Edition"),
       V{"thewitcher3wildhunt", "thewitcher3wildhuntgameoftheyearedition"}},
      {juego("Call of Duty: Black Ops GOTY"),
       V{"callofdutyblackops", "callofdutyblackopsgameoftheyear", "callofdutyblackopsgoty", "codblackopsgameoftheyear",
         "codblackopsgoty"}},
      {juego("Red Dead Redemption 2", rockstar, "RDR2 (Launcher)"), V{"rdr2", "rdr2launcher", "reddeadredemption2"}},
      {juego("Red Dead Redemption 2", epic, "RDR2 (Launcher)"), V{"rdr2", "reddeadredemption2"}},
      {juego("ΟΔΥΣΣΕΑΣ"), V{"οδυσσεασ"}},  // letter by letter: no final sigma
      {juego("Ōkami HD"), V{"ōkamihd"}},
      {juego("XY"), V{}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(normalizar_titulo_guardado(c.juego), c.esperado) << c.juego.nombre;
}

TEST(Nombres, PalabrasDeProyectoYEjecutablesGenericos) {
  // Two characters are too few to name a project, while "abc" with three passes below. Spaces and
  // dashes do not hide a generic name.
  for (const char* s : {"Game", "My Project", "ab", "x64", "NewUnityProject", "Win-64", "--", "DefaultCompany"})
    EXPECT_TRUE(es_nombre_de_proyecto(s)) << s;
  for (const char* s : {"Hollow Knight", "Games2", "abc"})
    EXPECT_FALSE(es_nombre_de_proyecto(s)) << s;
  // True means a generic program, such as a launcher, an installer or a crash handler, whose name
  // tells nothing about the game. Only the last part of the path is looked at, after either kind
  // of slash and ignoring case.
  for (const char* s : {"C:\\Juegos\\X\\UnityCrashHandler64.EXE", "/a/b/Launcher.exe", "game.exe", "a/b\\SETUP.exe"})
    EXPECT_TRUE(tiendas::es_game_exe(s)) << s;
  for (const char* s : {"hollow_knight.exe", "game.exe.bak", "/game.exe/x"})
    EXPECT_FALSE(tiendas::es_game_exe(s)) << s;
  // A variable that is present but empty reads as missing.
  EXPECT_EQ(buscar_variable_no_vacia({{"<a>", ""}, {"<b>", "x"}}, "<a>"), std::nullopt);
  EXPECT_EQ(buscar_variable_no_vacia({{"<a>", ""}, {"<b>", "x"}}, "<b>"), "x");
}

TEST(Textos, AppInfoYRenpy) {
  using P = std::pair<std::string, std::string>;
  // One character over the limit: 120 are refused, and the 119 left by substr(1) are accepted.
  const std::string larga(120, 'a');
  struct Caso {
    std::string texto;
    std::optional<P> esperado;
  };
  const Caso casos[] = {
      {"  Team Cherry \r\n\tHollow Knight\r\n", P{"Team Cherry", "Hollow Knight"}},
      {"Empresa\nProducto", P{"Empresa", "Producto"}},
      {"Empresa\nGame\n", std::nullopt},
      {"Empresa\nNew Unity Project\n", std::nullopt},
      {larga + "\nProducto\n", std::nullopt},
      {larga.substr(1) + "\nProducto\n", P{larga.substr(1), "Producto"}},
      {"Emp:resa\nProducto\n", std::nullopt},
      {"Empresa\n..\n", std::nullopt},
      {"Empresa\n", std::nullopt},
      {"Empresa", std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(leer_app_info(c.texto), c.esperado) << c.texto;

  EXPECT_EQ(save_directory_de_renpy("init:\n  define config.save_directory = \"Mi-123\"\n"), "Mi-123");
  EXPECT_EQ(save_directory_de_renpy("config.save_directory='x'\nconfig.save_directory='y'"), "x");
  // An assignment without a value gives an empty string, while a commented-out one gives nullopt,
  // as if there were none.
  EXPECT_EQ(save_directory_de_renpy("define config.save_directory"), "");
  EXPECT_EQ(save_directory_de_renpy("# define config.save_directory = 'x'\n"), std::nullopt);
  // The value becomes a folder name below RenPy, so separators, a colon and ".." are refused, and
  // so is the word None.
  for (const char* v : {"", "None", "a/b", "a\\b", "c:", "a..b"})
    EXPECT_FALSE(save_directory_valido(v)) << v;
  EXPECT_TRUE(save_directory_valido("Juego-1508"));
}

// A game installed at <t>/juego inside a prefix whose home is <t>/casa.
class Motores : public ::testing::Test {
 protected:
  CarpetaTemporal t;
  fs::path instalacion = t / "juego";
  fs::path casa = t / "casa";
  fs::path local = casa / "AppData/Local";
  fs::path roaming = casa / "AppData/Roaming";
  fs::path documentos = casa / "Documents";
  fs::path locallow = casa / "AppData/LocalLow";
  // LocalLow has no variable of its own, so the Unity lookup has to work it out from these.
  texto::Variables variables{{"<home>", casa.string()},
                             {"<winAppData>", roaming.string()},
                             {"<winLocalAppData>", local.string()},
                             {"<winDocuments>", documentos.string()}};

  void SetUp() override { fs::create_directories(instalacion); }
  // Calls the detection directly and not through rutas_por_motor, so a test can change the disk
  // and see the new answer at once.
  DeteccionMotor detectar(const std::string& nombre = "Mi Juego") {
    return detectar_motor(juego(nombre), instalacion, variables);
  }
  static std::vector<RutaMotor> rutas(std::initializer_list<std::pair<fs::path, const char*>> l) {
    std::vector<RutaMotor> r;
    for (const auto& [ruta, motor] : l)
      r.push_back({ruta, motor});
    return r;
  }
};

TEST_F(Motores, Unity) {
  arbol(instalacion, {"MiJuego_Data/app.info=  Team Cherry \nHollow Knight\n", "Otro_Data/app.info=Otra\nCosa\n"});
  const auto sin_carpeta = detectar();
  EXPECT_TRUE(sin_carpeta.rutas.empty());
  // Which _Data folder comes first is up to the file system, so either key is right. The key is
  // given even though no save folder exists yet.
  EXPECT_TRUE(sin_carpeta.clave_registro == "HKCU\\Software\\Team Cherry\\Hollow Knight" ||
              sin_carpeta.clave_registro == "HKCU\\Software\\Otra\\Cosa");
  arbol(locallow, {"Team Cherry/Hollow Knight/"});
  // Only one of the two products has a folder now, and it is found whichever app.info is read
  // first.
  EXPECT_EQ(detectar().rutas, rutas({{locallow / "Team Cherry/Hollow Knight", "unity"}}));
}

TEST_F(Motores, UnityRechazaProductosGenericosYLineasMalas) {
  for (const char* info : {"Empresa\nGame\n", "Empresa\nNewUnityProject\n", "Emp:resa\nX\n", "SoloUna"}) {
    fs::create_directories(instalacion / "X_Data");
    prueba::escribir(instalacion / "X_Data/app.info", info);
    const auto r = detectar();
    EXPECT_TRUE(r.rutas.empty()) << info;
    // The absent key is what shows the refusal: it would be given without any folder in the
    // prefix.
    EXPECT_FALSE(r.clave_registro) << info;
  }
}

TEST_F(Motores, UnrealBuscaElProyectoBajoLaInstalacion) {
  // A project is a folder that holds Binaries/Win64. The install folder has one itself, but its
  // own name "juego" is not used, and "Game" is too generic. Proyecto comes before Otro, which
  // lies one level deeper.
  arbol(instalacion, {"Binaries/Win64/", "Proyecto/Binaries/Win64/", "Game/Binaries/Win64/", "a/Otro/Binaries/Win64/"});
  arbol(local, {"Proyecto/Saved/SaveGames/", "juego/Saved/SaveGames/", "Game/Saved/SaveGames/"});
  arbol(documentos, {"My Games/Proyecto/Saved/SaveGames/", "My Games/Otro/Saved/SaveGames/"});
  EXPECT_EQ(detectar().rutas, rutas({{local / "Proyecto/Saved/SaveGames", "unreal"},
                                     {documentos / "My Games/Proyecto/Saved/SaveGames", "unreal"},
                                     {documentos / "My Games/Otro/Saved/SaveGames", "unreal"}}));
}

TEST_F(Motores, RenpyConCarpetaDeclarada) {
  arbol(instalacion, {"renpy/", "game/saves/", "game/options.RPY=init:\n  define config.save_directory = \"Mi-123\"\n"});
  arbol(roaming, {"RenPy/Mi-123/", "RenPy/MiJuego-99/"});
  // The declared name settles it: MiJuego-99 would fit the title but is not added.
  EXPECT_EQ(detectar().rutas,
            rutas({{instalacion / "game/saves", "renpy"}, {roaming / "RenPy/Mi-123", "renpy"}}));
}

TEST_F(Motores, RenpyConNoneOUnValorRechazadoBuscaPorElTitulo) {
  // The first assignment decides. None is no usable folder name, so the title is used, and Mi-123
  // from the second line is not taken up.
  arbol(instalacion, {"renpy/", "game/options.rpy=define config.save_directory = None\n"
                                "define config.save_directory = \"Mi-123\"\n"});
  arbol(roaming, {"RenPy/Mi-123/", "RenPy/MiJuego-1508/", "RenPy/MiJuego-/", "RenPy/MiJuegoX/"});
  auto r = detectar().rutas;
  std::ranges::sort(r, {}, &RutaMotor::ruta);
  // "MiJuego-" fits even with nothing after the dash, while "MiJuegoX" has no dash and does not.
  // Sorted because the file system sets the listing order.
  EXPECT_EQ(r, rutas({{roaming / "RenPy/MiJuego-", "renpy"}, {roaming / "RenPy/MiJuego-1508", "renpy"}}));
}

TEST_F(Motores, RpgMakerGameMakerYGodot) {
  arbol(instalacion, {"www/save/", "js/rmmz_core.js", "save/", "data.win", "MiJuego.exe", "Launcher.EXE",
                      "Game.exe", "Otro.Exe", "MiJuego.pck", "extra.PCK"});
  arbol(local, {"MiJuego/", "Launcher/", "Game/", "Otro/"});
  arbol(roaming, {"Godot/app_userdata/Mi Juego!/", "Godot/app_userdata/extra/", "Godot/app_userdata/nada/"});
  auto r = detectar("Mi Juego").rutas;
  // Guards the begin() + 2 below. The two install folders come first in a fixed order; the rest
  // follow the listing order and are sorted before the full comparison.
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(std::vector(r.begin(), r.begin() + 2),
            rutas({{instalacion / "www/save", "rpgmaker"}, {instalacion / "save", "rpgmaker"}}));
  std::ranges::sort(r, {}, &RutaMotor::ruta);
  // Launcher and Game are generic program names, so their folders are left out although they
  // exist. "Mi Juego!" fits the title without its punctuation, and app_userdata/extra is not taken
  // despite extra.PCK.
  EXPECT_EQ(r, rutas({{local / "MiJuego", "gamemaker"},
                      {local / "Otro", "gamemaker"},
                      {roaming / "Godot/app_userdata/Mi Juego!", "godot"},
                      {instalacion / "save", "rpgmaker"},
                      {instalacion / "www/save", "rpgmaker"}}));
}

TEST_F(Motores, SinVariablesDelPrefijoSoloQuedaLoDeLaInstalacion) {
  arbol(instalacion, {"renpy/", "game/saves/", "data.win", "MiJuego.exe", "P/Binaries/Win64/"});
  // An empty variable and the absent ones are treated alike: nothing is looked up in the prefix.
  variables = {{"<home>", ""}};
  EXPECT_EQ(detectar().rutas, rutas({{instalacion / "game/saves", "renpy"}}));
}

TEST_F(Motores, LaCacheDuraDiezMinutosPorJuegoYCarpeta) {
  reloj::RelojFalso reloj;
  arbol(instalacion, {"www/save/"});
  // The temporary folder's name makes the game unique, so no answer stored earlier in the process
  // can be met.
  auto j = juego("Cache " + t.ruta().filename().string());
  j.carpeta = instalacion.string();
  const auto primera = rutas_por_motor(j, variables);
  ASSERT_EQ(primera.rutas.size(), 1u);
  fs::remove_all(instalacion / "www");
  // One millisecond short of ten minutes; the single millisecond added further down ends the
  // stored answer's life.
  reloj.avanzar(std::chrono::milliseconds(599'999));
  EXPECT_EQ(rutas_por_motor(j, variables), primera);  // the disk changed, the stored answer stands
  auto otra_carpeta = j;
  // The same folder on disk, but the text differs, so it has an entry of its own and the disk is
  // read again.
  otra_carpeta.carpeta = instalacion.string() + "/";
  EXPECT_TRUE(rutas_por_motor(otra_carpeta, variables).rutas.empty());
  reloj.avanzar(std::chrono::milliseconds(1));
  EXPECT_TRUE(rutas_por_motor(j, variables).rutas.empty());
  // No install folder, or one that is gone: empty, and nothing stored that could outlive it.
  j.carpeta.reset();
  EXPECT_TRUE(rutas_por_motor(j, variables).rutas.empty());
  auto ausente = juego("Ausente " + t.ruta().filename().string());
  ausente.carpeta = (t / "no-existe").string();
  EXPECT_TRUE(rutas_por_motor(ausente, variables).rutas.empty());
  // The clock has not moved since the empty answer, so finding the folder now proves that answer
  // was not stored.
  arbol(t / "no-existe", {"www/save/"});
  EXPECT_EQ(rutas_por_motor(ausente, variables).rutas.size(), 1u);
}

TEST(ConfigDePartidas, UnrealYBusquedaGeneral) {
  CarpetaTemporal t;
  arbol(t.ruta(), {"U/Saved/SaveGames/", "U/Saved/Config/", "V/saved/savegames/"});
  // For Saved/SaveGames the configuration is the Config folder beside it; V has none, so it gives
  // nothing.
  EXPECT_EQ(config_de_partidas(t / "U/Saved/SaveGames"), std::vector<fs::path>{t / "U/Saved/Config"});
  EXPECT_TRUE(config_de_partidas(t / "V/saved/savegames").empty());

  const auto p = t / "P";
  // Files count in the folder itself and one level down: s/d.conf is found, s/t/e.ini is not.
  // Folders with a configuration name are sought deeper, as far as s/t/u/Prefs but not
  // s/t/u/v/Config. Noise such as Logs is not entered.
  arbol(p, {"a.ini", "b.CFG", "c.txt", "x.log", "Logs/l.ini", "s/d.conf", "s/t/e.ini", "s/Settings/",
            "s/t/u/Prefs/", "s/t/u/v/Config/", "Saves/", "Saves/Config/"});
  auto r = config_de_partidas(p);
  std::ranges::sort(r);
  EXPECT_EQ(r, (std::vector<fs::path>{p / "Saves/Config", p / "a.ini", p / "b.CFG", p / "s/Settings", p / "s/d.conf",
                                      p / "s/t/u/Prefs"}));

  std::vector<fs::path> acumulado{p / "a.ini"};
  // What is already in the list is not added twice, and the excluded folders are skipped whole,
  // with or without a final slash.
  buscar_configuracion(p, {p / "s", p / "Saves/"}, 0, acumulado);
  EXPECT_EQ(acumulado, (std::vector<fs::path>{p / "a.ini", p / "b.CFG"}));

  CarpetasConfigDePartidas perezosa({t / "U/Saved/SaveGames", p, t / "nada"}, {p / "s"});
  std::vector<fs::path> todas;
  while (auto siguiente = perezosa.siguiente())
    todas.push_back(*siguiente);
  // One from U, then a.ini, b.CFG and Saves/Config from P, where s is excluded; the missing folder
  // adds nothing.
  ASSERT_EQ(todas.size(), 4u);
  EXPECT_EQ(todas.front(), t / "U/Saved/Config");
}

}  // namespace
}  // namespace zidivur::ubicaciones
