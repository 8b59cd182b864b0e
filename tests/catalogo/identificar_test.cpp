#include "catalogo/identificar.h"

#include <gtest/gtest.h>

#include "../bd_publica/bd_prueba.h"
#include "../comun/hogar.h"
#include "../nucleo/temporal.h"
#include "../tiendas/escritor_appinfo.h"

namespace zidivur::catalogo {
namespace {
namespace fs = std::filesystem;
using prueba::cadena;
using prueba::objeto;

// The public database's hints for the cases below.
constexpr const char* hints = R"(
INSERT INTO games(id, name) VALUES ('g-foo', 'Foo Quest'), ('g-gen', 'Generic Game'), ('g-bin', 'Bin Game'),
  ('g-hint', 'Hint Game'), ('g-dup1', 'Twin A'), ('g-dup2', 'Twin B'), ('g-abc', 'Short'), ('g-a1', 'Doble Real'),
  ('g-ob', 'O''Brien'), ('g-m1', 'Multi Uno'), ('g-m2', 'Multi Dos');
INSERT INTO game_store_ids(game_id, store, store_game_id) VALUES ('g-foo', 'gog', '77'), ('g-hint', 'epic', 'x');
INSERT INTO game_hints(game_id, kind, value, normalized, installations) VALUES
  ('g-foo', 'main_exe', 'FooQuest.exe', 'fooquest.exe', 1),
  ('g-foo', 'install_dir', 'FooQ', 'fooq', 2),
  ('g-foo', 'install_dir', 'Foo Quest', 'foo quest', 9),
  ('g-gen', 'main_exe', 'Game.exe', 'game.exe', 1),
  ('g-gen', 'install_dir', 'Generic Game', 'generic game', 5),
  ('g-bin', 'exe', 'bin/Game.exe', 'bin/game.exe', 1),
  ('g-bin', 'install_dir', 'Bin Game', 'bin game', 1),
  ('g-hint', 'exe', 'bin/foo.exe', 'bin/foo.exe', 1),
  ('g-hint', 'install_dir', 'HintGame', 'hintgame', 1),
  ('g-dup1', 'install_dir', 'Twin Peaks', 'twin peaks', 1),
  ('g-dup2', 'install_dir', 'Twin Peaks', 'twin peaks', 3),
  ('g-abc', 'install_dir', 'abc', 'abc', 1),
  ('g-a0', 'main_exe', 'doble.exe', 'doble.exe', 1),
  ('g-a0', 'install_dir', 'Doble', 'doble', 1),
  ('g-a1', 'main_exe', 'doble.exe', 'doble.exe', 1),
  ('g-a1', 'install_dir', 'Lejana', 'lejana', 1),
  ('g-ob', 'main_exe', 'o''brien.exe', 'o''brien.exe', 1),
  ('g-m2', 'main_exe', 'multi.exe', 'multi.exe', 1),
  ('g-m1', 'main_exe', 'multi.exe', 'multi.exe', 1),
  ('g-m1', 'install_dir', 'Multi', 'multi', 1),
  ('g-m2', 'install_dir', 'Multi', 'multi', 7);
)";

struct Caso {
  const char* que;
  const char* exe;
  std::optional<Candidato> esperado;
};

TEST(IdentificarEjecutable, LaBaseDePistasDecideComoDebe) {
  prueba::CarpetaTemporal t;
  const auto datos = t / "datos";
  fs::create_directories(datos);
  prueba::crear_bd(datos / "CorvalenZidiVur.db", std::string(prueba::esquema_reglas) + hints);

  const Caso casos[] = {
      {"a main_exe of one game, not generic, is taken although its folders do not match",
       "/j/Otra/FooQuest.exe", Candidato{"Foo Quest", "gog", "Foo Quest", "comunidad"}},
      {"a generic main_exe alone is not enough", "/j/Otra/game.exe", std::nullopt},
      {"a generic main_exe is taken when the game's most reported folder is above it",
       "/j/GENERIC GAME/bin/Game.exe", Candidato{"Generic Game", "", "Generic Game", "comunidad"}},
      {"an exe hint ending in a generic name adds no game: only the folder step finds it",
       "/j/Bin Game/bin/game.exe", Candidato{"Bin Game", "", "Bin Game", "carpeta"}},
      {"an exe hint matches whole path components", "/j/foo/bin/foo.exe",
       Candidato{"Hint Game", "epic", "HintGame", "comunidad"}},
      {"an exe hint is compared on the lowered path", "/j/Foo/BIN/Foo.exe",
       Candidato{"Hint Game", "epic", "HintGame", "comunidad"}},
      {"an exe hint does not match inside a component", "/j/foo/xbin/foo.exe", std::nullopt},
      {"two games with the same folder name give nothing", "/j/Twin Peaks/twin.exe", std::nullopt},
      {"a folder name under four characters never decides", "/j/abc/x.exe", std::nullopt},
      {"the id accepted by its folder has no name: nothing, not the other id", "/j/Doble/doble.exe", std::nullopt},
      {"a quote in the name is a value, not part of the query", "/j/Sitio/O'Brien.exe",
       Candidato{"O'Brien", "", std::nullopt, "comunidad"}},
      {"among ids whose folder matches, the first in byte order wins, with its most reported folder",
       "/j/Multi/multi.exe", Candidato{"Multi Uno", "", "Multi", "comunidad"}},
      {"several ids and no folder give nothing", "/j/Nada/multi.exe", std::nullopt},
      {"the folder step looks at the three nearest folders only", "/j/Foo Quest/a/b/c/nuevo.exe", std::nullopt},
      {"the folder step finds a game by a near folder", "/j/Foo Quest/a/b/nuevo.exe",
       Candidato{"Foo Quest", "gog", "FooQ", "carpeta"}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(identificar_ejecutable(c.exe, datos, std::nullopt), c.esperado) << c.que;
}

TEST(IdentificarEjecutable, SinBaseOConBaseRotaNoHayRespuestaNiFallo) {
  prueba::CarpetaTemporal t;
  EXPECT_EQ(identificar_ejecutable("/j/Foo Quest/FooQuest.exe", t / "no-hay", std::nullopt), std::nullopt);
  fs::create_directories(t / "datos");
  prueba::escribir(t / "datos/CorvalenZidiVur.db", "esto no es una base de datos SQLite, aunque lo parezca");
  EXPECT_EQ(identificar_ejecutable("/j/Foo Quest/FooQuest.exe", t / "datos", std::nullopt), std::nullopt);
  // A database without the hint tables: every statement fails to prepare.
  prueba::crear_bd(t / "datos/CorvalenZidiVur.db", "CREATE TABLE otra(x);");
  EXPECT_EQ(identificar_ejecutable("/j/Foo Quest/FooQuest.exe", t / "datos", std::nullopt), std::nullopt);
}

prueba::ItemKv app(const std::string& tipo, const std::string& nombre, const std::string& carpeta,
                   const std::string& exe) {
  return objeto("appinfo", {objeto("common", {cadena("type", tipo), cadena("name", nombre)}),
                            objeto("config", {cadena("installdir", carpeta),
                                              objeto("launch", {objeto("0", {cadena("executable", exe)})})})});
}

fs::path raiz_con_appinfo(const fs::path& raiz, const std::string& bytes) {
  fs::create_directories(raiz / "appcache");
  prueba::escribir(raiz / "appcache/appinfo.vdf", bytes);
  return raiz;
}

TEST(IdentificarEjecutable, LaCacheDeSteamDecideComoDebe) {
  prueba::CarpetaTemporal t;
  prueba::EscritorAppinfo e(0x29);
  e.app(10, app("game", "Alpha", "Alpha Dir", "bin\\Alpha.exe"))
      .app(11, app("GAME", "Caps", "CapsDir", "caps.exe"))
      .app(12, app("tool", "Herramienta", "ToolDir", "tool.exe"))
      .app(13, app("game", "Beta Uno", "Beta Uno", "beta.exe"))
      .app(14, app("game", "Beta Dos", "Beta Dos", "beta.exe"))
      .app(15, app("game", "Carpeta Sola", "Juego Beta", "otro.exe"))
      .app(16, app("game", "Genérico", "Gen Dir", "Game.exe"))
      .app(17, app("game", "Corto", "abc", "corto.exe"))
      .app(18, app("application", "Aplicación", "Juego App", "app2.exe"));
  const auto raiz = raiz_con_appinfo(t / "steam", e.bytes());

  const Caso casos[] = {
      {"one game launches it", "/s/x/alpha.exe", Candidato{"Alpha", "steam", "Alpha Dir", "steam"}},
      {"a type written in capitals is a game", "/s/x/Caps.exe", Candidato{"Caps", "steam", "CapsDir", "steam"}},
      {"a tool never matches", "/s/ToolDir/tool.exe", std::nullopt},
      {"another type never matches, not even by folder", "/s/Juego App/app2.exe", std::nullopt},
      {"two games launch it, neither folder above: the folder names alone decide", "/s/Juego Beta/beta.exe",
       Candidato{"Carpeta Sola", "steam", "Juego Beta", "carpeta"}},
      {"two games launch it and one's folder is above it", "/s/Beta Dos/bin/beta.exe",
       Candidato{"Beta Dos", "steam", "Beta Dos", "carpeta"}},
      {"a generic name fails by executable, and the folders still find it", "/s/gen dir/Game.exe",
       Candidato{"Genérico", "steam", "Gen Dir", "carpeta"}},
      {"a generic name without its folder gives nothing", "/s/Otro/game.exe", std::nullopt},
      {"a folder under four characters never decides by itself", "/s/abc/zz.exe", std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(identificar_ejecutable(c.exe, std::nullopt, raiz), c.esperado) << c.que;
}

TEST(IdentificarEjecutable, UnaCacheDeSteamRotaOAusenteNoRespondeYSeReleeAlCambiar) {
  prueba::CarpetaTemporal t;
  EXPECT_EQ(identificar_ejecutable("/s/x/alpha.exe", std::nullopt, t / "sin-steam"), std::nullopt);
  prueba::EscritorAppinfo e(0x28);
  e.app(10, app("game", "Alpha", "Alpha Dir", "alpha.exe"));
  const auto raiz = raiz_con_appinfo(t / "steam", e.bytes(false));  // cut before its closing app id
  EXPECT_EQ(identificar_ejecutable("/s/x/alpha.exe", std::nullopt, raiz), std::nullopt);
  // The whole file, written later: read again because its modification time changed.
  raiz_con_appinfo(raiz, e.bytes());
  fs::last_write_time(raiz / "appcache/appinfo.vdf", fs::file_time_type::clock::now() + std::chrono::seconds(5));
  EXPECT_EQ(identificar_ejecutable("/s/x/alpha.exe", std::nullopt, raiz),
            (Candidato{"Alpha", "steam", "Alpha Dir", "steam"}));
}

TEST(IdentificarEjecutable, LosPasosVanEnSuOrdenConLaCasaDelUsuario) {
  prueba::Hogar h;
  const auto datos = h.casa() / ".local/share/com.corvalen.zidivur";
  h.bd_publica(datos, hints);
  prueba::EscritorAppinfo e(0x29);
  // Steam knows FooQuest.exe too, and a game by the executable whose folder the database knows.
  e.app(20, app("game", "Foo Quest de Steam", "Foo Quest", "FooQuest.exe"))
      .app(21, app("game", "Twin de Steam", "Twin Steam", "twin.exe"));
  h.appinfo(e);

  // The database by executable comes first, Steam by executable before the database by folder.
  EXPECT_EQ(identificar_ejecutable(h.casa() / "j/Otra/FooQuest.exe"),
            (Candidato{"Foo Quest", "gog", "Foo Quest", "comunidad"}));
  EXPECT_EQ(identificar_ejecutable(h.casa() / "j/Foo Quest/twin.exe"),
            (Candidato{"Twin de Steam", "steam", "Twin Steam", "steam"}));
  EXPECT_EQ(identificar_ejecutable(h.casa() / "j/Foo Quest/nuevo.exe"),
            (Candidato{"Foo Quest", "gog", "FooQ", "carpeta"}));
}

TEST(CarpetasDelEjecutable, DeLaMasCercanaALaRaizSinLaRaiz) {
  EXPECT_EQ(carpetas_del_ejecutable("/home/ana/Juegos/Foo/bin/foo.exe"),
            (std::vector<std::string>{"bin", "Foo", "Juegos", "ana", "home"}));
  EXPECT_EQ(carpetas_del_ejecutable("/foo.exe"), std::vector<std::string>{});
  EXPECT_EQ(carpetas_del_ejecutable("Juego/foo.exe"), std::vector<std::string>{"Juego"});
  EXPECT_EQ(carpetas_del_ejecutable(fs::path("/j/Caf\xE9/x.exe")), (std::vector<std::string>{"Caf\uFFFD", "j"}));
}

}  // namespace
}  // namespace zidivur::catalogo
