/*
 * Checks how exe_principal picks the program that starts a game from the shape of its install
 * folder, and how helper programs are recognised by file name. Layouts are written as lists of
 * entries, which crear turns into real folders and files inside a temporary folder. The marks an
 * engine leaves count before size, and generic names give way to any other candidate.
 */
#include "tiendas/ejecutable.h"

#include <gtest/gtest.h>

#include <fstream>

#include "../nucleo/temporal.h"

namespace zidivur::tiendas {
namespace {
namespace fs = std::filesystem;

// An install folder described by its entries: "name:size" for a file (size in bytes), "name/" for a folder.
void crear(const fs::path& base, const std::vector<std::string>& entradas) {
  for (const auto& e : entradas) {
    if (e.ends_with("/")) {
      fs::create_directories(base / e);
      continue;
    }
    // The size is what follows the last colon, so an entry without a final slash has to bring one.
    const auto dos = e.rfind(':');
    const auto ruta = base / e.substr(0, dos);
    fs::create_directories(ruta.parent_path());
    // Sparse: the size is all that counts, so games of gigabytes cost nothing to lay out.
    std::ofstream(ruta).close();
    fs::resize_file(ruta, std::stoull(e.substr(dos + 1)));
  }
}

// "bin/" n times.
std::string en_bin(int n) {
  std::string r;
  for (int i = 0; i < n; ++i)
    r += "bin/";
  return r;
}

TEST(ExePrincipal, CadaDisposicion) {
  struct Caso {
    const char* que;
    std::vector<std::string> entradas;
    std::optional<std::string> elegido;
  };
  // Sizes are chosen to mislead. In the Unity case the other program has 5,000,000,000 bytes
  // against 100, yet Juego.exe wins because Juego_Data lies beside it. Likewise Juego.pck, a www
  // folder with Game.exe, and a launcher named like the project folder each beat a larger program.
  const Caso casos[] = {
      {"Unity: el de la carpeta de datos aunque sea menor",
       {"Lanzador.exe:5000000000", "Juego.exe:100", "Juego_Data/"},
       "Juego.exe"},
      {"Godot: el del .pck", {"Grande.exe:500", "Juego.exe:100", "Juego.pck:1"}, "Juego.exe"},
      {"www sin game.exe sigue adelante", {"www/", "Otro.exe:10"}, "Otro.exe"},
      {"RPG Maker", {"www/", "Game.exe:10", "Grande.exe:50"}, "Game.exe"},
      {"Ren'Py: el gemelo de 32 bits no", {"renpy/", "game/", "Novela.exe:10", "Novela-32.exe:90"}, "Novela.exe"},
      {"Ren'Py: solo el gemelo", {"renpy/", "game/", "Novela-32.exe:90"}, "Novela-32.exe"},
      {"Unreal: el lanzador con el nombre del proyecto",
       {"Proyecto.exe:10", "Otro.exe:90", "Engine/", "Proyecto/Binaries/Win64/Proyecto-Win64-Shipping.exe:500"},
       "Proyecto.exe"},
      {"Unreal: sin lanzador, el shipping",
       {"Engine/", "Proyecto/Binaries/Win64/Proyecto-Win64-Shipping.exe:500"},
       "Proyecto/Binaries/Win64/Proyecto-Win64-Shipping.exe"},
      {"setup, crash y battle.net nunca",
       {"setup_juego.exe:900", "crashpad.exe:900", "Battle.net.exe:900", "j.exe:1"},
       "j.exe"},
      {"nombre genérico solo si no hay otro", {"Launcher.exe:900", "Hades.exe:10"}, "Hades.exe"},
      {"solo genéricos: el mayor", {"Launcher.exe:900", "Game.exe:10"}, "Launcher.exe"},
      {"anidado en bin/x64", {"bin/x64/Juego.exe:10", "leeme.txt:1"}, "bin/x64/Juego.exe"},
      // The nested descent has a floor: sixteen "bin" folders down is the last level looked at.
      {"dieciséis bin abajo", {en_bin(16) + "Juego.exe:1"}, en_bin(16) + "Juego.exe"},
      {"diecisiete bin abajo: no", {en_bin(17) + "Juego.exe:1"}, std::nullopt},
      {"sin ejecutables", {"leeme.txt:1"}, std::nullopt},
  };
  for (const auto& c : casos) {
    // Each case gets a folder of its own, so entries of one cannot change the choice in the next.
    prueba::CarpetaTemporal t;
    crear(t.ruta(), c.entradas);
    const auto r = exe_principal(t.ruta());
    // elegido is relative to the case's folder; without a value, no program at all may be chosen.
    EXPECT_EQ(r, c.elegido ? std::optional(t / *c.elegido) : std::nullopt) << c.que;
  }
  EXPECT_FALSE(exe_principal("/no/existe"));
}

TEST(ExePrincipal, DosUnityIgualesGanaElUltimoDelListado) {
  prueba::CarpetaTemporal t;
  crear(t.ruta(), {"A.exe:100", "A_Data/", "B.exe:100", "B_Data/"});
  // The order of a directory listing is not specified, so the test walks the folder itself to
  // learn which of the two comes last. Both have 100 bytes and a data folder, so nothing else
  // separates them.
  std::optional<fs::path> ultimo;
  for (const auto& e : fs::directory_iterator(t.ruta()))
    if (e.path().extension() == ".exe")
      ultimo = e.path();
  EXPECT_EQ(exe_principal(t.ruta()), ultimo);
}

TEST(ExePrincipal, UnEnlaceAUnAncestroNoRepiteLaBajada) {
  prueba::CarpetaTemporal t;
  fs::create_directories(t / "juego/bin");
  // bin/x64 leads back to the install folder, and bin64 to bin: the descent must end.
  fs::create_directory_symlink(t / "juego", t / "juego/bin/x64");
  fs::create_directory_symlink(t / "juego/bin", t / "juego/bin64");
  EXPECT_FALSE(exe_principal(t / "juego"));
  std::ofstream(t / "juego/bin/Juego.exe") << "x";
  // The program lies in bin, but the path expected goes through bin64, the link to it: that name
  // is tried before bin.
  EXPECT_EQ(exe_principal(t / "juego"), t / "juego/bin64/Juego.exe");
}

TEST(ProcesosAuxiliares, PorNombreDeArchivo) {
  // Backslashes separate folders here as slashes do, and case is ignored, so
  // RiotClientServices.EXE is found at the end of a Windows path.
  EXPECT_TRUE(es_proceso_auxiliar("C:\\Riot Games\\Riot Client\\RiotClientServices.EXE"));
  EXPECT_TRUE(es_proceso_auxiliar("/j/EasyAntiCheat.exe"));
  EXPECT_FALSE(es_proceso_auxiliar("/j/Juego.exe"));
  EXPECT_TRUE(es_game_exe("/x/GAME.exe"));
  EXPECT_FALSE(es_game_exe("/x/Hades.exe"));
}

}  // namespace
}  // namespace zidivur::tiendas
