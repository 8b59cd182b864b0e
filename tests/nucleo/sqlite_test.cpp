#include "nucleo/sqlite.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <limits>
#include <thread>

#include "temporal.h"

namespace zidivur::sqlite {
namespace {
using namespace std::chrono_literals;

void ejecutar(const std::filesystem::path& ruta, const char* sql) {
  sqlite3* b = nullptr;
  ASSERT_EQ(sqlite3_open(ruta.c_str(), &b), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(b, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(b);
  sqlite3_close(b);
}

TEST(LecturaSqlite, CadaColumnaSoloConSuTipo) {
  prueba::CarpetaTemporal t;
  const auto ruta = t / "b.sqlite";
  ejecutar(ruta, "CREATE TABLE t (v); INSERT INTO t VALUES ('texto'), (7), (NULL), (X'00'), (1.5), ('');");
  const auto b = BaseLectura::abrir(ruta);
  ASSERT_TRUE(b);
  std::vector<std::pair<std::optional<std::string>, std::optional<std::int64_t>>> filas;
  ASSERT_TRUE(b->consultar("SELECT v FROM t", [&](const Fila& f) { filas.emplace_back(f.texto(0), f.entero(0)); }));
  const decltype(filas) esperadas = {{"texto", std::nullopt},      {std::nullopt, 7},
                                     {std::nullopt, std::nullopt}, {std::nullopt, std::nullopt},
                                     {std::nullopt, std::nullopt}, {"", std::nullopt}};
  EXPECT_EQ(filas, esperadas);
}

TEST(LecturaSqlite, SoloLecturaYFallosQueNoSonExcepciones) {
  prueba::CarpetaTemporal t;
  const auto ruta = t / "b.sqlite";
  ejecutar(ruta, "CREATE TABLE t (v); INSERT INTO t VALUES (1);");
  const auto b = BaseLectura::abrir(ruta);
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->consultar("INSERT INTO t VALUES (2)", [](const Fila&) {}));
  EXPECT_FALSE(b->consultar("SELECT * FROM no_existe", [](const Fila&) {}));
  int n = 0;
  ASSERT_TRUE(b->consultar("SELECT v FROM t", [&](const Fila&) { ++n; }));
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(BaseLectura::abrir(t / "falta.sqlite"));
  EXPECT_FALSE(std::filesystem::exists(t / "falta.sqlite"));  // a read-only open creates nothing
  EXPECT_FALSE(BaseLectura::abrir(t.ruta()));                 // a folder
  prueba::escribir(t / "roto.sqlite", "no es una base");
  const auto rota = BaseLectura::abrir(t / "roto.sqlite");
  EXPECT_TRUE(!rota || !rota->consultar("SELECT 1 FROM t", [](const Fila&) {}));
}

TEST(LecturaSqlite, EsperaAUnEscritorUnMomentoYNoMas) {
  prueba::CarpetaTemporal t;
  const auto ruta = t / "b.sqlite";
  ejecutar(ruta, "CREATE TABLE t (v); INSERT INTO t VALUES (1);");
  sqlite3* escritor = nullptr;
  ASSERT_EQ(sqlite3_open(ruta.c_str(), &escritor), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(escritor, "BEGIN EXCLUSIVE; INSERT INTO t VALUES (2);", nullptr, nullptr, nullptr), SQLITE_OK);
  // Without waiting the read fails at once…
  const auto impaciente = BaseLectura::abrir(ruta, 0ms);
  ASSERT_TRUE(impaciente);
  EXPECT_FALSE(impaciente->consultar("SELECT v FROM t", [](const Fila&) {}));
  // …with the short wait it sees the writer's rows once it commits.
  std::thread suelta([&] {
    std::this_thread::sleep_for(100ms);
    sqlite3_exec(escritor, "COMMIT;", nullptr, nullptr, nullptr);
  });
  int n = 0;
  const auto paciente = BaseLectura::abrir(ruta);
  const bool bien = paciente && paciente->consultar("SELECT v FROM t", [&](const Fila&) { ++n; });
  suelta.join();
  sqlite3_close(escritor);
  EXPECT_TRUE(bien);
  EXPECT_EQ(n, 2);
}

// A query that never ends: it counts up for ever and lets no row through.
constexpr const char* sin_fin =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c WHERE x < 0";

TEST(LecturaSqlite, UnaConsultaSinFinSeCortaPorPasosOPorTiempo) {
  prueba::CarpetaTemporal t;
  const auto ruta = t / "b.sqlite";
  ejecutar(ruta, "CREATE TABLE t (v);");
  constexpr auto sin_limite = std::numeric_limits<std::uint64_t>::max();
  const std::string larga =  // 200,000 rows: far more work than a small budget, far less than the default
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 200000) SELECT x FROM c";
  struct Caso {
    std::string sql;
    Presupuesto presupuesto;
    Fin::Como esperado;
  };
  const Caso casos[] = {
      {sin_fin, {std::chrono::hours(1), 1'000'000}, Fin::cortada},  // the steps run out first
      {sin_fin, {200ms, sin_limite}, Fin::cortada},                 // the clock runs out first
      {larga, {std::chrono::hours(1), 100'000}, Fin::cortada},
      {larga, {}, Fin::completa},
  };
  for (const auto& c : casos) {
    const auto b = BaseLectura::abrir(ruta, espera_por_defecto, c.presupuesto);
    ASSERT_TRUE(b);
    std::int64_t ultima = 0;
    testing::internal::CaptureStderr();
    const auto fin = b->consultar(c.sql, [&](const Fila& f) { ultima = f.entero(0).value_or(-1); });
    const auto errores = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fin.como, c.esperado) << c.sql;
    if (c.esperado == Fin::completa) {
      EXPECT_EQ(ultima, 200000);
    }
    // One line for a query that did not end, naming the file; none for one that did.
    EXPECT_EQ(std::count(errores.begin(), errores.end(), '\n'), c.esperado == Fin::completa ? 0 : 1) << errores;
    if (c.esperado != Fin::completa) {
      EXPECT_TRUE(errores.starts_with("[sqlite] " + ruta.string() + ": ")) << errores;
    }
    // The connection is still good for the next query, under a budget of its own.
    int n = 0;
    EXPECT_TRUE(b->consultar("SELECT 1", [&](const Fila&) { ++n; }));
    EXPECT_EQ(n, 1);
  }
}

TEST(LecturaSqlite, SoloSeLeenTablasDeVerdad) {
  prueba::CarpetaTemporal t;
  const auto ruta = t / "b.sqlite";
  ejecutar(ruta, (std::string("CREATE TABLE real (v); INSERT INTO real VALUES (1), (2);"
                              "CREATE VIEW eterna AS ") +
                  sin_fin +
                  ";"
                  "CREATE VIEW copia AS SELECT v FROM real;"
                  "CREATE VIRTUAL TABLE texto USING fts5(v); INSERT INTO texto VALUES ('a');"
                  "CREATE VIRTUAL TABLE caja USING rtree(id, x0, x1); INSERT INTO caja VALUES (1, 0, 1);")
                     .c_str());
  const auto antes = prueba::leer(ruta);
  const auto b = BaseLectura::abrir(ruta);
  ASSERT_TRUE(b);
  int n = 0;
  EXPECT_TRUE(b->consultar("SELECT v FROM real", [&](const Fila&) { ++n; }));
  EXPECT_EQ(n, 2);
  // A view refuses to be read even when it would end, and wherever the statement names it.
  // A virtual table runs a module's code, not a read of the file: refused too.
  for (const auto* sql : {"SELECT v FROM copia", "SELECT v FROM texto", "SELECT v FROM texto WHERE texto MATCH 'a'",
                          "SELECT id FROM caja", "SELECT v FROM real WHERE v IN (SELECT x FROM eterna)",
                          "SELECT x FROM eterna"}) {
    int filas = 0;
    testing::internal::CaptureStderr();
    const auto fin = b->consultar(sql, [&](const Fila&) { ++filas; });
    const auto errores = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fin) << sql;
    EXPECT_EQ(filas, 0) << sql;
    EXPECT_EQ(std::count(errores.begin(), errores.end(), '\n'), 1) << sql << ": " << errores;
  }
  EXPECT_EQ(prueba::leer(ruta), antes);  // and nothing was written
}

}  // namespace
}  // namespace zidivur::sqlite
