// Dropbox's files against the stand-in: the upload's one request or session at the size limits (bytes made
// on the fly, checked by SHA-256 at the stand-in, memory flat), the header form of the JSON argument, the
// download, the paged listing, the deletion and the tagged pair that the shared small files change by.
#include "nube/proveedores/dropbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "con_doble.h"
#include "doble_nube.h"

namespace zidivur::nube {
namespace {

namespace doble = prueba::nube;
using prueba_drive::Generada;
using prueba_drive::memoria;
using prueba_drive::reiniciar_pico;
using prueba_drive::sha256_generada;
using testing::HasSubstr;

// ---- Texts without the network.

TEST(TextoParaCabecera, SoloAsciiImprimibleConLasUnidadesUtf16) {
  struct Caso {
    std::string entrada, salida;
  };
  const Caso casos[] = {
      {R"({"path":"/ZidiVur/a b.zip"})", R"({"path":"/ZidiVur/a b.zip"})"},
      {"\"Año\"", R"("A\u00f1o")"},
      {"\"€\"", R"("\u20ac")"},                                // three bytes; hexadecimal in lower case
      {"\"\xF0\x9D\x84\x9E\"", R"("\ud834\udd1e")"},           // U+1D11E: one escape per surrogate
      {"\"\xF4\x8F\xBF\xBF\"", R"("\udbff\udfff")"},           // the last character there is
      {R"("a\"b\\c\n\u0001")", R"("a\"b\\c\n\u0001")"},         // the writer's own escapes stay
      {"\"a\x7F\"", R"("a\u007f")"},                            // DEL is no header character either
      {"a\tb", R"(a\u0009b)"},                                  // nor a raw control
      {"\xFF", R"(\ufffd)"},                                    // no character starts so
      {"\xC3", R"(\ufffd)"},                                    // cut at the end
      {"\xC3(", R"(\ufffd()"},                                  // cut before another character
      {"\xC0\xAF", R"(\ufffd\ufffd)"},                          // overlong "/"
      {"\xED\xA0\x80", R"(\ufffd\ufffd\ufffd)"},                // a surrogate written as UTF-8
      {"\xF4\x90\x80\x80", R"(\ufffd\ufffd\ufffd\ufffd)"},      // beyond U+10FFFF
  };
  for (const auto& c : casos)
    EXPECT_EQ(texto_para_cabecera(c.entrada), c.salida) << c.entrada;
}

TEST(TextoParaCabecera, UnValorCompactoEnElOrdenDeSusClaves) {
  json::Valor v = json::Valor::object();
  v["path"] = "/ZidiVur/Año/\xF0\x9D\x84\x9E.zip";
  v["mode"] = "overwrite";
  v["mute"] = true;
  EXPECT_EQ(json_para_cabecera(v), R"({"path":"/ZidiVur/A\u00f1o/\ud834\udd1e.zip","mode":"overwrite","mute":true})");
}

TEST(RespuestasDropbox, LaEtiquetaSoloDeUnRevDeTexto) {
  struct Caso {
    std::optional<std::string> cabecera;
    std::string rev;
  };
  const Caso casos[] = {
      {std::nullopt, ""},
      {"", ""},
      {"no es JSON", ""},
      {R"({"name":"a","rev":"015f0a1b"})", "015f0a1b"},
      {R"({"rev":12})", ""},
      {R"({"rev":null})", ""},
      {R"(["rev","x"])", ""},
      {R"({"name":"A\u00f1o","rev":"x\u00f1"})", "x\xC3\xB1"},
      {std::string(100, '[') + std::string(100, ']'), ""},
  };
  for (const auto& c : casos)
    EXPECT_EQ(rev_de_resultado(c.cabecera), c.rev) << c.cabecera.value_or("(ninguna)");
}

TEST(RespuestasDropbox, UnaPaginaDaSoloArchivosConTamanoUsable) {
  const auto p = leer_pagina_dropbox(R"({"entries":[
      {".tag":"file","name":"a.zip","size":12},
      {".tag":"folder","name":"Huecos"},
      {".tag":"file","name":"b.zip","size":-1},
      {".tag":"file","name":"c.zip","size":"12"},
      {".tag":"file","size":18446744073709551615},
      {".tag":"deleted","name":"d.zip"},
      7],
    "cursor":"c-9","has_more":true})");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->archivos, (std::vector<ArchivoRemoto>{{"a.zip", 12}, {"b.zip", 0}, {"c.zip", 0},
                                                      {"", 18446744073709551615ull}}));
  EXPECT_TRUE(p->mas);
  EXPECT_EQ(p->cursor, "c-9");

  struct Caso {
    const char* cuerpo;
    bool mas;
  };
  const Caso fines[] = {{R"({"has_more":"true","entries":[]})", false}, {R"({})", false}, {R"([])", false}};
  for (const auto& c : fines) {
    const auto q = leer_pagina_dropbox(c.cuerpo);
    ASSERT_TRUE(q) << c.cuerpo;
    EXPECT_EQ(q->mas, c.mas) << c.cuerpo;
    EXPECT_TRUE(q->archivos.empty()) << c.cuerpo;
  }
  EXPECT_FALSE(leer_pagina_dropbox("{\"entries\":["));
  EXPECT_FALSE(leer_sesion_dropbox("nada"));
  EXPECT_FALSE(leer_sesion_dropbox(R"({"session_id":5})").value());
  EXPECT_EQ(leer_sesion_dropbox(R"({"session_id":"s-1"})").value(), "s-1");
}

// ---- Against the stand-in.

json::Valor argumento(const doble::PeticionVista& v) {
  return json::parsear(v.cabecera("Dropbox-API-Arg").value_or("")).value_or(json::Valor());
}

class Dropbox : public prueba_drive::ConDoble<> {
 protected:
  Dropbox() : ConDoble(Proveedor::dropbox, doble::Proveedor::dropbox) {}

  std::vector<std::string> rutas() const {
    std::vector<std::string> r;
    for (const auto& v : d.registro())
      r.push_back(v.ruta());
    return r;
  }

  // Downloads into a string; nullopt inside for "absent".
  Resultado<std::optional<std::string>> bajar(std::string_view nombre) {
    std::string recibido;
    auto r = descargar_dropbox(con, nombre, [&](std::string_view t) {
      recibido += t;
      return true;
    });
    if (!r)
      return std::unexpected(r.error());
    if (!*r) {
      EXPECT_EQ(recibido, "") << "the sink saw an absent file's body";
      return std::optional<std::string>();
    }
    EXPECT_TRUE(std::any_of((*r)->cabeceras.begin(), (*r)->cabeceras.end(),
                            [](const auto& c) { return c.first == "date"; }));
    return std::optional<std::string>(recibido);
  }
};

// Up to 140 MiB one request; one byte more a session of 64 MiB appends, each at its offset, and a finish at
// the size. The stored file is the source's, byte for byte, and memory does not grow with the file.
TEST_F(Dropbox, SubidaEnUnaPeticionOEnSesionSegunElTamano) {
  struct Caso {
    std::uint64_t tamano;
    std::vector<std::string> rutas;
    std::vector<std::uint64_t> offsets, trozos;  // of the appends
  };
  const Caso casos[] = {
      {0, {"/2/files/upload"}, {}, {}},
      {1, {"/2/files/upload"}, {}, {}},
      {146'800'640, {"/2/files/upload"}, {}, {}},
      {146'800'641,
       {"/2/files/upload_session/start", "/2/files/upload_session/append_v2", "/2/files/upload_session/append_v2",
        "/2/files/upload_session/append_v2", "/2/files/upload_session/finish"},
       {0, 67'108'864, 134'217'728},
       {67'108'864, 67'108'864, 12'582'913}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tamano);
    d.limpiar_registro();
    const bool pico = reiniciar_pico();
    const auto antes = memoria("VmRSS");
    const auto r = subir_dropbox(con, "g/copia.zip", Generada{}.fuente(c.tamano), c.tamano);
    const auto crecio = memoria("VmHWM") - std::min(antes, memoria("VmHWM"));
    ASSERT_TRUE(r) << r.error();
    if (pico && c.tamano > 1000)
      EXPECT_LT(crecio, 32u << 20) << "the upload held the file (or a chunk) in memory";

    EXPECT_EQ(d.tamano("g/copia.zip"), c.tamano);
    EXPECT_EQ(d.sha256("g/copia.zip"), sha256_generada(c.tamano));
    ASSERT_EQ(rutas(), c.rutas);
    const auto vistas = d.registro();
    for (const auto& v : vistas) {
      EXPECT_EQ(v.cabecera("Content-Type"), "application/octet-stream") << v.ruta();
      EXPECT_EQ(v.cabecera("Authorization"), "(oculto)") << v.ruta();
    }
    if (c.offsets.empty()) {
      EXPECT_EQ(vistas[0].cabecera("Dropbox-API-Arg"), R"({"path":"/ZidiVur/g/copia.zip","mode":"overwrite","mute":true})");
      EXPECT_EQ(vistas[0].cabecera("Content-Length"), std::to_string(c.tamano));
      continue;
    }
    EXPECT_EQ(vistas[0].cabecera("Dropbox-API-Arg"), R"({"close": false})");
    const auto sesion = argumento(vistas[1])["cursor"].value("session_id", std::string());
    EXPECT_FALSE(sesion.empty());
    for (std::size_t i = 0; i < c.offsets.size(); ++i) {
      const auto& v = vistas[1 + i];
      EXPECT_EQ(argumento(v), (json::Valor{{"cursor", {{"session_id", sesion}, {"offset", c.offsets[i]}}}, {"close", false}}))
          << i;
      EXPECT_EQ(v.tamano, c.trozos[i]) << i;
      EXPECT_EQ(v.cabecera("Content-Length"), std::to_string(c.trozos[i])) << i;
    }
    EXPECT_EQ(vistas.back().cabecera("Dropbox-API-Arg"),
              R"({"cursor":{"session_id":")" + sesion +
                  R"(","offset":146800641},"commit":{"path":"/ZidiVur/g/copia.zip","mode":"overwrite","mute":true}})");
    EXPECT_EQ(vistas.back().tamano, 0u);
  }
}

// Every request of a session is authorised on its own: with tokens that expire as soon as they are issued,
// each of the five renews first and goes with the token just issued.
TEST_F(Dropbox, CadaPeticionDeLaSesionSeAutorizaAparte) {
  const char* antes = std::getenv("ZIDIVUR_NUBE_DROPBOX_ID");
  const std::optional<std::string> id_antes = antes ? std::optional<std::string>(antes) : std::nullopt;
  setenv("ZIDIVUR_NUBE_DROPBOX_ID", "id-dropbox", 1);
  d.fijar_respuesta_token(true, 0);
  con.caduca = 0;
  con.renovar = "renovar-prueba";
  std::vector<std::string> guardados;
  con.guardar_token = [&](const Token& t) -> Resultado<void> {
    guardados.push_back(t.acceso);
    return {};
  };
  const auto tamano = simple_dropbox + 1;
  const auto r = subir_dropbox(con, "a.zip", Generada{}.fuente(tamano), tamano);
  if (id_antes)
    setenv("ZIDIVUR_NUBE_DROPBOX_ID", id_antes->c_str(), 1);
  else
    unsetenv("ZIDIVUR_NUBE_DROPBOX_ID");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(d.sha256("a.zip"), sha256_generada(tamano));
  EXPECT_EQ(guardados, d.tokens_emitidos());
  EXPECT_EQ(guardados.size(), 5u);
  std::vector<std::string> orden;
  for (const auto& v : d.registro())
    orden.push_back(v.ruta() == "/oauth2/token" ? "renovar" : v.ruta().substr(v.ruta().rfind('/') + 1));
  EXPECT_EQ(orden, (std::vector<std::string>{"renovar", "start", "renovar", "append_v2", "renovar", "append_v2",
                                             "renovar", "append_v2", "renovar", "finish"}));
}

// A start answer without a session id, or not JSON, ends the upload before any byte is sent.
TEST_F(Dropbox, SinSesionNoSeMandaNada) {
  struct Caso {
    std::string cuerpo;
    std::string mensaje;
  };
  const Caso casos[] = {{R"({"id":"x"})", "Dropbox no abrió la subida"}, {"<html>", ""}};
  for (const auto& c : casos) {
    d.limpiar_registro();
    d.fallar({.metodo = "POST", .ruta = "upload_session/start", .estado = 200, .cuerpo = c.cuerpo});
    const auto r = subir_dropbox(con, "a.zip", Generada{}.fuente(simple_dropbox + 1), simple_dropbox + 1);
    ASSERT_FALSE(r) << c.cuerpo;
    if (!c.mensaje.empty())
      EXPECT_EQ(r.error(), c.mensaje);
    EXPECT_EQ(rutas(), std::vector<std::string>{"/2/files/upload_session/start"}) << c.cuerpo;
  }
}

// Names outside ASCII travel escaped in the header and land under their own name; the download finds them.
TEST_F(Dropbox, NombresFueraDeAsciiEscapadosEnLaCabecera) {
  const std::string nombre = "Año/\xF0\x9D\x84\x9E.zip";
  const std::string bytes = "contenido";
  ASSERT_TRUE(subir_dropbox(con, nombre, http::fuente_de_memoria(bytes), bytes.size()));
  EXPECT_EQ(d.contenido(nombre), bytes);
  const auto arg = d.registro().at(0).cabecera("Dropbox-API-Arg").value_or("");
  EXPECT_THAT(arg, HasSubstr(R"("/ZidiVur/A\u00f1o/\ud834\udd1e.zip")"));

  d.limpiar_registro();
  const auto bajado = bajar(nombre);
  ASSERT_TRUE(bajado) << bajado.error();
  EXPECT_EQ(*bajado, bytes);
  EXPECT_EQ(d.registro().at(0).cabecera("Dropbox-API-Arg"), R"({"path":"/ZidiVur/A\u00f1o/\ud834\udd1e.zip"})");
}

// A download: the content to the sink; absent for a missing file (409) or 404; any other failure names Dropbox.
TEST_F(Dropbox, DescargaPresenteAusenteOFallida) {
  d.poner("g/a.zip", "AAA");
  d.poner("g/vacio.zip", "");
  struct Caso {
    const char* nombre;
    int falla;
    std::optional<std::string> contenido;  // nullopt: absent
    const char* error;                     // not empty: the call fails with this in its message
  };
  const Caso casos[] = {
      {"g/a.zip", 0, "AAA", ""},
      {"g/vacio.zip", 0, "", ""},
      {"g/no.zip", 0, std::nullopt, ""},
      {"g", 0, std::nullopt, ""},  // a folder is no file
      {"g/a.zip", 404, std::nullopt, ""},
      {"g/a.zip", 500, std::nullopt, "Dropbox respondió con un error (HTTP 500)"},
      {"g/a.zip", 507, std::nullopt, "Tu Dropbox está lleno"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.nombre) + " " + std::to_string(c.falla));
    if (c.falla)
      d.fallar({.metodo = "POST", .ruta = "/2/files/download", .estado = c.falla});
    const auto r = bajar(c.nombre);
    if (*c.error) {
      ASSERT_FALSE(r);
      EXPECT_THAT(r.error(), HasSubstr(c.error));
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, c.contenido);
  }
  // A sink that refuses ends the download as failed.
  const auto parada = descargar_dropbox(con, "g/a.zip", [](std::string_view) { return false; });
  EXPECT_FALSE(parada);
}

// A folder is listed whole, page after page, files only; a missing one is empty; a failed page fails all.
TEST_F(Dropbox, ListadoPaginadoEntero) {
  d.fijar_tamano_pagina(3);
  std::vector<ArchivoRemoto> esperados;
  for (int i = 0; i < 7; ++i) {
    const auto nombre = "c" + std::to_string(i) + ".zip";
    d.poner("g/" + nombre, std::string(static_cast<std::size_t>(i * 10), 'x'));
    esperados.push_back({nombre, static_cast<std::uint64_t>(i * 10)});
    if (i == 3)
      d.poner("g/Huecos/Hueco 1.zip", "h");
  }
  const auto r = listar_dropbox(con, "g");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, esperados);
  EXPECT_EQ(rutas(), (std::vector<std::string>{"/2/files/list_folder", "/2/files/list_folder/continue",
                                                "/2/files/list_folder/continue"}));
  EXPECT_EQ(d.registro().at(0).cabecera("Content-Type"), "application/json");

  struct Caso {
    const char* carpeta;
    doble::Falla falla;
    std::optional<std::size_t> archivos;  // nullopt: a message naming Dropbox
  };
  const Caso casos[] = {
      {"nunca", {}, 0u},
      {"g/Huecos", {}, 1u},
      {"g/c0.zip", {}, 0u},  // a file is no folder: the provider's 409
      {"g", {.metodo = "POST", .ruta = "/2/files/list_folder", .estado = 500}, std::nullopt},
      {"g", {.metodo = "POST", .ruta = "/continue", .estado = 409}, std::nullopt},
      {"g", {.metodo = "POST", .ruta = "/continue", .estado = 500}, std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.carpeta) + " " + c.falla.ruta);
    if (c.falla.estado)
      d.fallar(c.falla);
    const auto l = listar_dropbox(con, c.carpeta);
    if (!c.archivos) {
      ASSERT_FALSE(l);
      EXPECT_THAT(l.error(), HasSubstr("Dropbox respondió con un error"));
      continue;
    }
    ASSERT_TRUE(l) << l.error();
    EXPECT_EQ(l->size(), *c.archivos);
  }
}

// Deleting: gone afterwards; a missing file counts as deleted; another failure names Dropbox.
TEST_F(Dropbox, BorrarExistenteAusenteOFallido) {
  struct Caso {
    bool existe;
    int falla;
    const char* error;
  };
  const Caso casos[] = {
      {true, 0, ""}, {false, 0, ""}, {true, 404, ""}, {true, 409, ""},
      {true, 500, "Dropbox respondió con un error (HTTP 500)"}, {true, 401, "Dropbox respondió con un error (HTTP 401)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.existe) + " " + std::to_string(c.falla));
    d.quitar("g/a.zip");
    if (c.existe)
      d.poner("g/a.zip", "A");
    if (c.falla)
      d.fallar({.metodo = "POST", .ruta = "/2/files/delete_v2", .estado = c.falla});
    const auto r = borrar_dropbox(con, "g/a.zip");
    if (*c.error) {
      ASSERT_FALSE(r);
      EXPECT_THAT(r.error(), HasSubstr(c.error));
      EXPECT_TRUE(d.existe("g/a.zip"));
    } else {
      ASSERT_TRUE(r) << r.error();
      if (!c.falla)
        EXPECT_FALSE(d.existe("g/a.zip"));
    }
  }
  token_rechazado().store(false);
}

// The tagged pair: no file gives no tag and creates with "add"; a second creation loses; the tag read is the
// file's "rev" and writes once; a stale one loses; an unusable result header gives an empty tag.
TEST_F(Dropbox, ParEtiquetado) {
  const std::string nombre = "sincronizacion.json";
  const auto nada = descargar_etiquetado_dropbox(con, nombre);
  ASSERT_TRUE(nada) << nada.error();
  EXPECT_EQ(nada->etiqueta, std::nullopt);
  EXPECT_EQ(nada->contenido, "");
  EXPECT_TRUE(nada->cabeceras.empty());

  d.limpiar_registro();
  const auto creado = subir_condicional_dropbox(con, nombre, "{\"v\":1}", std::nullopt);
  ASSERT_TRUE(creado) << creado.error();
  EXPECT_TRUE(*creado);
  EXPECT_EQ(d.contenido(nombre), "{\"v\":1}");
  EXPECT_EQ(d.registro().at(0).cabecera("Dropbox-API-Arg"),
            R"({"path":"/ZidiVur/sincronizacion.json","mode":"add","autorename":false,"mute":true})");

  const auto segundo = subir_condicional_dropbox(con, nombre, "{\"v\":2}", std::nullopt);
  ASSERT_TRUE(segundo) << segundo.error();
  EXPECT_FALSE(*segundo);
  EXPECT_EQ(d.contenido(nombre), "{\"v\":1}");

  const auto leido = descargar_etiquetado_dropbox(con, nombre);
  ASSERT_TRUE(leido) << leido.error();
  EXPECT_EQ(leido->contenido, "{\"v\":1}");
  ASSERT_TRUE(leido->etiqueta);
  EXPECT_EQ(leido->etiqueta, d.etiqueta(nombre));
  EXPECT_FALSE(leido->etiqueta->empty());
  EXPECT_TRUE(std::any_of(leido->cabeceras.begin(), leido->cabeceras.end(),
                          [](const auto& c) { return c.first == "date"; }));

  d.limpiar_registro();
  const auto puesto = subir_condicional_dropbox(con, nombre, "{\"v\":3}", leido->etiqueta);
  ASSERT_TRUE(puesto && *puesto);
  EXPECT_EQ(d.contenido(nombre), "{\"v\":3}");
  EXPECT_EQ(argumento(d.registro().at(0))["mode"],
            (json::Valor{{".tag", "update"}, {"update", *leido->etiqueta}}));

  const auto viejo = subir_condicional_dropbox(con, nombre, "{\"v\":4}", leido->etiqueta);
  ASSERT_TRUE(viejo) << viejo.error();
  EXPECT_FALSE(*viejo);
  EXPECT_EQ(d.contenido(nombre), "{\"v\":3}");

  // An empty tag writes over whatever is there.
  const auto sin_condicion = subir_condicional_dropbox(con, nombre, "{\"v\":5}", std::string());
  ASSERT_TRUE(sin_condicion && *sin_condicion);
  EXPECT_EQ(d.contenido(nombre), "{\"v\":5}");
}

TEST_F(Dropbox, EtiquetaVaciaSinCabeceraDeResultado) {
  d.poner("s.json", "real");
  d.fallar({.metodo = "POST", .ruta = "/2/files/download", .estado = 200, .cuerpo = "sin cabecera"});
  const auto r = descargar_etiquetado_dropbox(con, "s.json");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->etiqueta, std::optional<std::string>(""));
  EXPECT_EQ(r->contenido, "sin cabecera");
}

// Failures of the tagged pair: a 409 that is no conflict is a message with its body; other statuses name
// Dropbox; a file past the limit of what is read whole is refused, not held.
TEST_F(Dropbox, FallosDelParEtiquetado) {
  const auto mal = subir_condicional_dropbox(con, "s.json", "x", std::nullopt);
  ASSERT_TRUE(mal && *mal);
  struct Caso {
    int estado;
    std::optional<std::string> cuerpo;
    const char* error;
  };
  const Caso casos[] = {
      {409, R"({"error_summary":"path/malformed_path/"})",
       R"(Dropbox respondió con un error (HTTP 409): {"error_summary":"path/malformed_path/"})"},
      {500, std::nullopt, "Dropbox respondió con un error (HTTP 500)"},
      {507, std::nullopt, "Tu Dropbox está lleno"},
  };
  for (const auto& c : casos) {
    d.fallar({.metodo = "POST", .ruta = "/2/files/upload", .estado = c.estado, .cuerpo = c.cuerpo});
    const auto r = subir_condicional_dropbox(con, "s.json", "y", d.etiqueta("s.json"));
    ASSERT_FALSE(r) << c.estado;
    EXPECT_THAT(r.error(), HasSubstr(c.error));
    d.fallar({.metodo = "POST", .ruta = "/2/files/download", .estado = c.estado, .cuerpo = c.cuerpo});
    const auto b = descargar_etiquetado_dropbox(con, "s.json");
    if (c.estado == 409) {
      ASSERT_TRUE(b) << b.error();  // absent, like a missing file
      EXPECT_EQ(b->etiqueta, std::nullopt);
    } else {
      ASSERT_FALSE(b) << c.estado;
      EXPECT_THAT(b.error(), HasSubstr(c.error));
    }
  }
  EXPECT_EQ(d.contenido("s.json"), "x");

  const std::uint64_t limite = 16u << 20;
  d.poner("justo.json", std::string(limite, 'j'));
  d.poner("grande.json", std::string(limite + 1, 'g'));
  const auto justo = descargar_etiquetado_dropbox(con, "justo.json");
  ASSERT_TRUE(justo) << justo.error();
  EXPECT_EQ(justo->contenido.size(), limite);
  const auto grande = descargar_etiquetado_dropbox(con, "grande.json");
  ASSERT_FALSE(grande);
  EXPECT_EQ(grande.error(),
            "El archivo grande.json de tu Dropbox es demasiado grande para leerlo (más de 16 MiB).");
}

}  // namespace
}  // namespace zidivur::nube
