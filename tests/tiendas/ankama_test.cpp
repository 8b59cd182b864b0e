/*
 * Checks how release.json files in Ankama's repositories folder become games, which name and
 * launcher each gets, and where the launcher is searched for. Casa makes a temporary folder the
 * home, and its release method writes a release together with an install folder. estado_ankama
 * turns those files into ReleaseAnkama values and juegos_ankama into games, while juego_ankama is
 * tried alone on values made by hand. The environment variables have to be in place before each
 * lookup, as the paths derive from them.
 */
#include "tiendas/ankama.h"

#include <gtest/gtest.h>

#include "../nucleo/temporal.h"
#include "casa_tiendas.h"

namespace zidivur::tiendas {
namespace {
namespace fs = std::filesystem;

struct Casa {
  prueba::CarpetaTemporal t;
  prueba::Variable home{"HOME", t.ruta().string()};
  // With both XDG variables unset, the defaults under HOME apply: .config for Ankama's data and
  // .local/share for Lutris.
  prueba::Variable xdg{"XDG_CONFIG_HOME", std::nullopt};
  prueba::Variable datos{"XDG_DATA_HOME", std::nullopt};
  fs::path repos() const { return carpeta_repositorios_ankama(t / ".config/zaap"); }
  // A release and its install folder with one executable.
  fs::path release(const std::string& juego, const std::string& carpeta, json::Valor r) const {
    const auto ubicacion = t / "instalados" / juego / carpeta;
    prueba::escribir_archivo(ubicacion / "Dofus.exe", std::string(100, 'x'));
    // A test can give its own location, such as a deleted folder or a number; the default is
    // filled in only when the key is missing.
    if (!r.contains("location"))
      r["location"] = ubicacion.string();
    prueba::escribir_archivo(repos() / juego / carpeta / "release.json", json::compacto(r));
    return ubicacion;
  }
};

void ejecutable(const fs::path& p, bool ejecutable) {
  prueba::escribir_archivo(p, "#!/bin/sh\n");
  // The mode is replaced, not added to, so with false no execute bit is left.
  fs::permissions(p, ejecutable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Ankama, CarpetaDeDatos) {
  Casa c;
  EXPECT_EQ(carpeta_zaap(), c.t / ".config/zaap");
  fs::create_directories(c.t / ".config/zaap");
  {
    // The XDG folder wins even though xdg/zaap was never created and .config/zaap exists.
    prueba::Variable xdg("XDG_CONFIG_HOME", (c.t / "xdg").string());
    EXPECT_EQ(carpeta_zaap(), c.t / "xdg/zaap");
    // XDG_CONFIG_HOME is enough on its own, without HOME next to it.
    prueba::Variable home("HOME", std::nullopt);
    EXPECT_EQ(carpeta_zaap(), c.t / "xdg/zaap");
  }
  prueba::Variable home("HOME", std::nullopt);
  EXPECT_EQ(carpeta_zaap(), std::nullopt);
  EXPECT_TRUE(juegos_ankama().empty());
}

TEST(Ankama, ReleasesYNombres) {
  Casa c;
  const auto principal = c.release("dofus", "main", {{"gameUid", "dofus"}, {"gameName", "Dofus"}, {"name", "main"}});
  c.release("dofus", "beta", {{"gameUid", "dofus"}, {"gameName", "Dofus"}, {"name", "beta"}, {"isUpdating", true}});
  c.release("wakfu", "x", {{"gameName", ""}, {"name", "solo"}, {"version", "1"}, {"repositoryVersion", "2"}});
  c.release("retro", "i", {{"gameUid", "retro"}, {"name", "main"}, {"isInstalling", true}});
  c.release("retro", "g", {{"gameUid", "retro"}, {"name", "g"}, {"location", (c.t / "borrada").string()}});
  c.release("retro", "n", {{"gameUid", "retro"}, {"name", "n"}, {"location", 5}});
  prueba::escribir_archivo(c.repos() / "retro/roto/release.json", "{no es json");
  auto rel = estado_ankama(c.repos());
  // Three of the seven files remain. One still installing, one with a deleted folder, one whose
  // location is a number and one with broken JSON are left out, while an update in progress is no
  // reason to drop a release.
  ASSERT_EQ(rel.size(), 3u);
  std::sort(rel.begin(), rel.end(), [](const auto& a, const auto& b) { return a.nombre_release < b.nombre_release; });
  // The last two values are the update in progress, from isUpdating, and a version that differs
  // from repositoryVersion, as 1 and 2 do in wakfu.
  EXPECT_EQ(rel[0], (ReleaseAnkama{"dofus", "beta", "Dofus", rel[0].ubicacion, true, false}));
  EXPECT_EQ(rel[1], (ReleaseAnkama{"dofus", "main", "Dofus", principal, false, false}));
  EXPECT_EQ(rel[2], (ReleaseAnkama{"wakfu", "solo", "wakfu", rel[2].ubicacion, false, true}));

  auto l = juegos_ankama();
  ASSERT_EQ(l.size(), 3u);
  std::sort(l.begin(), l.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  EXPECT_EQ(l[0].id, "ankama:dofus-beta");
  EXPECT_EQ(l[0].nombre, "Dofus (beta)");
  EXPECT_EQ(l[1].id, "ankama:dofus-main");
  EXPECT_EQ(l[1].id_tienda, "dofus-main");
  EXPECT_EQ(l[1].nombre, "Dofus");
  EXPECT_EQ(l[1].tienda, Tienda::ankama);
  EXPECT_EQ(l[1].carpeta, principal.string());
  EXPECT_TRUE(l[1].instalado);
  // No launcher anywhere: the release's own main executable.
  EXPECT_EQ(std::get<Ejecutable>(l[1].lanzador), (Ejecutable{(principal / "Dofus.exe").string(), principal.string(), {}}));
  EXPECT_EQ(l[2].id, "ankama:wakfu-solo");  // no gameUid: the game folder's name
  EXPECT_EQ(l[2].nombre, "wakfu");          // a single release keeps the bare title
}

TEST(Ankama, NombreSegunLasHermanas) {
  const auto r = [](std::string uid, std::string nombre) { return ReleaseAnkama{uid, nombre, "T", "/x", false, false}; };
  // Game a has three releases, so beta is told apart by a suffix, but main and dofus3 keep the
  // bare title. Game b has a beta alone, and so no suffix either.
  const std::vector<ReleaseAnkama> todas = {r("a", "main"), r("a", "beta"), r("a", "dofus3"), r("b", "beta")};
  const std::optional<fs::path> launcher = fs::path("/opt/Ankama.AppImage");
  const std::vector<std::pair<ReleaseAnkama, std::string>> casos = {
      {todas[0], "T"}, {todas[1], "T (beta)"}, {todas[2], "T"}, {todas[3], "T"}};
  for (const auto& [rel, nombre] : casos) {
    const auto j = juego_ankama(launcher, todas, rel);
    ASSERT_TRUE(j);
    EXPECT_EQ(j->nombre, nombre) << rel.nombre_release;
    EXPECT_EQ(std::get<Ejecutable>(j->lanzador), (Ejecutable{"/opt/Ankama.AppImage", "/opt", {}}));
  }
  // Without the launcher and without an executable in the folder, no game.
  EXPECT_EQ(juego_ankama(std::nullopt, todas, todas[0]), std::nullopt);
}

TEST(Ankama, DondeSeBuscaElLauncher) {
  // Nothing is removed along the way: each new file has to beat the ones before it or leave the
  // answer as it was, so the order of the steps spells out the precedence.
  Casa c;
  EXPECT_EQ(buscar_launcher_ankama(), std::nullopt);
  // A browser download: not executable, so not the program the games run.
  ejecutable(c.t / "Downloads/ankama-launcher.AppImage", false);
  EXPECT_EQ(buscar_launcher_ankama(), std::nullopt);
  ejecutable(c.t / "Downloads/ANKAMA-Launcher.AppImage", true);
  EXPECT_EQ(buscar_launcher_ankama(), c.t / "Downloads/ANKAMA-Launcher.AppImage");
  // A file that does not end in ".appimage" is never it; a folder by that name neither.
  ejecutable(c.t / "Applications/Ankama.AppImage.zip", true);
  fs::create_directories(c.t / "Applications/ankama.appimage");
  EXPECT_EQ(buscar_launcher_ankama(), c.t / "Downloads/ANKAMA-Launcher.AppImage");
  // Outside the download folders the execute bit is not asked for, and the earlier folder wins.
  ejecutable(c.t / ".local/bin/Ankama Launcher.APPIMAGE", false);
  EXPECT_EQ(buscar_launcher_ankama(), c.t / ".local/bin/Ankama Launcher.APPIMAGE");

  // Installed through Lutris: before any AppImage.
  ejecutable(c.t / "Games/lutris-ankama/Ankama Launcher.AppImage", true);
  // The database row below names this file through its configpath, ankama-launcher-1, and the ~ in
  // exe has to resolve to the temporary home.
  prueba::escribir_archivo(c.t / ".local/share/lutris/games/ankama-launcher-1.yml",
                           "game:\n  exe: \"~/Games/lutris-ankama/Ankama Launcher.AppImage\"\n");
  ASSERT_TRUE(prueba::ejecutar_sql(c.t / ".local/share/lutris/pga.db",
                         "CREATE TABLE games (id, slug, name, directory, configpath, lastplayed, playtime, installed, "
                         "runner, service); INSERT INTO games VALUES (3, 'ankama-launcher', 'Ankama Launcher', NULL, "
                         "'ankama-launcher-1', NULL, NULL, 1, 'linux', NULL);"));
  EXPECT_EQ(buscar_launcher_ankama(), c.t / "Games/lutris-ankama/Ankama Launcher.AppImage");
}

}  // namespace
}  // namespace zidivur::tiendas
