// The save-location rows on a fixture home of the test's own: installed Steam games with manual save
// folders (the copy settings' "manuales"), folders of every shape below the home, no public database.
#include "comunidad/rutas/rutas.h"

#include <gtest/gtest.h>

#include "../comun/hogar.h"
#include "../nucleo/temporal.h"
#include "nucleo/archivos.h"
#include "nucleo/texto.h"
#include "ubicaciones/ajustes_copias.h"
#include "ubicaciones/aprendido.h"
#include "ubicaciones/bd_carga.h"

namespace zidivur::comunidad {
namespace {
namespace fs = std::filesystem;

// Copy settings and learned data are cached in memory by the program, so both are dropped before
// and after each test; otherwise one test's folders would turn up in the next, whose home is
// another one.
class Rutas : public testing::Test {
 protected:
  void SetUp() override {
    ubicaciones::olvidar_ajustes_copias();
    ubicaciones::olvidar_aprendido();
  }
  void TearDown() override {
    ubicaciones::olvidar_ajustes_copias();
    ubicaciones::olvidar_aprendido();
  }

  // The game's manual folders in the copy settings.
  void manuales(const std::string& id, const std::vector<fs::path>& carpetas) {
    auto lista = json::Valor::array();
    for (const auto& c : carpetas)
      lista.push_back(c.string());
    // The data folder may not exist yet, and the settings file can't be written without it. Each
    // call replaces the whole file, so only the folders of the last id given remain.
    fs::create_directories(*archivos::carpeta_datos());
    prueba::escribir(*archivos::carpeta_datos() / "rozovaz.json", json::bonito(json::Valor{{"manuales", {{id, lista}}}}));
    // The settings may already be cached from an earlier call, as in the loops over cases; without
    // this the new file would not be read.
    ubicaciones::olvidar_ajustes_copias();
  }
  // Creates a folder below the fixture's home and returns its full path. A file name may contain
  // subfolders, such as saves/1.dat, so the parent of each file is created first.
  fs::path carpeta(const std::string& rel, const std::vector<std::string>& archivos = {}) {
    const auto p = hogar.casa() / rel;
    fs::create_directories(p);
    for (const auto& a : archivos) {
      fs::create_directories((p / a).parent_path());
      prueba::escribir(p / a, "x");
    }
    return p;
  }
  // The list A rows' "plantilla" and "tipo" (when present), as "template|tipo".
  static std::vector<std::string> filas(const std::vector<json::Valor>& a) {
    // The origin goes in as a third part. A row without tipo therefore shows two bars together, as
    // in <home>/cosa||manual.
    std::vector<std::string> r;
    for (const auto& f : a)
      r.push_back(f.value("plantilla", "") + "|" + f.value("tipo", "") + "|" + f.value("origen", ""));
    return r;
  }

  prueba::Hogar hogar;
};

TEST_F(Rutas, LaFormaDeCadaCarpetaDiceSiEsDePartidasODeAjustes) {
  // The first two cases hold a file of the opposite kind, so they show that a telling folder name
  // outweighs the contents. For other names the settings files must make up four fifths: 4 of 5
  // gives 20 ≥ 20 and passes, 4 of 6 gives 20 ≥ 24 and fails, so that folder counts as saves. In
  // the last case the parent and each named subfolder get rows of their own.
  struct Caso {
    const char* que;
    std::vector<std::string> archivos;  // inside the folder "cosa" (or the named one)
    const char* nombre;
    std::vector<std::string> esperado;
  } casos[] = {
      {"named Saved Games: a save folder, not looked into", {"a.ini"}, "Saved Games",
       {"<home>/Saved Games||manual"}},
      {"named Config: a settings folder", {"a.sav"}, "Config", {"<home>/Config|config|manual"}},
      {"4 ini and 1 other: settings (4 × 5 ≥ 5 × 4)", {"a.ini", "b.ini", "c.ini", "d.ini", "e.bin"}, "cosa",
       {"<home>/cosa|config|manual"}},
      {"4 ini and 2 others: saves", {"a.ini", "b.ini", "c.ini", "d.ini", "e.bin", "f.bin"}, "cosa",
       {"<home>/cosa||manual"}},
      {"a .sav among settings: saves", {"a.ini", "b.ini", "slot.sav"}, "cosa", {"<home>/cosa||manual"}},
      {"subfolders named saves and config, a .sav beside them",
       {"saves/1.dat", "Config/opciones.cfg", "slot.sav"},
       "cosa",
       {"<home>/cosa||manual", "<home>/cosa/saves||manual", "<home>/cosa/Config|config|manual"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    // Several cases share the name cosa; files left by the previous one would change the
    // proportions being counted.
    fs::remove_all(hogar.casa() / c.nombre);
    const auto p = carpeta(c.nombre, c.archivos);
    auto j = hogar.juego_steam(4242, "Moon Garden", "Moon Garden");
    manuales(j.id, {p, p});  // the same folder twice gives one row
    const auto l = contribuir_rutas({tiendas::a_json(j)});
    EXPECT_EQ(filas(l.a), c.esperado);
    // Stops here when there is no row, since the checks below read l.a[0].
    ASSERT_FALSE(l.a.empty());
    EXPECT_EQ(l.a[0].value("juego", ""), "Moon Garden");
    EXPECT_EQ(l.a[0].value("launcher", ""), "steam");
    EXPECT_EQ(l.a[0].value("id_tienda", ""), "4242");
  }
}

TEST_F(Rutas, JuegosQueNoDanFilasYLosQueNoTienenTienda) {
  // Only the loose game gets this folder as a manual one. The sizes of lists B and C are therefore
  // what show that the other three games are skipped altogether and not just left without save
  // rows.
  const auto partidas = carpeta("partidas/luna", {"slot1.sav"});
  auto no_instalado = hogar.juego_steam(1, "Nada", "Nada");
  no_instalado.instalado = false;
  auto fondo = hogar.juego_steam(2, "Wallpaper Engine", "wallpaper_engine");
  auto redist = hogar.juego_steam(3, "Steamworks Common Redistributables", "Steamworks Shared");
  auto suelto = hogar.juego_steam(4, "Suelto", "Suelto");
  // Only the id is changed, and the launcher field still says steam. The expected row keeps that
  // launcher but has an empty store id, so it is the id's prefix that decides.
  suelto.id = "sinlauncher:suelto";
  manuales("sinlauncher:suelto", {partidas});
  const auto l = contribuir_rutas(
      {tiendas::a_json(no_instalado), tiendas::a_json(fondo), tiendas::a_json(redist), tiendas::a_json(suelto)});
  ASSERT_EQ(l.a.size(), 1u);
  EXPECT_EQ(l.a[0].value("juego", ""), "Suelto");
  EXPECT_EQ(l.a[0].value("launcher", ""), "steam");
  // The default is x and not an empty text, so a row without the key would fail instead of passing
  // as empty.
  EXPECT_EQ(l.a[0].value("id_tienda", "x"), "") << "an id of a game without a launcher is never sent";
  ASSERT_EQ(l.c.size(), 1u);
  EXPECT_EQ(l.c[0].value("install_dir", ""), "Suelto");
  EXPECT_EQ(l.c[0]["exes"], json::Valor::array());
  ASSERT_EQ(l.b.size(), 1u) << "no cloud rule: the database should learn about it";
  EXPECT_EQ(l.b[0].value("estado", ""), "sin_ruta_conocida");
  EXPECT_EQ(l.b[0]["en_bd"], false);
}

TEST_F(Rutas, LoAprendidoYLoQueElUsuarioQuito) {
  auto j = hogar.juego_steam(4242, "Moon Garden", "Moon Garden");
  const auto proceso = carpeta("juegos/luna/Saved Games", {"1.sav"});
  const auto observada = carpeta("juegos/luna/Otra/saves", {"2.sav"});
  const auto ajustes = carpeta("juegos/luna/Ajustes", {"a.ini"});
  const auto ajena = carpeta("juegos/ajena", {"x.bin"});
  const auto sin_copiar = carpeta("juegos/luna/Cache", {"c.bin"});
  // Learned data for one game, with a different folder for each outcome: one seen with a save, one
  // attributed by process, one with settings only and one ruled out as not belonging to the game.
  // The ruled-out path is stored in lower case. The second registry key ends in a 17-digit account
  // number and must not appear among the rows.
  json::Valor datos{{"sesiones", 4},
                    {"carpetas", {{proceso.string(), 4}, {observada.string(), 4}}},
                    {"con_partida", json::Valor::array({observada.string()})},
                    {"no_son", json::Valor::array({texto::minusculas(ajena.string())})},
                    {"por_proceso", json::Valor::array({proceso.string()})},
                    {"solo_config", json::Valor::array({ajustes.string()})},
                    {"claves", json::Valor::array({"HKCU\\Software\\Estudio\\Luna",
                                                    "HKCU\\Software\\Estudio\\Luna\\76561198000000000"})}};
  fs::create_directories(*archivos::carpeta_datos());
  prueba::escribir(*archivos::carpeta_datos() / "aprendido.json",
                   json::compacto(json::Valor{{"juegos", {{j.id, datos}}}}));
  prueba::escribir(*archivos::carpeta_datos() / "rozovaz.json",
                   json::bonito(json::Valor{{"sin_copiar", {{j.id, json::Valor::array({sin_copiar.string(),
                                                                                       "HKCU\\Software\\Estudio\\Tmp"})}}}}));
  // Both files were written straight to disk, so both caches have to be dropped before the rows
  // are built.
  ubicaciones::olvidar_ajustes_copias();
  ubicaciones::olvidar_aprendido();
  const auto l = contribuir_rutas({tiendas::a_json(j)});
  // This adds clase to the text that filas gives, because removed rows use it to tell a save
  // folder from a registry key.
  std::vector<std::string> r;
  for (const auto& f : l.a)
    r.push_back(f.value("plantilla", "") + "|" + f.value("tipo", "") + "|" + f.value("origen", "") + "|" +
                f.value("clase", ""));
  // The order is part of the check: learned save folders, then settings, then registry keys, and
  // the removals last. A folder from no_son gives not_this_game, while the entries of sin_copiar
  // give not_copied.
  EXPECT_EQ(r, (std::vector<std::string>{
                   "<home>/juegos/luna/Otra/saves||observada|",
                   "<home>/juegos/luna/Saved Games||proceso|",
                   "<home>/juegos/luna/Ajustes|config|proceso|",
                   "HKCU\\Software\\Estudio\\Luna|registro|proceso|",
                   "<home>/juegos/ajena|quitada|not_this_game|save",
                   "<home>/juegos/luna/Cache|quitada|not_copied|save",
                   "HKCU\\Software\\Estudio\\Tmp|quitada|not_copied|registry",
               }));
}

TEST_F(Rutas, LoQueLaBaseDeDatosYaSabeNoSeEnvia) {
  auto j = hogar.juego_steam(4242, "Moon Garden", "Moon Garden");
  prueba::escribir(*j.carpeta + "/MoonGarden.exe", std::string(4096, 'M'));
  // The database rows written below know the first two folders; the third is in neither table, so
  // it alone must remain in list A.
  const auto guardado = carpeta("partidas/luna/Saved Games", {"1.sav"});
  const auto config = carpeta("partidas/luna/Config", {"a.ini"});
  const auto nueva = carpeta("partidas/luna/Nueva/Saved Games", {"2.sav"});
  manuales(j.id, {guardado, config, nueva});
  // Both cases expect the same list A and differ only in the hints. An install row is dropped only
  // when the folder and the main executable are both known, so removing the executable's hint is
  // enough to bring it back.
  struct Caso {
    const char* que;
    std::string pistas;                 // game_hints rows of the game
    std::vector<std::string> filas_a;  // what list A keeps
    std::size_t filas_c;
  } casos[] = {
      {"folder and executable known: no install row",
       "('g', 'install_dir', 'Moon Garden', 'moon garden', 3), ('g', 'main_exe', 'MoonGarden.exe', 'moongarden.exe', 3)",
       {"<home>/partidas/luna/Nueva/Saved Games||manual"}, 0},
      {"the executable unknown: an install row",
       "('g', 'install_dir', 'Moon Garden', 'moon garden', 3)",
       {"<home>/partidas/luna/Nueva/Saved Games||manual"}, 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    const auto datos = *archivos::carpeta_datos();
    // Each case builds its database from nothing; the rows of the previous one would otherwise
    // still be there, including the executable's hint that the second case leaves out.
    fs::remove(datos / "CorvalenZidiVur.db");
    hogar.bd_publica(datos, "INSERT INTO games VALUES ('g', 'Moon Garden', 'game');"
                            "INSERT INTO game_store_ids VALUES ('g', 'steam', '4242');"
                            "INSERT INTO game_hints VALUES " + c.pistas + ";"
                            "INSERT INTO save_paths VALUES ('g', '<home>/partidas/luna/Saved Games', 0);"
                            "INSERT INTO config_paths VALUES ('g', 'config', '<home>/PARTIDAS/luna/config');");
    // Loads the file just built, so that this case is judged by its own hints and not by those
    // loaded for the one before.
    ubicaciones::cargar_bd_publica(datos);
    const auto l = contribuir_rutas({tiendas::a_json(j)});
    EXPECT_EQ(filas(l.a), c.filas_a) << "the known save template and the known settings (any ASCII case) are left out";
    ASSERT_EQ(l.c.size(), c.filas_c);
    if (!l.c.empty()) {
      EXPECT_EQ(l.c[0].value("install_dir", ""), "Moon Garden");
      // The executable on disk is MoonGarden.exe, but the row carries its name in lower case.
      EXPECT_EQ(l.c[0].value("main_exe", ""), "moongarden.exe");
    }
  }
}

TEST_F(Rutas, UnaReglaDeNubeDeLaTiendaQuitaLaFilaDeEstadoYElPrefijoDaSusFichas) {
  using prueba::cadena, prueba::objeto;
  auto j = hogar.juego_steam(620, "Portal Dos", "Portal 2");
  const auto pfx = hogar.prefijo_proton(620);
  // This game gets no entry in the store data written below, which makes it the contrast: it must
  // still give a state row.
  auto otro = hogar.juego_steam(630, "Sin Nube", "Sin Nube");
  hogar.appinfo(prueba::EscritorAppinfo(0x29).app(
      620, objeto("appinfo", {objeto("ufs", {objeto("savefiles", {objeto(
                                                 "0", {cadena("root", "WinMyDocuments"), cadena("path", "Juego\\Saves"),
                                                       objeto("platforms", {cadena("1", "Windows")})})})})})));
  // This is where the cloud rule's root and path lead inside the Proton prefix: the Windows
  // documents folder followed by Juego/Saves.
  const auto partidas = pfx / "drive_c/users/steamuser/Documents/Juego/Saves";
  fs::create_directories(partidas);
  prueba::escribir(partidas / "1.sav", "x");
  manuales(j.id, {partidas});
  const auto l = contribuir_rutas({tiendas::a_json(j), tiendas::a_json(otro)});
  ASSERT_EQ(l.b.size(), 1u) << "the game whose store keeps its saves gives no state row";
  EXPECT_EQ(l.b[0].value("juego", ""), "Sin Nube");
  ASSERT_FALSE(l.a.empty());
  EXPECT_EQ(l.a[0].value("plantilla", ""), "<winDocuments>/Juego/Saves") << "the prefix's folder as its token";
  // The prefix path contains the account folder steamuser. Every row is checked, not just the
  // first, so that no template leaves as a raw path with a user name in it.
  for (const auto& f : l.a)
    EXPECT_EQ(f.value("plantilla", "").find("steamuser"), std::string::npos) << f.value("plantilla", "");
}

TEST_F(Rutas, LaListaAGuardaSoloLasPrimeras300) {
  auto j = hogar.juego_steam(4242, "Moon Garden", "Moon Garden");
  std::vector<fs::path> muchas;
  // One folder over the limit, numbered 0 to 300. Each is named as a save folder and so gives a
  // row, and the last one kept must be number 299: the order given is preserved and the surplus is
  // cut from the end.
  for (int i = 0; i < 301; ++i)
    muchas.push_back(carpeta("p/Saved Games " + std::to_string(i)));
  manuales(j.id, muchas);
  const auto l = contribuir_rutas({tiendas::a_json(j)});
  ASSERT_EQ(l.a.size(), 300u);
  EXPECT_EQ(l.a.back().value("plantilla", ""), "<home>/p/Saved Games 299");
}

TEST_F(Rutas, UnaCarpetaDelPropioProgramaNoSeEnvia) {
  auto j = hogar.juego_steam(4242, "Moon Garden", "Moon Garden");
  // The name alone would make this a save folder, as an earlier test shows, so only its place
  // inside the program's own data folder can keep it out.
  fs::create_directories(*archivos::carpeta_datos() / "Saved Games");
  manuales(j.id, {*archivos::carpeta_datos() / "Saved Games"});
  EXPECT_TRUE(contribuir_rutas({tiendas::a_json(j)}).a.empty());
}

TEST(ClaveRegistroEnviable, SoloSoftwareSinNombreNiNumerosDeCuenta) {
  ubicaciones::RaicesToken r;
  r.usuario = "steamuser";
  r.id_tienda = "76561198000000000";
  // A part made of 17 digits is refused as an account number, while 7 digits pass. The user name
  // matches in any case, SteamUser against steamuser, and the account id is found even with an x
  // after it. Keys outside HKCU\Software are refused whatever they contain.
  struct Caso {
    const char* clave;
    bool esperado;
  } casos[] = {
      {"HKCU\\Software\\Estudio\\Juego", true},
      {"HKCU\\Software\\Estudio\\Juego\\12345678901234567", false},
      {"HKCU\\Software\\Estudio\\Juego\\1234567", true},
      {"HKCU\\Control Panel\\Juego", false},
      {"HKCU\\Software\\SteamUser\\Juego", false},
      {"HKCU\\Software\\Juego\\76561198000000000x", false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(clave_registro_enviable(r, c.clave), c.esperado) << c.clave;
  // With a two-letter name the same key part that would otherwise be refused goes through, since
  // so short a text could match ordinary key names by chance.
  ubicaciones::RaicesToken corto;
  corto.usuario = "ab";
  EXPECT_TRUE(clave_registro_enviable(corto, "HKCU\\Software\\ab\\x")) << "a name under 3 characters is no name";
}

}  // namespace
}  // namespace zidivur::comunidad
