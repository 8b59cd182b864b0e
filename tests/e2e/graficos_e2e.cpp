// A game's graphics settings through the page's bridge, on the real program and a Steam home with one game
// per engine: most under Proton (their files inside each game's prefix), Source and Unity native.
#include <gtest/gtest.h>

#include <map>

#include "../comun/arbol.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"

namespace zidivur {
namespace {
namespace fs = std::filesystem;

// A file with its folders.
void poner(const fs::path& ruta, const std::string& texto) {
  // Folders that already exist are no error here, so several files can share one folder and a file
  // can be written again during the test.
  fs::create_directories(ruta.parent_path());
  prueba::escribir(ruta, texto);
}

// Lays out a Steam home in which each game has its settings where its engine keeps them: in the
// Proton prefix's user folder, in the Wine registry, in the Steam account or in the XDG
// configuration. The test starts the program on it, asks the bridge for one game at a time and
// compares the whole answer as compact JSON text. SetUp and the table of expected answers are
// therefore two halves of one thing: a value changed in one needs its match in the other.
class CasaGraficos : public testing::Test {
 protected:
  void SetUp() override {
    // The environment comes first, since the program started later inherits it; the old program
    // must be gone before a new one can take its place.
    variables = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
    prueba::terminar_programas(programa);
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    poner(datos / "general.json", R"j({"bandeja": false, "bienvenida": true})j");

    // The Documents folder inside a game's prefix, where four of the games below keep their
    // settings.
    const auto docs = [&](int app) { return usuario(app) / "Documents"; };
    juego(1091500, "Cyberpunk 2077");
    // The upscaler takes two options to read: ResolutionScaling names FSR3, and the option called
    // FSR3 holds its mode, Balanced. Together they give "FSR 3.1 (equilibrado)".
    poner(usuario(1091500) / "AppData/Local/CD Projekt Red/Cyberpunk 2077/UserSettings.json",
                     R"j({"version":3,"data":[{"group_name":"/graphics/presets","options":[)j"
                     R"j({"name":"QuickPresets","value":"High"},{"name":"ResolutionScaling","value":"FSR3"},)j"
                     R"j({"name":"FSR3","value":"Balanced"}]},{"group_name":"/video/display","options":[)j"
                     R"j({"name":"Resolution","value":"2560x1440"},{"name":"WindowMode","value":"Fullscreen"}]}]})j");
    juego(271590, "Grand Theft Auto V");
    // The raw values are 3 and 2, yet the expected average is 3.0 and not 2.5, so the settings are
    // not averaged as they stand. Windowed 2 is expected as "sin bordes".
    poner(docs(271590) / "Rockstar Games/GTA V/settings.xml", settings_gta("1920", "1080"));
    juego(292030, "The Witcher 3: Wild Hunt");
    // A 1 for full screen differs between engines: here and in Unreal it is expected as "sin
    // bordes", in Far Cry 5 and Counter-Strike 2 as "completa".
    poner(docs(292030) / "The Witcher 3/user.settings",
                     "[Viewport]\nResolution=1920x1080\nFullScreenMode=1\n[Rendering]\nGrassDensity=2950\n");
    juego(552520, "Far Cry 5");
    poner(docs(552520) / "My Games/Far Cry 5/GamerProfile.xml",
                     "<RenderProfile Quality=\"ultra\" ResolutionX=\"3840\" ResolutionY=\"2160\" Fullscreen=\"1\" />");
    // The project folder's name, Proyecto, is also the folder under AppData/Local that holds the
    // settings, while the game's title and install folder are "Proyecto Uno".
    const auto proyecto = juego(2000, "Proyecto Uno") / "Proyecto";
    fs::create_directories(proyecto / "Binaries/Win64");
    fs::create_directories(proyecto / "Content");
    // Shadows 3 and textures 2 average 2.5, which the table expects as "ultra"; sg. and Quality
    // are dropped from the names in the details.
    poner(usuario(2000) / "AppData/Local/Proyecto/Saved/Config/Windows/GameUserSettings.ini",
                     "[/Script/Engine.GameUserSettings]\nsg.ShadowQuality=3\nsg.TextureQuality=2\n"
                     "ResolutionSizeX=2560\nResolutionSizeY=1440\nFullscreenMode=1\nbUseVSync=True\n");
    juego(3000, "Viejo Torneo");
    poner(docs(3000) / "My Games/Viejo Torneo/VTGame/Config/VTSystemSettings.ini",
                     "[SystemSettings]\nDetailMode=1\nResX=1280\nResY=720\nFullscreen=False\n");
    // The two lines are the company and the product, and they make up the registry key used below,
    // Software\Acme\Granja.
    poner(juego(4000, "Granja Acme") / "Granja_Data/app.info", "Acme\nGranja\n");
    // Wine's registry file doubles the backslashes in key names, hence four in the C++ text. The
    // dword values are hexadecimal: 780 is 1920 and 438 is 1080.
    poner(prefijo(4000) / "user.reg",
                     "WINE REGISTRY Version 2\n\n[Software\\\\Acme\\\\Granja] 1700000000\n"
                     "\"UnityGraphicsQuality_h1669003810\"=dword:00000003\n"
                     "\"Screenmanager Resolution Width_h182942802\"=dword:00000780\n"
                     "\"Screenmanager Resolution Height_h2627697771\"=dword:00000438\n");
    // Native: Counter-Strike 2's files in the Steam account, a Unity port's prefs in the XDG configuration.
    juego(730, "Counter-Strike 2", false);
    // The settings sit under one account's folder, 77, and not under the game's install folder.
    const auto cfg = steam / "userdata/77/730/local/cfg";
    poner(cfg / "cs2_video.txt", "\"video.cfg\"\n{\n\t\"setting.videocfg_shadow_quality\"\t\t\"2\"\n"
                                            "\t\"setting.defaultres\"\t\t\"1920\"\n\t\"setting.defaultresheight\"\t\t\"1080\"\n"
                                            "\t\"setting.fullscreen\"\t\t\"1\"\n}\n");
    // The frame limit is in a second file: limite_fps is expected as 144 although the answer's
    // origin names cs2_video.txt.
    poner(cfg / "cs2_machine_convars.vcfg", "\"config\"\n{\n\t\"fps_max\"\t\t\"144\"\n}\n");
    poner(steam / "userdata/77/config/localconfig.vdf", R"j("UserLocalConfigStore" { })j");
    poner(juego(5000, "Huerto Nativo", false) / "Huerto_Data/app.info", "Acme\nHuerto\n");
    // The path is XDG_CONFIG_HOME, then the company and product from app.info. No resolution is
    // written, so null is expected for it.
    poner(casa / "config/unity3d/Acme/Huerto/prefs",
                     "<unity_prefs>\n<pref name=\"UnityGraphicsQuality\" type=\"int\">5</pref>\n"
                     "<pref name=\"Screenmanager Fullscreen mode\" type=\"int\">1</pref>\n</unity_prefs>\n");
    // Installed and with a prefix, but without a settings file: the case where the answer is null
    // and still a success.
    juego(6000, "Sin Ajustes");
  }
  // Runs before the members are destroyed, so the program is told to end while its home is still
  // on disk.
  void TearDown() override { prueba::terminar_programas(programa); }

  // Used for the first file and again for the change made while the program runs, so that the two
  // differ in the resolution alone.
  static std::string settings_gta(const std::string& ancho, const std::string& alto) {
    return "<?xml version=\"1.0\"?>\n<Settings>\n<graphics>\n<ShadowQuality value=\"3\" />\n"
           "<TextureQuality value=\"2\" />\n</graphics>\n<video>\n<ScreenWidth value=\"" + ancho +
           "\" />\n<ScreenHeight value=\"" + alto + "\" />\n<Windowed value=\"2\" />\n</video>\n</Settings>\n";
  }

  // Gives the path without creating anything; juego makes the folders of a Proton game.
  fs::path prefijo(int app) const { return steam / "steamapps/compatdata" / std::to_string(app) / "pfx"; }
  fs::path usuario(int app) const { return prefijo(app) / "drive_c/users/steamuser"; }

  // An installed Steam game, with its Proton prefix unless native. Its install folder.
  fs::path juego(int app, const std::string& nombre, bool proton = true) {
    // The same name serves as title, folder and installdir, so the manifest points at the folder
    // created here.
    const auto carpeta = steam / "steamapps/common" / nombre;
    fs::create_directories(carpeta);
    poner(steam / ("steamapps/appmanifest_" + std::to_string(app) + ".acf"),
                     "\"AppState\" { \"appid\" \"" + std::to_string(app) + "\" \"name\" \"" + nombre +
                         "\" \"StateFlags\" \"4\" \"installdir\" \"" + nombre + "\" }");
    // A native game gets no prefix at all, which leaves its files outside compatdata as the one
    // place to find its settings.
    if (proton)
      fs::create_directories(usuario(app) / "AppData/Local");
    ++juegos;
    return carpeta;
  }

  prueba::CarpetaTemporal casa;
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  const fs::path steam = casa / ".local/share/Steam";
  // Counted by juego. GoogleTest builds a new fixture object for each test, so the count starts at
  // 0 each time.
  int juegos = 0;
  const std::string programa = ZIDIVUR_PROGRAMA;
};

TEST_F(CasaGraficos, CadaMotorConSuResumenNullSinAjustesYElFalloDeUnIdDesconocido) {
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  prueba::PaginaBiblioteca biblioteca(c);
  ASSERT_FALSE(pagina.version().empty());
  // The count from SetUp is passed on, here 10, so a game added there needs no second number
  // changed here.
  ASSERT_FALSE(biblioteca.tarjetas(juegos).empty());

  const auto u = [&](int app, const std::string& resto) { return (usuario(app) / resto).string(); };
  // The text has to equal the program's compact JSON byte for byte, field order included. The
  // origin goes through json::compacto because the registry path has backslashes, which JSON
  // writes doubled.
  const auto campos = [](std::string motor, std::string origen, std::string resto) {
    return "{\"motor\":\"" + motor + "\",\"origen\":" + json::compacto(json::Valor(origen)) + "," + resto + "}";
  };
  // The cases fix where the quality names change: an average of 1.5 is "medio", 1.8 and 2.0 are
  // "alto", 2.5 and 3.0 are "ultra". Unity's levels 3 and 5 become 1.8 and 3.0, which fits level /
  // 5 × 3. The details are in alphabetical order and not in the file's: The Witcher 3 writes
  // Resolution first and it is expected last. A value that was not found is written as null, not
  // left out.
  const std::map<std::string, std::string> esperados = {
      {"steam:1091500",
       campos("REDengine", u(1091500, "AppData/Local/CD Projekt Red/Cyberpunk 2077/UserSettings.json"),
              R"j("calidad":"alto","calidad_media":2.0,"resolucion":"2560x1440","pantalla":"completa","limite_fps":null,)j"
              R"j("vsync":null,"escalado":"FSR 3.1 (equilibrado)","escala_render":null,"generacion_frames":null,)j"
              R"j("generacion_leida":false,"trazado_rayos":null,"detalles":{})j")},
      {"steam:271590",
       campos("RAGE (Rockstar)", u(271590, "Documents/Rockstar Games/GTA V/settings.xml"),
              R"j("calidad":"ultra","calidad_media":3.0,"resolucion":"1920x1080","pantalla":"sin bordes",)j"
              R"j("limite_fps":null,"vsync":null,"escalado":null,"escala_render":null,"generacion_frames":null,)j"
              R"j("generacion_leida":false,"trazado_rayos":null,"detalles":{"ShadowQuality":"3","TextureQuality":"2"})j")},
      {"steam:292030",
       campos("REDengine 3", u(292030, "Documents/The Witcher 3/user.settings"),
              R"j("calidad":"medio","calidad_media":1.5,"resolucion":"1920x1080","pantalla":"sin bordes",)j"
              R"j("limite_fps":null,"vsync":null,"escalado":null,"escala_render":null,"generacion_frames":null,)j"
              R"j("generacion_leida":false,"trazado_rayos":null,"detalles":{"FullScreenMode":"1","GrassDensity":"2950",)j"
              R"j("Resolution":"1920x1080"})j")},
      {"steam:552520",
       campos("Dunia (Far Cry)", u(552520, "Documents/My Games/Far Cry 5/GamerProfile.xml"),
              R"j("calidad":"ultra","calidad_media":3.0,"resolucion":"3840x2160","pantalla":"completa",)j"
              R"j("limite_fps":null,"vsync":null,"escalado":null,"escala_render":null,"generacion_frames":null,)j"
              R"j("generacion_leida":false,"trazado_rayos":null,"detalles":{})j")},
      {"steam:2000",
       campos("Unreal Engine", u(2000, "AppData/Local/Proyecto/Saved/Config/Windows/GameUserSettings.ini"),
              R"j("calidad":"ultra","calidad_media":2.5,"resolucion":"2560x1440","pantalla":"sin bordes",)j"
              R"j("limite_fps":null,"vsync":true,"escalado":null,"escala_render":null,"generacion_frames":null,)j"
              R"j("generacion_leida":false,"trazado_rayos":null,"detalles":{"Shadow":"3","Texture":"2"})j")},
      {"steam:3000",
       campos("Unreal Engine 3", u(3000, "Documents/My Games/Viejo Torneo/VTGame/Config/VTSystemSettings.ini"),
              R"j("calidad":"medio","calidad_media":1.5,"resolucion":"1280x720","pantalla":"ventana",)j"
              R"j("limite_fps":null,"vsync":null,"escalado":null,"escala_render":null,"generacion_frames":null,)j"
              R"j("generacion_leida":false,"trazado_rayos":null,"detalles":{"DetailMode":"1"})j")},
      {"steam:4000",
       campos("Unity", "HKCU\\Software\\Acme\\Granja",
              R"j("calidad":"alto","calidad_media":1.8,"resolucion":"1920x1080","pantalla":null,)j"
              R"j("limite_fps":null,"vsync":null,"escalado":null,"escala_render":null,"generacion_frames":null,)j"
              R"j("generacion_leida":false,"trazado_rayos":null,"detalles":{"Nivel de calidad":"3"})j")},
      {"steam:730",
       campos("Source", (steam / "userdata/77/730/local/cfg/cs2_video.txt").string(),
              R"j("calidad":"alto","calidad_media":2.0,"resolucion":"1920x1080","pantalla":"completa",)j"
              R"j("limite_fps":144,"vsync":null,"escalado":null,"escala_render":null,"generacion_frames":null,)j"
              R"j("generacion_leida":false,"trazado_rayos":null,"detalles":{"Sombras":"2"})j")},
      {"steam:5000",
       campos("Unity", (casa / "config/unity3d/Acme/Huerto/prefs").string(),
              R"j("calidad":"ultra","calidad_media":3.0,"resolucion":null,"pantalla":"sin bordes",)j"
              R"j("limite_fps":null,"vsync":null,"escalado":null,"escala_render":null,"generacion_frames":null,)j"
              R"j("generacion_leida":false,"trazado_rayos":null,"detalles":{"Nivel de calidad":"5"})j")},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports all the engines that differ,
  // each with its id.
  for (const auto& [id, esperado] : esperados) {
    const auto r = c.invocar("graficos_juego", {{"id", id}});
    EXPECT_EQ(r.value("ok", false), true) << id << ": " << json::compacto(r);
    EXPECT_EQ(json::compacto(r.value("v", json::Valor())), esperado) << id;
  }
  // Two answers that must not be mixed up: an installed game without settings succeeds with null,
  // while an id that is not installed fails with a message naming it.
  EXPECT_EQ(json::compacto(c.invocar("graficos_juego", {{"id", "steam:6000"}})), R"j({"ok":true,"v":null})j");
  EXPECT_EQ(json::compacto(c.invocar("graficos_juego", {{"id", "steam:999"}})),
            R"j({"ok":false,"e":"No se encuentra el juego steam:999"})j");

  // Every call reads the files again: a change made while the program runs shows at the next one.
  poner(usuario(271590) / "Documents/Rockstar Games/GTA V/settings.xml", settings_gta("2560", "1440"));
  // The same session asked again for the game that gave 1920x1080 in the loop: an answer kept from
  // then would still show the old size.
  const auto otra = c.invocar("graficos_juego", {{"id", "steam:271590"}});
  EXPECT_EQ(otra["v"].value("resolucion", std::string()), "2560x1440") << json::compacto(otra);
}

}  // namespace
}  // namespace zidivur
