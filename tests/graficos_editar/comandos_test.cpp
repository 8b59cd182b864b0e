// The two commands through the table, on a fixture home with a Proton game whose Unreal settings live in its
// prefix: the editor's reply, a save reaching the file, a running game refused before anything is read.
#include "../comun/arbol.h"
#include "graficos_editar/comandos.h"

#include <gtest/gtest.h>

#include "../comandos/invocar.h"
#include "../comun/hogar.h"
#include "../nucleo/temporal.h"
#include "comandos/comandos.h"
#include "comandos/estados.h"
#include "nucleo/archivos.h"
#include "rozovaz/restaurar.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"
#include "ubicaciones/aprendido.h"

namespace zidivur::graficos_editar {
namespace {
namespace fs = std::filesystem;
using prueba::invocar;

const fs::path datos = ZIDIVUR_DATOS_GRAFICOS;

// Each test gets a new home and new files, but the learned locations, the command table and the
// hooks for running games outlive the fixture object. They are therefore reset around every test.
class ComandosEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    ubicaciones::olvidar_aprendido();
    juego = h.juego_steam(3000, "Proyecto Tres", "ProyectoTres");
    const auto pfx = h.prefijo_proton(3000);
    fs::copy(datos / "unreal-proton/juego", *juego.carpeta, fs::copy_options::recursive);
    // The path lies inside the prefix made for the same number, 3000, so the editor has to get
    // from the game to its prefix to find it.
    ajustes = pfx / "drive_c/users/steamuser/AppData/Local/Proyecto/Saved/Config/Windows/GameUserSettings.ini";
    fs::create_directories(ajustes.parent_path());
    prueba::escribir(ajustes, "[/Script/Engine.GameUserSettings]\nResolutionSizeX=2560\nResolutionSizeY=1440\n"
                              "FullscreenMode=1\nsg.ShadowQuality=2\n");
    // Gets neither a prefix nor any copied files, so there are no settings to find.
    sin_ajustes = h.juego_steam(3001, "Sin Nada", "SinNada");
    // Static, so that it still exists when the commands run, after SetUp has returned. It also
    // keeps its contents from one test to the next, hence the clear below.
    static tiendas::Biblioteca b;
    (void)b.con([&](auto& m) {
      m.clear();
      m[juego.id] = juego;
      m[sin_ajustes.id] = sin_ajustes;
    });
    comandos::registrar_estado(b);
    registrar_comandos();
    rozovaz::fijar_juegos_en_marcha({});
  }
  // Emptying the hooks matters after the test of the running game: its lambda reaches the
  // fixture's juego by reference and must not be called once the fixture is gone.
  void TearDown() override {
    comandos::olvidar_comandos();
    rozovaz::fijar_juegos_en_marcha({});
    ubicaciones::olvidar_aprendido();
  }

  prueba::Hogar h;
  // Without these two variables the settings cannot be found through the environment of the
  // machine running the tests.
  prueba::Variable perfil{"USERPROFILE", std::nullopt};
  prueba::Variable local{"LOCALAPPDATA", std::nullopt};
  tiendas::Juego juego, sin_ajustes;
  fs::path ajustes;
};

TEST_F(ComandosEditor, AjustesGuardarYVolver) {
  auto r = invocar("graficos_ajustes", {{"id", juego.id}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["graficos"]["origen"], ajustes.string());
  EXPECT_EQ((*r)["copia"], false);
  ASSERT_TRUE((*r)["ajustes"].is_array());
  EXPECT_EQ((*r)["ajustes"][0]["clave"], "@calidad");

  // One "@resolucion" change stands for two lines of the file, ResolutionSizeX and
  // ResolutionSizeY. The reply already shows the new state, and copia turns true because the first
  // save keeps the original.
  r = invocar("graficos_guardar", {{"id", juego.id}, {"cambios", {{"@resolucion", "1920x1080"}}}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["copia"], true);
  EXPECT_EQ((*r)["graficos"]["resolucion"], "1920x1080");
  EXPECT_NE(prueba::leer(ajustes).find("ResolutionSizeX=1920\n"), std::string::npos);

  // The restore needs no changes. It puts 2560 back and uses up the copy, so copia is false again.
  r = invocar("graficos_guardar", {{"id", juego.id}, {"cambios", json::Valor::object()}, {"restaurar", true}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["copia"], false);
  EXPECT_NE(prueba::leer(ajustes).find("ResolutionSizeX=2560\n"), std::string::npos);

  // The key exists in the file, but its value is the number 2 and not a text: the request is
  // refused with an error that names the parameter.
  const auto malo = invocar("graficos_guardar", {{"id", juego.id}, {"cambios", {{"FullscreenMode", 2}}}});
  ASSERT_FALSE(malo);
  EXPECT_NE(malo.error().find("cambios"), std::string::npos);
}

TEST_F(ComandosEditor, JuegoSinAjustesYJuegoEnMarcha) {
  const auto r = invocar("graficos_ajustes", {{"id", sin_ajustes.id}});
  ASSERT_TRUE(r) << r.error();
  // For the editor, a game without settings is a successful null answer; only a save turns it into
  // an error.
  EXPECT_TRUE(r->is_null());
  EXPECT_EQ(invocar("graficos_guardar", {{"id", sin_ajustes.id}, {"cambios", {{"a", "b"}}}}).error(),
            "No se encuentran los ajustes del juego");

  const auto antes = prueba::leer(ajustes);
  fs::remove(ajustes);  // nothing may be looked at: not even a missing file is noticed
  rozovaz::fijar_juegos_en_marcha({.esta_jugando = [&](std::string_view id) { return id == juego.id; },
                                   .alguno = [] { return true; }});
  // Saving and restoring are both refused with the same message, since the game would overwrite
  // either on leaving.
  for (const bool restaurar : {false, true}) {
    const auto g = invocar("graficos_guardar", {{"id", juego.id}, {"cambios", json::Valor::object()}, {"restaurar", restaurar}});
    ASSERT_FALSE(g);
    EXPECT_EQ(g.error(), "Cierra el juego para cambiar sus ajustes (si no, los sobrescribiría al salir)");
  }
  // A write would have created the file again, and a copy would have created the folder of
  // originals.
  EXPECT_FALSE(fs::exists(ajustes));
  EXPECT_FALSE(fs::exists(*archivos::carpeta_datos() / "graficos_originales"));
  (void)antes;
}

}  // namespace
}  // namespace zidivur::graficos_editar
