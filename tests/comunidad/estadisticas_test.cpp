// The community's hardware statistics on SQLite fixtures of the public database.
#include <gtest/gtest.h>

#include "../bd_publica/bd_prueba.h"
#include "../nucleo/temporal.h"
#include "comunidad/estadisticas/estadisticas.h"

namespace zidivur::comunidad {
namespace {

// installations, percent, data and value in meta are declared without a type, so SQLite stores
// what is inserted as it comes: 'x' stays text, 1.5 stays a real and 7 stays an integer. The tests
// rely on this to feed values of the wrong type.
constexpr const char* tablas = R"(
CREATE TABLE hardware_stats(category TEXT, value TEXT, installations, percent, position INTEGER);
CREATE TABLE hardware_rows(data, position INTEGER);
CREATE TABLE meta(key TEXT, value);
)";

// The folder is gone once this returns, so the reader has to hand back a document that no longer
// needs the database.
json::Valor con(const std::string& sql) {
  prueba::CarpetaTemporal c;
  prueba::crear_bd(c / "CorvalenZidiVur.db", sql);
  return leer_estadisticas_comunidad(c.ruta());
}

TEST(Estadisticas, SinDatos) {
  const json::Valor sin{{"estado", "sin_datos"}};
  prueba::CarpetaTemporal vacia;
  EXPECT_EQ(leer_estadisticas_comunidad(vacia.ruta()), sin);
  // A missing hardware_stats table, an empty one and one whose rows are all unusable (NULL
  // category, text as installations) give the same answer.
  EXPECT_EQ(con("CREATE TABLE meta(key TEXT, value);"), sin);
  EXPECT_EQ(con(tablas), sin);
  EXPECT_EQ(con(std::string(tablas) + "INSERT INTO hardware_stats VALUES (NULL, 'A', 1, 1.0, 0), ('cpu', 'B', 'x', 1.0, 1);"),
            sin);
}

TEST(Estadisticas, Documento) {
  // Rows are inserted out of order and come out by position: A (1) before B (2), and [1] (0)
  // before {"b":2} (2). A fractional count, a text percentage, a NULL value, invalid JSON and the
  // bare integer 7 each drop their own row and leave the others.
  const auto d = con(std::string(tablas) + R"(
INSERT INTO hardware_stats VALUES ('gpu', 'C', 20, 100, 0), ('cpu', 'B', 10, 50.0, 2), ('cpu', 'A', 10, 50.0, 1),
  ('cpu', 'mal', 1.5, 1.0, 3), ('cpu', 'peor', 1, 'x', 4), ('cpu', NULL, 1, 1.0, 5);
INSERT INTO hardware_rows VALUES ('{"b":2}', 2), ('no es json', 1), ('[1]', 0), (7, 3), ('{"a":1}', 4);
INSERT INTO meta VALUES ('hw_installations', '+42'), ('hw_days', 'abc'), ('generated_at', '2026-12-01T10:00:00Z'),
  ('hw_columns', '["cpu","gpu"]');
)");
  EXPECT_EQ(json::compacto(d),
            R"({"estado":"ok","datos":{"equipos":42,"dias":180,"actualizado":"2026-12-01",)"
            R"("categorias":{"cpu":[{"valor":"A","equipos":10,"porcentaje":50.0},{"valor":"B","equipos":10,"porcentaje":50.0}],)"
            R"("gpu":[{"valor":"C","equipos":20,"porcentaje":100.0}]},"columnas":["cpu","gpu"],"filas":[[1],{"b":2},{"a":1}]}})");
}

TEST(Estadisticas, Meta) {
  struct Caso {
    const char* meta;
    std::int64_t equipos, dias;
    const char* actualizado;
    const char* columnas;
  };
  // An unusable count falls back to 0 and unusable days to 180, including the integer 12, which is
  // not text. A date under ten characters becomes empty; a longer one is cut by characters, not
  // bytes, so eleven ñ give ten.
  const std::vector<Caso> casos = {
      {"", 0, 180, "", "[]"},
      {"('hw_installations', ' 42'), ('hw_days', '30'), ('generated_at', '20261201'), ('hw_columns', '[1]')", 0, 30, "", "[]"},
      {"('hw_installations', '-7'), ('hw_days', '99999999999999999999'), ('generated_at', '2026-12-01'), ('hw_columns', 'x')",
       -7, 180, "2026-12-01", "[]"},
      {"('hw_installations', '+-1'), ('hw_days', 12), ('generated_at', 'ñññññññññññ')", 0, 180, "ññññññññññ", "[]"},
  };
  for (const auto& c : casos) {
    // One valid row is always present, as without it the answer has no "datos". An empty meta
    // skips its INSERT, since VALUES with nothing after it is a syntax error.
    const auto d = con(std::string(tablas) + "INSERT INTO hardware_stats VALUES ('cpu', 'A', 1, 1.0, 0);" +
                       (*c.meta ? std::string("INSERT INTO meta VALUES ") + c.meta + ";" : ""))["datos"];
    EXPECT_EQ(d["equipos"], c.equipos) << c.meta;
    EXPECT_EQ(d["dias"], c.dias) << c.meta;
    EXPECT_EQ(d["actualizado"], c.actualizado) << c.meta;
    EXPECT_EQ(json::compacto(d["columnas"]), c.columnas) << c.meta;
  }
}

TEST(Estadisticas, EnteroEstricto) {
  EXPECT_EQ(entero_estricto("+42"), 42);
  EXPECT_EQ(entero_estricto("-42"), -42);
  EXPECT_EQ(entero_estricto("9223372036854775807"), INT64_MAX);
  // One optional sign and then digits up to the end; 9223372036854775808 is one past INT64_MAX and
  // gives no value instead of wrapping.
  for (const char* t : {" 42", "42 ", "", "+", "-", "+-1", "--1", "9223372036854775808", "4.2", "0x10"})
    EXPECT_EQ(entero_estricto(t), std::nullopt) << t;
}

}  // namespace
}  // namespace zidivur::comunidad
