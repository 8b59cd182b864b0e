// DiskQor's commands through the command table: the guard that keeps them inside the libraries, the stop's
// routing, and the reveal of a file against a file manager on a private session bus.
#include "disco/comandos.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "../comandos/invocar.h"
#include "../comun/gestor_falso.h"
#include "../nucleo/temporal.h"
#include "comandos/comandos.h"
#include "disco/medida/medir.h"
#include "tiendas/comandos.h"

namespace zidivur::discos {
namespace {
namespace fs = std::filesystem;
using tiendas::Juego;
using tiendas::Tienda;

// Drives the disk commands by name through the command table and checks their replies, and tests
// the path guard directly on real folders and links. The fixture registers the commands over one
// shared library of games, which poner refills, with the data home and /proc inside a temporary
// folder. One test holds the walkers inside an environment callback so that a stop lands while
// they run. The last two tests are a pair: the parent starts the disabled one on its own session
// bus and reads the marked lines it prints.
Juego juego(const std::string& id, const fs::path& carpeta) {
  return Juego{.id = id, .tienda = Tienda::steam, .carpeta = carpeta.string(), .instalado = true};
}

TEST(GuardaBiblioteca, SoloDentroDeUnaBibliotecaOUnJuegoEnlazado) {
  prueba::CarpetaTemporal t;
  const auto lib = t / "Juegos";
  fs::create_directories(lib / "Uno/datos");
  fs::create_directories(t / "Juegos2/x");
  fs::create_directories(t / "otro_disco/Dos/datos");
  fs::create_directories(t / "fuera");
  // The second game is recorded by this link's path, yet its files are in another tree. The guard
  // therefore has to accept both lib/Dos/datos and the link's target, otrodisco/Dos.
  fs::create_directory_symlink(t / "otro_disco/Dos", lib / "Dos");
  // By its text this path is inside a game, but it resolves to a folder outside every library, so
  // a comparison of path text alone would let it through.
  fs::create_directory_symlink(t / "fuera", lib / "Uno/salida");
  prueba::escribir(lib / "Uno/datos/f", "x");
  const std::vector<Juego> juegos{juego("s:1", lib / "Uno"), juego("s:2", lib / "Dos")};
  struct Caso {
    fs::path ruta;
    bool dentro;
    const char* que;
  };
  // Joining an fs::path does not normalise it, so the rows with ".." reach the guard exactly as
  // written.
  const std::vector<Caso> casos = {
      {lib, true, "the library folder itself"},
      {lib / "Uno/datos/f", true, "a file inside"},
      {lib / "Dos/datos", true, "a game linked to another disk"},
      {t / "otro_disco/Dos", true, "that game's own folder"},
      {lib.string() + "/", true, "a trailing slash"},
      {t / "juegos/Uno", false, "other letter case names another folder here"},
      {lib.string() + "\\Uno", false, "a backslash is part of a name here"},
      {lib / "Uno/../Uno", false, "a .. that comes back in"},
      {lib / "Uno/..", false, "a .. at the end"},
      {t / "Juegos2/x", false, "a sibling whose name begins with the library's"},
      {lib / "Uno/salida", false, "a link out of the library"},
      {t / "otro_disco", false, "the linked game's parent"},
      {lib / "no_esta", false, "nothing there"},
      {"", false, "empty"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(es_de_biblioteca(juegos, c.ruta.string()), c.dentro) << c.que << ": " << c.ruta;
}

class ComandosDisco : public ::testing::Test {
 protected:
  prueba::CarpetaTemporal t;
  // Built from t, so t must stay declared above it: members are initialised in declaration order.
  prueba::Variable xdg{"XDG_DATA_HOME", (t / "datos").string()};
  prueba::Variable proc{"ZIDIVUR_RAIZ_PROC", (t / "proc").string()};
  // Static, so it outlives each test; SetUp empties it with poner({}) to drop the games the
  // previous test put in.
  static inline tiendas::Biblioteca b;
  void SetUp() override {
    fs::create_directories(t / "proc/self");
    prueba::escribir(t / "proc/self/mounts", "");
    fijar_entorno_disco({.juego_en_curso = {}, .prueba_lab_en_curso = {}, .emitir = [](auto, const auto&) {}});
    poner({});
    comandos::registrar_estado(b);
    registrar_comandos();
  }
  void TearDown() override {
    comandos::olvidar_comandos();
    fijar_entorno_disco({});
  }
  // Replaces the whole set of games under the library's lock. A failed ASSERT leaves this helper
  // but not the test that called it.
  void poner(const std::vector<Juego>& juegos) {
    auto g = b.bloquear();
    ASSERT_TRUE(g);
    (*g)->clear();
    for (const auto& j : juegos)
      (*g)->emplace(j.id, j);
  }
};

TEST_F(ComandosDisco, EstadoMedirYDentro) {
  const auto lib = t / "lib";
  fs::create_directories(lib / "A");
  prueba::escribir(lib / "A/f", "12345");
  poner({juego("s:1", lib / "A")});
  auto e = prueba::invocar("diskqor_estado");
  ASSERT_TRUE(e) << e.error();
  // The state command reports a game without a cached measure as null rather than as zero bytes.
  EXPECT_EQ((*e)["bibliotecas"][0]["juegos"][0]["medida"], nullptr);
  // A stop asked while nothing runs does not stop the next run.
  ASSERT_TRUE(prueba::invocar("diskqor_parar"));
  e = prueba::invocar("diskqor_medir");
  ASSERT_TRUE(e) << e.error();
  // The figure comes from the one file in A, whose text "12345" has five bytes.
  EXPECT_EQ((*e)["bibliotecas"][0]["juegos"][0]["medida"]["bytes"], 5);
  EXPECT_EQ((*e)["midiendo"], false);
  const auto d = prueba::invocar("diskqor_dentro", {{"ruta", (lib / "A").string()}});
  ASSERT_TRUE(d) << d.error();
  // Comparing the compact text fixes the order of the keys as well as the values. The room on disk
  // depends on the filesystem, so that number is taken from the reply itself.
  EXPECT_EQ(json::compacto((*d)[0]), R"({"ruta":")" + (lib / "A/f").string() +
                                         R"(","nombre":"f","carpeta":false,"bytes":5,"en_disco":)" +
                                         std::to_string((*d)[0]["en_disco"].get<std::uint64_t>()) + R"(,"archivos":1})");
  // The temporary folder is the library's parent, so both commands must refuse it, and with the
  // same text.
  for (const char* c : {"diskqor_dentro", "diskqor_abrir"}) {
    const auto r = prueba::invocar(c, {{"ruta", t.ruta().string()}});
    ASSERT_FALSE(r) << c;
    EXPECT_EQ(r.error(), "Esa carpeta no es de una biblioteca de juegos");
  }
}

TEST_F(ComandosDisco, PararVaAlDesgloseOALaCorrida) {
  const auto lib = t / "lib";
  for (const char* c : {"A", "B"})
    fs::create_directories(lib / c / "x");
  poner({juego("s:1", lib / "A"), juego("s:2", lib / "B")});
  // Each walk waits for the test at its first folder, and the test asks to stop the other kind first.
  std::mutex m;
  std::condition_variable cv;
  int esperando = 0;
  bool soltar = false;
  fijar_entorno_disco({.juego_en_curso =
                           [&] {
                             // Runs on the walking threads. It counts the arrival, wakes the test
                             // and blocks until soltar; the false it then returns lets the walk go
                             // on to meet the stop.
                             std::unique_lock l(m);
                             ++esperando;
                             cv.notify_all();
                             cv.wait(l, [&] { return soltar; });
                             return false;
                           },
                       .prueba_lab_en_curso = {},
                       .emitir = [](auto, const auto&) {}});
  // Waits until a walker is inside the callback, sends the stop, and lets the walkers go only
  // afterwards. Releasing first would let a walk this small finish before the stop arrived.
  const auto esperar_y_parar = [&](const json::Valor& args) {
    {
      std::unique_lock l(m);
      cv.wait(l, [&] { return esperando >= 1; });
    }
    ASSERT_TRUE(prueba::invocar("diskqor_parar", args));
    std::lock_guard l(m);
    soltar = true;
    cv.notify_all();
  };
  // The breakdown stops on "dentro": its one folder gives no row.
  Resultado<json::Valor> d = fallo("");
  std::thread h([&] { d = prueba::invocar("diskqor_dentro", {{"ruta", lib.string()}}); });
  esperar_y_parar({{"dentro", true}});
  h.join();
  ASSERT_TRUE(d) << d.error();
  // lib holds two folders, so a complete breakdown would have two rows. A stopped one is still a
  // success, with fewer.
  EXPECT_LT(d->size(), 2u);
  // The run stops without it: nothing measured is cached.
  {
    // Without this reset the helper would see the old count and send its stop before the run had
    // begun, and a stop sent while nothing runs has no effect on the next run.
    std::lock_guard l(m);
    esperando = 0;
    soltar = false;
  }
  Resultado<json::Valor> r = fallo("");
  std::thread h2([&] { r = prueba::invocar("diskqor_medir"); });
  esperar_y_parar({{"dentro", false}});
  h2.join();
  ASSERT_TRUE(r) << r.error();
  // The stopped run also returns a normal state, and the first game still has no measure.
  EXPECT_EQ((*r)["bibliotecas"][0]["juegos"][0]["medida"], nullptr);
}

// The child half: runs on its own session bus.
TEST_F(ComandosDisco, DISABLED_MuestraElArchivo) {
  const auto lib = t / "lib";
  fs::create_directories(lib / "A");
  prueba::escribir(lib / "A/juego.exe", "x");
  poner({juego("s:1", lib / "A")});
  // Called before the fake manager exists, so this is the case in which nobody on the private bus
  // answers.
  const auto sin_gestor = prueba::invocar("diskqor_abrir", {{"ruta", (lib / "A/juego.exe").string()}});
  std::printf("SIN_GESTOR %s\n", sin_gestor ? "ok" : sin_gestor.error().c_str());
  prueba::GestorFalso gestor;
  const auto con_gestor = prueba::invocar("diskqor_abrir", {{"ruta", (lib / "A/juego.exe").string()}});
  std::printf("CON_GESTOR %s\n", con_gestor ? "ok" : con_gestor.error().c_str());
  for (const auto& u : gestor.uris())
    std::printf("URI %s\n", u.c_str());
  // The child prints the address it expects because the temporary path is known only in its own
  // process.
  std::printf("ESPERADA file://%s\n", (lib / "A/juego.exe").c_str());
  // Output to a pipe is buffered in blocks, so it is pushed out here rather than left to the end
  // of the process.
  std::fflush(stdout);
}

TEST(AbrirEnGestor, UnArchivoSeMuestraSeleccionadoYUnFalloDaSuTexto) {
  const std::string salida = prueba::salida_en_bus_propio("ComandosDisco.DISABLED_MuestraElArchivo");
  const auto linea = [&](const std::string& marca) { return prueba::linea_marcada(salida, marca); };
  EXPECT_NE(linea("SIN_GESTOR"), "ok");
  // Ruling out "(falta)" as well keeps the check above from passing on that word in place of an
  // error text.
  EXPECT_NE(linea("SIN_GESTOR"), "(falta)");
  EXPECT_EQ(linea("CON_GESTOR"), "ok");
  EXPECT_EQ(linea("URI"), linea("ESPERADA"));
}

}  // namespace
}  // namespace zidivur::discos
