// The install-folder walks on small trees: depth limits, skipped asset folders, the entry cap, and links that
// lead back up or to the root.
#include "graficos/escaneos.h"

#include <gtest/gtest.h>

#include "../nucleo/temporal.h"

namespace zidivur::graficos {
namespace {
namespace fs = std::filesystem;

void tocar(const fs::path& p) {
  fs::create_directories(p.parent_path());
  prueba::escribir(p, "");
}

fs::path anidada(fs::path base, int niveles) {
  for (int i = 1; i <= niveles; ++i)
    base /= "n" + std::to_string(i);
  return base;
}

TEST(Escaneos, DllDeGeneracionDeFrames) {
  EXPECT_TRUE(menciona_generacion_frames("sl.DLSS_G.dll"));
  EXPECT_FALSE(menciona_generacion_frames("nvngx_dlss.dll"));
  struct Caso {
    const char* nombre;
    std::string dll;
    bool esperado;
  };
  const Caso casos[] = {
      {"bin", "bin/x64/nvngx_dlssg.dll", true},
      {"mayusculas", "sl.dlss_g.DLL", true},
      {"content", "Game/Content/nvngx_dlssg.dll", false},
      {"localization", "LOCALIZATION/xefg.dll", false},
      {"no dll", "bin/dlssg.txt", false},
      {"diez", (anidada("", 10) / "xess_fg.dll").relative_path().string(), true},
      {"once", (anidada("", 11) / "xess_fg.dll").relative_path().string(), false},
  };
  for (const auto& c : casos) {
    prueba::CarpetaTemporal t;
    tocar(t.ruta() / c.dll);
    std::size_t contador = 0;
    EXPECT_EQ(hay_dll_generacion(t.ruta(), 0, contador), c.esperado) << c.nombre;
  }
  // A link to a folder is not followed.
  prueba::CarpetaTemporal t;
  tocar(t.ruta() / "fuera/nvngx_dlssg.dll");
  fs::create_directories(t.ruta() / "juego");
  fs::create_directory_symlink(t.ruta() / "fuera", t.ruta() / "juego/enlace");
  std::size_t contador = 0;
  EXPECT_FALSE(hay_dll_generacion(t.ruta() / "juego", 0, contador));
}

TEST(Escaneos, ArchivoDentroDeLaCarpeta) {
  prueba::CarpetaTemporal t;
  tocar(anidada(t.ruta() / "cuatro", 4) / "game.exe");
  tocar(anidada(t.ruta() / "cinco", 5) / "game.exe");
  EXPECT_TRUE(buscar_archivo_en_carpeta(t.ruta() / "cuatro", "Game.EXE"));
  EXPECT_FALSE(buscar_archivo_en_carpeta(t.ruta() / "cinco", "Game.EXE"));
  EXPECT_FALSE(buscar_archivo_en_carpeta(t.ruta() / "cuatro", "game.ex"));

  // A link back up and a link to the root: each folder is entered once, and the walk ends.
  fs::create_directories(t.ruta() / "bucle/a");
  fs::create_directory_symlink(t.ruta() / "bucle", t.ruta() / "bucle/a/arriba");
  fs::create_directory_symlink("/", t.ruta() / "bucle/raiz");
  tocar(t.ruta() / "bucle/a/z/juego.exe");
  EXPECT_TRUE(buscar_archivo_en_carpeta(t.ruta() / "bucle", "juego.exe"));
  EXPECT_FALSE(buscar_archivo_en_carpeta(t.ruta() / "bucle", "no-esta-en-ninguna-parte.exe"));
}

TEST(Escaneos, TopeDeEntradas) {
  prueba::CarpetaTemporal t;
  tocar(t.ruta() / "sub/game.exe");
  tocar(t.ruta() / "bin/nvngx_dlssg.dll");
  // One entry left to look at finds the file; none left ends the walk.
  for (const auto& [antes, esperado] : {std::pair<std::size_t, bool>{limite_entradas_escaneo - 1, true},
                                       {limite_entradas_escaneo, false}}) {
    std::size_t contador = antes;
    EXPECT_EQ(buscar_archivo_en_carpeta(t.ruta() / "sub", "game.exe", 0, contador), esperado) << antes;
    contador = antes;
    EXPECT_EQ(hay_dll_generacion(t.ruta() / "bin", 0, contador), esperado) << antes;
  }
}

// The play's frame generation, first rule that applies: its frames, the settings' technique, the settings
// saying none, then an add-on beside the settings file or a DLL in the install folder.
TEST(Escaneos, GeneracionDeLaPartida) {
  prueba::CarpetaTemporal t;
  const auto ajustes = t.ruta() / "ajustes";
  tocar(ajustes / "GameUserSettings.ini");
  tocar(t.ruta() / "con_ini/GameUserSettings.ini");
  tocar(t.ruta() / "con_ini/DLSSG_FrameGeneration.INI");
  const auto juego = t.ruta() / "juego";
  tocar(juego / "bin/nvngx_dlssg.dll");
  const auto resumen = [](fs::path origen, std::optional<std::string> gen, bool leida) {
    ResumenGraficos r;
    r.motor = "Unreal Engine";
    r.origen = origen.string();
    r.generacion_frames = std::move(gen);
    r.generacion_leida = leida;
    return std::optional(r);
  };
  struct Caso {
    const char* nombre;
    std::uint64_t generados, frames;
    std::optional<ResumenGraficos> r;
    std::optional<fs::path> carpeta;
    GeneracionPartida esperada;
  };
  const Caso casos[] = {
      {"frames generados", 101, 1000, std::nullopt, std::nullopt, {true, false}},
      {"justo una decima", 100, 1000, std::nullopt, std::nullopt, {false, false}},
      {"los ajustes la nombran", 0, 1000, resumen(ajustes / "GameUserSettings.ini", "DLSS 3", true), juego, {true, false}},
      {"los ajustes dicen que no", 0, 1000, resumen(ajustes / "GameUserSettings.ini", std::nullopt, true), juego, {false, false}},
      {"ini al lado", 0, 1000, resumen(t.ruta() / "con_ini/GameUserSettings.ini", std::nullopt, false), std::nullopt,
       {false, true}},
      {"dll en la carpeta", 0, 1000, resumen(ajustes / "GameUserSettings.ini", std::nullopt, false), juego, {false, true}},
      {"sin resumen, con dll", 0, 1000, std::nullopt, juego, {false, true}},
      {"nada", 0, 1000, resumen(ajustes / "GameUserSettings.ini", std::nullopt, false), ajustes, {false, false}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(generacion_de_la_partida(c.generados, c.frames, c.r, c.carpeta), c.esperada) << c.nombre;
}

}  // namespace
}  // namespace zidivur::graficos
