// Deleting, showing and exporting copies through the command table, on real folders; the folder dialog is
// answered by the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "../ubicaciones/arbol.h"
#include "copias_prueba.h"
#include "nucleo/disco.h"
#include "nucleo/proceso.h"
#include "plataforma/dialogos.h"
#include "rozovaz/operaciones.h"

namespace zidivur::rozovaz {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using prueba::invocar;

// The names are sorted because a folder is listed in no fixed order. A folder that is missing or
// cannot be read gives an empty or shorter list instead of an exception, so an empty result does
// not prove that the folder exists.
std::vector<std::string> nombres(const fs::path& carpeta) {
  std::vector<std::string> r;
  std::error_code ec;
  for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec))
    r.push_back(it->path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

// Sets up three games and a copies folder, and stands in for the two outside parties: the cloud
// deletion, whose calls are recorded, and the folder dialog, which answers with elegida.
class ManejoDeCopias : public prueba::ConCopias {
 protected:
  // The copies folder is only named in the settings, not created.
  // MostrarRechazaLosNombresNoValidosAntesDeTocarNada relies on this when it checks that the
  // folder still does not exist.
  void SetUp() override {
    ConCopias::SetUp();
    copias = t / "copias";
    ASSERT_TRUE(
        ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) { a.carpeta = copias.string(); }));
    juego("steam:1", "Uno");
    juego("steam:2", "Dos");
    juego("sinlauncher:abc", "Suelto");
    // Each call is recorded as "id|folder|file". It arrives on another thread, hence the lock.
    fijar_borrado_en_nube([this](const std::string& id, const std::string& carpeta, const std::string& archivo) {
      std::lock_guard l(m_nube);
      nube.push_back(id + "|" + carpeta + "|" + archivo);
    });
    plataforma::fijar_respuesta_dialogos([this](const plataforma::PeticionDialogo& p) {
      titulo = p.titulo;
      return Resultado<std::optional<fs::path>>(elegida);
    });
  }
  // Both hooks hold a pointer to this fixture, so they are removed before it is destroyed.
  void TearDown() override {
    fijar_borrado_en_nube({});
    plataforma::fijar_respuesta_dialogos({});
    ConCopias::TearDown();
  }
  // Waits for the first call for up to 200 rounds of 5 ms, about a second, and returns a copy
  // taken under the lock. If no call comes the list is empty, and the caller's comparison fails
  // instead of hanging.
  std::vector<std::string> llamadas_nube() {
    // The cloud hand-off runs on a thread of its own.
    for (int i = 0; i < 200; ++i) {
      {
        // The inner block releases the lock before the sleep. Held through it, the lock would keep
        // out the very thread being waited for.
        std::lock_guard l(m_nube);
        if (!nube.empty())
          break;
      }
      std::this_thread::sleep_for(5ms);
    }
    std::lock_guard l(m_nube);
    return nube;
  }
  // Forgets the cache first, so the result is what was written to disk and not what memory says.
  ubicaciones::AjustesCopias releidas() {
    ubicaciones::olvidar_ajustes_copias();
    return ubicaciones::leer_ajustes_copias();
  }

  fs::path copias;
  // Empty means that the user closed the dialog without choosing.
  std::optional<fs::path> elegida;
  std::string titulo;
  std::mutex m_nube;
  std::vector<std::string> nube;
};

// Removing "a.zip" leaves the pin list of steam:1 empty, so its key goes too. The same save drops
// the empty list that steam:2 already had, and the map ends with no keys at all.
TEST_F(ManejoDeCopias, BorrarUnaCopiaFijadaQuitaSuFijacionYLasListasVacias) {
  prueba::arbol(copias, {"Uno/a.zip=1", "Uno/b.zip=2"});
  ASSERT_TRUE(ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) {
    a.fijadas["steam:1"] = {"a.zip"};
    a.fijadas["steam:2"] = {};
  }));
  const auto r = invocar("rozovaz_borrar", {{"id", "steam:1"}, {"archivo", "a.zip"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(nombres(copias / "Uno"), std::vector<std::string>{"b.zip"});
  EXPECT_TRUE(releidas().fijadas.empty());
  // The cloud is told the folder's name, "Uno", as well as the game's id.
  EXPECT_EQ(llamadas_nube(), std::vector<std::string>{"steam:1|Uno|a.zip"});
  EXPECT_EQ(eventos(), std::vector<std::string>{R"(rozovaz {"id":"steam:1"})"});
}

TEST_F(ManejoDeCopias, UnaCopiaQueNoSePuedeBorrarDejaTodoComoEstaba) {
  // "x.zip" is made a folder with something in it: the name is valid and exists, but it cannot be
  // deleted as a file.
  prueba::arbol(copias, {"Uno/x.zip/dentro=1"});
  ASSERT_TRUE(
      ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) { a.fijadas["steam:1"] = {"x.zip"}; }));
  struct Caso {
    std::string id, archivo, mensaje;
  };
  // The first case fails at the deletion itself and passes on the system's text. The other three
  // are stopped earlier, by the missing file, the forbidden name and the unknown game.
  const Caso casos[] = {
      {"steam:1", "x.zip", "Is a directory"},
      {"steam:1", "no.zip", "Esa copia ya no existe"},
      {"steam:1", "../x.zip", "Copia no válida"},
      {"steam:9", "x.zip", "No se encuentra el juego steam:9"},
  };
  for (const auto& c : casos) {
    const auto r = invocar("rozovaz_borrar", {{"id", c.id}, {"archivo", c.archivo}});
    ASSERT_FALSE(r) << c.archivo;
    EXPECT_EQ(r.error(), c.mensaje);
  }
  // A wrong hand-off to the cloud would arrive late, on its own thread, so the test gives it 50 ms
  // to appear.
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(nube.empty());
  EXPECT_EQ(releidas().fijadas.at("steam:1"), std::vector<std::string>{"x.zip"});
  EXPECT_TRUE(eventos().empty());
}

// The deletion waits for a running operation (a restore may hold this copy as its safety copy), on the
// blocking pool: other commands still answer meanwhile.
TEST_F(ManejoDeCopias, BorrarEsperaALaOperacionEnCursoSinPararLosComandos) {
  prueba::arbol(copias, {"Uno/a.zip=1"});
  // The test holds the operations lock itself, in the place of a running restore.
  std::unique_lock operacion(bloqueo_operaciones());
  std::atomic<bool> respondido{false};
  std::thread borrado([&] {
    EXPECT_TRUE(invocar("rozovaz_borrar", {{"id", "steam:1"}, {"archivo", "a.zip"}}));
    // Set only after the command has returned, so while it is false the deletion has not been
    // answered.
    respondido = true;
  });
  EXPECT_TRUE(invocar("rozovaz_estado"));  // the commands' serial worker is free
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(respondido.load());
  EXPECT_TRUE(fs::exists(copias / "Uno/a.zip"));
  // The lock has to be released before the join: the deleting thread is waiting for it, and the
  // join would never end.
  operacion.unlock();
  borrado.join();
  EXPECT_FALSE(fs::exists(copias / "Uno/a.zip"));
}

// After a deletion, a pin that cannot be written is a line on standard error, not a failed deletion.
TEST_F(ManejoDeCopias, UnaFijacionQueNoSeGuardaNoHaceFallarElBorrado) {
  prueba::arbol(copias, {"Uno/a.zip=1"});
  ASSERT_TRUE(
      ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) { a.fijadas["steam:1"] = {"a.zip"}; }));
  // The settings' write fails at its flush.
  disco::instalar_decorador({.averias = {{disco::Llamada::sincronizar, 1, EIO}}});
  testing::internal::CaptureStderr();
  const auto r = invocar("rozovaz_borrar", {{"id", "steam:1"}, {"archivo", "a.zip"}});
  const auto err = testing::internal::GetCapturedStderr();
  disco::quitar_decorador();
  // By the time the pin fails to save, the copy is already gone. Reporting an error would be wrong
  // about the file, so the command succeeds, says so on standard error, and still sends the event
  // that makes listeners refresh.
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(fs::exists(copias / "Uno/a.zip"));
  EXPECT_NE(err.find("[saveqor] "), std::string::npos) << err;
  EXPECT_EQ(eventos(), std::vector<std::string>{R"(rozovaz {"id":"steam:1"})"});
}

TEST_F(ManejoDeCopias, MostrarRechazaLosNombresNoValidosAntesDeTocarNada) {
  // "x..zip" fails for its double dot, "x.ZIP" for its capitals, and ".zi" and the empty name are
  // shorter than the ending that is looked for.
  for (const char* nombre : {"a/b.zip", "a\\b.zip", "x..zip", "x.ZIP", "", "zip", ".zi"}) {
    const auto r = invocar("rozovaz_mostrar_copia", {{"id", "steam:1"}, {"archivo", nombre}});
    ASSERT_FALSE(r) << nombre;
    EXPECT_EQ(r.error(), "Copia no válida") << nombre;
  }
  // The name is checked before any path is built or folder created.
  EXPECT_FALSE(fs::exists(copias));
  // A good name without its file: the path's own error.
  const auto r = invocar("rozovaz_mostrar_copia", {{"id", "steam:1"}, {"archivo", "nada.zip"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory");
}

// --- Export ---

class Exportar : public ManejoDeCopias {
 protected:
  void SetUp() override {
    ManejoDeCopias::SetUp();
    // The text after each "=" is the file's content, and its length matters to the byte count
    // checked later. The tree mixes in what an export must pass over: a text file beside the
    // copies, an empty folder, and a folder without archives.
    prueba::arbol(copias, {"Uno/2026-01-01 10-00-00 al cerrar.zip=uno-viejo",
                           "Uno/2026-01-02 10-00-00 manual.zip=uno-nuevo",
                           "Uno/2026-01-03 10-00-00 antes de restaurar.zip=seguridad", "Uno/notas.txt=x",
                           "Dos/2026-02-01 10-00-00 antes de restaurar.zip=s", "Suelto/2026-03-01 10-00-00 manual.zip=suelto",
                           "Vacio/", "Sin zip/leeme.txt=x",
                           // A folder no game's name gives today (names are trimmed): listed as found.
                           "Espacio /2026-04-01 10-00-00 manual.zip=espacio"});
    elegida = t / "destino";
    fs::create_directories(*elegida);
  }
  // The name carries the local date, so two exports on one day go to the same folder.
  fs::path carpeta_del_dia() const {
    char d[16];
    const std::time_t ahora = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&ahora, &tm);
    std::strftime(d, sizeof d, "%Y-%m-%d", &tm);
    return *elegida / (std::string("Corvalen ZidiVur - Copias ") + d);
  }
  Resultado<json::Valor> exportar(const std::string& modo, std::optional<std::string> id = std::nullopt) {
    json::Valor args = {{"modo", modo}};
    // Without an id the key is left out altogether, instead of being sent as null.
    if (id)
      args["id"] = *id;
    return invocar("rozovaz_exportar", args);
  }
};

TEST_F(Exportar, CadaModoLlevaSusCopias) {
  struct Caso {
    std::string modo;
    std::optional<std::string> id;
    std::vector<std::string> carpetas;  // game folders exported
    std::uint64_t copias;
  };
  // "todas" counts 3 in Uno and 1 each in Dos, Espacio and Suelto, which makes 6, safety copies
  // included. "ultimas" takes one for each folder, and Dos drops out because all it has is a
  // safety copy. "sueltos" takes only the game whose id starts with "sinlauncher:".
  const Caso casos[] = {
      {"todas", std::nullopt, {"Dos", "Espacio ", "Suelto", "Uno"}, 6},
      {"ultimas", std::nullopt, {"Espacio ", "Suelto", "Uno"}, 3},
      {"sueltos", std::nullopt, {"Suelto"}, 1},
      {"juego", "steam:1", {"Uno"}, 3},
  };
  for (const auto& c : casos) {
    // The destination is emptied between cases. The day's folder would otherwise still hold the
    // folders of the mode before.
    fs::remove_all(*elegida / "");
    fs::create_directories(*elegida);
    const auto r = exportar(c.modo, c.id);
    ASSERT_TRUE(r) << c.modo << ": " << r.error();
    EXPECT_EQ((*r)["copias"], c.copias) << c.modo;
    EXPECT_EQ((*r)["carpeta"], carpeta_del_dia().string());
    EXPECT_EQ(nombres(carpeta_del_dia()), c.carpetas) << c.modo;
    // "ultimas" passes over the safety copy and takes the newest other one.
    if (c.modo == "ultimas") {
      EXPECT_EQ(nombres(carpeta_del_dia() / "Uno"), std::vector<std::string>{"2026-01-02 10-00-00 manual.zip"});
    }
  }
  EXPECT_EQ(titulo, "¿Dónde copio las copias de tus partidas?");
}

// The second export covers one game only. It replaces that game's files, leaves the other folders
// from the first one in place, and reports just its own 3 copies.
TEST_F(Exportar, ElMismoDiaDosVecesSobrescribeYCuentaSoloLoSuyo) {
  ASSERT_TRUE(exportar("todas"));
  prueba::escribir(copias / "Uno/2026-01-02 10-00-00 manual.zip", "cambiada");
  const auto r = exportar("juego", "steam:1");
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["copias"], 3u);
  // The sizes are those of "uno-viejo" (9), "cambiada" (8) and "seguridad" (9), 26 bytes in all.
  EXPECT_EQ((*r)["bytes"], 9u + 8u + 9u);
  EXPECT_EQ(prueba::leer(carpeta_del_dia() / "Uno/2026-01-02 10-00-00 manual.zip"), "cambiada");
  EXPECT_EQ(nombres(carpeta_del_dia()), (std::vector<std::string>{"Dos", "Espacio ", "Suelto", "Uno"}));
}

TEST_F(Exportar, LosCasosSinNadaQueLlevar) {
  struct Caso {
    std::string modo;
    std::optional<std::string> id;
    std::string mensaje;
  };
  // Leaving out the id and giving an unknown one are the same mistake to the user, so they share a
  // message. A known game without copies gets another.
  const Caso casos[] = {
      {"juego", std::nullopt, "Elige un juego"},
      {"juego", "steam:9", "Elige un juego"},
      {"juego", "steam:2", "No hay copias que llevar"},  // a game without a folder of copies
  };
  fs::remove_all(copias / "Dos");
  for (const auto& c : casos) {
    const auto r = exportar(c.modo, c.id);
    ASSERT_FALSE(r) << c.modo;
    EXPECT_EQ(r.error(), c.mensaje);
  }
  fs::remove_all(copias);
  // The copies folder exists but holds no archive, which is answered like a game without copies.
  fs::create_directories(copias / "Vacio");
  auto r = exportar("todas");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No hay copias que llevar");
  // Closing the dialog: null, nothing created.
  fs::remove_all(*elegida);
  // The destination was removed just above, so if a cancelled export created anything there, it
  // would show.
  elegida.reset();
  r = exportar("todas");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->is_null());
  EXPECT_FALSE(fs::exists(t / "destino"));
}

// The child half of the full-drive case: runs inside its own user and mount namespaces, where the target
// is a 64 KiB tmpfs.
TEST(ExportarHijo, DISABLED_ExportaAUnTmpfsLleno) {
  // The parent test passes the mount point in this variable. On its own, without it, the test
  // stops here, which is one reason for the DISABLED_ prefix.
  const char* destino = std::getenv("ZIDIVUR_PRUEBA_TMPFS");
  ASSERT_TRUE(destino);
  // The source copies live in this folder, outside the small tmpfs, so only the exported files use
  // up its space.
  prueba::CarpetaTemporal t;
  prueba::Variable home{"HOME", (t / "casa").string()};
  prueba::Variable xdg{"XDG_DATA_HOME", (t / "datos").string()};
  ubicaciones::olvidar_ajustes_copias();
  const auto copias = t / "copias";
  ASSERT_TRUE(
      ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) { a.carpeta = copias.string(); }));
  // Newest first: the small archive is copied, then the large one fills the drive.
  prueba::arbol(copias, {"Uno/2026-01-02 10-00-00 manual.zip=pequeña"});
  // 200 KiB cannot fit in 64 KiB, so the copy of this archive has to fail partway.
  prueba::escribir(copias / "Uno/2026-01-01 10-00-00 manual.zip", std::string(200 * 1024, 'x'));
  static tiendas::Biblioteca b;
  tiendas::Juego j;
  j.id = "steam:1";
  j.nombre = "Uno";
  (void)b.con([&](auto& m) { m[j.id] = j; });
  comandos::registrar_estado(b);
  registrar_comandos();
  plataforma::fijar_respuesta_dialogos(
      [&](const plataforma::PeticionDialogo&) { return Resultado<std::optional<fs::path>>(fs::path(destino)); });
  const auto r = invocar("rozovaz_exportar", {{"modo", "todas"}});
  // The parent looks for the word RESULTADO to know that the child got this far, and reads the
  // outcome after it.
  std::printf("RESULTADO %s\n", r ? json::compacto(*r).c_str() : r.error().c_str());
  // _Exit is not bound to flush standard output, so the line has to be pushed out first.
  std::fflush(stdout);
  std::_Exit(0);
}

TEST_F(Exportar, UnDestinoLlenoNoDejaArchivosCortados) {
  const auto montaje = t / "lleno";
  fs::create_directories(montaje);
  // The child is this same test program, found through its own link in /proc.
  const std::string programa = fs::read_symlink("/proc/self/exe").string();
  // unshare -Urm gives the child its own user and mount namespaces, with the caller mapped to
  // root, so it can mount without real privileges. Inside sh -c, $0 is the mount point and $1 the
  // program. The listing has to run in the same shell, because the tmpfs is visible only inside
  // that namespace. Code 77 marks a mount that was refused.
  proceso::Orden orden{
      .argumentos = {"unshare", "-Urm", "sh", "-c",
                     "mount -t tmpfs -o size=64k none \"$0\" || exit 77; \"$1\" "
                     "--gtest_filter=ExportarHijo.DISABLED_ExportaAUnTmpfsLleno --gtest_also_run_disabled_tests; "
                     "echo; ls -R \"$0\"",
                     montaje.string(), programa},
      .limite = std::chrono::seconds(60),
      .entorno = {{"ZIDIVUR_PRUEBA_TMPFS", montaje.string()}}};
  const auto salida = proceso::ejecutar(orden);
  ASSERT_TRUE(salida.has_value());
  // A machine that forbids the namespaces or the mount skips the test. Without RESULTADO the
  // export never ran, so there is nothing to judge.
  if (salida->codigo == 77 || salida->salida.find("RESULTADO") == std::string::npos)
    GTEST_SKIP() << "no se puede montar un tmpfs aquí: " << salida->error;
  EXPECT_NE(salida->salida.find("RESULTADO No space left on device"), std::string::npos) << salida->salida;
  // The small archive is there under its name, the large one under no name at all.
  const auto listado = salida->salida.substr(salida->salida.find("RESULTADO"));
  // The search starts at RESULTADO, so only the outcome and the listing after it are examined, not
  // what the test program printed before.
  EXPECT_NE(listado.find("2026-01-02 10-00-00 manual.zip"), std::string::npos) << listado;
  EXPECT_EQ(listado.find("2026-01-01"), std::string::npos) << listado;
  // The cut archive must be gone under its temporary name too, and not just missing under its
  // final one.
  EXPECT_EQ(listado.find(".parcial"), std::string::npos) << listado;
}

}  // namespace
}  // namespace zidivur::rozovaz
