// The contribution transport against a TLS server on 127.0.0.1 that plays the maker's site, its repository
// copy, the REST backend and the script endpoint under their real names.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "../imagenes/tienda_tls.h"
#include "contribuir/backend.h"
#include "contribuir/transporte.h"

namespace zidivur::contribuir {
namespace {

// The maker's site and repository copy as the built-in addresses name them, the backend, the script
// service, the host its redirect leads to, and hosts outside the allow-list.
const std::vector<std::string> hosts = {"zidivur.invalid",        "raw.codigo.zidivur.invalid",
                                        "backend.zidivur.invalid", "script.google.com",
                                        "eco.googleusercontent.com", "ajeno.example"};

// One prepared answer; the defaults give an empty 200 without a redirect. The Location text is
// sent as written, so a case can also offer a plain http target.
struct Respuesta {
  int estado = 200;
  std::string cuerpo;
  std::string ubicacion;  // a Location header, when not empty
};

// Plays several hosts with one local server. Each request is reduced to a key of method, host and
// path; the answer a test prepared for that key is returned, and the request is recorded for later
// checks. Handlers run on the server's threads, so the answers and records share the mutex m, and
// tests hold it when they read a record directly. The environment variables point the backend and
// the repository copy at the played hosts.
class Transporte : public testing::Test {
 protected:
  void SetUp() override {
    // An error handler that does nothing leaves error bodies as prepared, which matters because
    // tests expect text such as "roto" in the resulting message.
    servidor.servidor->set_error_handler([](const httplib::Request&, httplib::Response&) {});
    const auto atender = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m);
      // For example "POST backend.zidivur.invalid/rest/v1/envios". The path carries no query, so
      // one prepared answer serves a query with different parameters.
      const auto clave = req.method + " " + req.get_header_value("Host") + req.path;
      pedidas.push_back(clave);
      // The target keeps the query string exactly as sent, percent-encoding included.
      objetivos.push_back(req.target);
      claves_get.push_back(req.get_header_value("apikey"));
      // The three assignments are one statement joined by commas, so all of them depend on the
      // POST test. A repeated key keeps the latest body.
      if (req.method == "POST")
        cuerpos[clave] = req.body, claves_api[clave] = req.get_header_value("apikey"),
        preferencias[clave] = req.get_header_value("Prefer");
      const auto it = respuestas.find(clave);
      if (it == respuestas.end()) {
        // An address without a prepared answer gives 404. Cases rely on this for a missing
        // descriptor and for a redirect that leads nowhere.
        res.status = 404;
        return;
      }
      res.status = it->second.estado;
      if (!it->second.ubicacion.empty())
        res.set_header("Location", it->second.ubicacion);
      res.set_content(it->second.cuerpo, "application/json");
    };
    servidor.servidor->Get(".*", atender);
    servidor.servidor->Post(".*", atender);
    servidor.arrancar();
    fijar_ajustes_remotos({});
  }
  // The callbacks installed by a test may refer to its local variables, so they must be removed
  // before the next test.
  void TearDown() override { fijar_ajustes_remotos({}); }

  void responder(const std::string& clave, Respuesta r) {
    std::lock_guard l(m);
    respuestas[clave] = std::move(r);
  }
  // The targets and the GET key headers are not emptied, so tests read their last entry rather
  // than count them.
  void limpiar() {
    std::lock_guard l(m);
    respuestas.clear();
    pedidas.clear();
    cuerpos.clear();
  }
  bool pedida(const std::string& clave) {
    std::lock_guard l(m);
    return std::find(pedidas.begin(), pedidas.end(), clave) != pedidas.end();
  }

  // A recognisable text, so tests can search error messages and standard error for it and prove
  // the key never shows up there.
  prueba::Variable clave_{"ZIDIVUR_CLAVE_BACKEND", "clave-publicable"};
  prueba::Variable web_{"ZIDIVUR_DIR_WEB", std::nullopt};
  prueba::Variable repo_{"ZIDIVUR_DIR_REPOSITORIO", "https://raw.codigo.zidivur.invalid/corvalen/zidivur/main"};
  prueba::Variable backend_{"ZIDIVUR_DIR_BACKEND", "https://backend.zidivur.invalid/rest/v1"};
  prueba::TiendaTls servidor{hosts};
  std::mutex m;
  std::map<std::string, Respuesta> respuestas;
  std::vector<std::string> pedidas;
  std::map<std::string, std::string> cuerpos, claves_api, preferencias;
  std::vector<std::string> objetivos, claves_get;
};

// These double as the key for responder and the key for pedida, so they must match the method,
// host and path the handler puts together.
const std::string rest = "POST backend.zidivur.invalid/rest/v1/envios";
const std::string script = "POST script.google.com/macros/exec";
const std::string eco = "GET eco.googleusercontent.com/eco";
const Destino destino{.direccion = "https://script.google.com/macros/exec"};

// A record goes to the REST backend and to the script, and one acceptance is enough. When both
// fail the caller gets the script's error and the backend's goes to standard error; with the
// script off, the backend's error is returned as well as printed.
TEST_F(Transporte, UnRegistroLlegaPorElBackendOPorElScript) {
  struct Caso {
    const char* que;
    std::optional<bool> supabase, apps_script;  // the remote switches; nullopt: absent
    Respuesta r_rest, r_script;
    // Left empty, the redirect's target answers 404, which still counts as success; an answer with
    // a body is read as JSON, and a 503 is an error.
    std::optional<Respuesta> r_eco;
    // A text ending in ": " is only a prefix, because a JSON parser's message follows it.
    std::optional<std::string> error;  // nullopt: success
    bool script_pedido;
    std::string linea;  // what goes to standard error
  };
  const Respuesta ok{200, R"({"ok":true})"};
  // A 409 counts as delivered, since the backend already has that id. A script answer needs "ok"
  // to be true: without an "error" key the text becomes "respuesta no válida", but an empty
  // "error" is passed on as empty.
  const Caso casos[] = {
      {"both take it", {}, {}, {201, ""}, ok, {}, std::nullopt, true, ""},
      {"a REST success and a script failure", {}, {}, {201, ""}, {200, R"({"ok":false})"}, {}, std::nullopt, true,
       ""},
      {"409: the backend already holds the id", {}, {}, {409, "duplicado"}, {200, R"({"ok":false})"}, {},
       std::nullopt, true, ""},
      {"both fail: the script's error, the REST one printed", {}, {}, {500, "roto"}, {200, R"({"ok":false})"}, {},
       "respuesta no válida", true, "[contribuir] supabase: respuesta 500: roto\n"},
      {"an empty error stays empty", {}, {}, {500, "roto"}, {200, R"({"ok":false,"error":""})"}, {}, "", true,
       "[contribuir] supabase: respuesta 500: roto\n"},
      {"the script's own error text", {}, {}, {500, "x"}, {200, R"({"ok":false,"error":"demasiado grande"})"}, {},
       "demasiado grande", true, "[contribuir] supabase: respuesta 500: x\n"},
      {"a body that is not JSON", {}, {}, {500, "x"}, {200, "<html>"}, {}, "respuesta no válida: ", true,
       "[contribuir] supabase: respuesta 500: x\n"},
      {"302 to a 404 is a success", {}, {}, {500, "x"}, {302, "", "https://eco.googleusercontent.com/eco"}, {},
       std::nullopt, true, ""},
      {"302 to an answer read as JSON", {}, {}, {500, "x"}, {302, "", "https://eco.googleusercontent.com/eco"},
       Respuesta{200, R"({"ok":false,"error":"id no válido"})"}, "id no válido", true,
       "[contribuir] supabase: respuesta 500: x\n"},
      {"302 to another error status", {}, {}, {500, "x"}, {302, "", "https://eco.googleusercontent.com/eco"},
       Respuesta{503, ""}, "respuesta 503", true, "[contribuir] supabase: respuesta 500: x\n"},
      {"302 without a target", {}, {}, {500, "x"}, {302, ""}, {}, "redirección sin destino", true,
       "[contribuir] supabase: respuesta 500: x\n"},
      {"302 to plain http is not followed", {}, {}, {500, "x"}, {302, "", "http://eco.googleusercontent.com/eco"}, {},
       "redirección no segura", true, "[contribuir] supabase: respuesta 500: x\n"},
      {"REST off: only the script", false, {}, {201, ""}, {200, R"({"ok":false,"error":"petición no válida"})"}, {},
       "petición no válida", true, "[contribuir] supabase: apagado\n"},
      {"script off: the REST error", {}, false, {429, "demasiados envíos por hora"}, ok, {}, "demasiados envíos", false,
       "[contribuir] supabase: demasiados envíos\n"},
      {"script off, REST on and fine", true, false, {201, ""}, ok, {}, std::nullopt, false, ""},
      {"a value other than false counts as on", {}, {}, {201, ""}, ok, {}, std::nullopt, true, ""},
  };
  for (const auto& c : casos) {
    limpiar();
    responder(rest, c.r_rest);
    responder(script, c.r_script);
    if (c.r_eco)
      responder(eco, *c.r_eco);
    fijar_ajustes_remotos({.envio = [&c](std::string_view clave) -> std::optional<json::Valor> {
      const auto v = clave == "supabase" ? c.supabase : clave == "apps_script" ? c.apps_script : std::nullopt;
      // A switch the case leaves out is answered with the text "sí", which shows that only a JSON
      // false turns a route off.
      if (!v)
        return json::Valor("sí");
      return json::Valor(*v);
    }});
    // The inner list of two numbers becomes a JSON array, seen as [1,2] in the expected row.
    const json::Valor registro = {{"id", "id-1"}, {"installation", "inst"}, {"datos", {1, 2}}};
    testing::internal::CaptureStderr();
    const auto r = enviar_registro(destino, registro);
    const auto err = testing::internal::GetCapturedStderr();
    if (c.error) {
      ASSERT_FALSE(r) << c.que;
      EXPECT_TRUE(r.error().starts_with(*c.error)) << c.que << ": " << r.error();
      // The prefix check alone would accept anything when the expected error is empty, so this
      // exact comparison is what tests that case.
      if (!c.error->ends_with(": "))
        EXPECT_EQ(r.error(), *c.error) << c.que;
    } else {
      EXPECT_TRUE(r) << c.que << ": " << r.error();
    }
    EXPECT_EQ(pedida(script), c.script_pedido) << c.que;
    EXPECT_EQ(err, c.linea) << c.que;
    EXPECT_EQ(err.find("clave-publicable"), std::string::npos) << c.que;
    // An empty optional differs from false, so the block runs both for an absent switch and for
    // one set to true. It is skipped only when REST is off, when no row was sent.
    if (c.supabase != false) {
      // The REST row: the record's id and installation, the whole record as compact text; the key as a header.
      std::lock_guard l(m);
      // contenido holds the record as a JSON string, not as a nested object, hence the escaped
      // quotes.
      EXPECT_EQ(cuerpos[rest], R"({"id":"id-1","instalacion":"inst","contenido":"{\"id\":\"id-1\",\"installation\":\"inst\",\"datos\":[1,2]}"})")
          << c.que;
      EXPECT_EQ(claves_api[rest], "clave-publicable") << c.que;
      EXPECT_EQ(preferencias[rest], "return=minimal") << c.que;
    }
  }
}

TEST_F(Transporte, ElErrorDelBackendSeCortaALos200Caracteres) {
  // The body has 250 plain letters and then an accented one. Keeping 200 characters leaves 150 a
  // and 50 n; the "respuesta 400: " in front is not counted in the limit.
  responder(rest, {400, std::string(150, 'a') + std::string(100, 'n') + "ñ"});
  const auto r = insertar_envio("envios", json::Valor::object());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "respuesta 400: " + std::string(150, 'a') + std::string(50, 'n'));
}

// Candidates are tried until one answers with JSON, and that answer is final even when it is
// unusable: the site's "[]" is not rescued by a good repository copy. An error status or a body
// that is not JSON moves on to the next.
TEST_F(Transporte, ElDescriptorDecideSoloSiSuDireccionEsHttpsEnUnAnfitrionPermitido) {
  const std::string web = "GET zidivur.invalid/contribuciones/servidor.json";
  const std::string repo = "GET raw.codigo.zidivur.invalid/corvalen/zidivur/main/contribuciones/servidor.json";
  const std::string remoto = "GET ajeno.example/remoto/servidor.json";
  // resto is spliced in after the url and before the closing brace, so it must begin with a comma.
  const auto desc = [](const std::string& url, const std::string& resto = "") {
    return Respuesta{200, R"({"url":")" + url + "\"" + resto + "}"};
  };
  struct Caso {
    const char* que;
    std::vector<std::pair<std::string, Respuesta>> respuestas;
    bool remota;
    std::optional<Destino> esperado;
  };
  const auto d = [](std::string url, bool hw, bool partidas, bool bench) {
    return Destino{std::move(url), hw, partidas, bench};
  };
  // hardware and partidas need a JSON true, so "partidas":1 stays off, while bench is on unless it
  // is false. Hosts match whole or after a dot: api.zidivur.invalid passes and malzidivur.invalid
  // does not. Text before an @ is not the host, so that case is judged by ajeno.example.
  const Caso casos[] = {
      {"the site's descriptor", {{web, desc("https://script.google.com/macros/s/a/exec", R"(,"hardware":true)")}},
       false, d("https://script.google.com/macros/s/a/exec", true, false, true)},
      {"bench false only when false", {{web, desc("https://x.workers.dev/e", R"(,"bench":false,"partidas":1)")}},
       false, d("https://x.workers.dev/e", false, false, false)},
      {"the maker's domain itself", {{web, desc("https://zidivur.invalid/e")}}, false,
       d("https://zidivur.invalid/e", false, false, true)},
      {"a subdomain of the maker's domain", {{web, desc("https://api.zidivur.invalid/e")}}, false,
       d("https://api.zidivur.invalid/e", false, false, true)},
      {"a host outside the list", {{web, desc("https://ajeno.example/e")}}, false, std::nullopt},
      {"a host that only ends like an entry", {{web, desc("https://malzidivur.invalid/e")}}, false, std::nullopt},
      {"an entry as a subdomain of another host", {{web, desc("https://script.google.com.ajeno.example/e")}}, false,
       std::nullopt},
      {"plain http", {{web, desc("http://script.google.com/e")}}, false, std::nullopt},
      {"a user part before the host", {{web, desc("https://script.google.com@ajeno.example/e")}}, false,
       std::nullopt},
      {"no url", {{web, Respuesta{200, R"({"hardware":true})"}}}, false, std::nullopt},
      {"the first JSON answer decides", {{web, Respuesta{200, "[]"}}, {repo, desc("https://script.google.com/e")}},
       false, std::nullopt},
      {"the site down: the repository's copy", {{web, Respuesta{500, ""}}, {repo, desc("https://script.google.com/r")}},
       false, d("https://script.google.com/r", false, false, true)},
      {"not JSON: the next candidate", {{web, Respuesta{200, "<html>"}}, {remoto, desc("https://script.google.com/t")}},
       true, d("https://script.google.com/t", false, false, true)},
      {"none answers: the built-in descriptor has no address here", {}, true, std::nullopt},
  };
  for (const auto& c : casos) {
    limpiar();
    for (const auto& [k, r] : c.respuestas)
      responder(k, r);
    // Starts empty for each case, so the remote address of an earlier one does not linger.
    AjustesRemotos a;
    if (c.remota)
      a.direccion_contribuciones = [] { return std::optional<std::string>("https://ajeno.example/remoto/"); };
    fijar_ajustes_remotos(a);
    const auto r = destinos_contribucion();
    // Stops here on a mismatch, so the expected value below is read only when it exists.
    ASSERT_EQ(r.has_value(), c.esperado.has_value()) << c.que;
    if (r) {
      EXPECT_EQ(r->direccion, c.esperado->direccion) << c.que;
      EXPECT_EQ(r->hardware, c.esperado->hardware) << c.que;
      EXPECT_EQ(r->partidas, c.esperado->partidas) << c.que;
      EXPECT_EQ(r->bench, c.esperado->bench) << c.que;
    }
  }
}

TEST(TextoRespuesta, CategoriasDeLosErrores) {
  // Unknown texts fall back to "servidor". "servidor no disponible" is a network matter despite
  // its first word, and "respuesta 500: x" is the server's. An empty text also gives "servidor";
  // the empty category for settings without an error comes from estado_contribucion.
  const std::pair<const char*, const char*> casos[] = {
      {"", "servidor"},
      {"abcd", "servidor"},
      {"id no válido", "rechazado"},
      {"demasiado grande", "grande"},
      {"demasiados envíos", "limite"},
      {"versión no admitida", "rechazado"},
      {"petición no válida", "rechazado"},
      {"servidor no disponible", "red"},
      {"instalación no válida", "rechazado"},
      {"red: sin conexión", "red"},
      {"respuesta 500: x", "servidor"},
  };
  for (const auto& [e, cat] : casos)
    EXPECT_EQ(texto_respuesta_servidor(e), cat) << e;
}

const std::string publico = "GET backend.zidivur.invalid/rest/v1/publico";

TEST_F(Transporte, LaConsultaDeFilasPublicas) {
  // Three outcomes are kept apart: a row, a successful answer without a row, and an error. Only
  // the first row of the list is returned. An error of "*" means that one is expected but its
  // wording is the parser's and is not pinned.
  struct Caso {
    const char* que;
    Respuesta r;
    std::optional<json::Valor> fila;  // nullopt with no error: no row
    std::optional<std::string> error;
  } casos[] = {
      {"the first row", {200, R"([{"datos":{"a":1}},{"datos":2}])"}, json::Valor{{"datos", {{"a", 1}}}}, {}},
      {"no row is not an error", {200, "[]"}, std::nullopt, {}},
      {"refused key", {401, R"({"message":"Invalid API key"})"}, std::nullopt, "respuesta 401"},
      {"an object is not a list", {200, R"({"a":1})"}, std::nullopt, "se esperaba una lista de filas"},
      {"a broken body", {200, "[{"}, std::nullopt, "*"},
  };
  for (const auto& c : casos) {
    limpiar();
    responder(publico, c.r);
    const auto r = consultar_backend("ajustes", "datos");
    if (c.error) {
      ASSERT_FALSE(r) << c.que;
      if (*c.error != "*")
        EXPECT_EQ(r.error(), *c.error) << c.que;
      // The key travels as a header with the request, so an error built from the exchange must not
      // repeat it.
      EXPECT_EQ(r.error().find("clave-publicable"), std::string::npos) << c.que;
    } else {
      ASSERT_TRUE(r) << c.que << ": " << r.error();
      EXPECT_EQ(*r, c.fila) << c.que;
    }
  }
  std::lock_guard l(m);
  // The caller's key becomes an equality filter: "ajustes" is sent as clave=eq.ajustes, next to
  // the requested columns.
  EXPECT_EQ(objetivos.back(), "/rest/v1/publico?select=datos&clave=eq.ajustes");
  EXPECT_EQ(claves_get.back(), "clave-publicable");
}

TEST_F(Transporte, LaClaveYLasColumnasDeLaConsultaVanCodificadas) {
  responder(publico, {200, "[]"});
  // Both arguments contain characters that would add parameters or end the query if sent raw.
  // Encoded, & becomes %26, = becomes %3D and # becomes %23, so the server still sees exactly two
  // parameters. The "eq." in front is added by the client and stays readable.
  ASSERT_TRUE(consultar_backend("x&clave=eq.ajustes#", "datos,actualizado&or=(a)"));
  std::lock_guard l(m);
  ASSERT_FALSE(objetivos.empty());
  EXPECT_EQ(objetivos.back(),
            "/rest/v1/publico?select=datos%2Cactualizado%26or%3D%28a%29&clave=eq.x%26clave%3Deq.ajustes%23");
}

TEST_F(Transporte, ElEnvioDeLaBajaDaSuResultadoPorElCanal) {
  const json::Valor registro = {{"id", "id-b"}, {"installation", "inst"}, {"uninstall", {{"reason", "otro"}}}};
  const auto enviar = [&] {
    std::promise<Resultado<void>> canal;
    auto futuro = canal.get_future();
    // The promise moves into the thread and the join comes first, so get does not wait. If the
    // function ended without setting a result, get would throw instead of blocking forever.
    std::thread(hilo_envio_baja, registro, std::move(canal)).join();
    return futuro.get();
  };
  // No descriptor anywhere: the built-in one has no address in this build.
  auto r = enviar();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "servidor no disponible");
  // Without a destination the backend is not tried either, although its address is configured.
  EXPECT_FALSE(pedida(rest));
  limpiar();
  // Only the repository copy is prepared; the site answers 404, so this also exercises the
  // fallback.
  responder("GET raw.codigo.zidivur.invalid/corvalen/zidivur/main/contribuciones/servidor.json",
            {200, R"({"url":"https://script.google.com/macros/exec"})"});
  responder(rest, {201, ""});
  responder(script, {200, R"({"ok":true})"});
  r = enviar();
  ASSERT_TRUE(r) << r.error();
  std::lock_guard l(m);
  // The record is embedded as text inside the row, so the check looks for the key's name rather
  // than parsing the body.
  EXPECT_NE(cuerpos[rest].find("uninstall"), std::string::npos) << cuerpos[rest];
}

TEST_F(Transporte, UnBackendQueNoContestaEsUnFalloDeRed) {
  // A name that leads to a closed port of this machine: the connection is refused at once.
  const std::string desvios = std::getenv("ZIDIVUR_HTTP_CONECTAR_A");
  // The added entry sends port 443 of the made-up name to port 1 of 127.0.0.1.
  prueba::Variable desvio("ZIDIVUR_HTTP_CONECTAR_A", desvios + ",caido.zidivur.invalid:443:127.0.0.1:1");
  prueba::Variable backend("ZIDIVUR_DIR_BACKEND", "https://caido.zidivur.invalid/rest/v1");
  const auto r = insertar_envio("envios", json::Valor{{"id", "x"}});
  ASSERT_FALSE(r);
  // The "red: " prefix is what texto_respuesta_servidor turns into the category "red", so the
  // wording is part of the contract; what follows it depends on the connection error.
  EXPECT_TRUE(r.error().starts_with("red: ")) << r.error();
  EXPECT_EQ(texto_respuesta_servidor(r.error()), "red");
  EXPECT_EQ(r.error().find("clave-publicable"), std::string::npos);
  const auto q = consultar_backend("ajustes", "datos");
  ASSERT_FALSE(q);
  // Procedure calls must report an unreachable backend with the same prefix as inserts.
  const auto t = llamar_procedimiento("aimqor_ticket", json::Valor::object());
  ASSERT_FALSE(t);
  EXPECT_TRUE(t.error().starts_with("red: ")) << t.error();
}

TEST_F(Transporte, LaPropuestaDeServidorDiceSuFalloEnUnaLinea) {
  testing::internal::CaptureStderr();
  // Called directly on this thread. No descriptor is prepared, so it fails for want of a
  // destination, and the exact comparison below allows one tagged line and nothing more.
  const auto r = hilo_envio_servidor(json::Valor{{"id", "p"}});
  const auto err = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(r);
  EXPECT_EQ(err, "[personajes] servidor: servidor no disponible\n");
}

}  // namespace
}  // namespace zidivur::contribuir
