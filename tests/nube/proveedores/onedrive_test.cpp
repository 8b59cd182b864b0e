// OneDrive's files against the stand-in: one PUT up to 4 MiB and a session of 10 MiB chunks above it, sent to
// the handed-out address without the token; downloads streamed to a sink and followed across the content
// redirect; the one-page listing; deletion of what may be gone already; and the tagged download and
// conditional upload that shared files change by.
#include "nube/proveedores/onedrive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "con_doble.h"
#include "doble_nube.h"
#include "nube/proveedores/marco.h"
#include "nube/proveedores/respuestas.h"

namespace zidivur::nube {
namespace {

namespace doble = prueba::nube;
using prueba_drive::Generada;
using prueba_drive::generado;
using prueba_drive::sha256_generada;
using namespace std::chrono_literals;

constexpr std::string_view graph = "graph.microsoft.com";
constexpr std::string_view subida = "api.onedrive.com";  // the stand-in's upload and pre-authorised host
constexpr std::string_view raiz = "/v1.0/me/drive/special/approot:/ZidiVur/";

// A one-shot fault of the stand-in; `estado` 0 drops the connection without an answer.
doble::Falla falla(std::string metodo, std::string ruta, int estado, std::optional<std::string> cuerpo = {}) {
  doble::Falla f;
  f.metodo = std::move(metodo);
  f.ruta = std::move(ruta);
  f.estado = estado;
  f.cuerpo = std::move(cuerpo);
  f.caida = estado == 0;
  return f;
}

class OneDrive : public prueba_drive::ConDoble<> {
 protected:
  OneDrive() : ConDoble(Proveedor::onedrive, doble::Proveedor::onedrive) {}
};

// The size decides the road: up to 4 MiB one authorised PUT of the whole file; above, a session whose chunks
// of at most 10 MiB go in order to the handed-out address without the token. The drive ends up with the
// source's exact bytes, replacing the file that was there, and the source is never read whole.
TEST_F(OneDrive, SubidaSegunElTamano) {
  struct Caso {
    std::uint64_t tamano;
    std::vector<std::string> rangos;  // empty: one simple PUT
  };
  const Caso casos[] = {
      {0, {}},
      {1000, {}},
      {4'194'304, {}},
      {4'194'305, {"bytes 0-4194304/4194305"}},
      {26'214'400,
       {"bytes 0-10485759/26214400", "bytes 10485760-20971519/26214400", "bytes 20971520-26214399/26214400"}},
  };
  // Segments that must go percent-encoded, and a file already there to be replaced.
  const std::string nombre = "Año (2)/copia 1.zip";
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tamano);
    d.poner(nombre, "lo de antes");
    d.limpiar_registro();
    Generada g;
    const auto r = subir_onedrive(con, nombre, g.fuente(c.tamano), c.tamano);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(d.tamano(nombre), c.tamano);
    EXPECT_EQ(d.sha256(nombre), sha256_generada(c.tamano));
    EXPECT_LE(g.lecturas->mayor, 1u << 20);
    EXPECT_EQ(g.lecturas->leidos, c.tamano);

    const auto registro = d.registro();
    const std::string item = std::string(raiz) + "A%C3%B1o%20(2)/copia%201.zip";
    if (c.rangos.empty()) {
      ASSERT_EQ(registro.size(), 1u);
      const auto& p = registro[0];
      EXPECT_EQ(p.metodo, "PUT");
      EXPECT_EQ(p.anfitrion, graph);
      EXPECT_EQ(p.destino, item + ":/content");
      EXPECT_EQ(p.cabecera("Content-Length"), std::to_string(c.tamano));
      EXPECT_TRUE(p.cabecera("Authorization"));
      continue;
    }
    ASSERT_EQ(registro.size(), 1 + c.rangos.size());
    EXPECT_EQ(registro[0].metodo, "POST");
    EXPECT_EQ(registro[0].destino, item + ":/createUploadSession");
    EXPECT_TRUE(registro[0].cabecera("Authorization"));
    for (std::size_t i = 0; i < c.rangos.size(); ++i) {
      const auto& p = registro[1 + i];
      EXPECT_EQ(p.metodo, "PUT");
      EXPECT_EQ(p.anfitrion, subida);
      EXPECT_EQ(p.cabecera("Content-Range"), c.rangos[i]);
      EXPECT_EQ(p.cabecera("Content-Length"), std::to_string(p.tamano));
      EXPECT_LE(p.tamano, tramo_onedrive);
      EXPECT_FALSE(p.cabecera("Authorization")) << c.rangos[i];
    }
  }
}

// What a session hands out is used only when it is an https address: anything else ends the upload before a
// byte of the file leaves; a body that is not JSON gives the reader's own words.
TEST_F(OneDrive, DireccionDeSubidaQueNoSirve) {
  const std::string sin_direccion = "OneDrive no dio dirección de subida";
  struct Caso {
    const char* cuerpo;
    std::optional<std::string> error;  // none: the JSON reader's, whatever its words
  };
  const Caso casos[] = {
      {R"({"uploadUrl":"http://api.onedrive.com/sesion/x"})", sin_direccion},
      {R"({"uploadUrl":"https://"})", sin_direccion},
      {R"({"uploadUrl":"ftp://api.onedrive.com/sesion/x"})", sin_direccion},
      {R"({"uploadUrl":7})", sin_direccion},
      {R"({"expirationDateTime":"2099-01-01T00:00:00Z"})", sin_direccion},
      {"<html>no</html>", std::nullopt},
  };
  const std::uint64_t tamano = simple_onedrive + 1;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cuerpo);
    d.limpiar_registro();
    d.fallar({.metodo = "POST", .ruta = ":/createUploadSession", .estado = 200, .cuerpo = c.cuerpo});
    Generada g;
    const auto r = subir_onedrive(con, "a.zip", g.fuente(tamano), tamano);
    ASSERT_FALSE(r);
    if (c.error) {
      EXPECT_EQ(r.error(), *c.error);
    } else {
      EXPECT_FALSE(r.error().empty());
    }
    EXPECT_TRUE(pedidas("PUT").empty());
    EXPECT_EQ(g.lecturas->leidos, 0u);
    EXPECT_FALSE(d.existe("a.zip"));
  }
}

// The first request that fails ends the upload with the provider's words, whichever step it was; no later
// chunk is sent.
TEST_F(OneDrive, UnaPeticionFallidaTerminaLaSubida) {
  struct Caso {
    std::uint64_t tamano;
    doble::Falla falla;
    std::string empieza;
    // PUTs that reached the stand-in, at most (a dropped one may enter its log after the client gave up).
    std::size_t puts;
  };
  const Caso casos[] = {
      {10, falla("PUT", ":/content", 500), "OneDrive respondió con un error (HTTP 500): ", 1},
      {10, falla("PUT", ":/content", 507), "Tu OneDrive está lleno", 1},
      {tramo_onedrive + 1, falla("POST", ":/createUploadSession", 500),
       "OneDrive respondió con un error (HTTP 500): ", 0},
      {tramo_onedrive + 1, falla("PUT", "/sesion/", 500), "OneDrive respondió con un error (HTTP 500): ", 1},
      {tramo_onedrive + 1, falla("PUT", "/sesion/", 507), "Tu OneDrive está lleno", 1},
      {tramo_onedrive + 1, falla("PUT", "/sesion/", 0), "No se pudo conectar con OneDrive: ", 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.empieza + " " + std::to_string(c.tamano));
    d.limpiar_registro();
    d.fallar(c.falla);
    Generada g;
    const auto r = subir_onedrive(con, "a.zip", g.fuente(c.tamano), c.tamano);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with(c.empieza)) << r.error();
    EXPECT_LE(pedidas("PUT").size(), c.puts);
    EXPECT_FALSE(d.existe("a.zip"));
    EXPECT_EQ(d.fallas_pendientes(), 0u);
  }
}

// A download streams the file to the sink and keeps the answer's headers; Graph's redirect of content to a
// pre-authorised host is followed without the token (the stand-in refuses it there).
TEST_F(OneDrive, DescargaAlSumidero) {
  const auto bytes = generado(3 << 20);  // above the stand-in's memory limit: served streamed
  d.poner("j/a.zip", bytes);
  for (const bool redirigida : {false, true}) {
    SCOPED_TRACE(redirigida);
    d.fijar_descargas_redirigidas(redirigida);
    d.limpiar_registro();
    std::string recibido;
    std::size_t trozos = 0;
    const auto r = descargar_onedrive(con, "j/a.zip", [&](std::string_view t) {
      recibido += t;
      ++trozos;
      return true;
    });
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(*r);
    EXPECT_TRUE(recibido == bytes);
    EXPECT_GT(trozos, 1u);
    EXPECT_TRUE(std::ranges::any_of((*r)->cabeceras, [](const auto& c) { return c.first == "date"; }));
    const auto gets = pedidas("GET");
    ASSERT_EQ(gets.size(), redirigida ? 2u : 1u);
    EXPECT_EQ(gets[0].anfitrion, graph);
    EXPECT_EQ(gets[0].destino, std::string(raiz) + "j/a.zip:/content");
    EXPECT_TRUE(gets[0].cabecera("Authorization"));
    if (redirigida) {
      EXPECT_EQ(gets[1].anfitrion, subida);
      EXPECT_FALSE(gets[1].cabecera("Authorization"));
      EXPECT_EQ(gets[1].estado, 200);
    }
  }
}

// A file that is not there is "absent" and the sink sees nothing; an error page never reaches the sink; a
// sink that refuses ends the download as failed.
TEST_F(OneDrive, DescargaSinArchivoOFallida) {
  d.poner("a.zip", "contenido");
  struct Caso {
    const char* nombre;
    std::optional<doble::Falla> falla;
    bool acepta;
    std::optional<std::string> empieza;  // none: absent
  };
  const Caso casos[] = {
      {"no.zip", std::nullopt, true, std::nullopt},
      {"a.zip", falla("GET", "", 409), true, std::nullopt},
      {"a.zip", falla("GET", "", 500, "roto"), true, "OneDrive respondió con un error (HTTP 500): roto"},
      {"a.zip", falla("GET", "", 0), true, "No se pudo conectar con OneDrive: "},
      {"a.zip", std::nullopt, false, "No se pudo conectar con OneDrive: "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    if (c.falla)
      d.fallar(*c.falla);
    std::string recibido;
    const auto r = descargar_onedrive(con, c.nombre, [&](std::string_view t) {
      recibido += t;
      return c.acepta;
    });
    if (!c.empieza) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_FALSE(*r);
      EXPECT_EQ(recibido, "");
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with(*c.empieza)) << r.error();
    if (c.acepta) {
      EXPECT_EQ(recibido, "");
    }
  }
}

// The files of a folder with their sizes, never its sub-folders; a folder that was never made is empty; one
// page only, so 1,200 files list as 999.
TEST_F(OneDrive, ListadoDeUnaCarpeta) {
  d.poner("Juego/a.zip", "aaa");
  d.poner("Juego/b.zip", "bbbbb");
  d.poner("Juego/Huecos/Hueco 1.zip", "h");
  d.poner("Otro juego/c.zip", "");

  struct Caso {
    const char* carpeta;
    std::vector<ArchivoRemoto> esperado;
  };
  const Caso casos[] = {
      {"Juego", {{"a.zip", 3}, {"b.zip", 5}}},
      {"Juego/Huecos", {{"Hueco 1.zip", 1}}},
      {"Otro juego", {{"c.zip", 0}}},
      {"Nunca", {}},
      {"Juego/Nunca", {}},
  };
  for (const auto& c : casos) {
    const auto r = listar_onedrive(con, c.carpeta);
    ASSERT_TRUE(r) << c.carpeta << ": " << r.error();
    EXPECT_EQ(*r, c.esperado) << c.carpeta;
  }
  const auto p = pedidas("GET").at(2);
  EXPECT_EQ(p.destino, std::string(raiz) + "Otro%20juego:/children?$select=name,size,file&$top=999");

  for (int i = 0; i < 1200; ++i)
    d.poner("Muchos/" + std::to_string(i) + ".zip", "x");
  const auto muchos = listar_onedrive(con, "Muchos");
  ASSERT_TRUE(muchos) << muchos.error();
  EXPECT_EQ(muchos->size(), 999u);
  EXPECT_EQ(muchos->front(), (ArchivoRemoto{"0.zip", 1}));

  d.fallar({.metodo = "GET", .ruta = ":/children", .estado = 500, .cuerpo = "no"});
  EXPECT_EQ(listar_onedrive(con, "Juego").error(), "OneDrive respondió con un error (HTTP 500): no");
  d.fallar({.metodo = "GET", .ruta = ":/children", .estado = 200, .cuerpo = "[1,"});
  EXPECT_FALSE(listar_onedrive(con, "Juego"));
}

// What a page may hold beyond the well-formed: only items with "file" count, odd names and sizes read as
// empty and 0.
TEST(HijosOneDrive, LecturaDeUnaPagina) {
  struct Caso {
    const char* cuerpo;
    std::vector<ArchivoRemoto> esperado;
  };
  const Caso casos[] = {
      {R"({"value":[{"name":"a","size":3,"file":{}},{"name":"d","size":0,"folder":{"childCount":1}}]})",
       {{"a", 3}}},
      {R"({"value":[{"name":"a","size":-3,"file":{}},{"name":"b","size":2.5,"file":{}},)"
       R"({"name":"c","size":"9","file":{}}]})",
       {{"a", 0}, {"b", 0}, {"c", 0}}},
      {R"({"value":[{"name":7,"size":18446744073709551615,"file":null},{"size":1,"file":{}}]})",
       {{"", UINT64_MAX}, {"", 1}}},
      {R"({"value":[1,"x",null,[]]})", {}},
      {R"({"value":{}})", {}},
      {R"({})", {}},
      {R"([])", {}},
  };
  for (const auto& c : casos) {
    const auto r = leer_hijos_onedrive(c.cuerpo);
    ASSERT_TRUE(r) << c.cuerpo << ": " << r.error();
    EXPECT_EQ(*r, c.esperado) << c.cuerpo;
  }
  EXPECT_FALSE(leer_hijos_onedrive("{\"value\":["));
  EXPECT_FALSE(leer_hijos_onedrive(std::string(1000, '[') + std::string(1000, ']')));
}

// A file deleted, or already gone, is deleted; any other failure is the provider's words.
TEST_F(OneDrive, Borrado) {
  struct Caso {
    const char* nombre;
    std::optional<doble::Falla> falla;
    std::optional<std::string> error;
  };
  const Caso casos[] = {
      {"j/a.zip", std::nullopt, std::nullopt},
      {"j/no.zip", std::nullopt, std::nullopt},
      {"nunca/no.zip", std::nullopt, std::nullopt},
      {"j/a.zip", falla("DELETE", "", 409), std::nullopt},
      {"j/a.zip", falla("DELETE", "", 500, "no"), "OneDrive respondió con un error (HTTP 500): no"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    d.poner("j/a.zip", "a");
    d.limpiar_registro();
    if (c.falla)
      d.fallar(*c.falla);
    const auto r = borrar_onedrive(con, c.nombre);
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *c.error);
      EXPECT_TRUE(d.existe("j/a.zip"));
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(d.existe("j/a.zip"), c.nombre != std::string("j/a.zip") || c.falla);
    const auto borrados = pedidas("DELETE");
    ASSERT_EQ(borrados.size(), 1u);
    EXPECT_EQ(borrados[0].destino, std::string(raiz) + c.nombre + ":");
  }
}

std::optional<std::time_t> fecha_http(const http::Cabeceras& cabeceras) {
  for (const auto& [k, v] : cabeceras) {
    std::tm t{};
    if (k == "date" && strptime(v.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &t))
      return timegm(&t);
  }
  return std::nullopt;
}

// The cycle two computers share a file by: no file, no tag; a create-only upload that a second one loses; a
// download with the tag and the content answer's "Date"; an upload over that tag, and a stale tag that loses.
TEST_F(OneDrive, CicloConEtiqueta) {
  const std::string nombre = "sincronizacion.json";
  d.fijar_desfase(3600s);
  d.fijar_descargas_redirigidas(true);

  auto vacio = descargar_etiquetado_onedrive(con, nombre);
  ASSERT_TRUE(vacio) << vacio.error();
  EXPECT_FALSE(vacio->etiqueta);
  EXPECT_EQ(vacio->contenido, "");
  EXPECT_TRUE(vacio->cabeceras.empty());
  EXPECT_EQ(pedidas("GET").size(), 1u);  // no content asked for

  struct Paso {
    const char* bytes;
    bool con_etiqueta;  // the tag of the last download
    bool ajeno;         // another computer writes the file just before
    bool escrito;
  };
  std::optional<std::string> etiqueta;
  const Paso pasos[] = {{"uno", false, false, true},
                        {"dos", false, false, false},
                        {"tres", true, false, true},
                        {"cuatro", true, true, false}};
  for (const auto& p : pasos) {
    SCOPED_TRACE(p.bytes);
    if (p.ajeno)
      d.poner(nombre, "de otro equipo");
    d.limpiar_registro();
    const auto antes = d.contenido(nombre);
    const auto r = subir_condicional_onedrive(con, nombre, p.bytes, p.con_etiqueta ? etiqueta : std::nullopt);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, p.escrito);
    EXPECT_EQ(d.contenido(nombre), p.escrito ? std::optional<std::string>(p.bytes) : antes);
    const auto puts = pedidas("PUT");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].cabecera("If-Match"), p.con_etiqueta ? etiqueta : std::nullopt);
    EXPECT_EQ(puts[0].destino, std::string(raiz) + nombre +
                                   (p.con_etiqueta ? ":/content" : ":/content?@microsoft.graph.conflictBehavior=fail"));
    EXPECT_EQ(puts[0].estado, p.escrito ? (p.con_etiqueta ? 200 : 201) : (p.con_etiqueta ? 412 : 409));

    if (p.escrito) {
      // The next step works from what is there now: a download with its tag.
      const auto e = descargar_etiquetado_onedrive(con, nombre);
      ASSERT_TRUE(e) << e.error();
      EXPECT_EQ(e->contenido, p.bytes);
      EXPECT_EQ(e->etiqueta, d.etiqueta(nombre));
      const auto fecha = fecha_http(e->cabeceras);
      ASSERT_TRUE(fecha);
      EXPECT_NEAR(static_cast<double>(*fecha - std::time(nullptr)), 3600.0, 5.0);
      etiqueta = e->etiqueta;
    }
  }
}

// A tag that cannot be read is no file; a metadata answer that is not JSON is the reader's words; content that
// vanished after the tag is no file; content past the cap is refused rather than held.
TEST_F(OneDrive, DescargaConEtiquetaRara) {
  const std::string nombre = "ajustes.zip";
  d.poner(nombre, "abc");
  struct Caso {
    doble::Falla falla;
    std::optional<std::string> error;  // none: no file
    std::size_t gets;
  };
  const Caso casos[] = {
      {falla("GET", nombre, 200, R"({"id":"x"})"), std::nullopt, 1},
      {falla("GET", nombre, 200, R"({"eTag":3})"), std::nullopt, 1},
      {falla("GET", nombre, 200, "no"), "", 1},
      {falla("GET", ":/content", 404), std::nullopt, 2},
      {falla("GET", ":/content", 409), std::nullopt, 2},
      {falla("GET", nombre, 500, "no"), "OneDrive respondió con un error (HTTP 500): no", 1},
      {falla("GET", ":/content", 503, "no"), "OneDrive respondió con un error (HTTP 503): no", 2},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.falla.ruta + " " + std::to_string(c.falla.estado));
    d.limpiar_registro();
    d.fallar(c.falla);
    const auto r = descargar_etiquetado_onedrive(con, nombre);
    EXPECT_EQ(pedidas("GET").size(), c.gets);
    if (!c.error) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_FALSE(r->etiqueta);
      EXPECT_EQ(r->contenido, "");
      continue;
    }
    ASSERT_FALSE(r);
    if (c.error->empty()) {
      EXPECT_FALSE(r.error().empty());
    } else {
      EXPECT_EQ(r.error(), *c.error);
    }
  }

  // The cap is 16 MiB: that much is read, one byte more is refused.
  for (const std::uint64_t tamano : {16u << 20, (16u << 20) + 1}) {
    d.poner(nombre, generado(tamano));
    const auto r = descargar_etiquetado_onedrive(con, nombre);
    if (tamano == 16u << 20) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->contenido.size(), tamano);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "El archivo ajustes.zip de tu OneDrive es demasiado grande para leerlo (más de 16 MiB).");
    }
  }
}

}  // namespace
}  // namespace zidivur::nube
