/*
 * Checks which Wine prefix a game gets and the path helpers es_exe and expandir_home.
 * resolver_prefijo_umu takes the prefix set in Heroic for a side-loaded game and otherwise a
 * folder in ~/Games/umu named after the game or, failing that, its id. The tests set HOME and
 * unset XDG_CONFIG_HOME first, because the functions find their folders through the environment.
 */
#include "tiendas/prefijos.h"

#include <gtest/gtest.h>

#include "../nucleo/temporal.h"
#include "casa_tiendas.h"

namespace zidivur::tiendas {
namespace {
namespace fs = std::filesystem;
using prueba::escribir_archivo;

// The store id is what follows the first colon: "gog:1" gives "1". Without a colon, npos + 1 wraps
// to 0 and the whole id is kept.
Juego juego(std::string id, std::string nombre) {
  Juego j;
  j.id = std::move(id);
  j.id_tienda = j.id.substr(j.id.find(':') + 1);
  j.nombre = std::move(nombre);
  return j;
}

TEST(PrefijoUmu, CarpetaDeNombreODeIdSaneados) {
  prueba::CarpetaTemporal casa;
  prueba::Variable home("HOME", casa.ruta().string());
  prueba::Variable xdg("XDG_CONFIG_HOME", std::nullopt);
  struct Caso {
    const char* id;
    const char* nombre;
    std::optional<std::string> carpeta;  // inside ~/Games/umu; nothing: no prefix
  };
  // In names, "/" and control characters become "_", and outer blanks and dots go: "AC/DC:
  // Live..." gives "AC_DC: Live". A name keeps its colon, an id does not. "../.." turns into
  // ".._.." and, once its outer dots go, "_"; ".." leaves nothing, so there is no prefix.
  const Caso casos[] = {
      {"gog:1", "Hades", "Hades"},
      {"gog:1", "AC/DC: Live...", "AC_DC: Live"},
      {"gog:1", " \x01Nombre\t ", "_Nombre_"},
      {"gog:1", "Raro\xc2\x85", "Raro_"},  // a C1 control character
      {"gog:1", " . . ", "gog_1"},         // the name leaves nothing: the id
      {"steam:570", "", "steam_570"},
      // Ids come from other programs' files: cleaned like names, never a way out of Games/umu.
      {"sinlauncher:../../x", "", "sinlauncher_.._.._x"},
      {"../..", "", "_"},
      {"..", "", std::nullopt},
      {"/", "...", "_"},
      {".", " . ", std::nullopt},
      {" ", "", std::nullopt},
  };
  for (const auto& c : casos) {
    Juego j;
    j.id = c.id;
    j.nombre = c.nombre;
    const auto r = resolver_prefijo_umu(j);
    EXPECT_EQ(r, c.carpeta ? std::optional(casa / "Games/umu" / *c.carpeta) : std::nullopt) << c.id << " " << c.nombre;
    if (r) {
      // A direct child of Games/umu, whatever the id contained.
      EXPECT_EQ(r->parent_path(), casa / "Games/umu") << c.id;
    }
  }
  prueba::Variable sin("HOME", std::nullopt);
  EXPECT_FALSE(resolver_prefijo_umu(juego("gog:1", "Hades")));
}

TEST(PrefijoUmu, ElDeHeroicParaLosSueltosYElFlatpakGana) {
  prueba::CarpetaTemporal casa;
  prueba::Variable home("HOME", casa.ruta().string());
  prueba::Variable xdg("XDG_CONFIG_HOME", std::nullopt);
  const auto flatpak = prueba::heroic_flatpak(casa.ruta());
  const auto nativo = prueba::heroic_nativo(casa.ruta());
  prueba::carpeta_heroic(flatpak);
  prueba::carpeta_heroic(nativo);
  // app1 in the Flatpak configuration names this file as its Proton, so it has to exist; app2
  // names one that does not.
  escribir_archivo(casa / "proton/GE/proton", "#!/bin/sh");
  // Heroic's per-game settings: an object whose key is the app name, the same as the file's.
  const auto config = [](const std::string& app, const std::string& prefijo, const std::string& tipo,
                         const std::string& bin) {
    return json::compacto({{app, {{"winePrefix", prefijo}, {"wineVersion", {{"type", tipo}, {"bin", bin}}}}}});
  };
  escribir_archivo(flatpak / "GamesConfig/app1.json",
                   config("app1", "/pfx/flatpak", "proton", (casa / "proton/GE/proton").string()));
  // The same app in both installations with different prefixes, so the result shows which one was
  // read.
  escribir_archivo(nativo / "GamesConfig/app1.json", config("app1", "/pfx/nativo", "proton", ""));
  escribir_archivo(nativo / "GamesConfig/app2.json",
                   config("app2", "/pfx/dos", "proton", (casa / "sin/proton").string()));
  escribir_archivo(nativo / "GamesConfig/app3.json", config("app3", "", "wine", ""));

  auto r = prefijo_sideload_heroic(juego("sinlauncher:app1", "Uno"));
  ASSERT_TRUE(r);
  // The Proton is returned as the folder that holds the "proton" file, not as the file named in
  // "bin".
  EXPECT_EQ(*r, (PrefijoSideload{"/pfx/flatpak", casa / "proton/GE"}));
  EXPECT_EQ(resolver_prefijo_umu(juego("sinlauncher:app1", "Uno")), fs::path("/pfx/flatpak"));
  // A Proton build folder without its "proton" file: the prefix without it.
  EXPECT_EQ(prefijo_sideload_heroic(juego("sinlauncher:app2", "Dos")), (PrefijoSideload{"/pfx/dos", std::nullopt}));
  // An empty winePrefix: the umu default.
  EXPECT_EQ(resolver_prefijo_umu(juego("sinlauncher:app3", "Tres")), casa / "Games/umu/Tres");
  // Only side-loaded ids, and never a "/" in the app name.
  EXPECT_FALSE(prefijo_sideload_heroic(juego("gog:app1", "Uno")));
  // The app name becomes a file name in GamesConfig, so a "/" would lead to another folder.
  EXPECT_FALSE(prefijo_sideload_heroic(juego("sinlauncher:../app1", "Uno")));
}

TEST(Rutas, EsExeYExpandirHome) {
  struct CasoExe {
    const char* ruta;
    bool exe;
  };
  // Only the extension of the last component counts, in upper or lower case. A file called just
  // ".exe" has no extension, as in std::filesystem.
  for (const auto& [ruta, exe] : {CasoExe{"/j/Juego.exe", true}, CasoExe{"/j/JUEGO.EXE", true}, CasoExe{"x.eXe", true},
                                  CasoExe{"/j/juego.exe.bak", false}, CasoExe{"/j/juego", false},
                                  CasoExe{"/j/.exe", false}, CasoExe{"/j.exe/juego", false}})
    EXPECT_EQ(es_exe(ruta), exe) << ruta;
  prueba::Variable home("HOME", "/casa/yo");
  EXPECT_EQ(expandir_home("~/Juegos/x"), fs::path("/casa/yo/Juegos/x"));
  // Only a leading "~/" is expanded; another user's home or a lone "~" stays as written.
  EXPECT_EQ(expandir_home("~otro/x"), fs::path("~otro/x"));
  EXPECT_EQ(expandir_home("~"), fs::path("~"));
  EXPECT_EQ(expandir_home("/abs/x"), fs::path("/abs/x"));
  prueba::Variable sin("HOME", std::nullopt);
  // Without HOME the answer is empty even for an absolute path, which has nothing to expand.
  EXPECT_FALSE(expandir_home("/abs/x"));
}

}  // namespace
}  // namespace zidivur::tiendas
