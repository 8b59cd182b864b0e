/*
 * Checks how the Lutris reader finds its data folder, turns the rows of pga.db into games and
 * reads the per-game yml files. Tests that touch the disk create a Casa first, which points HOME
 * at a temporary folder, then write a database and call juegos_lutris with no arguments, since it
 * finds the file through the environment. The conversions of hours and of yml text are tested
 * directly, from tables of cases. Databases of the wrong kind or too costly to read must give an
 * empty list, within a bounded time and with one logged line.
 */
#include "tiendas/lutris.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "../nucleo/temporal.h"
#include "bases_hostiles.h"
#include "casa_tiendas.h"
#include "nucleo/sqlite.h"

namespace zidivur::tiendas {
namespace {
namespace fs = std::filesystem;
using prueba::sql_texto;

// Lutris's table with the columns the reader looks at; untyped, so a test can store a wrong type.
// Each row as SQL values: id, slug, name, directory, configpath, lastplayed, playtime, installed, runner, service.
void crear_pga(const fs::path& ruta, const std::vector<std::string>& filas) {
  // The rows are pasted in as SQL text, so a caller writes its own quotes and NULLs and decides
  // the stored type: '2.0' is kept as text, 2 as an integer.
  std::string sql =
      "CREATE TABLE games (id, slug, name, directory, configpath, lastplayed, playtime, installed, runner, "
      "service);";
  for (const auto& f : filas)
    sql += "INSERT INTO games VALUES (" + f + ");";
  ASSERT_TRUE(prueba::ejecutar_sql(ruta, sql)) << sql;
}

// A temporary home with both places where Lutris may keep its data. The order of the members
// matters: home is initialised from t, and being destroyed in reverse order it goes before the
// folder does.
struct Casa {
  prueba::CarpetaTemporal t;
  prueba::Variable home{"HOME", t.ruta().string()};
  // Unset, so a value from the machine running the tests cannot move the native data folder away
  // from ~/.local/share.
  prueba::Variable xdg{"XDG_DATA_HOME", std::nullopt};
  fs::path nativa() const { return t / ".local/share/lutris"; }
  fs::path flatpak() const { return t / ".var/app/net.lutris.Lutris/data/lutris"; }
};

// Of the fourteen rows, 1, 5, 12, 13 and 14 are listed. Dropped are those of Steam, by runner (2)
// or service (3), the one not installed (4), those without a name (6, 7), the Ankama launcher by
// slug (8) or by name whatever its case and outer blanks (9), and those with text where a number
// belongs (10, 11). A bad row costs only itself: the rows after it are still read.
TEST(Lutris, CadaFilaSegunSuCaso) {
  Casa c;
  crear_pga(c.nativa() / "pga.db",
            {
                "1, 'celeste', 'Celeste', '/j/celeste', 'celeste-1', 1700000000, 1.5, 1, 'wine', NULL",
                "2, 'por-steam', 'Por Steam', NULL, NULL, NULL, NULL, 1, 'steam', NULL",
                "3, 'servicio', 'Servicio Steam', NULL, NULL, NULL, NULL, 1, 'linux', 'steam'",
                "4, 'no-inst', 'No instalado', NULL, NULL, NULL, NULL, 0, 'wine', NULL",
                "5, NULL, 'Sin slug', '', NULL, 0, 0.0075, 1, NULL, NULL",
                "6, 'sin-nombre', NULL, NULL, NULL, NULL, NULL, 1, 'wine', NULL",
                "7, 'nombre-vacio', '', NULL, NULL, NULL, NULL, 1, 'wine', NULL",
                "8, 'ankama-launcher-2', 'Otro', NULL, NULL, NULL, NULL, 1, 'linux', NULL",
                "9, 'al', '  ANKAMA launcher ', NULL, NULL, NULL, NULL, 1, 'linux', NULL",
                "10, 'horas-texto', 'Horas texto', NULL, NULL, NULL, '2.0', 1, 'wine', NULL",
                "'11', 'id-texto', 'Id texto', NULL, NULL, NULL, NULL, 1, 'wine', NULL",
                "12, 'horas-enteras', 'Horas enteras', NULL, NULL, NULL, 2, 1, 'wine', NULL",
                "13, 'cero', 'Cero', NULL, NULL, -5, 0, 1, 'wine', NULL",
                "14, 'enorme', 'Enorme', NULL, NULL, NULL, 1e300, 1, 'wine', NULL",
            });
  const auto l = juegos_lutris();
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0].id, "lutris:celeste");
  EXPECT_EQ(l[0].id_tienda, "celeste");
  EXPECT_EQ(l[0].tienda, Tienda::lutris);
  EXPECT_EQ(l[0].carpeta, "/j/celeste");
  EXPECT_EQ(l[0].ultima_vez, 1700000000u);
  EXPECT_EQ(l[0].minutos_tienda, 90u);
  EXPECT_TRUE(l[0].instalado);
  // The link carries the numeric row id, even when the game's own id is built from the slug.
  EXPECT_EQ(std::get<Enlace>(l[0].lanzador).uri, "lutris:rungameid/1");
  EXPECT_EQ(l[1].id, "lutris:5");  // NULL slug: the numeric id; NULL runner is listed
  // An empty directory and a lastplayed of 0 count as absent, the same as NULL.
  EXPECT_EQ(l[1].carpeta, std::nullopt);
  EXPECT_EQ(l[1].ultima_vez, std::nullopt);
  EXPECT_EQ(l[1].minutos_tienda, 0u);  // 27 seconds: present, 0
  EXPECT_EQ(std::get<Enlace>(l[1].lanzador).uri, "lutris:rungameid/5");
  EXPECT_EQ(l[2].id, "lutris:horas-enteras");
  EXPECT_EQ(l[2].minutos_tienda, 120u);
  EXPECT_EQ(l[3].id, "lutris:cero");
  // A playtime of exactly 0 gives no minutes at all, unlike the 0.0075 hours of row 5, which give
  // a present 0.
  EXPECT_EQ(l[3].minutos_tienda, std::nullopt);
  EXPECT_EQ(l[3].ultima_vez, std::nullopt);
  // 1e300 hours do not fit in 64 bits: the result stays at the largest value and does not wrap.
  EXPECT_EQ(l[4].minutos_tienda, std::numeric_limits<std::uint64_t>::max());
}

TEST(Lutris, MinutosRedondeadosYSaturados) {
  // Hours become minutes rounded to the nearest: 0.00833333 h is 0.4999998 min and gives 0,
  // 0.0083334 h is 0.500004 and gives 1, 0.025 h is 1.5 and gives 2. Zero, negatives and NaN give
  // nothing. 4e17 h would be 2.4e19 min, above the 64-bit maximum of about 1.8e19, so it saturates
  // like infinity.
  const std::vector<std::pair<double, std::optional<std::uint64_t>>> casos = {
      {1.5, 90},   {0.0075, 0}, {0.00833333, 0}, {0.0083334, 1}, {0.025, 2}, {0, std::nullopt},
      {-1, std::nullopt}, {std::nan(""), std::nullopt}, {std::numeric_limits<double>::infinity(),
                                                         std::numeric_limits<std::uint64_t>::max()},
      {4e17, std::numeric_limits<std::uint64_t>::max()}};
  for (const auto& [horas, esperado] : casos)
    EXPECT_EQ(minutos_de_horas(horas), esperado) << horas;
}

TEST(Lutris, LaCarpetaNativaAntesQueLaFlatpakYXdgDataHome) {
  Casa c;
  crear_pga(c.flatpak() / "pga.db", {"1, 'flat', 'Flatpak', NULL, NULL, NULL, NULL, 1, 'wine', NULL"});
  EXPECT_EQ(carpeta_datos_lutris(), c.flatpak());
  ASSERT_EQ(juegos_lutris().size(), 1u);
  // Once the native database exists, it alone is read: the two are not merged, so the Flatpak game
  // disappears from the list.
  crear_pga(c.nativa() / "pga.db", {"1, 'nat', 'Nativo', NULL, NULL, NULL, NULL, 1, 'wine', NULL"});
  const auto l = juegos_lutris();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].id, "lutris:nat");
  {
    // The braces end this override before HOME is removed below.
    prueba::Variable xdg("XDG_DATA_HOME", (c.t / "xdg").string());
    EXPECT_EQ(carpeta_datos_lutris(), c.flatpak());  // the data home moved: no native pga.db there
  }
  // Both candidate folders hang from HOME here, so without it there is no data folder and the list
  // is empty, not an error.
  prueba::Variable home("HOME", std::nullopt);
  EXPECT_EQ(carpeta_datos_lutris(), std::nullopt);
  EXPECT_TRUE(juegos_lutris().empty());
}

TEST(Lutris, UnaBaseQueNoLoEsNoDaNadaYNoSeEscribe) {
  Casa c;
  prueba::escribir_archivo(c.nativa() / "pga.db", "no es sqlite");
  EXPECT_TRUE(juegos_lutris().empty());
  // The reader must leave the user's file byte for byte as it was, even when it cannot be opened
  // as a database.
  EXPECT_EQ(prueba::leer(c.nativa() / "pga.db"), "no es sqlite");
}

TEST(Lutris, UnaVistaOUnaTablaVirtualEnLugarDeGamesNoDaNada) {
  // Both have the right name and columns, and the second holds a row that would be listed from a
  // plain table. What rules them out is the kind of object behind the name "games".
  const std::string casos[] = {
      "CREATE VIEW games AS " +
          prueba::sin_fin("x AS id, 'juego-' || x AS slug, 'Juego ' || x AS name, NULL AS directory, "
                          "NULL AS configpath, NULL AS lastplayed, NULL AS playtime, 1 AS installed, 'wine' AS runner, "
                          "NULL AS service"),
      "CREATE VIRTUAL TABLE games USING fts5(id, slug, name, directory, configpath, lastplayed, playtime, installed, "
      "runner, service); INSERT INTO games VALUES (1, 'celeste', 'Celeste', NULL, NULL, NULL, NULL, 1, 'wine', NULL);",
  };
  for (const auto& sql : casos) {
    // A new home per case, because each case creates its own "games".
    Casa c;
    ASSERT_TRUE(prueba::ejecutar_sql(c.nativa() / "pga.db", sql)) << sql;
    const auto l = prueba::leer_sin_colgarse([] { return juegos_lutris(); });
    EXPECT_TRUE(l.valor.empty()) << sql;
    EXPECT_TRUE(prueba::una_linea_sobre(l.errores, "pga.db")) << sql;
  }
}

// A generated column that rebuilds a long text on every row makes each step of the query cost milliseconds;
// one that builds tens of mebibytes is past any value a launcher keeps. Either way the listing waits no
// longer than the query's budget and a tenth, and gives nothing.
TEST(Lutris, UnaColumnaGeneradaCaraNoPasaDelPresupuesto) {
  // The first starts from 250000 zero bytes: 500000 hex digits, doubled to a million characters by
  // the first replace and rebuilt twice more. The second goes from 4000000 bytes to 16 million
  // characters. The id % 2 ties the text to the row, so SQLite cannot compute it once as a
  // constant. What is left is a short, ordinary slug: only the cost is unusual.
  const std::string caras[] = {
      // About a mebibyte of text built three times over per row.
      "substr(replace(replace(replace(hex(zeroblob(250000 + id % 2)), '0', '01'), '1', '2'), '2', '3'), 1, 8) || id",
      // Some sixteen mebibytes per row.
      "substr(replace(hex(zeroblob(4000000 + id % 2)), '0', '01'), 1, 8) || id",
  };
  // Taken from the default budget, so the limit follows it if that changes.
  const auto tope = sqlite::Presupuesto{}.tiempo * 11 / 10;
  for (const auto& cara : caras) {
    Casa c;
    // Five thousand rows, so the cost per row adds up far beyond a single step. The column has to
    // be VIRTUAL: SQLite does not add STORED ones with ALTER TABLE, and a virtual one is computed
    // on reading.
    ASSERT_TRUE(prueba::ejecutar_sql(
        c.nativa() / "pga.db",
        "CREATE TABLE games (id, name, directory, configpath, lastplayed, playtime, installed, runner, service);"
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 5000) "
        "INSERT INTO games (id, name, installed, runner) SELECT x, 'Juego ' || x, 1, 'wine' FROM c;"
        // Added after the rows, so that storing them does not pay for the column.
        "ALTER TABLE games ADD COLUMN slug TEXT GENERATED ALWAYS AS (" + cara + ") VIRTUAL;"))
        << cara;
    // The clock starts once the table is built, so only the listing is measured.
    const auto desde = std::chrono::steady_clock::now();
    const auto l = prueba::leer_sin_colgarse([] { return juegos_lutris(); });
    const auto duro = std::chrono::steady_clock::now() - desde;
    EXPECT_TRUE(l.valor.empty()) << cara;
    EXPECT_TRUE(prueba::una_linea_sobre(l.errores, "pga.db")) << cara;
    EXPECT_LE(duro, tope) << cara << ": " << std::chrono::duration_cast<std::chrono::milliseconds>(duro).count()
                          << " ms";
  }
}

// The function looks for a line starting with the key inside the "game:" section and returns the
// rest without blanks or surrounding quotes. The section ends at the next line that is not
// indented, so an exe under "system:" does not count, whether it comes before or after.
TEST(Lutris, SeccionGameDelYml) {
  struct Caso {
    const char* yml;
    const char* clave;
    std::optional<std::string> esperado;
  };
  const std::vector<Caso> casos = {
      {"game:\n  exe: \"/home/u/Ankama Launcher.AppImage\"\n", "exe:", "/home/u/Ankama Launcher.AppImage"},
      {"game:\n  exe: ''\n  exe: /otro\n", "exe:", std::nullopt},  // an empty value stops the search
      {"system:\n  exe: /x\ngame:\n  prefix: /p\n", "exe:", std::nullopt},
      {"game:   \r\n\n  prefix: '/pfx'\r\n", "prefix:", "/pfx"},  // trailing blanks, an empty line inside
      {"game: x\n  exe: /x\n", "exe:", std::nullopt},  // not exactly "game:"
      {"game:\n  exe: /a\nsystem:\n", "exe", ": /a"},   // a plain prefix: the key must carry its colon
      {"game:\nsystem:\n  exe: /x\n", "exe:", std::nullopt},
      {"", "exe:", std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(leer_seccion_game_yml(c.yml, c.clave), c.esperado) << c.yml;
}

TEST(Lutris, ElYmlDeLaCarpetaDeDatosYLuegoElDeConfig) {
  Casa c;
  // No rows are needed: the file's presence alone makes this the data folder, where games/a-1.yml
  // is looked for first.
  crear_pga(c.nativa() / "pga.db", {});
  FilaLutris f;
  f.id = 1;
  f.nombre = "A";
  f.configpath = "a-1";
  EXPECT_EQ(leer_yml_lutris(f), std::nullopt);
  prueba::escribir_archivo(c.t / ".config/lutris/games/a-1.yml", "config");
  EXPECT_EQ(leer_yml_lutris(f), "config");
  prueba::escribir_archivo(c.nativa() / "games/a-1.yml", "datos");
  EXPECT_EQ(leer_yml_lutris(f), "datos");
  // An empty configpath names no file, so nothing is returned although both folders exist.
  f.configpath = "";
  EXPECT_EQ(leer_yml_lutris(f), std::nullopt);
}

}  // namespace
}  // namespace zidivur::tiendas
