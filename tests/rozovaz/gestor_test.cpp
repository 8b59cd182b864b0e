// Showing a copy in the file manager: a fake file manager on a private session bus (dbus-run-session)
// receives the canonical path of the copy.
#include <gtest/gtest.h>

#include "../comun/gestor_falso.h"
#include "../ubicaciones/arbol.h"
#include "copias_prueba.h"

namespace zidivur::rozovaz {
namespace {
namespace fs = std::filesystem;
using prueba::invocar;

class MostrarHijo : public prueba::ConCopias {};

// The child half: runs on its own session bus.
TEST_F(MostrarHijo, DISABLED_MuestraEnElGestor) {
  fs::create_directories(t / "real/Uno");
  prueba::escribir(t / "real/Uno/a.zip", "z");
  fs::create_directory_symlink(t / "real", t / "enlace");
  ASSERT_TRUE(ubicaciones::modificar_ajustes_copias(
      [&](ubicaciones::AjustesCopias& a) { a.carpeta = (t / "enlace").string(); }));
  juego("steam:1", "Uno");
  const auto sin_gestor = invocar("rozovaz_mostrar_copia", {{"id", "steam:1"}, {"archivo", "a.zip"}});
  std::printf("SIN_GESTOR %s\n", sin_gestor ? "ok" : sin_gestor.error().c_str());
  prueba::GestorFalso gestor;
  const auto con_gestor = invocar("rozovaz_mostrar_copia", {{"id", "steam:1"}, {"archivo", "a.zip"}});
  std::printf("CON_GESTOR %s\n", con_gestor ? "ok" : con_gestor.error().c_str());
  for (const auto& u : gestor.uris())
    std::printf("URI %s\n", u.c_str());
  std::printf("ESPERADA file://%s\n", fs::canonical(t / "real/Uno/a.zip").c_str());
  std::fflush(stdout);
}

TEST(GestorDeArchivos, LaCopiaLlegaAlGestorComoRutaCanonica) {
  const std::string salida = prueba::salida_en_bus_propio("MostrarHijo.DISABLED_MuestraEnElGestor");
  const auto linea = [&](const std::string& marca) { return prueba::linea_marcada(salida, marca); };
  // Nobody owns the name: the bus's own text, without the remote error's name.
  EXPECT_NE(linea("SIN_GESTOR"), "ok");
  EXPECT_NE(linea("SIN_GESTOR"), "(falta)");
  EXPECT_EQ(linea("SIN_GESTOR").find("GDBus.Error"), std::string::npos) << linea("SIN_GESTOR");
  EXPECT_EQ(linea("CON_GESTOR"), "ok");
  EXPECT_EQ(linea("URI"), linea("ESPERADA"));
}

}  // namespace
}  // namespace zidivur::rozovaz
