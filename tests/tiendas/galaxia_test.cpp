/*
 * Exercises the reader of GOG Galaxy's SQLite database by building small databases with SQL and
 * pointing ProgramData at the temporary folder that holds them. Two functions draw on that
 * database: one gives the owned releases as games, the other gives play times by release key. They
 * share one cached read, counted by lecturas_galaxy, so the tests compare that count with a value
 * taken just before rather than with a fixed number. The last tests need no database and check the
 * steps after reading: cleaning dates and names, joining releases to other readers' games, and
 * filling in Epic times.
 */
#include "tiendas/galaxia.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <tuple>

#include "../nucleo/temporal.h"
#include "bases_hostiles.h"
#include "casa_tiendas.h"
#include "tiendas/escaneo.h"

namespace zidivur::tiendas {
namespace {
namespace fs = std::filesystem;
using prueba::sql_texto;

// On a POSIX system backslashes are ordinary characters, so this is a single file name directly
// inside the folder, not a chain of subfolders. The reader has to form exactly the same name to
// find it.
fs::path base_galaxia(const fs::path& program_data) {
  return program_data / "GOG.com\\Galaxy\\storage\\galaxy-2.0.db";
}

// Pieces refer to their type by number, and this table gives the numbers their names. 'meta' is
// there as a type that supplies neither title nor images.
constexpr const char* esquema =
    "CREATE TABLE GamePieceTypes (id INTEGER PRIMARY KEY, type TEXT);"
    "INSERT INTO GamePieceTypes VALUES (1, 'title'), (2, 'originalTitle'), (3, 'originalImages'), (4, 'meta');"
    "CREATE TABLE GameTimes (releaseKey TEXT, minutesInGame INTEGER);"
    "CREATE TABLE LastPlayedDates (gameReleaseKey TEXT, lastPlayedDate TEXT);"
    "CREATE TABLE LibraryReleases (releaseKey TEXT);"
    "CREATE TABLE GamePieces (releaseKey TEXT, gamePieceTypeId INTEGER, value TEXT);";

// A release with its title piece (type 1, or 2 when `original`).
std::string release(const std::string& clave, std::optional<std::string> titulo, bool original = false) {
  // The library row is what makes a release owned; without a title it gets no piece at all, and
  // the caller may add a broken one by hand.
  std::string sql = "INSERT INTO LibraryReleases VALUES (" + sql_texto(clave) + ");";
  if (titulo)
    sql += "INSERT INTO GamePieces VALUES (" + sql_texto(clave) + ", " + (original ? "2" : "1") + ", " +
           sql_texto(json::compacto({{"title", *titulo}})) + ");";
  return sql;
}

TEST(Galaxia, ReleasesSegunSuCaso) {
  prueba::CarpetaTemporal t;
  prueba::Variable datos("ProgramData", t.ruta().string());
  std::string sql = esquema;
  // The padding around the name checks trimming: the game must come out as "The Witcher".
  sql += release("gog_1207658924", "  The Witcher  ") +
         "INSERT INTO GamePieces VALUES ('gog_1207658924', 3, " +
         sql_texto(json::compacto({{"verticalCover", "https://v"}, {"background", "https://b"}})) + ");";
  // Only xboxone, psn, nswitch and battlenet come through from this list. The steam, epic, test
  // and generic prefixes are left out, and so is "abcde", which has no underscore to separate a
  // prefix.
  for (const auto* k : {"xboxone_abc", "steam_10", "epic_x", "test_y", "abcde", "psn_p", "nswitch_n", "battlenet_b",
                        "generic_g"})
    sql += release(k, std::string("T ") + k);
  // After its suffix goes, a1 is "Juego", and a2 equals it but for case. a3 is blank once trimmed,
  // a4 has only an original title and uses it, and a5 has a title piece that is not JSON and
  // nothing to fall back on, so it is dropped.
  sql += release("amazon_a1", "Juego - Amazon Prime") + release("amazon_a2", "JUEGO") +
         release("amazon_a3", "   ") + release("amazon_a4", "Original", true) + release("amazon_a5", std::nullopt) +
         release("amazon_a6", "Luna - Prime Gaming - Amazon Luna") +
         "INSERT INTO GamePieces VALUES ('amazon_a5', 1, 'no es json');";
  // 'epic_fn' has times but no library row: it must appear among the times and not among the
  // games. The dates cover a missing offset, an offset with "T", an offset with a space, and text
  // that is no date.
  sql += "INSERT INTO GameTimes VALUES ('gog_1207658924', 120), ('xboxone_abc', 0), ('psn_p', -5), ('epic_fn', 30);"
         "INSERT INTO LastPlayedDates VALUES ('gog_1207658924', '2023-04-01 18:30:00'), "
         "('xboxone_abc', '2023-04-01T18:30:00+02:00'), ('psn_p', 'ayer'), ('epic_fn', '2023-04-01 18:30:00+02:00');";
  ASSERT_TRUE(prueba::ejecutar_sql(base_galaxia(t.ruta()), sql));

  const auto l = juegos_gog_galaxy();
  std::vector<std::string> ids;
  for (const auto& j : l)
    ids.push_back(j.id);
  // The expected order is that of the library rows, so a reader that sorted or grouped the
  // releases would fail here.
  EXPECT_EQ(ids, (std::vector<std::string>{"gog:1207658924", "galaxy:xboxone_abc", "galaxy:psn_p", "galaxy:nswitch_n",
                                           "galaxy:battlenet_b", "galaxy:amazon_a1", "galaxy:amazon_a4",
                                           "galaxy:amazon_a6"}));
  ASSERT_EQ(l.size(), 8u);
  EXPECT_EQ(l[0].tienda, Tienda::gog);
  // GOG releases lose the "gog_" prefix in the id, the store id and the link. Other releases keep
  // the whole key in the id and the link, and lose the prefix only in the store id, as "abc" shows
  // below.
  EXPECT_EQ(l[0].id_tienda, "1207658924");
  EXPECT_EQ(l[0].nombre, "The Witcher");
  EXPECT_EQ(l[0].portada, "https://v");
  EXPECT_EQ(l[0].fondo, "https://b");
  EXPECT_EQ(l[0].minutos_tienda, 120u);
  // Without an offset the time counts as UTC. The same clock time at +02:00 is 7200 seconds
  // earlier, 1680366600.
  EXPECT_EQ(l[0].ultima_vez, 1680373800u);
  EXPECT_FALSE(l[0].instalado);
  EXPECT_EQ(std::get<Enlace>(l[0].lanzador).uri, "goggalaxy://openGameView/1207658924");
  EXPECT_EQ(l[1].tienda, Tienda::xbox);
  EXPECT_EQ(l[1].id_tienda, "abc");
  EXPECT_EQ(std::get<Enlace>(l[1].lanzador).uri, "goggalaxy://openGameView/xboxone_abc");
  EXPECT_EQ(l[1].minutos_tienda, std::nullopt);  // 0 minutes
  EXPECT_EQ(l[1].ultima_vez, 1680366600u);       // 16:30 UTC
  EXPECT_EQ(l[2].tienda, Tienda::playstation);
  EXPECT_EQ(l[2].minutos_tienda, std::nullopt);  // negative: 0, absent
  EXPECT_EQ(l[2].ultima_vez, std::nullopt);
  EXPECT_EQ(l[3].tienda, Tienda::nintendo);
  EXPECT_EQ(l[4].tienda, Tienda::battlenet);
  EXPECT_EQ(l[5].nombre, "Juego");  // its capital twin is dropped
  EXPECT_EQ(l[5].tienda, Tienda::amazon);
  EXPECT_EQ(l[6].nombre, "Original");
  EXPECT_EQ(l[6].portada, std::nullopt);
  EXPECT_EQ(l[7].nombre, "Luna");  // each suffix once, in order, on the name already shortened

  // The map is keyed by the raw release key, prefix included. A release whose minutes and date are
  // both unusable still has an entry, with both halves empty, so at() does not throw for "psn_p".
  const auto tiempos = tiempos_galaxy();
  EXPECT_EQ(tiempos.at("epic_fn"), (std::pair<std::optional<std::uint64_t>, std::optional<std::uint64_t>>{30, 1680366600}));
  EXPECT_EQ(tiempos.at("psn_p").first, std::nullopt);
  EXPECT_EQ(tiempos.at("psn_p").second, std::nullopt);
  // Reading must leave the database in place: the file still starts with the 15 visible characters
  // of SQLite's header.
  EXPECT_EQ(prueba::leer(base_galaxia(t.ruta())).substr(0, 15), "SQLite format 3");
}

// Of several pieces of one release and type, the first row decides, even when its value is unusable; the
// release's other pieces and other releases' pieces do not stand in for it.
TEST(Galaxia, LaPrimeraPiezaDeCadaReleaseYTipoDecide) {
  prueba::CarpetaTemporal t;
  prueba::Variable datos("ProgramData", t.ruta().string());
  // `valor` goes into the statement as an SQL expression, not as text, so that NULL and CAST can
  // be passed. Callers quote ordinary values with sql_texto first.
  const auto pieza = [](const std::string& clave, int tipo, const std::string& valor) {
    return "INSERT INTO GamePieces VALUES (" + sql_texto(clave) + ", " + std::to_string(tipo) + ", " + valor + ");";
  };
  const auto titulo = [](const std::string& nombre) { return sql_texto(json::compacto({{"title", nombre}})); };
  // The text alone is exactly 1 MiB (1048576 characters); the JSON around it takes the stored
  // value over that size.
  const std::string enorme(std::size_t{1} << 20, 'x');
  std::string sql = esquema;
  for (const auto* k : {"gog_1", "gog_2", "gog_3", "gog_4", "gog_5", "gog_6"})
    sql += "INSERT INTO LibraryReleases VALUES ('" + std::string(k) + "');";
  // gog_4 has no title of its own: one piece is of an unrelated type and the other belongs to
  // "GOG_4", a different key because case counts. gog_6 has its images inserted before its title,
  // so "first" applies within one type, not across types. gog_7 has a title but no library row.
  sql += pieza("gog_1", 1, titulo("Primero")) + pieza("gog_1", 1, titulo("Segundo")) +
         pieza("gog_2", 1, "CAST('{\"title\":\"Blob\"}' AS BLOB)") + pieza("gog_2", 1, titulo("Texto")) + pieza("gog_2", 2, titulo("Original 2")) +
         pieza("gog_3", 1, titulo(enorme)) + pieza("gog_3", 2, titulo("Original 3")) +
         pieza("gog_4", 4, titulo("Meta")) + pieza("GOG_4", 1, titulo("Otra clave")) +
         pieza("gog_5", 1, titulo("Cinco")) + pieza("gog_5", 3, "NULL") +
         pieza("gog_5", 3, sql_texto(json::compacto({{"verticalCover", "https://tarde"}}))) +
         pieza("gog_6", 3, sql_texto(json::compacto({{"verticalCover", "https://v6"}}))) +
         pieza("gog_6", 1, titulo("Seis")) + pieza("gog_7", 1, titulo("No es mio"));
  ASSERT_TRUE(prueba::ejecutar_sql(base_galaxia(t.ruta()), sql));
  std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> vistos;
  // Id, name and cover are collected together, so a piece credited to the wrong release shows up
  // even if the list of ids is right.
  for (const auto& j : juegos_gog_galaxy())
    vistos.emplace_back(j.id, j.nombre, j.portada);
  EXPECT_EQ(vistos, (std::vector<std::tuple<std::string, std::string, std::optional<std::string>>>{
                        {"gog:1", "Primero", std::nullopt},
                        {"gog:2", "Original 2", std::nullopt},  // a BLOB first title is a missing title
                        {"gog:3", "Original 3", std::nullopt},  // a title piece over 1 MiB is one too
                        {"gog:5", "Cinco", std::nullopt},       // a NULL first images piece: no images
                        {"gog:6", "Seis", "https://v6"}}));
}

TEST(Galaxia, SinProgramDataOBaseRotaNoHayNada) {
  prueba::CarpetaTemporal t;
  {
    // Here the variable is absent altogether; after this block it is set but the folder holds no
    // database. Both cases give empty results, not an error.
    prueba::Variable datos("ProgramData", std::nullopt);
    EXPECT_TRUE(juegos_gog_galaxy().empty());
    EXPECT_TRUE(tiempos_galaxy().empty());
  }
  prueba::Variable datos("ProgramData", t.ruta().string());
  EXPECT_TRUE(juegos_gog_galaxy().empty());
  prueba::escribir_archivo(base_galaxia(t.ruta()), "no es sqlite");
  // Counted after the broken file is written, so that only the two calls below can add to it.
  const auto antes = lecturas_galaxy();
  EXPECT_TRUE(juegos_gog_galaxy().empty());
  EXPECT_TRUE(tiempos_galaxy().empty());
  EXPECT_EQ(lecturas_galaxy(), antes + 1);  // the failed read is kept under its key
}

TEST(Galaxia, UnaVistaOUnaTablaVirtualEnLugarDeUnaTablaNoDaNada) {
  // Each table the reader reads, with one owned release that has a name and play time.
  const std::vector<std::pair<std::string, std::string>> tablas = {
      {"GamePieceTypes",
       "CREATE TABLE GamePieceTypes (id INTEGER PRIMARY KEY, type TEXT);"
       "INSERT INTO GamePieceTypes VALUES (1, 'title'), (2, 'originalTitle'), (3, 'originalImages');"},
      {"GameTimes",
       "CREATE TABLE GameTimes (releaseKey TEXT, minutesInGame INTEGER); INSERT INTO GameTimes VALUES ('gog_1', 90);"},
      {"LastPlayedDates", "CREATE TABLE LastPlayedDates (gameReleaseKey TEXT, lastPlayedDate TEXT);"},
      {"LibraryReleases",
       "CREATE TABLE LibraryReleases (releaseKey TEXT); INSERT INTO LibraryReleases VALUES ('gog_1');"},
      {"GamePieces",
       "CREATE TABLE GamePieces (releaseKey TEXT, gamePieceTypeId INTEGER, value TEXT);"
       "INSERT INTO GamePieces VALUES ('gog_1', 1, '{\"title\":\"Uno\"}');"},
  };
  // In each case one of them is replaced.
  const std::pair<std::string, std::string> casos[] = {
      {"LibraryReleases", "CREATE VIEW LibraryReleases AS " + prueba::sin_fin("'gog_' || x AS releaseKey")},
      {"GamePieces", "CREATE VIEW GamePieces AS " +
                         prueba::sin_fin("'gog_' || x AS releaseKey, 1 AS gamePieceTypeId, "
                                         "'{\"title\":\"Juego\"}' AS value")},
      {"GameTimes",
       "CREATE VIRTUAL TABLE GameTimes USING fts5(releaseKey, minutesInGame);"
       "INSERT INTO GameTimes VALUES ('gog_1', 90);"},
  };
  // Each round replaces one table and leaves the others sound, so an empty result can only come
  // from the replacement.
  for (const auto& [nombre, hostil] : casos) {
    // A new folder, and so a new database path, for every case: nothing kept from the previous
    // round can answer for this one.
    prueba::CarpetaTemporal t;
    prueba::Variable datos("ProgramData", t.ruta().string());
    std::string sql;
    // The replacement takes the original's place in the list. The added semicolon ends the views,
    // which have none; after statements that already end in one it is just an empty statement.
    for (const auto& [tabla, crear] : tablas)
      sql += (tabla == nombre ? hostil : crear) + ";";
    ASSERT_TRUE(prueba::ejecutar_sql(base_galaxia(t.ruta()), sql)) << sql;
    // Both functions run inside the one call, so the captured errors cover the two of them and a
    // message printed by each would be noticed.
    const auto l = prueba::leer_sin_colgarse([] { return std::pair(juegos_gog_galaxy(), tiempos_galaxy()); });
    // The whole database is refused, not just the bad table. With GameTimes replaced, gog_1 still
    // has its library row and its title "Uno", yet no game is listed.
    EXPECT_TRUE(l.valor.first.empty()) << nombre;
    EXPECT_TRUE(l.valor.second.empty()) << nombre;
    // Both asked, one read: one line.
    EXPECT_TRUE(prueba::una_linea_sobre(l.errores, "galaxy-2.0.db")) << nombre;
  }
}

TEST(Galaxia, LaCacheLeeOtraVezSoloCuandoCambiaLaBaseOSuWal) {
  prueba::CarpetaTemporal t;
  prueba::Variable datos("ProgramData", t.ruta().string());
  const auto ruta = base_galaxia(t.ruta());
  ASSERT_TRUE(prueba::ejecutar_sql(ruta, std::string(esquema) + release("gog_1", "Uno")));
  // This connection stays open to the end of the test. SQLite normally folds the log into the
  // database and deletes it when the last connection closes, which would remove the very state
  // being checked.
  sqlite3* escritor = nullptr;
  ASSERT_EQ(sqlite3_open(ruta.c_str(), &escritor), SQLITE_OK);
  // Galaxy runs with its log in place: the first read by the writer creates it.
  ASSERT_EQ(sqlite3_exec(escritor, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; SELECT * FROM GameTimes;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // The reader's cache is to be tested against a log that already exists, so the later change is a
  // change in the log and not its first appearance.
  ASSERT_TRUE(fs::exists(ruta.string() + "-wal"));
  // Three calls follow, two for games and one for times, and together they may cost a single read.
  const auto antes = lecturas_galaxy();
  EXPECT_EQ(juegos_gog_galaxy().size(), 1u);
  EXPECT_EQ(juegos_gog_galaxy().size(), 1u);
  EXPECT_TRUE(tiempos_galaxy().empty());
  EXPECT_EQ(lecturas_galaxy(), antes + 1);

  // With automatic checkpoints off, the new rows stay in the log and the main file does not
  // change. A cache that watched only the main file would go on answering with one game.
  ASSERT_EQ(sqlite3_exec(escritor, release("gog_2", "Dos").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  const fs::path wal = ruta.string() + "-wal";
  ASSERT_TRUE(fs::exists(wal));
  const auto base = fs::last_write_time(ruta);
  // The log's time is set explicitly, 10 seconds past the main file's, so the change is visible
  // even where file times are too coarse to separate two quick writes.
  fs::last_write_time(wal, base + std::chrono::seconds(10));
  EXPECT_EQ(juegos_gog_galaxy().size(), 2u);
  EXPECT_EQ(juegos_gog_galaxy().size(), 2u);
  // One more read for two more calls: the new content is cached in its turn.
  EXPECT_EQ(lecturas_galaxy(), antes + 2);
  sqlite3_close(escritor);
}

TEST(Galaxia, FechasYSufijos) {
  // A date before 1970 is readable but cannot be negative in an unsigned count, so it becomes 0.
  // Text that is no date gives no value, which is a different answer.
  const std::vector<std::pair<const char*, std::optional<std::uint64_t>>> fechas = {
      {"2023-04-01 18:30:00", 1680373800}, {"2023-04-01T18:30:00+02:00", 1680366600},
      {"2023-04-01 18:30:00+02:00", 1680366600}, {"1960-01-01 00:00:00", 0}, {"ayer", std::nullopt},
      {"", std::nullopt}};
  for (const auto& [t, e] : fechas)
    EXPECT_EQ(leer_fecha_galaxy(t), e) << t;
  // A suffix is removed once only, so the second " - Amazon Prime" remains. The three suffixes are
  // tried as Amazon Prime, Amazon Luna, Prime Gaming, which is why the next name, holding them in
  // the reverse order, shrinks to "A".
  EXPECT_EQ(sin_sufijos_prime("A - Amazon Prime - Amazon Prime"), "A - Amazon Prime");
  EXPECT_EQ(sin_sufijos_prime("A - Prime Gaming - Amazon Luna - Amazon Prime"), "A");
  // The name is not trimmed before the suffix is looked for: without its leading space it would no
  // longer match, and the text would stay.
  EXPECT_EQ(sin_sufijos_prime(" - Amazon Prime"), "");
}

// Leaves the store id, times and folder unset; tests that depend on one of them fill it in
// afterwards.
Juego juego(std::string id, Tienda t, std::string nombre, bool instalado) {
  Juego j;
  j.id = std::move(id);
  j.tienda = t;
  j.nombre = std::move(nombre);
  j.instalado = instalado;
  return j;
}

TEST(Galaxia, FusionConLosLectores) {
  // What the other readers found before Galaxy's releases are added; a Galaxy release is compared
  // with these by store and reduced name.
  std::vector<Juego> r = {juego("amazon:x", Tienda::amazon, "Juego X", true),
                          juego("itch:7", Tienda::itch, "Islas", true),
                          juego("gog:111", Tienda::gog, "Celeste", true)};
  // "JUEGO-X" and "Juego X" reduce to the same name in the same store, so amazon_x is not added,
  // and itch_7 goes likewise. GOG releases skip this check: gog:111 is added beside its twin and
  // left for the merge, which settles it by id.
  agregar_galaxia(r, {juego("galaxy:amazon_x", Tienda::amazon, "JUEGO-X", false),
                      juego("galaxy:itch_7", Tienda::itch, "Islas", false),
                      juego("galaxy:xboxone_a", Tienda::xbox, "Halo", false),
                      juego("galaxy:xboxone_b", Tienda::xbox, "Halo", false),
                      juego("gog:111", Tienda::gog, "Celeste", false),
                      juego("gog:5", Tienda::gog, "Islas", false)});
  // The order matters in both checks below. The merged list runs by lower-case name across
  // installed and not installed games alike: Halo, not installed, comes between Celeste and Islas.
  // The two games called Islas stay because their stores differ, the installed one first.
  const auto ids = [](const std::vector<Juego>& l) {
    std::vector<std::string> lista;
    for (const auto& j : l)
      lista.push_back(j.id);
    return lista;
  };
  // The keys are taken before any Galaxy release is appended: both Xbox releases of one key go in.
  EXPECT_EQ(ids(r), (std::vector<std::string>{"amazon:x", "itch:7", "gog:111", "galaxy:xboxone_a", "galaxy:xboxone_b",
                                              "gog:111", "gog:5"}));
  // The installed Heroic copy wins gog:111 by id; the second not-installed Halo goes by the name rule.
  EXPECT_EQ(ids(fusionar({std::move(r)})),
            (std::vector<std::string>{"gog:111", "galaxy:xboxone_a", "itch:7", "gog:5", "amazon:x"}));
}

TEST(Galaxia, TiemposDeEpicSoloDondeFaltan) {
  auto a = juego("epic:a", Tienda::epic, "A", true);
  // Times are looked up as "epic_" plus the store id, not by the game's own id, so this field has
  // to be set for a match.
  a.id_tienda = "a";
  a.minutos_tienda = 5;
  auto b = juego("epic:b", Tienda::epic, "B", false);
  b.id_tienda = "b";
  auto c = juego("gog:c", Tienda::gog, "C", true);
  c.id_tienda = "c";
  std::vector<Juego> r = {a, b, c};
  // Each value is filled on its own: a keeps its 5 minutes and does not take 50, but receives the
  // missing last-played time. b gets a time and no minutes, since the map has none. c is a GOG
  // game and stays empty although the map holds "gog_c".
  completar_tiempos_epic(r, {{"epic_a", {50, 1000}}, {"epic_b", {std::nullopt, 2000}}, {"gog_c", {9, 9}}});
  EXPECT_EQ(r[0].minutos_tienda, 5u);
  EXPECT_EQ(r[0].ultima_vez, 1000u);
  EXPECT_EQ(r[1].minutos_tienda, std::nullopt);
  EXPECT_EQ(r[1].ultima_vez, 2000u);
  EXPECT_EQ(r[2].minutos_tienda, std::nullopt);
}

}  // namespace
}  // namespace zidivur::tiendas
