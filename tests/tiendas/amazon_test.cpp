/*
 * Checks which rows of Amazon's SQLite table DbSet become games, and what happens when the
 * database is absent, malformed or busy. Each test points LOCALAPPDATA at a temporary folder,
 * writes the file where base_amazon places it and then calls juegos_amazon, which finds it through
 * that variable. The variable therefore has to be set before the call, and install folders have to
 * exist on disk for their rows to count.
 */
#include "tiendas/amazon.h"

#include <gtest/gtest.h>

#include "../nucleo/temporal.h"
#include "bases_hostiles.h"
#include "casa_tiendas.h"

namespace zidivur::tiendas {
namespace {
namespace fs = std::filesystem;
using prueba::sql_texto;

TEST(Amazon, CadaFilaSegunSuCaso) {
  prueba::CarpetaTemporal t;
  prueba::Variable local("LOCALAPPDATA", t.ruta().string());
  for (const auto* c : {"a", "c", "d"})
    fs::create_directories(t / c);
  // Cells are SQL literals, so 42 goes in as an integer and NULL as null. Each rejected row fails
  // on one point: a folder that was not created, Installed at 0, an id that is no text, a title
  // that is null. Of six rows, amzn1.a and amzn1.d remain.
  prueba::crear_base_amazon(
      prueba::base_amazon(t.ruta()),
      {
          {sql_texto("amzn1.a"), sql_texto("  Con espacios  "), sql_texto((t / "a").string()), "1"},
          {sql_texto("amzn1.b"), sql_texto("Sin carpeta"), sql_texto((t / "borrada").string()), "1"},
          {sql_texto("amzn1.c"), sql_texto("No instalado"), sql_texto((t / "c").string()), "0"},
          {"42", sql_texto("Id entero"), sql_texto((t / "d").string()), "1"},
          {sql_texto("amzn1.e"), "NULL", sql_texto((t / "d").string()), "1"},
          {sql_texto("amzn1.d"), sql_texto("Delta"), sql_texto((t / "d").string()), "1"},
      });
  const auto l = juegos_amazon();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].id, "amazon:amzn1.a");
  EXPECT_EQ(l[0].id_tienda, "amzn1.a");
  EXPECT_EQ(l[0].nombre, "  Con espacios  ");  // kept as stored
  EXPECT_EQ(l[0].carpeta, (t / "a").string());
  EXPECT_TRUE(l[0].instalado);
  EXPECT_EQ(std::get<Enlace>(l[0].lanzador).uri, "amazon-games://play/amzn1.a");
  EXPECT_EQ(l[1].id, "amazon:amzn1.d");
}

TEST(Amazon, SinVariableSinArchivoOConOtraTablaNoHayNada) {
  prueba::CarpetaTemporal t;
  {
    prueba::Variable local("LOCALAPPDATA", std::nullopt);
    EXPECT_TRUE(juegos_amazon().empty());
  }
  prueba::Variable local("LOCALAPPDATA", t.ruta().string());
  EXPECT_TRUE(juegos_amazon().empty());
  prueba::escribir_archivo(prueba::base_amazon(t.ruta()), "esto no es una base de datos");
  EXPECT_TRUE(juegos_amazon().empty());
  EXPECT_EQ(prueba::leer(prueba::base_amazon(t.ruta())), "esto no es una base de datos");  // never written
}

TEST(Amazon, UnaVistaOUnaTablaVirtualEnLugarDeDbSetNoDaNada) {
  prueba::CarpetaTemporal t;
  prueba::Variable local("LOCALAPPDATA", t.ruta().string());
  const auto carpeta = sql_texto(t.ruta().string());  // a folder that exists, so a row read would be a game
  const std::string casos[] = {
      "CREATE VIEW DbSet AS " + prueba::sin_fin("'amzn1.' || x AS Id, 'Juego ' || x AS ProductTitle, " + carpeta +
                                                " AS InstallDirectory, 1 AS Installed"),
      "CREATE VIRTUAL TABLE DbSet USING fts5(Id, ProductTitle, InstallDirectory, Installed);"
      "INSERT INTO DbSet VALUES ('amzn1.a', 'A', " + carpeta + ", 1);",
  };
  for (const auto& sql : casos) {
    // DbSet from the previous round would make the next CREATE fail; in the first round there is
    // nothing to remove, which is no error.
    std::filesystem::remove(prueba::base_amazon(t.ruta()));
    ASSERT_TRUE(prueba::ejecutar_sql(prueba::base_amazon(t.ruta()), sql)) << sql;
    const auto l = prueba::leer_sin_colgarse([] { return juegos_amazon(); });
    EXPECT_TRUE(l.valor.empty()) << sql;
    EXPECT_TRUE(prueba::una_linea_sobre(l.errores, "GameInstallInfo.sqlite")) << sql;
  }
}

TEST(Amazon, UnEscritorQueTieneLaBaseUnMomentoNoHaceDesaparecerLosJuegos) {
  prueba::CarpetaTemporal t;
  prueba::Variable local("LOCALAPPDATA", t.ruta().string());
  fs::create_directories(t / "a");
  const auto ruta = prueba::base_amazon(t.ruta());
  prueba::crear_base_amazon(ruta, {{sql_texto("x"), sql_texto("X"), sql_texto((t / "a").string()), "1"}});
  sqlite3* escritor = nullptr;
  ASSERT_EQ(sqlite3_open(ruta.c_str(), &escritor), SQLITE_OK);
  // An exclusive lock keeps every reader out until the writer commits.
  ASSERT_EQ(sqlite3_exec(escritor, "BEGIN EXCLUSIVE; UPDATE DbSet SET ProductTitle = 'X2';", nullptr, nullptr, nullptr),
            SQLITE_OK);
  // The commit comes 100 ms later from another thread, so juegos_amazon meets the lock and has to
  // wait it out; giving up at once would yield an empty list.
  std::thread suelta([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sqlite3_exec(escritor, "COMMIT;", nullptr, nullptr, nullptr);
  });
  const auto l = juegos_amazon();
  // The thread uses the connection, so it must end before the close.
  suelta.join();
  sqlite3_close(escritor);
  ASSERT_EQ(l.size(), 1u);
  // The new title shows that the read took place after the commit.
  EXPECT_EQ(l[0].nombre, "X2");
}

}  // namespace
}  // namespace zidivur::tiendas
