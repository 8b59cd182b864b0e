/*
 * Checks how games without a launcher are handled: the id made from a path, the game's root
 * folder, the saved list of games and folders, the search through those folders, and the games
 * folders on mounted drives. The fixture points XDG_DATA_HOME at a temporary folder, so adding and
 * removing go through a real sin_launcher.json there. The list is also remembered in memory, so a
 * test that wants the file itself to answer calls sueltos_olvidar_cache before reading. The search
 * and mount tests need no saved file: they pass a SinLauncher built by hand.
 */
#include "tiendas/sin_launcher.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "../nucleo/temporal.h"
#include "nucleo/tr.h"

namespace zidivur::tiendas {
namespace {
namespace fs = std::filesystem;

// A game folder's main executable, for the search: the one ".exe" directly inside.
std::optional<fs::path> unico_exe(const fs::path& carpeta) {
  // The error_code overloads keep a missing or unreadable folder from throwing: the loop ends and
  // the answer is nullopt. With several programs the first in directory order wins.
  std::error_code ec;
  for (fs::directory_iterator it(carpeta, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->path().extension() == ".exe")
      return it->path();
  return std::nullopt;
}

// Parents are made first, so a test can name a deep path in one call. The content is two bytes, so
// whatever accepts such a file looks at its path and not at a whole program.
void crear_archivo(const fs::path& p) {
  fs::create_directories(p.parent_path());
  prueba::escribir(p, "MZ");
}

class SinLauncherPrueba : public testing::Test {
 protected:
  // The remembered list would outlive one test's folder. Dropping it before and after makes each
  // test start from its own disk and leave nothing to the next.
  void SetUp() override { sueltos_olvidar_cache(); }
  void TearDown() override { sueltos_olvidar_cache(); }
  fs::path archivo() const { return t / "com.corvalen.zidivur" / "sin_launcher.json"; }

  // Must stay above xdg, whose initialiser reads this folder's path: members are built in
  // declaration order.
  prueba::CarpetaTemporal t;
  prueba::Variable xdg{"XDG_DATA_HOME", t.ruta().string()};
};

TEST(IdSinLauncher, EsElResumenDeLaRutaEnMinusculas) {
  struct Caso {
    std::string_view ruta;
    std::string_view id;
  };
  // The ids are written out, not computed, so a change in the hash or in the lowering of letters
  // shows here. Ids are saved in the list, and old entries would stop matching.
  const Caso casos[] = {
      {"C:/Games/Foo.exe", "sinlauncher:1e16b73138cd"},
      {"c:/games/foo.exe", "sinlauncher:1e16b73138cd"},  // letter case does not make another game
      {"/juegos/ÁRBOL/juego.exe", "sinlauncher:9ffaad773177"},  // Unicode lower case, not ASCII only
  };
  for (const auto& c : casos)
    EXPECT_EQ(id_sin_launcher(c.ruta), c.id) << c.ruta;
}

TEST(CarpetaRaizJuego, SubeLasCarpetasDeCompilacionYLaDeUnreal) {
  prueba::CarpetaTemporal t;
  // Unlike the other paths of the table, this layout has to be on disk: the Engine folder next to
  // the inner Lyra is what marks the outer one as the root. The executable itself is never
  // created.
  fs::create_directories(t / "Juegos/Lyra/Engine");
  fs::create_directories(t / "Juegos/Lyra/Lyra/Binaries/Win64");
  struct Caso {
    fs::path exe;
    // When given, a folder above with this name is the root, whatever the letter case: "a" takes
    // /j/A/B/juego.exe up to /j/A although B is no build folder.
    std::optional<std::string_view> nombre;
    fs::path raiz;
  };
  // Without a name only build folders are climbed: from /j/Celeste/bin/x64 the steps are x64, then
  // bin, and Celeste stays.
  const Caso casos[] = {
      {"/j/Celeste/bin/x64/Celeste.exe", std::nullopt, "/j/Celeste"},
      {"/j/Celeste/Celeste.exe", std::nullopt, "/j/Celeste"},
      {"/bin/juego.exe", std::nullopt, "/bin"},  // never climbs to the root
      {"/j/Celeste/bin/x64/Celeste.exe", "CELESTE", "/j/Celeste"},
      {"/j/A/B/juego.exe", "a", "/j/A"},
      {t / "Juegos/Lyra/Lyra/Binaries/Win64/Lyra.exe", std::nullopt, t / "Juegos/Lyra"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(carpeta_raiz_juego(c.exe, c.nombre), c.raiz) << c.exe;
}

TEST_F(SinLauncherPrueba, DosHilosQueAnadenJuegosALaVezGuardanTodos) {
  constexpr int por_hilo = 25;
  // Adding demands an existing .exe, so all fifty files are made before the threads start. The
  // paths differ, so none counts as a repeat.
  for (int h = 0; h < 2; ++h)
    for (int i = 0; i < por_hilo; ++i)
      crear_archivo(t / ("j" + std::to_string(h)) / ("Juego " + std::to_string(i)) / "juego.exe");
  // Releases both threads together, so that their read, change and write of the same list overlap.
  std::barrier salida(2);
  auto anadir = [&](int h) {
    salida.arrive_and_wait();
    for (int i = 0; i < por_hilo; ++i)
      EXPECT_TRUE(anadir_juego_suelto(t / ("j" + std::to_string(h)) / ("Juego " + std::to_string(i)) / "juego.exe"));
  };
  std::thread a(anadir, 0), b(anadir, 1);
  a.join();
  b.join();
  // The count must come from the file: a thread that wrote over the other's entries would leave
  // fewer than fifty there.
  sueltos_olvidar_cache();
  EXPECT_EQ(leer_sin_launcher().juegos.size(), 2u * por_hilo);
}

TEST_F(SinLauncherPrueba, UnaEscrituraFallidaSeInformaYNoQuedaEnMemoria) {
  crear_archivo(t / "juegos/Celeste/Celeste.exe");
  fs::create_directories(t / "juegos/Otra");
  // Reading now puts an empty list in memory, so the last check can tell whether a failed change
  // stayed in it.
  ASSERT_TRUE(leer_sin_launcher().juegos.empty());
  // The data folder's place is taken by a file: no write can succeed there, not even as root.
  fs::remove_all(t / "com.corvalen.zidivur");
  prueba::escribir(t / "com.corvalen.zidivur", "");
  const std::string mensaje(tr("No se pudieron guardar los cambios en el disco."));
  EXPECT_EQ(anadir_juego_suelto(t / "juegos/Celeste/Celeste.exe").error(), mensaje);
  EXPECT_EQ(anadir_carpeta_suelta(t / "juegos/Otra").error(), mensaje);
  // Otra was not stored, yet removing it still reports the failed save instead of passing quietly.
  EXPECT_EQ(sueltos_quitar_carpeta((t / "juegos/Otra").string()).error(), mensaje);
  EXPECT_EQ(leer_sin_launcher(), SinLauncher{});
}

TEST_F(SinLauncherPrueba, AnadirUnJuegoComparaSinMayusculasYExigeUnExe) {
  crear_archivo(t / "j/Celeste/Celeste.EXE");
  crear_archivo(t / "j/Celeste/Leeme.txt");
  crear_archivo(t / "j/Celeste/sin_extension");
  crear_archivo(t / "j/Celeste/Editor.exe");
  EXPECT_EQ(anadir_juego_suelto(t / "j/Celeste/Celeste.EXE"), Anadido::anadido);
  // The same program written with other capitals is the same entry.
  auto otra = (t / "j/Celeste/Celeste.EXE").string();
  // "Celeste.EXE" has eleven characters, so only the file name changes and the folders keep their
  // letters.
  otra.replace(otra.size() - 11, 11, "CELESTE.exe");
  EXPECT_EQ(anadir_juego_suelto(otra).error(), tr("Elige el archivo .exe del juego"));  // does not exist here
  EXPECT_EQ(anadir_juego_suelto(t / "j/Celeste/Celeste.EXE"), Anadido::ya_estaba);
  // Two programs of one folder are two games.
  EXPECT_EQ(anadir_juego_suelto(t / "j/Celeste/Editor.exe"), Anadido::anadido);
  // Wrong extension, no extension, a directory and a missing file all get the same message.
  for (const auto* malo : {"j/Celeste/Leeme.txt", "j/Celeste/sin_extension", "j/Celeste", "j/no-existe.exe"})
    EXPECT_EQ(anadir_juego_suelto(t / malo).error(), tr("Elige el archivo .exe del juego")) << malo;

  const auto s = leer_sin_launcher();
  // Neither the repeat nor the refused paths left an entry.
  ASSERT_EQ(s.juegos.size(), 2u);
  EXPECT_EQ(s.juegos[0].nombre, "Celeste");
  EXPECT_EQ(s.juegos[0].id, id_sin_launcher((t / "j/Celeste/Celeste.EXE").string()));
  EXPECT_NE(s.juegos[0].id, s.juegos[1].id);
  // Written pretty, in its order, without an empty store tag.
  const auto texto = prueba::leer(archivo());
  EXPECT_TRUE(texto.starts_with("{\n  \"juegos\": [\n    {\n      \"id\": \"sinlauncher:")) << texto;
  EXPECT_EQ(texto.find("tienda"), std::string::npos);
  EXPECT_NE(texto.find("\"carpetas\": []"), std::string::npos);
}

TEST_F(SinLauncherPrueba, AnadirUnaCarpetaLaSacaDeQuitadasUnaVez) {
  fs::create_directories(t / "Mis Juegos");
  prueba::escribir(t / "archivo", "");
  // The file is written by hand here, so its folder has to exist first.
  fs::create_directories(archivo().parent_path());
  const auto ruta = (t / "Mis Juegos").string();
  auto mayusculas = ruta;
  // "Mis Juegos" has ten characters; only that last part goes to capitals, so the "quitadas" entry
  // matches the folder only when case is ignored.
  mayusculas.replace(mayusculas.size() - 10, 10, "MIS JUEGOS");
  prueba::escribir(archivo(), R"({"juegos": [], "carpetas": [], "quitadas": [")" + mayusculas + R"(", "/otra"]})");
  EXPECT_EQ(anadir_carpeta_suelta(t / "Mis Juegos"), Anadido::anadido);
  EXPECT_EQ(anadir_carpeta_suelta(t / "Mis Juegos"), Anadido::ya_estaba);
  EXPECT_EQ(anadir_carpeta_suelta(t / "archivo").error(), tr("Esa carpeta no existe"));
  EXPECT_EQ(anadir_carpeta_suelta(t / "nada").error(), tr("Esa carpeta no existe"));
  sueltos_olvidar_cache();
  const auto s = leer_sin_launcher();
  EXPECT_EQ(s.carpetas, std::vector<std::string>{ruta});
  EXPECT_EQ(s.quitadas, std::vector<std::string>{"/otra"});
  // Removing a folder that is on no drive takes it off the list and leaves "quitadas" alone.
  ASSERT_TRUE(sueltos_quitar_carpeta(mayusculas));
  EXPECT_TRUE(leer_sin_launcher().carpetas.empty());
  EXPECT_EQ(leer_sin_launcher().quitadas, std::vector<std::string>{"/otra"});
}

TEST_F(SinLauncherPrueba, UnArchivoDanadoSeApartaYSeLeeVacio) {
  const std::string roto = R"({"carpetas": ["/a"], "carpetas": ["/b"]})";
  struct Caso {
    std::string texto;
  };
  // The first two are well-formed JSON, so parsing is not enough: a repeated key and a game
  // lacking its other fields count as damage too, like the text cut short.
  const Caso casos[] = {{roto}, {R"({"juegos": [{"id": "x", "nombre": "y"}]})"}, {"[1, 2"}};
  for (const auto& c : casos) {
    fs::create_directories(archivo().parent_path());
    prueba::escribir(archivo(), c.texto);
    // Without this the empty list of the previous round could answer and the new text would go
    // unread.
    sueltos_olvidar_cache();
    EXPECT_EQ(leer_sin_launcher(), SinLauncher{}) << c.texto;
    EXPECT_FALSE(fs::exists(archivo()));
    const fs::path apartado = archivo().string() + ".dañado";
    EXPECT_EQ(prueba::leer(apartado), c.texto);
    // Removed so that the next round cannot pass on this round's copy.
    fs::remove(apartado);
  }
}

TEST_F(SinLauncherPrueba, LaBusquedaEncuentraLosJuegosDeUnArbol) {
  const auto c = t / "biblioteca";
  crear_archivo(c / "Hollow Knight/hollow_knight.exe");
  crear_archivo(c / "Anidado/Juego/anidado.exe");         // no program at the top: the first folder inside
  crear_archivo(c / "EA App/ea.exe");                     // a launcher's folder
  crear_archivo(c / "Redist Tools/vc.exe");               // an installer's
  crear_archivo(c / "My Setup Game/x.exe");               // "setup" anywhere in the name
  crear_archivo(c / "ab/ab.exe");                         // fewer than three letters and digits
  crear_archivo(c / "Vacio/leeme.txt");                   // no program at all
  crear_archivo(c / "Doble/doble.exe");
  crear_archivo(c / "DOBLE/doble.exe");                   // the same program in other capitals: one game
  crear_archivo(c / "suelto.exe");                        // a file, not a game folder
  // Manual games: one by its Win64 folder's name below an Unreal layout, one vanished, two with stores.
  fs::create_directories(t / "ue/Lyra/Engine");
  crear_archivo(t / "ue/Lyra/Lyra/Binaries/Win64/Lyra.exe");
  crear_archivo(t / "epic/Juego/juego.exe");
  crear_archivo(t / "humble/Juego/juego.exe");
  SinLauncher s;
  s.juegos = {{"sinlauncher:1", "Win64", (t / "ue/Lyra/Lyra/Binaries/Win64/Lyra.exe").string(), ""},
              {"sinlauncher:2", "Ido", (t / "ido/ido.exe").string(), ""},
              {"sinlauncher:3", "De Epic", (t / "epic/Juego/juego.exe").string(), "epic"},
              {"sinlauncher:4", "De Humble", (t / "humble/Juego/juego.exe").string(), "humble"}};
  // The second folder does not exist and must add nothing, without stopping the search.
  s.carpetas = {c.string(), (t / "no-existe").string()};

  const auto juegos = juegos_sueltos(s, unico_exe);
  std::vector<std::string> nombres;
  for (const auto& j : juegos)
    nombres.push_back(j.nombre);
  // Manual games first, then the folder in directory order; only names that are games.
  ASSERT_GE(nombres.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(nombres.begin(), nombres.begin() + 3),
            (std::vector<std::string>{"Lyra", "De Epic", "De Humble"}));
  // Directory order is unspecified, so these are sorted before they are compared. Capitals sort
  // before small letters, and either spelling of Doble falls between Anidado and Hollow Knight.
  std::vector<std::string> de_carpeta(nombres.begin() + 3, nombres.end());
  std::sort(de_carpeta.begin(), de_carpeta.end());
  ASSERT_EQ(de_carpeta.size(), 3u);
  // The game takes the name of the folder directly inside the library, not of "Juego", where its
  // program was found.
  EXPECT_EQ(de_carpeta[0], "Anidado");
  EXPECT_TRUE(de_carpeta[1] == "DOBLE" || de_carpeta[1] == "Doble") << de_carpeta[1];
  EXPECT_EQ(de_carpeta[2], "Hollow Knight");

  // The tag "epic" gives the game its store; "humble" does not and leaves it at sinlauncher.
  EXPECT_EQ(juegos[1].tienda, Tienda::epic);
  EXPECT_EQ(juegos[2].tienda, Tienda::sinlauncher);
  const auto& hk = *std::find_if(juegos.begin(), juegos.end(), [](const Juego& j) { return j.nombre == "Hollow Knight"; });
  const auto exe = (c / "Hollow Knight/hollow_knight.exe").string();
  // A game found by the search gets its id from the executable's path, just as one added by hand
  // does.
  EXPECT_EQ(hk.id, id_sin_launcher(exe));
  EXPECT_EQ(hk.id_tienda, exe);
  EXPECT_EQ(hk.carpeta, (c / "Hollow Knight").string());
  EXPECT_TRUE(hk.instalado);
  EXPECT_EQ(hk.lanzador, Lanzador(Ejecutable{exe, (c / "Hollow Knight").string(), {}}));
}

TEST(Montajes, SoloLasCarpetasGamesOJuegosDeLasUnidadesMontadas) {
  prueba::CarpetaTemporal t;
  const auto media = (t / "media").string() + "/";
  fs::create_directories(t / "media/usb 1/Games");
  fs::create_directories(t / "media/usb 1/Otros");
  fs::create_directories(t / "media/disco/JUEGOS");
  fs::create_directories(t / "media/disco2");
  prueba::escribir(t / "media/disco2/games", "");  // a file named games is no folder
  fs::create_directories(t / "mnt-fuera/games");
  const auto linea = [](const std::string& punto) { return "/dev/sdb1 " + punto + " ext4 rw 0 0\n"; };
  // Mount tables write a space as the octal escape \040. The digit 1 right after it checks that
  // exactly three digits are taken: the result is "usb 1".
  std::string escapado = media + "usb\\0401";
  const auto tabla = linea(escapado) + linea(media + "disco") + linea(media + "disco") + linea(media + "disco2") +
                     linea((t / "mnt-fuera").string()) + "linea-sin-campos\n";
  // The repeated mount appears once, the result is sorted although the table lists usb first, and
  // each folder keeps its spelling on disk.
  EXPECT_EQ(carpetas_de_montajes(tabla, {media}),
            (std::vector<std::string>{media + "disco/JUEGOS", media + "usb 1/Games"}));

  SinLauncher s;
  // One found folder is already listed and the other was removed, both in other capitals, so
  // nothing is added.
  s.carpetas = {media + "DISCO/JUEGOS"};
  s.quitadas = {media + "usb 1/GAMES"};
  EXPECT_EQ(anadir_montajes(s, carpetas_de_montajes(tabla, {media})).carpetas,
            std::vector<std::string>{media + "DISCO/JUEGOS"});
}

}  // namespace
}  // namespace zidivur::tiendas
