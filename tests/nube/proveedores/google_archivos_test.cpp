// Google Drive's files against the stand-in: uploads by size and by whether the file exists, downloads to a
// sink, listings, deletion, and the tagged download and conditional upload that shared files change by.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "con_doble.h"
#include "doble_nube.h"
#include "nube/proveedores/google.h"
#include "nube/proveedores/respuestas.h"

namespace zidivur::nube {
namespace {

namespace doble = prueba::nube;

using prueba_drive::byte_en;

// A synthetic source of `largo` bytes that hashes what it hands out in order and remembers its largest read,
// so a test can tell that the whole file went out and was never asked for at once.
struct Sintetica {
  explicit Sintetica(std::uint64_t l) : largo(l) { EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr); }
  std::uint64_t largo;
  std::uint64_t siguiente = 0;  // the next offset the hash expects
  std::size_t mayor = 0;
  bool en_orden = true;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), EVP_MD_CTX_free};

  http::FuenteBytes fuente() {
    return {[this](std::uint64_t offset, std::span<char> destino) -> Resultado<std::size_t> {
      mayor = std::max(mayor, destino.size());
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(destino.size(), largo - std::min(offset, largo)));
      for (std::size_t i = 0; i < n; ++i)
        destino[i] = byte_en(offset + i);
      if (offset == siguiente) {
        EVP_DigestUpdate(ctx.get(), destino.data(), n);
        siguiente += n;
      } else {
        en_orden = false;
      }
      return n;
    }};
  }
  std::string sha() {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx.get(), d, &n);
    static constexpr char cifras[] = "0123456789abcdef";
    std::string r;
    for (unsigned i = 0; i < n; ++i) {
      r += cifras[d[i] >> 4];
      r += cifras[d[i] & 15];
    }
    return r;
  }
};

// A request that changes something, as "METHOD kind", the kind read from its address.
std::string describir(const doble::PeticionVista& p) {
  const auto tiene = [&](std::string_view t) { return p.destino.find(t) != std::string::npos; };
  const char* clase = tiene("upload_id=")             ? "sesion"
                      : tiene("uploadType=media")     ? "media"
                      : tiene("uploadType=resumable") ? "reanudable"
                      : p.ruta() == "/drive/v3/files" ? "carpeta"
                                                      : "archivo";
  return p.metodo + " " + clase;
}

class ArchivosDrive : public prueba_drive::ConDoble<> {
 protected:
  ArchivosDrive() : ConDoble(Proveedor::google, doble::Proveedor::google) {}

  std::string app() { return d.crear_objeto_drive("Corvalen ZidiVur", "root", true); }
};

// Every threshold from a synthetic source: the requests made, the bytes the stand-in holds (by SHA-256), the
// Content-Length of the request that carried them, and no token on the handed-out address.
TEST_F(ArchivosDrive, SubidaSegunTamanoYExistencia) {
  struct Caso {
    const char* nombre;
    bool existe;
    std::uint64_t tamano;
    std::vector<std::string> escrituras;
  };
  const std::vector<Caso> casos = {
      {"g/c.zip", true, 5'242'880, {"PATCH media"}},
      {"g/c.zip", true, 5'242'881, {"PATCH reanudable", "PUT sesion"}},
      {"g/c.zip", true, 0, {"PATCH media"}},
      {"g/c.zip", false, 0, {"POST carpeta", "POST carpeta", "POST reanudable", "PUT sesion"}},
      {"g/c.zip", false, 3, {"POST carpeta", "POST carpeta", "POST reanudable", "PUT sesion"}},
      {"g/c.zip", false, 5'242'881, {"POST carpeta", "POST carpeta", "POST reanudable", "PUT sesion"}},
      {"a/b/c.zip", false, 10, {"POST carpeta", "POST carpeta", "POST carpeta", "POST reanudable", "PUT sesion"}},
      {"suelto.json", false, 7, {"POST carpeta", "POST reanudable", "PUT sesion"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.nombre) + (c.existe ? " existente, " : " nuevo, ") + std::to_string(c.tamano));
    doble::DobleNube dn(doble::Proveedor::google, *autoridad);
    doble::Ganchos g(*autoridad, {&dn});
    ConexionNube cn = con;
    if (c.existe)
      dn.poner(c.nombre, "antes");
    dn.limpiar_registro();

    Sintetica s(c.tamano);
    const auto r = subir_google(cn, c.nombre, s.fuente(), c.tamano);
    ASSERT_TRUE(r) << r.error();
    const auto sha = s.sha();
    EXPECT_TRUE(s.en_orden);
    EXPECT_EQ(dn.tamano(c.nombre), c.tamano);
    EXPECT_EQ(dn.sha256(c.nombre), sha);

    std::vector<std::string> vistas;
    for (const auto& p : dn.registro()) {
      if (p.metodo == "GET")
        continue;
      const auto v = describir(p);
      vistas.push_back(v);
      const bool sesion = v == "PUT sesion";
      EXPECT_EQ(p.cabecera("Authorization").has_value(), !sesion) << v;
      if (sesion || v == "PATCH media") {
        EXPECT_EQ(p.cabecera("Content-Length"), std::to_string(c.tamano));
        EXPECT_EQ(p.tamano, c.tamano);
        EXPECT_EQ(p.sha256, sha);
      } else if (v.ends_with("reanudable")) {
        EXPECT_EQ(p.cabecera("X-Upload-Content-Length"), std::to_string(c.tamano));
      }
    }
    EXPECT_EQ(vistas, c.escrituras);
  }
}

// The new file lands in the folder its name says: a name without "/" right in the application folder, and a
// second upload of the same name replaces the file instead of adding a second one.
TEST_F(ArchivosDrive, ElArchivoNuevoVaASuCarpeta) {
  const auto a = app();
  ASSERT_TRUE(subir_google(con, "suelto.json", http::fuente_de_memoria("uno"), 3));
  ASSERT_TRUE(subir_google(con, "suelto.json", http::fuente_de_memoria("dos!"), 4));
  const auto hijos = d.hijos_drive(a);
  ASSERT_EQ(hijos.size(), 1u);
  EXPECT_EQ(d.nombre_drive(hijos[0]), "suelto.json");
  EXPECT_EQ(d.contenido("suelto.json"), "dos!");
  EXPECT_EQ(d.hijos_drive("root"), std::vector<std::string>{a});
}

// A large upload streams: the stand-in gets every byte while the process's peak memory barely moves and the
// source is never asked for more than a small piece at once.
TEST_F(ArchivosDrive, LaSubidaGrandeNoLlenaLaMemoria) {
  constexpr std::uint64_t tamano = 96ull << 20;
  d.poner("g/grande.zip", "x");
  const auto antes = prueba_drive::memoria("VmHWM");
  Sintetica s(tamano);
  const auto r = subir_google(con, "g/grande.zip", s.fuente(), tamano);
  ASSERT_TRUE(r) << r.error();
  EXPECT_LT(prueba_drive::memoria("VmHWM") - antes, 32u << 20);
  EXPECT_LE(s.mayor, 1u << 20);
  EXPECT_EQ(d.sha256("g/grande.zip"), s.sha());
}

// What stops an upload, with its message, before any byte is sent to an address.
TEST_F(ArchivosDrive, SubidasQueNoLleganALosBytes) {
  struct Caso {
    const char* que;
    bool existe;
    doble::Falla falla;
    std::string mensaje;
  };
  const Caso casos[] = {
      {"new file, no Location", false,
       {.metodo = "POST", .ruta = "/upload/drive/v3/files", .estado = 200, .cuerpo = "{}"},
       "Google Drive no dio dirección de subida"},
      {"new file, a Location that is not https", false,
       {.metodo = "POST",
        .ruta = "/upload/drive/v3/files",
        .estado = 200,
        .cuerpo = "{}",
        .cabeceras = {{"Location", "http://www.googleapis.com/upload/drive/v3/files?upload_id=1"}}},
       "Google Drive no dio dirección de subida"},
      {"large existing file, no Location", true,
       {.metodo = "PATCH", .ruta = "/upload/drive/v3/files/", .estado = 200, .cuerpo = "{}"},
       "Google Drive no dio dirección de subida"},
      {"folder created without an id", false,
       {.metodo = "POST", .ruta = "/drive/v3/files", .estado = 200, .cuerpo = R"({"kind":"drive#file"})"},
       "Google Drive no creó la carpeta"},
      {"session refused", false,
       {.metodo = "POST", .ruta = "/upload/drive/v3/files", .estado = 403, .cuerpo = "prohibido"},
       "Google Drive respondió con un error (HTTP 403): prohibido"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    doble::DobleNube dn(doble::Proveedor::google, *autoridad);
    doble::Ganchos g(*autoridad, {&dn});
    ConexionNube cn = con;
    if (c.existe)
      dn.poner("g/c.zip", "antes");
    dn.fallar(c.falla);
    Sintetica s(simple_google + 1);
    const auto r = subir_google(cn, "g/c.zip", s.fuente(), simple_google + 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.mensaje);
    for (const auto& p : dn.registro())
      EXPECT_NE(p.metodo, "PUT");
    EXPECT_EQ(dn.contenido("g/c.zip"), c.existe ? std::optional<std::string>("antes") : std::nullopt);
  }
}

// The upload address refusing the bytes is the provider's failure, and the file stays as it was.
TEST_F(ArchivosDrive, LaDireccionQueRechazaLosBytes) {
  d.fallar({.metodo = "PUT", .ruta = "", .estado = 500, .cuerpo = "roto"});
  const auto r = subir_google(con, "g/c.zip", http::fuente_de_memoria("abc"), 3);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Google Drive respondió con un error (HTTP 500): roto");
  EXPECT_FALSE(d.existe("g/c.zip"));
}

// Downloads: the content to the sink with the answer's headers; every way of "no such file" is absent and
// the sink sees nothing; other failures are messages.
TEST_F(ArchivosDrive, Descargas) {
  struct Caso {
    const char* que;
    const char* nombre;
    std::optional<doble::Falla> falla;
    bool sumidero_sigue;
    enum { contenido, ausente, error } espera;
    std::string mensaje;
  };
  const Caso casos[] = {
      {"present", "g/c.zip", {}, true, Caso::contenido, ""},
      {"missing file", "g/otro.zip", {}, true, Caso::ausente, ""},
      {"missing folder", "h/c.zip", {}, true, Caso::ausente, ""},
      {"content 404", "g/c.zip", doble::Falla{.metodo = "GET", .ruta = "/drive/v3/files/", .estado = 404, .cuerpo = {}},
       true,
       Caso::ausente, ""},
      {"content 409", "g/c.zip", doble::Falla{.metodo = "GET", .ruta = "/drive/v3/files/", .estado = 409, .cuerpo = {}},
       true,
       Caso::ausente, ""},
      {"content 500", "g/c.zip",
       doble::Falla{.metodo = "GET", .ruta = "/drive/v3/files/", .estado = 500, .cuerpo = "mal"}, true, Caso::error,
       "Google Drive respondió con un error (HTTP 500): mal"},
      {"sink stops", "g/c.zip", {}, false, Caso::error, ""},
  };
  const std::string bytes(300'000, 'z');
  d.poner("g/c.zip", bytes);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    // The folder is resolved first, so that a fault meant for the content is not taken by the lookup.
    ASSERT_TRUE(carpeta_drive(con, "g", false));
    if (c.falla)
      d.fallar(*c.falla);
    std::string recibido;
    const auto r = descargar_google(con, c.nombre, [&](std::string_view t) {
      recibido += t;
      return c.sumidero_sigue;
    });
    switch (c.espera) {
      case Caso::contenido:
        ASSERT_TRUE(r && *r) << (r ? "ausente" : r.error());
        EXPECT_EQ(recibido, bytes);
        EXPECT_TRUE(std::any_of((*r)->cabeceras.begin(), (*r)->cabeceras.end(),
                                [](const auto& h) { return h.first == "date"; }));
        break;
      case Caso::ausente:
        ASSERT_TRUE(r) << r.error();
        EXPECT_FALSE(*r);
        EXPECT_EQ(recibido, "");
        break;
      case Caso::error:
        ASSERT_FALSE(r);
        if (!c.mensaje.empty()) {
          EXPECT_EQ(r.error(), c.mensaje);
        }
        break;
    }
    EXPECT_EQ(d.fallas_pendientes(), 0u);
  }
  EXPECT_EQ(pedidas("POST").size(), 0u);
}

// A listing holds the folder's files with their sizes, in the drive's order, never its sub-folders; a folder
// that was never made is an empty list and is not made by asking.
TEST_F(ArchivosDrive, ListadoDeUnaCarpeta) {
  const auto vacia = listar_google(con, "g");
  ASSERT_TRUE(vacia) << vacia.error();
  EXPECT_TRUE(vacia->empty());
  EXPECT_EQ(pedidas("POST").size(), 0u);
  EXPECT_TRUE(d.hijos_drive("root").empty());

  d.poner("g/b.zip", "12345");
  d.poner("g/Huecos/Hueco 1.zip", "hueco");
  d.poner("g/a.zip", "");
  d.poner("otra/x.zip", "x");
  const auto r = listar_google(con, "g");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, (std::vector<ArchivoRemoto>{{"b.zip", 5}, {"a.zip", 0}}));
  const auto huecos = listar_google(con, "g/Huecos");
  ASSERT_TRUE(huecos) << huecos.error();
  EXPECT_EQ(*huecos, (std::vector<ArchivoRemoto>{{"Hueco 1.zip", 5}}));
}

// One page only: 1,200 files list as the first 1,000.
TEST_F(ArchivosDrive, ListadoDeUnaSolaPagina) {
  const auto carpeta = d.crear_objeto_drive("g", app(), true);
  for (int i = 0; i < 1200; ++i)
    d.crear_objeto_drive("c" + std::to_string(i) + ".zip", carpeta, false, "x");
  d.limpiar_registro();
  const auto r = listar_google(con, "g");
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 1000u);
  EXPECT_EQ(r->front(), (ArchivoRemoto{"c0.zip", 1}));
  EXPECT_EQ(r->back(), (ArchivoRemoto{"c999.zip", 1}));
  EXPECT_EQ(d.registro().size(), 3u);  // two folder lookups and one listing
}

// Drive's sizes are text: only a plain decimal within 64 bits counts; everything else is 0.
TEST(ListadoDrive, TamanosComoTexto) {
  constexpr auto maximo = std::numeric_limits<std::uint64_t>::max();
  struct Caso {
    const char* archivo;  // one element of "files"
    std::uint64_t tamano;
  };
  const Caso casos[] = {
      {R"({"name":"a","size":"123"})", 123},
      {R"({"name":"a","size":"+123"})", 123},
      {R"({"name":"a","size":"0"})", 0},
      {R"({"name":"a","size":"007"})", 7},
      {R"({"name":"a","size":"18446744073709551615"})", maximo},
      {R"({"name":"a","size":"18446744073709551616"})", 0},
      {R"({"name":"a","size":"99999999999999999999"})", 0},
      {R"({"name":"a"})", 0},
      {R"({"name":"a","size":123})", 0},
      {R"({"name":"a","size":null})", 0},
      {R"({"name":"a","size":"-1"})", 0},
      {R"({"name":"a","size":""})", 0},
      {R"({"name":"a","size":"+"})", 0},
      {R"({"name":"a","size":"++1"})", 0},
      {R"({"name":"a","size":" 1"})", 0},
      {R"({"name":"a","size":"1 "})", 0},
      {R"({"name":"a","size":"1e3"})", 0},
      {R"({"name":"a","size":"0x10"})", 0},
  };
  for (const auto& c : casos) {
    const auto r = leer_listado_drive(std::string(R"({"files":[)") + c.archivo + "]}");
    ASSERT_TRUE(r) << c.archivo;
    ASSERT_EQ(r->size(), 1u) << c.archivo;
    EXPECT_EQ(r->front(), (ArchivoRemoto{"a", c.tamano})) << c.archivo;
  }
}

// The shapes of a listing answer: no "files", odd elements, not JSON, nested too deep.
TEST(ListadoDrive, RespuestasRaras) {
  struct Caso {
    std::string cuerpo;
    std::optional<std::vector<ArchivoRemoto>> lista;  // absent: a failure
  };
  const Caso casos[] = {
      {"{}", std::vector<ArchivoRemoto>{}},
      {R"({"files":{}})", std::vector<ArchivoRemoto>{}},
      {"[]", std::vector<ArchivoRemoto>{}},
      {R"({"files":[{"name":3,"size":"4"},7,{"name":"b"}]})",
       std::vector<ArchivoRemoto>{{"", 4}, {"", 0}, {"b", 0}}},
      {R"({"files":[{"name":"a","size":"1")", std::nullopt},
      {std::string(10000, '[') + std::string(10000, ']'), std::nullopt},
  };
  for (const auto& c : casos) {
    const auto r = leer_listado_drive(c.cuerpo);
    EXPECT_EQ(r.has_value(), c.lista.has_value()) << c.cuerpo.substr(0, 60);
    if (r && c.lista) {
      EXPECT_EQ(*r, *c.lista) << c.cuerpo.substr(0, 60);
    }
  }
}

// The odd sizes through the whole listing, as the provider would send them.
TEST_F(ArchivosDrive, ListadoConTamanosRaros) {
  d.poner("g/a.zip", "a");
  ASSERT_TRUE(carpeta_drive(con, "g", false));
  d.fallar({.metodo = "GET",
            .ruta = "/drive/v3/files",
            .estado = 200,
            .cuerpo = R"({"files":[{"name":"sin"},{"name":"grande","size":"18446744073709551616"}]})"});
  const auto r = listar_google(con, "g");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, (std::vector<ArchivoRemoto>{{"sin", 0}, {"grande", 0}}));

  d.fallar({.metodo = "GET", .ruta = "/drive/v3/files", .estado = 500, .cuerpo = "caído"});
  const auto e = listar_google(con, "g");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), "Google Drive respondió con un error (HTTP 500): caído");
}

// Deleting: a file that is there goes; one that is not (or whose folder is not) succeeds without a DELETE.
TEST_F(ArchivosDrive, Borrado) {
  struct Caso {
    const char* que;
    const char* nombre;
    std::optional<doble::Falla> falla;
    std::size_t borrados;  // DELETE requests sent
    std::string mensaje;   // empty: success
  };
  const Caso casos[] = {
      {"present", "g/c.zip", {}, 1, ""},
      {"missing file", "g/otro.zip", {}, 0, ""},
      {"missing folder", "h/c.zip", {}, 0, ""},
      {"gone meanwhile", "g/c.zip", doble::Falla{.metodo = "DELETE", .ruta = "", .estado = 404, .cuerpo = {}}, 1, ""},
      {"refused", "g/c.zip", doble::Falla{.metodo = "DELETE", .ruta = "", .estado = 500, .cuerpo = "no"}, 1,
       "Google Drive respondió con un error (HTTP 500): no"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    d.poner("g/c.zip", "c");
    d.limpiar_registro();
    if (c.falla)
      d.fallar(*c.falla);
    const auto r = borrar_google(con, c.nombre);
    EXPECT_EQ(pedidas("DELETE").size(), c.borrados);
    EXPECT_EQ(pedidas("POST").size(), 0u);
    if (c.mensaje.empty()) {
      ASSERT_TRUE(r) << r.error();
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.mensaje);
    }
    if (c.borrados && !c.falla) {
      EXPECT_FALSE(d.existe(c.nombre));
    }
  }
  EXPECT_FALSE(d.existe("h"));
}

// The tagged download: the content whole with the file's "version" and the answer's headers; no file, no tag.
TEST_F(ArchivosDrive, DescargaConEtiqueta) {
  const auto nada = descargar_etiquetado_google(con, "sincronizacion.json");
  ASSERT_TRUE(nada) << nada.error();
  EXPECT_FALSE(nada->etiqueta);
  EXPECT_EQ(nada->contenido, "");

  d.poner("sincronizacion.json", R"({"version":1})");
  const auto r = descargar_etiquetado_google(con, "sincronizacion.json");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->contenido, R"({"version":1})");
  EXPECT_EQ(r->etiqueta, d.etiqueta("sincronizacion.json"));
  EXPECT_TRUE(std::any_of(r->cabeceras.begin(), r->cabeceras.end(), [](const auto& h) { return h.first == "date"; }));

  // The content gone between the version and the bytes: no file either. (A fault without a status only lets
  // the version request pass as usual.)
  d.fallar({.metodo = "GET", .ruta = "/drive/v3/files/", .estado = 0, .cuerpo = {}});
  d.fallar({.metodo = "GET", .ruta = "/drive/v3/files/", .estado = 404, .cuerpo = {}});
  const auto ida = descargar_etiquetado_google(con, "sincronizacion.json");
  ASSERT_TRUE(ida) << ida.error();
  EXPECT_FALSE(ida->etiqueta);
  EXPECT_EQ(d.fallas_pendientes(), 0u);

  d.fallar({.metodo = "GET", .ruta = "/drive/v3/files/", .estado = 500, .cuerpo = "mal"});
  const auto mal = descargar_etiquetado_google(con, "sincronizacion.json");
  ASSERT_FALSE(mal);
  EXPECT_EQ(mal.error(), "Google Drive respondió con un error (HTTP 500): mal");
}

// The whole file is held in memory, so it has a ceiling: exactly at it is read, one byte more is refused.
TEST_F(ArchivosDrive, DescargaConEtiquetaTieneTecho) {
  struct Caso {
    std::uint64_t tamano;
    bool leido;
  };
  const Caso casos[] = {{limite_etiquetado, true}, {limite_etiquetado + 1, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tamano);
    d.poner("ajustes.zip", std::string(c.tamano, 'a'));
    const auto r = descargar_etiquetado_google(con, "ajustes.zip");
    ASSERT_EQ(r.has_value(), c.leido);
    if (c.leido)
      EXPECT_EQ(r->contenido.size(), c.tamano);
    else
      EXPECT_EQ(r.error(),
                "El archivo ajustes.zip de tu Google Drive es demasiado grande para leerlo (más de 16 MiB).");
  }
}

// The conditional upload: written only when the drive still holds what the tag says it held.
TEST_F(ArchivosDrive, SubidaCondicional) {
  struct Caso {
    const char* que;
    bool existe;
    enum { sin, actual, vieja } etiqueta;
    bool escrito;
  };
  const Caso casos[] = {
      {"no file, no tag: create", false, Caso::sin, true},
      {"no file, a tag: it was deleted meanwhile", false, Caso::vieja, false},
      {"file with the tag's version", true, Caso::actual, true},
      {"file changed since", true, Caso::vieja, false},
      {"file created meanwhile, no tag", true, Caso::sin, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    doble::DobleNube dn(doble::Proveedor::google, *autoridad);
    doble::Ganchos g(*autoridad, {&dn});
    ConexionNube cn = con;
    std::optional<std::string> etiqueta;
    if (c.existe) {
      dn.poner("sincronizacion.json", "antes");
      etiqueta = dn.etiqueta("sincronizacion.json");
    }
    if (c.etiqueta == Caso::vieja) {
      if (c.existe)
        dn.poner("sincronizacion.json", "antes");  // another computer wrote since the tag was read
      else
        etiqueta = "1";
      ASSERT_NE(dn.etiqueta("sincronizacion.json"), etiqueta);
    } else if (c.etiqueta == Caso::sin) {
      etiqueta.reset();
    }
    const auto r = subir_condicional_google(cn, "sincronizacion.json", "después", etiqueta);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, c.escrito);
    const auto queda = dn.contenido("sincronizacion.json");
    if (c.escrito) {
      EXPECT_EQ(queda, "después");
    } else {
      EXPECT_EQ(queda, c.existe ? std::optional<std::string>("antes") : std::nullopt);
      for (const auto& p : dn.registro())
        EXPECT_EQ(p.metodo, "GET") << p.destino;
    }
  }
}

// The cycle between two computers: both read the same version, the first writes, the second is told false and
// its next read sees the first one's bytes.
TEST_F(ArchivosDrive, DosEquiposALaVez) {
  d.poner("sincronizacion.json", "v1");
  ConexionNube otro = con;
  const auto uno = descargar_etiquetado_google(con, "sincronizacion.json");
  const auto dos = descargar_etiquetado_google(otro, "sincronizacion.json");
  ASSERT_TRUE(uno && dos);
  ASSERT_EQ(uno->etiqueta, dos->etiqueta);
  EXPECT_EQ(subir_condicional_google(con, "sincronizacion.json", "v2 del uno", uno->etiqueta).value(), true);
  EXPECT_EQ(subir_condicional_google(otro, "sincronizacion.json", "v2 del dos", dos->etiqueta).value(), false);
  const auto de_nuevo = descargar_etiquetado_google(otro, "sincronizacion.json");
  ASSERT_TRUE(de_nuevo);
  EXPECT_EQ(de_nuevo->contenido, "v2 del uno");
  EXPECT_EQ(subir_condicional_google(otro, "sincronizacion.json", "v3 del dos", de_nuevo->etiqueta).value(), true);
  EXPECT_EQ(d.contenido("sincronizacion.json"), "v3 del dos");
}

}  // namespace
}  // namespace zidivur::nube
