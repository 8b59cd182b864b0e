#include "comunidad/marcas.h"

#include <gtest/gtest.h>

#include "../nucleo/temporal.h"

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
    fs::remove(fs::path(archivo.string() + ".dañado"));
    if (c.texto)
      prueba::escribir(archivo, *c.texto);
    EXPECT_EQ(copiar_marcas(), c.marcas) << c.que;
    EXPECT_EQ(fs::exists(archivo.string() + ".dañado"), c.apartado) << c.que;
    if (c.apartado)
      EXPECT_EQ(prueba::leer(archivo.string() + ".dañado"), *c.texto) << c.que;
  }
}

TEST_F(Marcas_, ElArchivoEscritoTieneSuTextoExacto) {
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
  EXPECT_EQ(ids_marcados(), (std::unordered_set<std::string>{"a:1"}));
  fs::remove_all(archivo);
  ASSERT_TRUE(modificar_marcas([](Marcas&) {}));
  EXPECT_EQ(prueba::leer(archivo), antes);
}

}  // namespace
}  // namespace zidivur::comunidad
