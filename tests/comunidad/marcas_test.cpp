/*
 * Exercises the marks store through its JSON file: reading it, the exact text written, the
 * rollback after a failed write and the recovery from an unreadable file. The fixture points the
 * data folder at a temporary one, so a test writes the file by hand or through modificar_marcas
 * and then compares the disk with what copiar_marcas or ids_marcados return. The store keeps its
 * marks in memory between calls, so olvidar_marcas must run before a test can expect the file to
 * be read again.
 */
#include "comunidad/marcas.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "../nucleo/temporal.h"
#include "nucleo/disco.h"
#include "nucleo/reloj.h"

namespace zidivur::comunidad {
namespace {
namespace fs = std::filesystem;

class Marcas_ : public testing::Test {
 protected:
  void SetUp() override {
    olvidar_marcas();
    fs::create_directories(carpeta);
  }
  void TearDown() override { olvidar_marcas(); }

  // Declaration order matters: the variable and both paths are initialised from casa, so it has to
  // come first.
  prueba::CarpetaTemporal casa;
  prueba::Variable datos{"XDG_DATA_HOME", casa.ruta().string()};
  fs::path carpeta = casa / "com.corvalen.zidivur";
  fs::path archivo = carpeta / "clasificados.json";
};

TEST_F(Marcas_, ElArchivoSeLeeSegunSuForma) {
  struct Caso {
    const char* que;
    std::optional<std::string> texto;  // nothing: no file
    Marcas marcas;
    bool apartado;
  };
  const Caso casos[] = {
      {"no file: no marks", std::nullopt, {}, false},
      {"no \"marcas\": no marks", R"({"otra": 1})", {}, false},
      {"a mark without enviada is not sent; the later of two ids wins",
       R"({"marcas": {"steam:1": {"es_juego": false, "nombre": "Z", "tienda": "z", "id_tienda": "9"},
                      "steam:1": {"es_juego": true, "nombre": "A", "tienda": "steam", "id_tienda": "1"},
                      "x:2": {"es_juego": false, "nombre": "B", "tienda": "x", "id_tienda": "", "enviada": true,
                              "otra": 0}}})",
       {{"steam:1", {true, "A", "steam", "1", false}}, {"x:2", {false, "B", "x", "", true}}}, false},
      {"a mark without tienda: the whole file is damaged",
       R"({"marcas": {"steam:1": {"es_juego": true, "nombre": "A", "id_tienda": "1"}}})", {}, true},
      {"marcas that is not an object is damage", R"({"marcas": []})", {}, true},
      {"not JSON", "{", {}, true},
  };
  for (const auto& c : casos) {
    olvidar_marcas();
    fs::remove(archivo);
    // Without this, the copy set aside by one damaged case would still exist in the next, which
    // could then pass its existence check without moving anything.
    fs::remove(fs::path(archivo.string() + ".dañado"));
    if (c.texto)
      prueba::escribir(archivo, *c.texto);
    EXPECT_EQ(copiar_marcas(), c.marcas) << c.que;
    EXPECT_EQ(fs::exists(archivo.string() + ".dañado"), c.apartado) << c.que;
    if (c.apartado) {
      EXPECT_EQ(prueba::leer(archivo.string() + ".dañado"), *c.texto) << c.que;
    }
  }
}

TEST_F(Marcas_, ElArchivoEscritoTieneSuTextoExacto) {
  // steam:1 is added first but sinlauncher:ab is written first: the file follows the order of the
  // ids, not of insertion.
  ASSERT_TRUE(modificar_marcas([](Marcas& m) {
    m["steam:1"] = {true, "Ä", "steam", "1", false};
    m["sinlauncher:ab"] = {false, "Otro", "sinlauncher", "", true};
  }));
  EXPECT_EQ(prueba::leer(archivo),
            "{\n"
            "  \"marcas\": {\n"
            "    \"sinlauncher:ab\": {\n"
            "      \"es_juego\": false,\n"
            "      \"nombre\": \"Otro\",\n"
            "      \"tienda\": \"sinlauncher\",\n"
            "      \"id_tienda\": \"\",\n"
            "      \"enviada\": true\n"
            "    },\n"
            "    \"steam:1\": {\n"
            "      \"es_juego\": true,\n"
            "      \"nombre\": \"Ä\",\n"
            "      \"tienda\": \"steam\",\n"
            "      \"id_tienda\": \"1\",\n"
            "      \"enviada\": false\n"
            "    }\n"
            "  }\n"
            "}");
  // What was written reads back the same.
  olvidar_marcas();
  EXPECT_EQ(copiar_marcas().size(), 2u);
}

TEST_F(Marcas_, UnaEscrituraFallidaDeshaceElCambioYFalla) {
  ASSERT_TRUE(modificar_marcas([](Marcas& m) { m["a:1"] = {true, "A", "a", "1", false}; }));
  const auto antes = prueba::leer(archivo);
  // A folder in the file's place: the rename fails also for root.
  fs::remove(archivo);
  fs::create_directories(archivo / "x");
  const auto r = modificar_marcas([](Marcas& m) { m["b:2"] = {true, "B", "b", "2", false}; });
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
  // The callback had already added b:2 in memory, so finding just a:1 shows that the failed write
  // also undid the change there.
  EXPECT_EQ(ids_marcados(), (std::unordered_set<std::string>{"a:1"}));
  fs::remove_all(archivo);
  // A callback that changes nothing still writes the file, which brings back the earlier text from
  // memory once the folder is gone.
  ASSERT_TRUE(modificar_marcas([](Marcas&) {}));
  EXPECT_EQ(prueba::leer(archivo), antes);
}

// A marks file whose reads keep failing with EIO (injected at the disk seam) is moved aside with its bytes:
// the next mark makes a new file beside it instead of writing over every earlier mark.
TEST_F(Marcas_, UnArchivoIlegibleSeApartaYNoSeEscribeEncima) {
  const std::string antes =
      R"({"marcas": {"a:1": {"es_juego": true, "nombre": "A", "tienda": "a", "id_tienda": "1"}}})";
  prueba::escribir(archivo, antes);
  reloj::RelojFalso reloj;  // the waits between the four reads
  // Takes the decorator off even if an exception leaves the test early, so the faults can't leak
  // into later tests. On the normal path it runs after the explicit removal below, as a second
  // call.
  struct SinAverias {
    ~SinAverias() { disco::quitar_decorador(); }
  } limpiar;
  std::vector<disco::Averia> averias;
  // Read numbers start at 1 and each needs its own fault; with one fewer, a retry could get the
  // text and the test would no longer reach the path that gives up.
  for (std::uint64_t i = 1; i <= 4; ++i)
    averias.push_back({disco::Llamada::leer, i, EIO, "/clasificados.json"});
  disco::instalar_decorador({.averias = averias});
  testing::internal::CaptureStderr();
  const auto r = modificar_marcas([](Marcas& m) { m["b:2"] = {true, "B", "b", "2", false}; });
  const auto err = testing::internal::GetCapturedStderr();
  disco::quitar_decorador();
  ASSERT_TRUE(r) << r.error();
  EXPECT_NE(err.find("[datos] " + archivo.string() + " dañado: no se puede leer"), std::string::npos) << err;
  EXPECT_EQ(prueba::leer(archivo.string() + ".dañado"), antes);
  EXPECT_EQ(ids_marcados(), (std::unordered_set<std::string>{"b:2"}));
  // Repeating the check after forgetting shows that b:2 comes from the new file and not just from
  // memory.
  olvidar_marcas();
  EXPECT_EQ(ids_marcados(), (std::unordered_set<std::string>{"b:2"}));
}

}  // namespace
}  // namespace zidivur::comunidad
