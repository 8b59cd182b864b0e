/*
 * Checks how caves from the itch database become listed games. The first tests build an SQLite
 * file with crear_butler or raw SQL in a temporary folder, point APPDATA at that folder and then
 * call juegos_itch, so the variable must be set before the call. The later ones fill a CuevaItch
 * by hand and pass it to juego_itch, which tests the choice of executable against real files
 * without a database. The last one feeds timestamps straight to leer_ultimo_uso_itch.
 */
#include "tiendas/itch.h"

#include <gtest/gtest.h>

#include "../nucleo/temporal.h"
#include "bases_hostiles.h"
#include "casa_tiendas.h"

namespace zidivur::tiendas {
namespace {
namespace fs = std::filesystem;
using prueba::sql_texto;

// The backslashes separate folders on Windows only. On Linux they are ordinary characters, so
// there the database is a single file directly inside appdata, with backslashes in its name.
fs::path base_itch(const fs::path& appdata) { return appdata / "itch\\db\\butler.db"; }

// The app's three tables with the columns the query reads; untyped, so a test can store a wrong type.
// A cave as SQL values: id, title, classification, custom folder, verdict, seconds run, last touched.
struct Cueva {
  // Each field is pasted into the INSERT as it stands, so a text must bring its own quotes: "'a'"
  // stores a text, "7" an integer and "NULL" a null. Designated initializers must follow this
  // declaration order.
  std::string id, titulo, clasificacion = "NULL", carpeta = "NULL", veredicto = "NULL", segundos = "NULL",
                      ultimo = "NULL";
};
void crear_butler(const fs::path& ruta, const std::vector<Cueva>& cuevas) {
  std::string sql =
      "CREATE TABLE games (id, title, still_cover_url, cover_url, classification);"
      "CREATE TABLE install_locations (id, path);"
      "CREATE TABLE caves (id, game_id, verdict, seconds_run, last_touched_at, custom_install_folder, "
      "install_folder_name, install_location_id);";
  int n = 0;
  for (const auto& c : cuevas) {
    const auto g = std::to_string(++n);
    sql += "INSERT INTO games VALUES (" + g + ", " + c.titulo + ", '', 'https://img/" + g + ".png', " +
           c.clasificacion + ");";
    // The install location is always NULL, so the fixed folder name 'carpeta' has no parent path.
    // A cave's folder can then come only from its custom folder or its verdict.
    sql += "INSERT INTO caves VALUES (" + c.id + ", " + g + ", " + c.veredicto + ", " + c.segundos + ", " +
           c.ultimo + ", " + c.carpeta + ", 'carpeta', NULL);";
  }
  // A fatal assertion returns from this helper only; the calling test is marked as failed but
  // keeps running.
  ASSERT_TRUE(prueba::ejecutar_sql(ruta, sql)) << sql;
}

TEST(Itch, CadaCuevaSegunSuCaso) {
  prueba::CarpetaTemporal t;
  prueba::Variable appdata("APPDATA", t.ruta().string());
  const auto j = t / "juego";
  prueba::escribir_archivo(j / "Juego.exe", std::string(100, 'x'));
  const auto c = sql_texto(j.string());
  crear_butler(base_itch(t.ruta()),
               {
                   {.id = "'a'", .titulo = "'  Alfa  '", .carpeta = c, .segundos = "125", .ultimo = "'2023-04-01 18:30:00.123'"},
                   {.id = "'b'", .titulo = "'Beta'", .clasificacion = "'tool'", .carpeta = c},
                   {.id = "'c'", .titulo = "'   '", .carpeta = c},
                   {.id = "'d'", .titulo = "'Delta'", .carpeta = c, .segundos = "59", .ultimo = "'2023-04-01T20:30:00+02:00'"},
                   {.id = "'e'", .titulo = "'Eco'", .carpeta = sql_texto((t / "borrada").string())},
                   {.id = "'f'", .titulo = "'Foxtrot'"},  // neither verdict nor folder
                   {.id = "7", .titulo = "'Id entero'", .carpeta = c},
                   {.id = "'g'", .titulo = "'Golf'", .clasificacion = "'game'", .carpeta = c, .ultimo = "''"},
                   {.id = "'h'", .titulo = "'Hotel'", .carpeta = c, .segundos = "'125'"},  // wrong type: row skipped
                   {.id = "'i'", .titulo = "'India'", .carpeta = c, .veredicto = "'no es json'"},
                   {.id = "'k'", .titulo = "'Kilo'", .carpeta = sql_texto((t / "otra").string()),
                    .veredicto = sql_texto(json::compacto({{"basePath", j.string()}}))},
               });
  const auto l = juegos_itch();
  // Eleven caves go in and five come out, in insertion order. Dropped are b (a tool), c (a title
  // of spaces only), e (its folder does not exist), f, the one whose id is the integer 7, and h.
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0].id, "itch:a");
  EXPECT_EQ(l[0].id_tienda, "a");
  EXPECT_EQ(l[0].tienda, Tienda::itch);
  EXPECT_EQ(l[0].nombre, "Alfa");
  EXPECT_EQ(l[0].carpeta, j.string());
  EXPECT_EQ(l[0].portada, "https://img/1.png");  // an empty still cover counts as none
  // Whole minutes, rounded down: 125 / 60 gives 2.
  EXPECT_EQ(l[0].minutos_tienda, 2u);
  // 2023-04-01 18:30:00 read as UTC, with the fraction .123 dropped.
  EXPECT_EQ(l[0].ultima_vez, 1680373800u);
  EXPECT_EQ(std::get<Ejecutable>(l[0].lanzador), (Ejecutable{(j / "Juego.exe").string(), j.string(), {}}));
  EXPECT_EQ(l[1].id, "itch:d");
  // 59 seconds is less than a minute, which gives no value instead of 0.
  EXPECT_EQ(l[1].minutos_tienda, std::nullopt);
  // The offset is subtracted: 20:30 at +02:00 is 18:30 UTC, the same instant as in cave a.
  EXPECT_EQ(l[1].ultima_vez, 1680373800u);
  EXPECT_EQ(l[2].id, "itch:g");
  EXPECT_EQ(l[2].ultima_vez, std::nullopt);
  // A verdict that is not JSON does not lose the cave; its custom folder is used.
  EXPECT_EQ(l[3].id, "itch:i");
  EXPECT_EQ(l[4].id, "itch:k");
  EXPECT_EQ(l[4].carpeta, j.string());  // the verdict's base path before the install folder
}

TEST(Itch, SinAppdataOSinBaseNoHayNada) {
  prueba::CarpetaTemporal t;
  {
    prueba::Variable appdata("APPDATA", std::nullopt);
    EXPECT_TRUE(juegos_itch().empty());
  }
  prueba::Variable appdata("APPDATA", t.ruta().string());
  EXPECT_TRUE(juegos_itch().empty());
  prueba::escribir_archivo(base_itch(t.ruta()), "no es sqlite");
  EXPECT_TRUE(juegos_itch().empty());
  // A file that is not a database gives an empty list and keeps its bytes: reading must neither
  // repair nor recreate it.
  EXPECT_EQ(prueba::leer(base_itch(t.ruta())), "no es sqlite");
}

TEST(Itch, UnaVistaOUnaTablaVirtualEnLugarDeUnaTablaNoDaNada) {
  prueba::CarpetaTemporal t;
  prueba::Variable appdata("APPDATA", t.ruta().string());
  const auto carpeta = sql_texto(t.ruta().string());
  const std::string juegos =
      "CREATE TABLE games (id, title, still_cover_url, cover_url, classification);"
      "INSERT INTO games VALUES (1, 'Uno', '', '', NULL), (2, 'Dos', '', '', NULL);";
  const std::string lugares = "CREATE TABLE install_locations (id, path);";
  const std::string cuevas =
      "CREATE TABLE caves (id, game_id, verdict, seconds_run, last_touched_at, custom_install_folder, "
      "install_folder_name, install_location_id);"
      "INSERT INTO caves VALUES ('c1', 1, NULL, NULL, NULL, " + carpeta + ", 'carpeta', NULL);";
  // In each case one of the three tables is replaced by a view or a virtual table with the same
  // column names, while the other two stay real tables, so each position in the query is tried.
  const std::string casos[] = {
      juegos + lugares + "CREATE VIEW caves AS " +
          prueba::sin_fin("'c' || x AS id, x AS game_id, NULL AS verdict, NULL AS seconds_run, "
                          "NULL AS last_touched_at, " + carpeta +
                          " AS custom_install_folder, 'carpeta' AS install_folder_name, NULL AS install_location_id"),
      cuevas + lugares + "CREATE VIEW games AS " +
          prueba::sin_fin("x AS id, 'Juego ' || x AS title, '' AS still_cover_url, '' AS cover_url, "
                          "NULL AS classification"),
      juegos + cuevas + "CREATE VIRTUAL TABLE install_locations USING fts5(id, path);",
  };
  for (const auto& sql : casos) {
    // The previous case's file must go first, or its CREATE TABLE statements would clash with the
    // new ones. On the first pass there is nothing to remove, which is not an error.
    std::filesystem::remove(base_itch(t.ruta()));
    ASSERT_TRUE(prueba::ejecutar_sql(base_itch(t.ruta()), sql)) << sql;
    const auto l = prueba::leer_sin_colgarse([] { return juegos_itch(); });
    EXPECT_TRUE(l.valor.empty()) << sql;
    EXPECT_TRUE(prueba::una_linea_sobre(l.errores, "butler.db")) << sql;
  }
}

TEST(Itch, CandidatoElegido) {
  prueba::CarpetaTemporal t;
  const auto base = t / "base";
  for (const auto* f : {"Principal.exe", "a/uno.exe", "a/dos.exe", "a/98.exe", "a/sin.exe", "a/linux.sh"})
    prueba::escribir_archivo(base / f, std::string(100, 'x'));
  // This file really exists, so the cases that point to it fail for lying outside the base and not
  // for being absent.
  prueba::escribir_archivo(t / "fuera.exe", "x");
  const auto cand = [](const char* sabor, const char* ruta, std::optional<json::Valor> prof) {
    json::Valor c = {{"flavor", sabor}, {"path", ruta}};
    if (prof)
      c["depth"] = *prof;
    return c;
  };
  const auto fuera = (t / "fuera.exe").string();
  // A list of one is written with array(): a braced {x} is an array for one compiler and a copy of x for
  // another.
  struct Caso {
    const char* nombre;
    json::Valor candidatos;
    std::string esperado;  // relative to the base
  };
  // Only windows candidates count, and the lowest depth wins, the first listed on a tie. A missing
  // or negative depth ranks behind even 98. A path is judged after normalising: "a/../a/./uno.exe"
  // stays inside as a/uno.exe, while "a/../../fuera.exe" becomes ../fuera.exe and is refused. With
  // no usable candidate the result is Principal.exe, found in the base folder itself.
  const std::vector<Caso> casos = {
      {"2 y luego 1", {cand("windows", "a/dos.exe", 2), cand("windows", "a/uno.exe", 1)}, "a/uno.exe"},
      {"empate", {cand("windows", "a/uno.exe", 1), cand("windows", "a/dos.exe", 1)}, "a/uno.exe"},
      {"sin profundidad contra 98", {cand("windows", "a/sin.exe", {}), cand("windows", "a/98.exe", 98)}, "a/98.exe"},
      {"profundidad negativa", {cand("windows", "a/sin.exe", -1), cand("windows", "a/98.exe", 98)}, "a/98.exe"},
      {"sólo linux", json::Valor::array({cand("linux", "a/linux.sh", 0)}), "Principal.exe"},
      {"linux más somero", {cand("windows", "a/dos.exe", 2), cand("linux", "a/linux.sh", 0)}, "a/dos.exe"},
      {"absoluto", json::Valor::array({cand("windows", fuera.c_str(), 0)}), "Principal.exe"},
      {"sube con ..", json::Valor::array({cand("windows", "../fuera.exe", 0)}), "Principal.exe"},
      {"sube por dentro", json::Valor::array({cand("windows", "a/../../fuera.exe", 0)}), "Principal.exe"},
      {"baja y sube dentro", json::Valor::array({cand("windows", "a/../a/./uno.exe", 0)}), "a/uno.exe"},
      {"no existe", json::Valor::array({cand("windows", "a/nada.exe", 0)}), "Principal.exe"},
      {"una carpeta", json::Valor::array({cand("windows", "a", 0)}), "Principal.exe"},
      {"ninguno", json::Valor::array(), "Principal.exe"},
  };
  for (const auto& c : casos) {
    CuevaItch cueva;
    cueva.id = "x";
    cueva.titulo = "X";
    cueva.clasificacion = "game";
    cueva.veredicto = json::compacto({{"basePath", base.string()}, {"candidates", c.candidatos}});
    const auto j = juego_itch(cueva);
    ASSERT_TRUE(j) << c.nombre;
    EXPECT_EQ(std::get<Ejecutable>(j->lanzador).ruta, (base / c.esperado).lexically_normal().string()) << c.nombre;
  }
}

// A verdict met before is not parsed again, but its files are looked at on every listing, and any other
// text is read for what it says.
TEST(Itch, UnVeredictoYaVistoSeVuelveAMirarEnElDisco) {
  prueba::CarpetaTemporal t;
  const auto base = t / "base";
  for (const auto* f : {"Principal.exe", "a/uno.exe", "a/dos.exe"})
    prueba::escribir_archivo(base / f, std::string(100, 'x'));
  const auto veredicto = [&](const char* ruta) {
    return json::compacto({{"basePath", base.string()},
                           {"candidates", {{{"flavor", "windows"}, {"path", ruta}, {"depth", 1}}}}});
  };
  // Gives the chosen executable relative to the base, or an empty text when the cave yields no
  // game.
  const auto exe = [&](std::string v) {
    CuevaItch c;
    c.id = "x";
    c.titulo = "X";
    c.veredicto = std::move(v);
    const auto j = juego_itch(c);
    return j ? fs::path(std::get<Ejecutable>(j->lanzador).ruta).lexically_relative(base).string() : "";
  };
  EXPECT_EQ(exe(veredicto("a/uno.exe")), "a/uno.exe");
  EXPECT_EQ(exe(veredicto("a/uno.exe")), "a/uno.exe");
  // The verdict text stays the same while its candidate disappears, so the next call must fall
  // back to Principal.exe even though this text was already met.
  fs::remove(base / "a/uno.exe");
  EXPECT_EQ(exe(veredicto("a/uno.exe")), "Principal.exe");
  EXPECT_EQ(exe(veredicto("a/dos.exe")), "a/dos.exe");
  // With the whole base gone there is neither a candidate nor a fallback, so no game comes back.
  fs::remove_all(base);
  EXPECT_EQ(exe(veredicto("a/dos.exe")), "");
}

TEST(Itch, SinEjecutableLaCuevaNoSeLista) {
  prueba::CarpetaTemporal t;
  fs::create_directories(t / "vacia");
  CuevaItch c;
  c.id = "x";
  c.titulo = "X";
  // The folder exists but is empty, so the missing result is due to the lack of an executable.
  c.carpeta_instalacion = (t / "vacia").string();  // an empty classification counts as a game
  EXPECT_EQ(juego_itch(c), std::nullopt);
}

TEST(Itch, UltimoUso) {
  // With a space between date and time the text counts as UTC and whatever follows the seconds is
  // ignored. With a T a zone is required, so "2023-04-01T18:30:00" gives nothing, as does a date
  // without a time.
  const std::vector<std::pair<const char*, std::optional<std::int64_t>>> casos = {
      {"2023-04-01 18:30:00.123", 1680373800}, {"2023-04-01T18:30:00Z", 1680373800},
      {"2023-04-01T20:30:00+02:00", 1680373800}, {"2023-04-01 18:30:00 hora local", 1680373800},
      {"", std::nullopt}, {"2023-04-01", std::nullopt}, {"2023-04-01T18:30:00", std::nullopt}};
  for (const auto& [t, esperado] : casos)
    EXPECT_EQ(leer_ultimo_uso_itch(t), esperado) << t;
}

}  // namespace
}  // namespace zidivur::tiendas
