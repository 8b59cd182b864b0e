// Where a game's settings are looked for, one small fixture tree per case (datos/<case>).
#include "../comun/arbol.h"
#include "graficos_busqueda/busqueda.h"

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "../comun/hogar.h"
#include "../nucleo/temporal.h"
#include "graficos/carpetas.h"
#include "graficos/lectores.h"
#include "ubicaciones/aprendido.h"

namespace zidivur::graficos {
namespace {
namespace fs = std::filesystem;

const fs::path datos = ZIDIVUR_DATOS_GRAFICOS;

// Merges the contents of desde into hasta, not the folder itself, so a later copy can add files to
// a tree already in place.
void copiar(const fs::path& desde, const fs::path& hasta) {
  fs::create_directories(hasta);
  fs::copy(desde, hasta, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// Where a Proton prefix keeps the Windows user's AppData/Local.
fs::path local_de(const fs::path& pfx) { return pfx / "drive_c/users/steamuser/AppData/Local"; }

// No Windows folders from the machine running the tests.
struct SinWindows {
  prueba::Variable perfil{"USERPROFILE", std::nullopt};
  prueba::Variable local{"LOCALAPPDATA", std::nullopt};
};

// Looks the same game up with nothing learned, with a learned file that says too little and with a
// usable one; the known title answers the first two.
TEST(Busqueda, LoAprendidoGanaAUnTituloConocido) {
  prueba::Hogar h;
  SinWindows sin;
  ubicaciones::olvidar_aprendido();
  const auto juego = h.juego_steam(1091500, "Cyberpunk 2077", "Cyberpunk 2077");
  const auto pfx = h.prefijo_proton(1091500);
  const auto caso = datos / "aprendido-gana";
  fs::create_directories(local_de(pfx) / "CD Projekt Red/Cyberpunk 2077");
  fs::copy_file(caso / "UserSettings.json", local_de(pfx) / "CD Projekt Red/Cyberpunk 2077/UserSettings.json");
  const auto propio = ruta_ajustes_juego(juego);
  ASSERT_TRUE(propio);
  EXPECT_EQ(propio->motor, "REDengine");

  // A learned Engine.ini alone says nothing of the settings; a learned GameUserSettings.ini does.
  const auto aprendido = [&](std::vector<std::string> archivos) {
    // The lock is released when the lambda returns, before the lookup that reads what was learned.
    auto a = ubicaciones::bloquear_aprendido();
    a->juegos[juego.id].archivos_config = std::move(archivos);
  };
  aprendido({(caso / "Engine.ini").string()});
  EXPECT_EQ(ruta_ajustes_juego(juego)->motor, "REDengine");
  // The first path does not exist and is passed over, so the second one decides.
  aprendido({(caso / "no-existe/GameUserSettings.ini").string(), (caso / "GameUserSettings.ini").string()});
  const auto r = ruta_ajustes_juego(juego);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->motor, "Unreal Engine");
  EXPECT_EQ(r->origen, (caso / "GameUserSettings.ini").string());
  EXPECT_EQ(r->escalado, "DLSS");  // from the Engine.ini beside it
  // What is learned outlasts the test and would change later lookups.
  ubicaciones::olvidar_aprendido();
}

// A Steam game under Proton whose install folder holds the Unreal project of datos/unreal-proton.
struct UnrealDeProton {
  UnrealDeProton(std::uint32_t app, const std::string& nombre, const std::string& carpeta)
      : juego(h.juego_steam(app, nombre, carpeta)), pfx(h.prefijo_proton(app)) {
    ubicaciones::olvidar_aprendido();
    copiar(datos / "unreal-proton/juego", *juego.carpeta);
  }

  // juego and pfx are built from h, so h has to be declared before them.
  prueba::Hogar h;
  SinWindows sin;
  tiendas::Juego juego;
  fs::path pfx;
};

// The lookup has to join two places: the project in the install folder and its settings under the
// same project name in the prefix's AppData/Local.
TEST(Busqueda, ProyectoUnrealDeProtonEnElAppDataDelPrefijo) {
  const UnrealDeProton u(2000, "Proyecto Uno", "ProyectoUno");
  const auto& juego = u.juego;
  const auto& pfx = u.pfx;
  copiar(datos / "unreal-proton/local", local_de(pfx));
  const auto r = ruta_ajustes_juego(juego);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->origen, (local_de(pfx) / "Proyecto/Saved/Config/Windows/GameUserSettings.ini").string());
  EXPECT_EQ(r->resolucion, "2560x1440");
  EXPECT_EQ(r->escalado, "FSR (equilibrado)");
  // The prefix's folders were this thread's only for the lookup.
  EXPECT_EQ(perfil_windows(), std::nullopt);
  EXPECT_EQ(appdata_local_windows(), std::nullopt);
}

// A folder of the game's prefix that rested (two seconds) and was listed by one lookup is listed again at
// the next once it changes: the settings put into it are found.
TEST(Busqueda, UnaCarpetaYaVistaQueCambiaSeVuelveAListar) {
  const UnrealDeProton u(2001, "Proyecto Dos", "ProyectoDos");
  const auto& juego = u.juego;
  const auto config = local_de(u.pfx) / "Proyecto/Saved/Config";
  fs::create_directories(config);
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  // The first lookup lists the still empty folder and the second may answer from what was
  // remembered; both must find nothing.
  EXPECT_EQ(ruta_ajustes_juego(juego), std::nullopt);
  EXPECT_EQ(ruta_ajustes_juego(juego), std::nullopt);
  // Adds the Windows folder inside config, which changes the modification time of config itself.
  copiar(datos / "unreal-proton/local/Proyecto/Saved/Config", config);
  const auto r = ruta_ajustes_juego(juego);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->origen, (config / "Windows/GameUserSettings.ini").string());
}

// With the same file under two platform folders, the modification time decides. The times are set
// by hand, since files written in one loop can have nearly equal ones.
TEST(Busqueda, DeDosGameUserSettingsElMasNuevo) {
  prueba::CarpetaTemporal t;
  const auto viejo = t.ruta() / "P/Saved/Config/Windows/GameUserSettings.ini";
  const auto nuevo = t.ruta() / "P/Saved/Config/WindowsNoEditor/GameUserSettings.ini";
  for (const auto& r : {viejo, nuevo}) {
    fs::create_directories(r.parent_path());
    std::ofstream(r) << "ResolutionSizeX=1\n";
  }
  const auto ahora = fs::file_time_type::clock::now();
  fs::last_write_time(viejo, ahora - std::chrono::hours(2));
  fs::last_write_time(nuevo, ahora - std::chrono::hours(1));
  EXPECT_EQ(buscar_game_user_settings(t.ruta() / "P"), nuevo);
  // Swapping the ages swaps the answer, so neither the folder's name nor the listing order
  // decides.
  fs::last_write_time(viejo, ahora);
  EXPECT_EQ(buscar_game_user_settings(t.ruta() / "P"), viejo);
  // Without a Saved folder, a store's folder: <store>/<anything>/Config.
  EXPECT_EQ(buscar_game_user_settings(datos / "unreal-tienda/Proyecto"),
            datos / "unreal-tienda/Proyecto/Steam/76561198000000001/Config/Windows/GameUserSettings.ini");
}

TEST(Busqueda, FarCryNoEsFarCry5) {
  SinWindows sin;
  const auto perfil = datos / "far-cry/perfil";
  // While this object lives, the lookup takes these as the game's Windows folders and reads the
  // fixture like a prefix.
  const CarpetasWindowsDelJuego del_juego(perfil, perfil / "AppData/Local");
  const auto cinco = detectar_ajustes_juego("Far Cry® 5", std::nullopt, {}, std::nullopt);
  ASSERT_TRUE(cinco);
  EXPECT_EQ(cinco->motor, "Dunia (Far Cry)");
  EXPECT_EQ(cinco->pantalla, "completa");
  // The settings of Far Cry 5 are still in place, yet the shorter title must not claim them.
  EXPECT_EQ(detectar_ajustes_juego("Far Cry", std::nullopt, {}, std::nullopt), std::nullopt);
}

// An Unreal candidate that is turned down must not end the search: the Unity step still runs and
// finds prefs under XDG_CONFIG_HOME.
TEST(Busqueda, UnrealRechazadoPasaAUnity) {
  SinWindows sin;
  const auto caso = datos / "unreal-rechazado-unity";
  prueba::Variable config("XDG_CONFIG_HOME", (caso / "config").string());
  const CarpetasWindowsDelJuego del_juego(caso / "perfil", caso / "local");
  const auto r = detectar_ajustes_juego("Proyecto", (caso / "juego").string(), {}, std::nullopt);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->motor, "Unity");
  EXPECT_EQ(r->origen, (caso / "config/unity3d/Acme/Juego/prefs").string());
}

TEST(Busqueda, SoloLaPrimeraCarpetaData) {
  SinWindows sin;
  const auto caso = datos / "dos-data";
  prueba::Variable config("XDG_CONFIG_HOME", (caso / "config").string());
  std::string primera;
  // The expected folder is taken from entradas instead of being written down, since the order of a
  // directory listing can differ between file systems. Its first letter names the product folder
  // under Acme.
  for (const auto& e : entradas(caso / "juego"))
    if (primera.empty())
      primera = nombre_de(e).substr(0, 1);
  const auto r = detectar_ajustes_juego("Dos", (caso / "juego").string(), {}, std::nullopt);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->origen, (caso / "config/unity3d/Acme" / primera / "prefs").string());
  // The first one deciding means a first one that reads nothing ends the Unity step.
  prueba::CarpetaTemporal t;
  copiar(caso, t.ruta());
  fs::remove(t.ruta() / "config/unity3d/Acme" / primera / "prefs");
  prueba::Variable otra("XDG_CONFIG_HOME", (t.ruta() / "config").string());
  EXPECT_EQ(detectar_ajustes_juego("Dos", (t.ruta() / "juego").string(), {}, std::nullopt), std::nullopt);
}

// Cyberpunk 2077 is a known title, but its settings sit in Windows folders. With no prefix that
// step has nowhere to look, while the native Unity folder is still read.
TEST(Busqueda, SinPrefijoSeSaltanLosTitulosPeroNoLasCarpetasNativas) {
  SinWindows sin;
  const auto caso = datos / "nativo";
  prueba::Variable config("XDG_CONFIG_HOME", (caso / "config").string());
  const auto r = detectar_ajustes_juego("Cyberpunk 2077", (caso / "juego").string(), {}, std::nullopt);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->motor, "Unity");
  EXPECT_EQ(r->calidad, "medio");
}

TEST(Busqueda, MarvelSinCarpetaBenchmarkPierdeElEscalado) {
  SinWindows sin;
  prueba::CarpetaTemporal t;
  // Works on a copy, because the Benchmark folder is added between the two lookups and the fixture
  // must stay as it is.
  copiar(datos / "marvel/local", t.ruta() / "local");
  const CarpetasWindowsDelJuego del_juego(t.ruta() / "perfil", t.ruta() / "local");
  const auto juego = (datos / "marvel/juego").string();
  const auto sin_informe = detectar_ajustes_juego("Marvel Rivals", juego, {}, std::nullopt);
  ASSERT_TRUE(sin_informe);
  EXPECT_EQ(sin_informe->escalado, std::nullopt);  // bEnableDLSS=1 alone names no upscaler for this game
  EXPECT_TRUE(sin_informe->generacion_leida);
  // The report is all that changes between the two lookups, so the upscaler's name has to come
  // from it.
  copiar(datos / "marvel/Benchmark", t.ruta() / "local/Marvel/Saved/Benchmark");
  const auto con_informe = detectar_ajustes_juego("Marvel Rivals", juego, {}, std::nullopt);
  EXPECT_EQ(con_informe->escalado, "DLSS (quality)");
}

// A company and a product from a game's app.info are outside text: ".." twice would read a file of the home.
TEST(Busqueda, AppInfoConPuntosNoSaleDeSuCarpeta) {
  SinWindows sin;
  const auto caso = datos / "app-info-puntos";
  // Unity's prefs are read from unity3d below this folder, so two steps up from there lead to
  // casa, still inside the fixture.
  prueba::Variable config("XDG_CONFIG_HOME", (caso / "casa/.config").string());
  EXPECT_EQ(detectar_ajustes_juego("Puntos", (caso / "juego").string(), {}, std::nullopt), std::nullopt);
  // Followed as a path, this name would lead back to Otra, which can be read; it is refused for
  // its form.
  EXPECT_EQ(leer_registro_wine("Otra/../Otra", "Cosa"), std::nullopt);
  // The length 5 keeps the NUL in the string; handled as a C string it would be cut to Otra and
  // match.
  EXPECT_EQ(leer_registro_wine(std::string("Otra\0", 5), "Cosa"), std::nullopt);
  // The plain names do give a result, so the two refusals above come from the names and not from
  // an absent fixture.
  EXPECT_TRUE(leer_registro_wine("Otra", "Cosa"));
}

}  // namespace
}  // namespace zidivur::graficos
