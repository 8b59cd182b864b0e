// The Google Drive application folder against the stand-in: folder paths resolved, created and cached,
// names escaped in queries, repeated folders merged into the oldest, and file lookups by remote name.
#include "nube/proveedores/google.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "con_doble.h"
#include "doble_nube.h"

namespace zidivur::nube {
namespace {

namespace doble = prueba::nube;

class CarpetaDrive : public prueba_drive::ConDoble<> {
 protected:
  CarpetaDrive() : ConDoble(Proveedor::google, doble::Proveedor::google) {}

  std::vector<std::string> nombres_en(std::string_view carpeta) const {
    std::vector<std::string> v;
    for (const auto& id : d.hijos_drive(carpeta))
      v.push_back(d.nombre_drive(id).value_or("?"));
    return v;
  }
};

// Creating resolves each segment once, caches every key, and a second resolution costs no request; without
// creating, the first missing segment gives absent.
TEST_F(CarpetaDrive, CreaCadaNivelYLoRecuerda) {
  const auto sin_crear = carpeta_drive(con, "a/b", false);
  ASSERT_TRUE(sin_crear) << sin_crear.error();
  EXPECT_FALSE(*sin_crear);
  EXPECT_EQ(pedidas("GET").size(), 1u);  // stopped at the application folder itself
  EXPECT_EQ(pedidas("POST").size(), 0u);

  const auto b = carpeta_drive(con, "/a//b/", true);
  ASSERT_TRUE(b && *b) << (b ? "ausente" : b.error());
  EXPECT_EQ(pedidas("POST").size(), 3u);
  const auto raiz = d.hijos_drive("root");
  ASSERT_EQ(raiz.size(), 1u);
  EXPECT_EQ(d.nombre_drive(raiz[0]), "Corvalen ZidiVur");
  EXPECT_EQ(nombres_en(raiz[0]), std::vector<std::string>{"a"});
  const auto a = d.hijos_drive(raiz[0]).at(0);
  EXPECT_EQ(d.hijos_drive(a), std::vector<std::string>{**b});
  EXPECT_EQ(con.carpetas_drive, (std::map<std::string, std::string>{{"", raiz[0]}, {"a", a}, {"a/b", **b}}));

  d.limpiar_registro();
  struct Caso {
    const char* ruta;
    std::string id;
  };
  const Caso casos[] = {{"a/b", **b}, {"", raiz[0]}, {"a", a}};
  for (const auto& c : casos) {
    const auto r = carpeta_drive(con, c.ruta, false);
    ASSERT_TRUE(r && *r) << c.ruta;
    EXPECT_EQ(**r, c.id) << c.ruta;
  }
  EXPECT_TRUE(d.registro().empty());
}

// Names with the query language's quote and escape characters are found, not refused as bad queries.
TEST_F(CarpetaDrive, NombresConComillasYBarras) {
  const auto app = d.crear_objeto_drive("Corvalen ZidiVur", "root", true);
  const std::string nombres[] = {"Assassin's Creed", "a\\b", "'\\'"};
  for (const auto& n : nombres) {
    const auto id = d.crear_objeto_drive(n, app, true);
    const auto r = carpeta_drive(con, n, false);
    ASSERT_TRUE(r) << n << ": " << r.error();
    EXPECT_EQ(r->value_or("ausente"), id) << n;
  }
  const auto r = d.registro();
  const auto con_apostrofe = std::find_if(r.begin(), r.end(), [](const auto& v) {
    return v.destino.find("Assassin%5C%27s") != std::string::npos;
  });
  EXPECT_NE(con_apostrofe, r.end()) << "the apostrophe goes escaped as \\'";
}

// Two application folders: the older one wins; the newer one's children move into it except a file whose name
// the older already has; a sub-folder present in both is merged in turn. Stale cache entries go.
TEST_F(CarpetaDrive, CarpetasRepetidasSeJuntanEnLaMasVieja) {
  const auto vieja = d.crear_objeto_drive("Corvalen ZidiVur", "root", true);
  const auto nueva = d.crear_objeto_drive("Corvalen ZidiVur", "root", true);
  d.crear_objeto_drive("c.zip", vieja, false, "viejo");
  const auto g_vieja = d.crear_objeto_drive("g", vieja, true);
  d.crear_objeto_drive("c.zip", nueva, false, "nuevo");
  d.crear_objeto_drive("d.zip", nueva, false, "d");
  const auto g_nueva = d.crear_objeto_drive("g", nueva, true);
  d.crear_objeto_drive("e.zip", g_nueva, false, "e");
  d.crear_objeto_drive("h", nueva, true);
  d.crear_objeto_drive("g", nueva, false, "un archivo llamado como la carpeta");
  con.carpetas_drive["g"] = g_nueva;

  const auto r = buscar_en_carpeta_drive(con, "Corvalen ZidiVur", "root", true);
  ASSERT_TRUE(r && *r);
  EXPECT_EQ(**r, vieja);
  EXPECT_EQ(nombres_en(vieja), (std::vector<std::string>{"c.zip", "g", "d.zip", "h", "g"}));
  EXPECT_EQ(nombres_en(g_vieja), std::vector<std::string>{"e.zip"});
  EXPECT_EQ(nombres_en(nueva), (std::vector<std::string>{"c.zip", "g"}));
  EXPECT_EQ(d.contenido("c.zip"), "viejo");
  EXPECT_FALSE(con.carpetas_drive.contains("g"));

  // A search again finds the leftovers and moves nothing new.
  d.limpiar_registro();
  EXPECT_EQ(carpeta_drive(con, "", false).value().value_or(""), vieja);
  EXPECT_EQ(pedidas("PATCH").size(), 0u);
}

// A merge that fails is one line on standard error; the search still answers the older folder.
TEST_F(CarpetaDrive, UnaJuntaFallidaSoloSeAnota) {
  const auto vieja = d.crear_objeto_drive("Corvalen ZidiVur", "root", true);
  const auto nueva = d.crear_objeto_drive("Corvalen ZidiVur", "root", true);
  d.crear_objeto_drive("d.zip", nueva, false, "d");
  d.fallar({.metodo = "PATCH", .ruta = "/drive/v3/files/", .estado = 500, .cuerpo = "no"});
  testing::internal::CaptureStderr();
  const auto r = carpeta_drive(con, "", false);
  const auto error = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r && *r);
  EXPECT_EQ(**r, vieja);
  EXPECT_EQ(error,
            "nube: no se pudieron juntar las carpetas repetidas «Corvalen ZidiVur»: Google Drive respondió con un "
            "error (HTTP 500): no\n");
  EXPECT_EQ(nombres_en(nueva), std::vector<std::string>{"d.zip"});
}

// Eleven folders of one name: the search sees the ten oldest, so the youngest keeps its child.
TEST_F(CarpetaDrive, SoloLasDiezMasViejasSeJuntan) {
  std::vector<std::string> ids;
  for (int i = 0; i < 11; ++i) {
    ids.push_back(d.crear_objeto_drive("Corvalen ZidiVur", "root", true));
    d.crear_objeto_drive("f" + std::to_string(i), ids.back(), false, "x");
  }
  ASSERT_EQ(carpeta_drive(con, "", false).value().value_or(""), ids[0]);
  EXPECT_EQ(d.hijos_drive(ids[0]).size(), 10u);
  EXPECT_EQ(nombres_en(ids[10]), std::vector<std::string>{"f10"});
}

// Files are looked up by remote name in their folder; repeated files are never merged, the oldest answers.
TEST_F(CarpetaDrive, ArchivosPorNombreRemotoYSuVersion) {
  const auto app = d.crear_objeto_drive("Corvalen ZidiVur", "root", true);
  const auto indice = d.crear_objeto_drive("sincronizacion.json", app, false, "{}");
  d.crear_objeto_drive("sincronizacion.json", app, false, "otro");
  const auto a = d.crear_objeto_drive("a", app, true);
  const auto b = d.crear_objeto_drive("b", a, true);
  const auto copia = d.crear_objeto_drive("c.zip", b, false, "zip");
  d.crear_objeto_drive("c.zip", app, false, "en otra carpeta");
  struct Caso {
    const char* nombre;
    std::optional<std::string> id;
  };
  const Caso casos[] = {{"sincronizacion.json", indice}, {"a/b/c.zip", copia}, {"a/x/c.zip", std::nullopt},
                        {"a/b/otro.zip", std::nullopt}};
  for (const auto& c : casos) {
    const auto r = buscar_archivo_drive(con, c.nombre);
    ASSERT_TRUE(r) << c.nombre << ": " << r.error();
    EXPECT_EQ(*r, c.id) << c.nombre;
  }
  EXPECT_EQ(pedidas("PATCH").size(), 0u);
  EXPECT_EQ(pedidas("POST").size(), 0u);

  const auto v = version_drive(con, indice);
  ASSERT_TRUE(v && *v);
  EXPECT_EQ(**v, d.etiqueta("sincronizacion.json"));
  const auto ninguna = version_drive(con, "no-existe");
  ASSERT_TRUE(ninguna);
  EXPECT_FALSE(*ninguna);
}

// A creation answered without an id, and answers that are not what a listing should be.
TEST_F(CarpetaDrive, RespuestasRaras) {
  d.fallar({.metodo = "POST", .ruta = "/drive/v3/files", .estado = 200, .cuerpo = R"({"kind":"drive#file"})"});
  EXPECT_EQ(carpeta_drive(con, "", true).error(), "Google Drive no creó la carpeta");
  EXPECT_TRUE(con.carpetas_drive.empty());

  d.fallar({.metodo = "GET", .ruta = "/drive/v3/files", .estado = 200, .cuerpo = R"({"files":[{"id":3},{"name":"x"},{"id":"bueno"}]})"});
  EXPECT_EQ(buscar_en_carpeta_drive(con, "x", "root", false).value(), "bueno");
  d.fallar({.metodo = "GET", .ruta = "/drive/v3/files", .estado = 200, .cuerpo = R"({"files":[{"id":7,"name":"a","mimeType":1}]})"});
  EXPECT_EQ(listar_carpeta_drive(con, "root").value(), (std::vector<EntradaDrive>{{"", "a", false}}));
  d.fallar({.metodo = "GET", .ruta = "/drive/v3/files", .estado = 200, .cuerpo = std::string(100000, '[')});
  EXPECT_FALSE(listar_carpeta_drive(con, "root"));
  d.fallar({.metodo = "GET", .ruta = "/drive/v3/files", .estado = 200, .cuerpo = "{}"});
  EXPECT_EQ(buscar_en_carpeta_drive(con, "x", "root", true).value(), std::nullopt);
}

}  // namespace
}  // namespace zidivur::nube
