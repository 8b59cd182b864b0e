#include "ubicaciones/ubicaciones.h"

#include <gtest/gtest.h>

#include <string>

#include "../comun/hogar.h"
#include "arbol.h"
#include "ubicaciones/bd_carga.h"
#include "ubicaciones/aprendido.h"
#include "bd_publica/reglas.h"

namespace zidivur::ubicaciones {
namespace {

namespace fs = std::filesystem;
using prueba::arbol;
using prueba::CarpetaTemporal;
using O = OrigenRuta;
using Lista = std::vector<RutaConOrigen>;

RutaConOrigen R(const fs::path& ruta, OrigenRuta origen) {
  return {ruta.string(), origen};
}

// A Steam game "Foo" installed beside a prefix whose user folder is casa; the data folder in the same place.
class Ubicaciones : public testing::Test {
 protected:
  void SetUp() override {
    olvidar_aprendido();
    juego.id = "steam:" + t.ruta().filename().string();  // the engine cache is kept per game
    juego.tienda = tiendas::Tienda::steam;
    juego.nombre = "Foo";
    juego.carpeta = instalacion.string();
    e.variables.variables = {{"<home>", casa.string()},
                             {"<osUserName>", "steamuser"},
                             {"<winAppData>", (casa / "AppData/Roaming").string()},
                             {"<winLocalAppData>", (casa / "AppData/Local").string()},
                             {"<winDocuments>", docs.string()},
                             {"<winProgramData>", (t / "pfx/drive_c/ProgramData").string()}};
    e.ajustes.config = true;
    e.sal = "pruebasal-distinta\n";
  }
  void TearDown() override {
    olvidar_aprendido();
    bd_publica::reglas_bd().cambiar(std::nullopt);
  }

  // Learned folders that the learned-folder test accepts (each received a save file).
  void aprender(const std::vector<fs::path>& carpetas, const std::vector<fs::path>& solo_config = {}) {
    Aprendido a;
    auto& d = a.juegos[juego.id];
    d.sesiones = 1;
    for (const auto& c : carpetas) {
      d.carpetas[c.string()] = 1;
      d.con_partida.push_back(c.string());
      fs::create_directories(c);
    }
    for (const auto& c : solo_config) {
      d.solo_config.push_back(c.string());
      fs::create_directories(c);
    }
    fs::create_directories(t / "datos/com.corvalen.zidivur");
    prueba::escribir(t / "datos/com.corvalen.zidivur/aprendido.json", aprendido_a_texto(a));
    olvidar_aprendido();
  }

  Lista lista() { return ubicaciones_con(juego, e); }

  CarpetaTemporal t;
  prueba::Variable xdg{"XDG_DATA_HOME", (t / "datos").string()};
  fs::path casa = t / "pfx/drive_c/users/steamuser";
  fs::path docs = casa / "Documents";
  fs::path mg = docs / "My Games";
  fs::path instalacion = t / "steamapps/common/Foo";
  tiendas::Juego juego;
  EntradasUbicaciones e;
};

TEST_F(Ubicaciones, LaNubeYLaConfiguracionDeLaCarpetaDeCadaJuego) {
  arbol(casa, {"Documents/My Games/Foo/Saves/slot.sav", "Documents/My Games/Foo/Saves/dentro.ini",
               "Documents/My Games/Foo/Config/",
               "AppData/LocalLow/Empresa/Producto/Saves/a.sav", "AppData/LocalLow/Empresa/Producto/ajustes.cfg",
               "AppData/LocalLow/Empresa/suelto.ini",
               "Documents/Ubisoft/Juego/saves/a.sav", "Documents/Ubisoft/Juego/opciones.ini",
               "Documents/My Games/Bar/x.ini"});
  const auto producto = casa / "AppData/LocalLow/Empresa/Producto";
  e.nube = {(mg / "Foo/Saves").string(), (producto / "Saves").string(), (docs / "Ubisoft/Juego/saves").string(),
            (mg / "Bar").string()};
  const Lista nube = {R(mg / "Foo/Saves", O::Partida), R(producto / "Saves", O::Partida),
                      R(docs / "Ubisoft/Juego/saves", O::Partida), R(mg / "Bar", O::Partida)};
  Lista con_config = nube;
  // My Games is the longest root; LocalLow and the publisher folder Ubisoft take two pieces; a cloud path
  // that is the game's folder itself adds nothing.
  for (const auto& p : {mg / "Foo/Config", producto / "ajustes.cfg", docs / "Ubisoft/Juego/opciones.ini"})
    con_config.push_back(R(p, O::Config));
  EXPECT_EQ(lista(), con_config);
  e.ajustes.config = false;
  EXPECT_EQ(lista(), nube);
}

TEST_F(Ubicaciones, LasCarpetasDelUsuarioEvitanLasConjeturas) {
  arbol(casa, {"Documents/My Games/Foo/a.sav"});
  EXPECT_EQ(lista(), Lista{R(mg / "Foo", O::Probable)});
  arbol(t.ruta(), {"mias/"});
  e.ajustes.manuales[juego.id] = {(t / "mias").string(), (t / "borrada").string()};
  EXPECT_EQ(lista(), Lista{R(t / "mias", O::Manual)});
}

TEST_F(Ubicaciones, LoAprendidoReemplazaLoAdivinado) {
  arbol(casa, {"Documents/My Games/Foo/a.sav", "AppData/Local/Foo/Saved/SaveGames/1.sav",
               "AppData/Local/Foo/Saved/Config/"});
  const auto irreal = casa / "AppData/Local/Foo/Saved";
  EXPECT_EQ(lista(), (Lista{R(irreal / "SaveGames", O::Probable), R(mg / "Foo", O::Probable),
                            R(irreal / "Config", O::Config)}));
  const auto estudio = casa / "AppData/Roaming/Estudio/Datos";
  aprender({estudio});
  EXPECT_EQ(lista(), Lista{R(estudio, O::Aprendida)});
}

TEST_F(Ubicaciones, LoAprendidoNoRepiteNiRodeaLaNube) {
  e.ajustes.config = false;
  e.nube = {(mg / "Foo/Saves").string()};
  const auto otra = casa / "AppData/Roaming/Estudio/Datos";
  aprender({mg / "Foo/Saves", mg / "Foo/Saves/Perfil", mg / "Foo", otra});
  EXPECT_EQ(lista(), (Lista{R(mg / "Foo/Saves", O::Partida), R(otra, O::Aprendida)}));
}

TEST_F(Ubicaciones, LasCarpetasManualesSeFusionan) {
  const auto a = casa / "AppData/Roaming/Estudio/Datos", b = casa / "AppData/Local/Otra/Foo";
  aprender({a, b});
  fs::create_directories(a / "dentro");
  // One inside a listed folder is dropped; one around listed folders takes their place at the end.
  e.ajustes.manuales[juego.id] = {(a / "dentro").string(), (casa / "AppData/Roaming").string()};
  EXPECT_EQ(lista(), (Lista{R(b, O::Aprendida), R(casa / "AppData/Roaming", O::Manual)}));
}

TEST_F(Ubicaciones, ReglasDeLaBaseDeDatosYCarpetasSoloDeConfiguracion) {
  arbol(docs, {"Ajustes/settings.ini"});
  bd_publica::ReglasBd reglas;
  reglas.config_por_tienda[juego.id] = {{"registry", "HKCU\\Software\\Foo"},
                                        {"config", "<winDocuments>/Ajustes/*.ini"}};
  bd_publica::reglas_bd().cambiar(reglas);
  const auto cfg = casa / "AppData/Local/FooCfg";
  aprender({}, {cfg});
  // The registry keys of the rules do not enter this list.
  EXPECT_EQ(lista(), (Lista{R(cfg, O::Config), R(docs / "Ajustes/settings.ini", O::Config)}));
  e.ajustes.config = false;
  EXPECT_EQ(lista(), Lista{});
}

TEST_F(Ubicaciones, PlantillasRechazadas) {
  EXPECT_EQ(hash_de_plantilla("corvalen-rechazada\n", "<winDocuments>/My Games/Foo"),
            "40d1caa8072c06be1182e1b2a8f07502");
  EXPECT_EQ(sal_rechazadas().size(), 19u);
  arbol(casa, {"Documents/My Games/Foo/a.sav"});
  bd_publica::ReglasBd reglas;
  reglas.rechazadas_por_tienda[juego.id] = {"0aa24b223451780f37c094b47b49ff7e"};
  bd_publica::reglas_bd().cambiar(reglas);
  EXPECT_EQ(lista(), Lista{});
  // Another salt gives another hash: nothing is rejected.
  e.sal = "corvalen-rechazada\n";
  EXPECT_EQ(lista(), Lista{R(mg / "Foo", O::Probable)});
  e.sal = "pruebasal-distinta\n";
  // Listed by hand (a folder that does not exist as written, so the guesses are still made) it stays.
  e.ajustes.manuales[juego.id] = {(mg / "FOO").string()};
  EXPECT_EQ(lista(), Lista{R(mg / "Foo", O::Probable)});
  // A cloud path too; the manual folder equal to it is not listed twice.
  e.nube = {(mg / "Foo").string()};
  e.ajustes.manuales[juego.id] = {(mg / "Foo").string()};
  EXPECT_EQ(lista(), Lista{R(mg / "Foo", O::Partida)});
  e.ajustes.manuales.clear();
  EXPECT_EQ(lista(), Lista{});
}

TEST_F(Ubicaciones, NadaDentroDeLasCarpetasPropiasSalvoElRegistro) {
  arbol(instalacion, {"Foo_Data/app.info=Estudio\nFoo\n"});
  const auto copias = t / "copias";
  aprender({copias / "Foo", casa / "AppData/Roaming/Foo"});
  e.propias = {copias, "HKCU/Software"};
  EXPECT_EQ(lista(), (Lista{R(casa / "AppData/Roaming/Foo", O::Aprendida),
                            RutaConOrigen{"HKCU\\Software\\Estudio\\Foo", O::Registro}}));
}

TEST_F(Ubicaciones, ACopiarSinLoQueElUsuarioDejoFuera) {
  e.ajustes.config = false;
  e.nube = {(mg / "Foo/Saves").string(), (mg / "Foo/Otra").string()};
  e.ajustes.sin_copiar[juego.id] = {(docs / "MY GAMES/foo/SAVES").string(), (mg / "Foo/Otra/").string()};
  EXPECT_EQ(a_copiar_con(juego, e), Lista{R(mg / "Foo/Otra", O::Partida)});
  EXPECT_EQ(lista().size(), 2u);
}

// A native game whose public-database templates name the user's keys, keyring, autostart, the whole home and
// a folder with no root, all present on disk: only its real save folder becomes a location.
TEST(UbicacionesDeLaBd, UnaPlantillaRechazadaNuncaEsUnaUbicacion) {
  prueba::Hogar h;
  const auto j = h.juego_steam(620, "Juego", "Juego");
  const auto casa = h.casa();
  const auto fuera = casa.parent_path() / "fuera";
  arbol(casa, {".ssh/id_ed25519", ".local/share/keyrings/login.keyring", ".config/autostart/x.desktop",
               ".local/share/Juego/saves/a.sav"});
  arbol(fuera, {"a.sav"});
  const auto datos = casa / "bd";
  h.bd_publica(datos, R"(INSERT INTO games VALUES ('g', 'Juego', 'game');
                         INSERT INTO game_store_ids VALUES ('g', 'steam', '620');
                         INSERT INTO save_paths VALUES ('g', '<home>/.ssh', 0), ('g', '<xdgData>/keyrings', 0),
                           ('g', '<xdgConfig>/autostart', 0), ('g', '<home>', 0),
                           ('g', '<xdgData>/Juego/saves', 0), ('g', ')" +
                             fuera.string() + "', 0);");
  cargar_bd_publica(datos);
  EXPECT_EQ(ubicaciones_del_juego(j), Lista{R(casa / ".local/share/Juego/saves", O::Partida)});
  bd_publica::reglas_bd().cambiar(std::nullopt);
}

// Folders learned from play go through the same fence: a game that wrote into the user's keys or browser
// profile has not made them its saves.
TEST(UbicacionesDeLaBd, LoAprendidoNoEntraEnLasCarpetasVedadas) {
  prueba::Hogar h;
  const auto j = h.juego_steam(620, "Juego", "Juego");
  const auto casa = h.casa();
  olvidar_aprendido();
  Aprendido a;
  auto& d = a.juegos[j.id];
  d.sesiones = 1;
  for (const auto& c : {casa / ".ssh", casa / ".mozilla/firefox/perfil", casa / ".local/share/Juego/saves"}) {
    d.carpetas[c.string()] = 1;
    d.con_partida.push_back(c.string());
    fs::create_directories(c);
  }
  // Names that say nothing, leading to the home (which holds the keys) and into the keys.
  fs::create_directories(casa / "Juegos");
  fs::create_directory_symlink(casa, casa / "Juegos/Partidas");
  fs::create_directory_symlink(casa / ".ssh", casa / "Juegos/Otras");
  for (const auto& c : {casa / "Juegos/Partidas", casa / "Juegos/Otras"}) {
    d.carpetas[c.string()] = 1;
    d.con_partida.push_back(c.string());
  }
  const auto datos = casa / ".local/share/com.corvalen.zidivur";
  fs::create_directories(datos);
  prueba::escribir(datos / "aprendido.json", aprendido_a_texto(a));
  olvidar_aprendido();
  EXPECT_EQ(ubicaciones_del_juego(j), Lista{R(casa / ".local/share/Juego/saves", O::Aprendida)});
  olvidar_aprendido();
}

TEST(OrigenesDeRuta, ValoresYEtiquetasFijos) {
  EXPECT_EQ(static_cast<int>(OrigenRuta::Registro), 5);
  EXPECT_EQ(etiqueta_origen(OrigenRuta::Partida), "partida");
  EXPECT_EQ(etiqueta_origen(OrigenRuta::Aprendida), "aprendida");
  EXPECT_EQ(etiqueta_origen(OrigenRuta::Registro), "registro");
}

}  // namespace
}  // namespace zidivur::ubicaciones
