// The user's corrections to a game's save locations, through the command table, with the folder dialog
// answered by the test.
#include "rozovaz/partidas.h"

#include <gtest/gtest.h>

#include "../ubicaciones/arbol.h"
#include "copias_prueba.h"
#include "plataforma/dialogos.h"
#include "ubicaciones/carpeta_elegida.h"

namespace zidivur::rozovaz {
namespace {
namespace fs = std::filesystem;
using prueba::invocar;

// Fixture that stands in for the two outside effects of adding a folder: the dialog answers with
// elegida and leaves its request in peticion, and the folder-added notice appends the game's id to
// avisados. Tests then drive the commands by name through invocar and check the stored settings,
// the events and these records.
class Partidas : public prueba::ConCopias {
 protected:
  void SetUp() override {
    ConCopias::SetUp();
    juego("steam:1", "Juego Uno");
    // The lambda reads elegida when the dialog is asked for, not when it is installed, so anadir
    // can change the answer before each call.
    plataforma::fijar_respuesta_dialogos([this](const plataforma::PeticionDialogo& p) {
      peticion = p;
      return Resultado<std::optional<fs::path>>(elegida);
    });
    ubicaciones::fijar_aviso_carpeta_anadida([this](const tiendas::Juego& j) { avisados.push_back(j.id); });
  }
  void TearDown() override {
    // Both callbacks capture this fixture, so they are emptied before it is destroyed; a later
    // dialog or notice would otherwise call into a dead object.
    plataforma::fijar_respuesta_dialogos({});
    ubicaciones::fijar_aviso_carpeta_anadida({});
    ConCopias::TearDown();
  }
  // Sets the dialog's answer before invoking the command, since the command asks for it while
  // running. nullopt plays a cancelled dialog.
  Resultado<json::Valor> anadir(std::optional<fs::path> carpeta, const std::string& id = "steam:1") {
    elegida = std::move(carpeta);
    return invocar("rozovaz_anadir_carpeta", {{"id", id}});
  }

  std::optional<fs::path> elegida;
  plataforma::PeticionDialogo peticion;
  std::vector<std::string> avisados;
};

TEST_F(Partidas, AnadirRechazaLoQueNoEsLaCarpetaDeUnJuego) {
  const auto casa = t / "casa";
  // The downloads folder gets a name other than the usual one, so refusing Bajadas below depends
  // on this file and not on a well-known folder name.
  prueba::escribir_con_carpetas(t / "config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Bajadas\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
  // otro-prefijo holds only drive_c and Biblioteca only steamapps, so one child folder must be
  // enough to recognise a prefix or a Steam library.
  prueba::arbol(casa, {"Bajadas/", "Documents/", "Juegos/pfx/drive_c/users/steamuser/Documents/",
                       "Juegos/otro-prefijo/drive_c/", "Steam/steamapps/common/", "Steam/steamapps/compatdata/",
                       "Biblioteca/steamapps/", "Documents/Corvalen ZidiVur/Copias/Juego/"});
  // The copies folder is moved away from the default one, which exists in the tree too. Both must
  // be refused below, the configured and the default.
  ASSERT_TRUE(ubicaciones::modificar_ajustes_copias(
      [&](ubicaciones::AjustesCopias& a) { a.carpeta = (t / "copias").string(); }));
  fs::create_directories(t / "copias/Juego Uno");
  fs::create_directories(datos() / "sub");
  // Links named like a game's saves that lead to folders far larger than one game's saves.
  for (const auto& [enlace, destino] : {std::pair{"Enlaces/Casa", casa}, std::pair{"Enlaces/Raiz", fs::path("/")},
                                        std::pair{"Enlaces/Bajadas", casa / "Bajadas"},
                                        std::pair{"Enlaces/Copias", t / "copias"}}) {
    fs::create_directories((casa / enlace).parent_path());
    // Each link must get the message of its target, not of its own path: Enlaces/Copias expects
    // propia and the other three expect general.
    fs::create_directory_symlink(destino, casa / enlace);
  }
  const std::string no_existe = "Esa carpeta no existe";
  const std::string general = "Esa carpeta es demasiado general: elige la carpeta de partidas del juego";
  const std::string propia = "Esa carpeta es de las copias de ZidiVur: elige la carpeta de partidas del juego";
  // Spellings with a trailing slash or "/." are listed beside the plain path because they must get
  // the same answer.
  const std::pair<fs::path, std::string> casos[] = {
      {t / "no-existe", no_existe},
      {"/", general},
      {"/usr", general},
      {"/usr/", general},
      {t.ruta(), general},  // holds the home
      {casa, general},
      {casa.string() + "/.", general},
      {casa / "Bajadas", general},
      {casa / "Documents", general},
      {casa / "Juegos/pfx", general},
      {casa / "Juegos/pfx/drive_c", general},
      {casa / "Juegos/pfx/drive_c/users", general},
      {casa / "Juegos/pfx/drive_c/users/steamuser", general},
      {casa / "Juegos/otro-prefijo", general},
      {casa / "Steam", general},
      {casa / "Steam/steamapps", general},
      {casa / "Steam/steamapps/common", general},
      {casa / "Steam/steamapps/compatdata", general},
      {casa / "Biblioteca", general},
      {t / "copias", propia},
      {t / "copias/Juego Uno", propia},
      {casa / "Documents/Corvalen ZidiVur/Copias/Juego", propia},  // the default folder
      {datos() / "sub", propia},
      {casa / "Enlaces/Casa", general},
      {casa / "Enlaces/Casa/", general},
      {casa / "Enlaces/Raiz", general},
      {casa / "Enlaces/Bajadas", general},
      {casa / "Enlaces/Copias", propia},
  };
  for (const auto& [carpeta, mensaje] : casos) {
    const auto r = anadir(carpeta);
    ASSERT_FALSE(r) << carpeta;
    EXPECT_EQ(r.error(), mensaje) << carpeta;
  }
  {
    // The variable is scoped to this block. It makes Perfil count as too general and moves the
    // dialog's starting folder to its Documents, which this test never creates.
    prueba::Variable perfil_win("USERPROFILE", casa.string() + "/Perfil");
    fs::create_directories(casa / "Perfil");
    EXPECT_EQ(anadir(casa / "Perfil").error(), general);
    EXPECT_EQ(peticion.inicio, casa / "Perfil/Documents");
  }
  // Checked once after all the refusals: none of them may store a folder, emit an event or send
  // the notice.
  EXPECT_TRUE(ubicaciones::leer_ajustes_copias().manuales.empty());
  EXPECT_TRUE(eventos().empty());
  EXPECT_TRUE(avisados.empty());
  // The save folder inside a prefix is fine.
  ASSERT_EQ(anadir(casa / "Juegos/pfx/drive_c/users/steamuser/Documents/Juego").error(), no_existe);
  // Creating the folder is the only change between the refusal above and the success below, so its
  // place inside the prefix is not what was refused.
  fs::create_directories(casa / "Juegos/pfx/drive_c/users/steamuser/Documents/Juego");
  EXPECT_EQ(anadir(casa / "Juegos/pfx/drive_c/users/steamuser/Documents/Juego").value(), true);
}

// A slot switch empties a save folder and putting a slot back refuses programs: a game's install folder (the
// loose game's, picked by mistake from "Recent"), a folder inside another game's, or one holding a program would
// lose its programs. The game's own subfolder of saves is fine.
TEST_F(Partidas, AnadirRechazaLaCarpetaDeOtroJuegoOConProgramas) {
  const auto juegos = t / "casa/Games";
  // The programs sit below the folders picked: Tunic.exe one level under Loose and plugin.dll two
  // levels under Mezcla, beside a save. Looking only at the top level would miss both.
  prueba::arbol(juegos, {"Loose/Tunic/Tunic.exe", "Loose/Tunic/TunicGame/Saved/slot1.sav", "Stardew/Saves/a.sav",
                         "Stardew/Stardew Valley", "Mezcla/partida.sav", "Mezcla/Mods/x/plugin.dll"});
  fs::create_directory_symlink(juegos / "Loose/Tunic", t / "casa/enlace-a-tunic");
  (void)biblioteca_->con([&](auto& m) {
    tiendas::Juego tunic;
    tunic.id = "sinlauncher:tunic";
    tunic.nombre = "Tunic";
    tunic.carpeta = (juegos / "Loose/Tunic").string();
    m[tunic.id] = tunic;
    // steam:1 is already in the library from SetUp; only its install folder is filled in.
    m["steam:1"].carpeta = (juegos / "Stardew").string();
  });
  const std::string instalado = "Esa carpeta es donde está instalado Tunic: elige la carpeta de partidas del juego";
  // Loose/Tunic also holds Tunic.exe, yet the install message is expected, so that check wins over
  // the one for programs. Program paths in the messages are relative to the folder picked.
  const std::pair<fs::path, std::string> casos[] = {
      {juegos / "Loose/Tunic", instalado},
      {juegos / "Loose/Tunic/", instalado},
      {t / "casa/enlace-a-tunic", instalado},
      {juegos / "Loose/Tunic/TunicGame", instalado},  // inside another game's folder
      {juegos / "Stardew", "Esa carpeta es donde está instalado Juego Uno: elige la carpeta de partidas del juego"},
      {juegos / "Loose", "Esa carpeta tiene programas (Tunic/Tunic.exe): elige la carpeta de partidas del juego"},
      {juegos / "Mezcla", "Esa carpeta tiene programas (Mods/x/plugin.dll): elige la carpeta de partidas del juego"},
  };
  for (const auto& [carpeta, mensaje] : casos) {
    const auto r = anadir(carpeta);
    ASSERT_FALSE(r) << carpeta;
    EXPECT_EQ(r.error(), mensaje) << carpeta;
  }
  EXPECT_TRUE(ubicaciones::leer_ajustes_copias().manuales.empty());
  EXPECT_TRUE(avisados.empty());
  // The game's own folder of saves, inside its install folder, holds no program: taken.
  EXPECT_EQ(anadir(juegos / "Stardew/Saves").value(), true);
}

TEST_F(Partidas, AnadirGuardaLaCarpetaUnaVezYAvisa) {
  const auto saves = t / "casa/Juegos/Uno/Saves";
  fs::create_directories(saves);
  // Cancelling is a success with the value false, not an error, and must not even create the
  // settings file.
  auto r = anadir(std::nullopt);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, false) << "a cancelled dialog";
  EXPECT_EQ(peticion.titulo, "Carpeta de partidas de Juego Uno");
  EXPECT_FALSE(peticion.inicio);
  EXPECT_TRUE(peticion.carpeta);
  EXPECT_FALSE(fs::exists(archivo()));

  EXPECT_EQ(anadir(saves).value(), true);
  // The same folder in other ASCII letter case is the same entry; it still saves and announces.
  std::string otra = saves.string();
  // Only the last five letters change, "Saves" to "SAVES". On a file system that tells case apart
  // this is another folder, hence the error until it is created.
  otra.replace(otra.size() - 5, 5, "SAVES");
  EXPECT_EQ(anadir(otra).error(), "Esa carpeta no existe");
  fs::create_directories(otra);
  EXPECT_EQ(anadir(otra).value(), true);
  // The first spelling stays in the list; the second add neither duplicates nor replaces it.
  EXPECT_EQ(ubicaciones::leer_ajustes_copias().manuales.at("steam:1"), std::vector<std::string>{saves.string()});
  EXPECT_EQ(eventos(), (std::vector<std::string>(2, R"(rozovaz {"id":"steam:1"})")));
  EXPECT_EQ(avisados, (std::vector<std::string>{"steam:1", "steam:1"}));

  // The folder is one already accepted, so only the unknown id can fail, with the library's own
  // error passed on unchanged.
  const auto desconocido = anadir(saves, "steam:999");
  ASSERT_FALSE(desconocido);
  EXPECT_EQ(desconocido.error(), tiendas::buscar_juego(*biblioteca_, "steam:999").error());
}

TEST_F(Partidas, QuitarYCopiarComparanSinMayusculasAsciiYNoDejanListasVacias) {
  ASSERT_TRUE(ubicaciones::modificar_ajustes_copias([](ubicaciones::AjustesCopias& a) {
    // Written straight to the settings, past the checks of the add command, so the paths need not
    // exist and two entries can differ only in case.
    a.manuales["steam:1"] = {"/j/Saves", "/j/saves", "/j/Ärger"};
  }));
  // One call removes both /j/Saves and /j/saves.
  ASSERT_TRUE(invocar("rozovaz_quitar_carpeta", {{"id", "steam:1"}, {"ruta", "/J/SAVES"}}));
  EXPECT_EQ(ubicaciones::leer_ajustes_copias().manuales.at("steam:1"), std::vector<std::string>{"/j/Ärger"});
  ASSERT_TRUE(invocar("rozovaz_quitar_carpeta", {{"id", "steam:1"}, {"ruta", "/j/ärger"}}));
  EXPECT_EQ(ubicaciones::leer_ajustes_copias().manuales.at("steam:1"), std::vector<std::string>{"/j/Ärger"})
      << "only ASCII letters ignore case";
  // Removing the last entry must drop the game's key as well, not leave it with an empty list.
  ASSERT_TRUE(invocar("rozovaz_quitar_carpeta", {{"id", "steam:1"}, {"ruta", "/j/Ärger"}}));
  EXPECT_FALSE(ubicaciones::leer_ajustes_copias().manuales.contains("steam:1"));

  ASSERT_TRUE(invocar("rozovaz_carpeta_copiar", {{"id", "steam:1"}, {"ruta", "/j/Config"}, {"copiar", true}}));
  EXPECT_FALSE(ubicaciones::leer_ajustes_copias().sin_copiar.contains("steam:1")) << "no empty list left behind";
  ASSERT_TRUE(invocar("rozovaz_carpeta_copiar", {{"id", "steam:1"}, {"ruta", "/j/Config"}, {"copiar", false}}));
  // Marking the folder again replaces the stored spelling with the latest, unlike adding a folder,
  // which keeps the first.
  ASSERT_TRUE(invocar("rozovaz_carpeta_copiar", {{"id", "steam:1"}, {"ruta", "/J/CONFIG"}, {"copiar", false}}));
  EXPECT_EQ(ubicaciones::leer_ajustes_copias().sin_copiar.at("steam:1"), std::vector<std::string>{"/J/CONFIG"});
  ASSERT_TRUE(invocar("rozovaz_carpeta_copiar", {{"id", "steam:1"}, {"ruta", "/j/config"}, {"copiar", true}}));
  EXPECT_FALSE(ubicaciones::leer_ajustes_copias().sin_copiar.contains("steam:1"));
  // Three removals and four copy changes make 7; the direct settings write at the start emits
  // nothing.
  EXPECT_EQ(eventos().size(), 7u) << "every call saves and announces, also when nothing was listed";

  for (const char* comando : {"rozovaz_quitar_carpeta", "rozovaz_carpeta_copiar"}) {
    json::Valor args = {{"id", "steam:999"}, {"ruta", "/x"}, {"copiar", false}};
    // Each command gets only the arguments it was given above, which leaves the unknown id as the
    // reason to fail.
    if (std::string_view(comando) == "rozovaz_quitar_carpeta")
      args.erase("copiar");
    EXPECT_FALSE(invocar(comando, args)) << comando;
  }
  EXPECT_EQ(eventos().size(), 7u);
}

TEST(Compartidas, UnaUbicacionTocaUnaCarpetaCompartidaSiLaEsLaTieneOEstaDentro) {
  // The shared folders are given already in comparable form, lower case with forward slashes; the
  // paths tested against them are not.
  const std::vector<std::string> compartidas = {"/pfx/documents/my games"};
  const std::pair<const char*, bool> casos[] = {
      {"/pfx/Documents/My Games", true},     {"/pfx/Documents/My Games/Juego", true},
      {"/pfx/Documents", true},              {"\\pfx\\documents\\my games\\x", true},
      {"/pfx/Documents/My Gamesx", false},   {"/pfx/Docs", false},
  };
  // Matching goes by whole path components: "My Gamesx" begins with "My Games" but is a sibling,
  // so it does not touch it, while the parent /pfx/Documents does because it contains it.
  for (const auto& [ruta, esperado] : casos)
    EXPECT_EQ(toca_compartida(ruta, compartidas), esperado) << ruta;
  // Here Ä becomes ä too, unlike the remove command, where only ASCII letters ignore case.
  EXPECT_EQ(forma_comparable("C:\\Users\\ÄRGER"), "c:/users/ärger");
}

}  // namespace
}  // namespace zidivur::rozovaz
