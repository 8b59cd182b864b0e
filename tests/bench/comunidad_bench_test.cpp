// The community rows for the lab page on real SQLite files and hall caches, and the saving of a result's
// picture through the command table with the desktop's dialog answered in place of the user.
#include "bench/comunidad_bench/comunidad_bench.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>

#include "../comandos/invocar.h"
#include "aimqor/hall.h"
#include "carpeta.h"
#include "plataforma/dialogos.h"

namespace zidivur::bench {
namespace {
using namespace prueba_bench;
using zidivur::prueba::invocar;

void crear_bd(const fs::path& ruta, const std::string& sql) {
  fs::create_directories(ruta.parent_path());
  sqlite3* bd = nullptr;
  ASSERT_EQ(sqlite3_open(ruta.c_str(), &bd), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(bd, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(bd);
}

constexpr const char* meta = "CREATE TABLE meta(key TEXT, value);";
constexpr const char* tablas =
    "CREATE TABLE bench_runs(position INTEGER, nickname TEXT, total REAL);"
    "CREATE TABLE lab_runs(position INTEGER, data TEXT, curva BLOB, nota TEXT);";

class Comunidad : public CarpetaBench {
 protected:
  // No backend in these tests (none is configured): the hall comes from its cache file or not at all.
};

struct Caso {
  const char* nombre;
  const char* sql;   // nullptr: no public database
  const char* hall;  // nullptr: no cached hall of fame; else its `datos`
  const char* esperado;
};

const std::string vacio =
    R"({"ve":true,"hay":false,"version_cpu":null,"version_gpu":null,"filas":[],"lab":[],"version_lab":null})";

TEST_F(Comunidad, LaRespuestaSegunLaBaseDeDatosYElHallOfFame) {
  const std::string filas_bd =
      std::string(meta) + tablas +
      "INSERT INTO meta VALUES('generated_at','2026-03-01T10:00:00Z'),('bench_cpu_version','3'),"
      "('bench_gpu_version','+4'),('lab_version','2');"
      "INSERT INTO bench_runs VALUES(2,'b',1.5),(1,'a',NULL);"
      "INSERT INTO lab_runs VALUES(1,'[1,2]',x'00ff','{roto');";
  const std::string bd_sin_tabla = std::string(meta) + "INSERT INTO meta VALUES('generated_at','2026-01-01');";
  const std::string bd_vacia = std::string(meta) + tablas + "INSERT INTO meta VALUES('generated_at','2026-01-01');";
  const Caso casos[] = {
      {"nada", nullptr, nullptr, vacio.c_str()},
      {"sin tabla aunque el hall sea más nuevo", bd_sin_tabla.c_str(),
       R"({"generado":"2026-02-01","version_cpu":9,"filas":[{"position":1}]})",
       R"({"ve":true,"hay":false,"version_cpu":null,"version_gpu":null,"filas":[],"lab":[],"version_lab":null})"},
      {"tabla vacía", bd_vacia.c_str(), nullptr,
       R"({"ve":true,"hay":true,"version_cpu":null,"version_gpu":null,"filas":[],"lab":[],"version_lab":null})"},
      {"tabla vacía y hall más nuevo", bd_vacia.c_str(),
       R"({"generado":"2026-02-01","version_cpu":9,"version_gpu":-1,"filas":[{"position":1}]})",
       R"({"ve":true,"hay":true,"version_cpu":9,"version_gpu":null,"filas":[{"position":1}],"lab":[],"version_lab":null})"},
      // The JSON-looking text is parsed, the broken one stays text; the blob and NULL are null.
      {"base más nueva que el hall", filas_bd.c_str(), R"({"generado":"2026-02-01","filas":[]})",
       R"({"ve":true,"hay":true,"version_cpu":3,"version_gpu":4,)"
       R"("filas":[{"position":1,"nickname":"a","total":null},{"position":2,"nickname":"b","total":1.5}],)"
       R"("lab":[{"position":1,"data":[1,2],"curva":null,"nota":"{roto"}],"version_lab":2})"},
      // Equal up to the shorter text: the longer time is the later one.
      {"hall más nuevo sin filas", filas_bd.c_str(),
       R"({"generado":"2026-03-01T10:00:00Z+","version_lab":7,"lab":[{"position":5}]})",
       R"({"ve":true,"hay":true,"version_cpu":3,"version_gpu":4,)"
       R"("filas":[{"position":1,"nickname":"a","total":null},{"position":2,"nickname":"b","total":1.5}],)"
       R"("lab":[{"position":5}],"version_lab":7})"},
      {"solo el hall", nullptr, R"({"generado":"x","lab":[{"position":1}],"filas":"no"})",
       R"({"ve":true,"hay":true,"version_cpu":null,"version_gpu":null,"filas":[],"lab":[{"position":1}],"version_lab":null})"},
      {"hall sin generado no gana a nada", nullptr, R"({"filas":[{"position":1}]})", vacio.c_str()},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    fs::remove_all(datos());
    fs::create_directories(datos());
    if (c.sql)
      crear_bd(ruta("CorvalenZidiVur.db"), c.sql);
    if (c.hall)
      poner("hall_directo.json", std::string(R"({"actualizado":"a","datos":)") + c.hall + "}");
    EXPECT_EQ(json::compacto(comunidad_bench(datos())), c.esperado);
  }
}

TEST_F(Comunidad, UnaVersionDeMetaSoloEsUnNumeroSinSignoNiBlancos) {
  crear_bd(ruta("CorvalenZidiVur.db"),
           std::string(meta) +
               "INSERT INTO meta VALUES('a',' 3'),('b','-1'),('c','3 '),('d','4294967296'),('e',7),('f','+'),"
               "('g','4294967295'),('h','+12'),('i','');");
  sqlite3* bd = nullptr;
  ASSERT_EQ(sqlite3_open_v2(ruta("CorvalenZidiVur.db").c_str(), &bd, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  const std::pair<const char*, std::optional<std::uint32_t>> casos[] = {
      {"a", {}}, {"b", {}}, {"c", {}}, {"d", {}}, {"e", {}}, {"f", {}},
      {"g", 4294967295u}, {"h", 12u}, {"i", {}}, {"falta", {}},
      // The key is bound: a quote in it is part of the key, not of the query.
      {"x' OR '1'='1", {}},
  };
  for (const auto& [clave, esperado] : casos)
    EXPECT_EQ(leer_meta_u32(bd, clave), esperado) << clave;
  sqlite3_close(bd);
}

TEST_F(Comunidad, UnaCacheDelHallQueNoSeLeeSeApartaYNoCuenta) {
  poner("hall_directo.json", "{no es json");
  EXPECT_EQ(json::compacto(comunidad_bench(datos())), vacio);
  EXPECT_FALSE(fs::exists(ruta("hall_directo.json")));
  EXPECT_EQ(en_disco("hall_directo.json.dañado"), "{no es json");
}

TEST_F(Comunidad, ElComandoContestaAunqueNoHayaNada) {
  comandos::olvidar_comandos();
  registrar_comandos_comunidad();
  const auto r = invocar("bench_comunidad");
  comandos::olvidar_comandos();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(json::compacto(*r), vacio);
}

class Imagen : public CarpetaBench {
 protected:
  void SetUp() override {
    comandos::olvidar_comandos();
    registrar_comandos_comunidad();
    fs::create_directories(t / "fotos");
  }
  void TearDown() override {
    plataforma::fijar_respuesta_dialogos({});
    comandos::olvidar_comandos();
    CarpetaBench::TearDown();
  }
  // The dialog answers `eleccion` and counts how often it was shown.
  void responder(Resultado<std::optional<fs::path>> eleccion) {
    plataforma::fijar_respuesta_dialogos([this, eleccion](const plataforma::PeticionDialogo& p) {
      ++dialogos;
      peticion = p;
      return eleccion;
    });
  }
  static Resultado<json::Valor> guardar(std::string datos) {
    return invocar("bench_guardar_imagen", {{"nombre", "BenchQor_2026-12-19.png"}, {"datos", std::move(datos)}});
  }
  std::atomic<int> dialogos{0};
  plataforma::PeticionDialogo peticion;
};

TEST_F(Imagen, SoloBase64EstrictoLlegaAlDialogo) {
  const std::pair<const char*, std::optional<std::string>> casos[] = {
      {"", std::string()},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"+/+/", "\xfb\xff\xbf"},
      {"Zg", {}},           // padding required
      {"Zg=", {}},
      {"Zh==", {}},         // unused bits not zero
      {"Zg==\n", {}},       // no line breaks
      {" Zg==", {}},        // no blanks
      {"Zm 9v", {}},
      {"-_-_", {}},         // the URL-safe alphabet is another one
      {"Zg==Zg==", {}},
      {"data:image/png;base64,Zg==", {}},
  };
  const auto destino = t / "fotos" / "a.png";
  for (const auto& [texto, bytes] : casos) {
    SCOPED_TRACE(texto);
    fs::remove(destino);
    dialogos = 0;
    responder(std::optional<fs::path>(destino));
    const auto r = guardar(texto);
    if (!bytes) {
      EXPECT_FALSE(r);
      EXPECT_EQ(dialogos, 0);
      EXPECT_FALSE(fs::exists(destino));
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, json::Valor(destino.string()));
    EXPECT_EQ(zidivur::prueba::leer(destino), *bytes);
  }
  EXPECT_EQ(peticion.titulo, "Guardar la imagen");
  EXPECT_TRUE(peticion.guardar);
  EXPECT_EQ(peticion.nombre_propuesto, "BenchQor_2026-12-19.png");
  ASSERT_EQ(peticion.filtros.size(), 1u);
  EXPECT_EQ(peticion.filtros[0].nombre, "PNG");
  EXPECT_EQ(peticion.filtros[0].extensiones, std::vector<std::string>{"png"});
}

TEST_F(Imagen, LoQueEligeElUsuarioDecideLaRespuesta) {
  const auto existente = t / "fotos" / "vieja.png";
  zidivur::prueba::escribir(existente, std::string(1000, 'x'));
  // Cancelled: null, nothing written.
  responder(std::optional<fs::path>{});
  auto r = guardar("Zm9v");
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->is_null());
  // An existing file is truncated to the new bytes, not appended to.
  responder(std::optional<fs::path>(existente));
  r = guardar("Zm9v");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(zidivur::prueba::leer(existente), "foo");
  // The shell's own failure (a location that is no local file) is the command's.
  responder(fallo("la elección no es un archivo local"));
  r = guardar("Zm9v");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "la elección no es un archivo local");
  // A folder that does not exist: the system's message.
  responder(std::optional<fs::path>(t / "no_existe" / "a.png"));
  r = guardar("Zm9v");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("No such file"), std::string::npos) << r.error();
  // A name that is not UTF-8 comes back with the replacement character.
  const auto raro = t / "fotos" / "a\xff.png";
  responder(std::optional<fs::path>(raro));
  r = guardar("");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, json::Valor((t / "fotos").string() + "/a\xEF\xBF\xBD.png"));
  EXPECT_TRUE(fs::exists(raro));
  EXPECT_EQ(fs::file_size(raro), 0u);
}

}  // namespace
}  // namespace zidivur::bench
