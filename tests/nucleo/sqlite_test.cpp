#include "nucleo/sqlite.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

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

}  // namespace
}  // namespace zidivur::sqlite
