/*
 * Checks the HTTP client against a local server: plain requests, redirects, time limits, capped
 * bodies and downloads to a file, along with the helpers that encode queries and forms, judge
 * addresses and look up service bases. Failures to get an answer come back as errors with an exact
 * text, while a status such as 404 is a normal response except for downloads. Handlers that stall
 * wait on a shared flag that the fixture sets at the end of each test, so a client that gave up
 * early does not leave the server waiting.
 */
#include "nucleo/http.h"

#include <gtest/gtest.h>

#include <condition_variable>

#include "nucleo/direcciones.h"
#include "servidor.h"
#include "temporal.h"

namespace zidivur::http {
namespace {
using namespace std::chrono_literals;

// The server is the last member, so it is destroyed before the mutex, condition variable and flag
// that its handlers use.
class Http : public testing::Test {
 protected:
  void SetUp() override {
    s.http.Get("/hola", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("X-Eco", req.get_header_value("X-Pregunta"));
      res.set_content("hola", "text/plain");
    });
    s.http.Post("/eco", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 201;
      // Sends back the content type and the body in one text, so a single comparison checks both.
      res.set_content(req.get_header_value("Content-Type") + " " + req.body, "text/plain");
    });
    s.http.Get("/mover", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hola"); });
    s.http.Get("/lento", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock l(m);
      // Far longer than the client's limit of 200 ms; TearDown cuts the wait short.
      cv.wait_for(l, 5s, [this] { return soltar; });
      res.set_content("tarde", "text/plain");
    });
    s.http.Get("/grande", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(1 << 20, 'x'), "application/octet-stream");
    });
    s.http.Get("/falta", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    s.http.Get("/sin-fin", [this](const httplib::Request&, httplib::Response& res) {
      // Announces 1 GiB but sends 64 KiB about every 20 ms, which would take over five minutes. A
      // test has to stop it from the client's side, and returning false ends the transfer once the
      // flag is set.
      res.set_content_provider(
          1 << 30, "application/octet-stream",
          [this](std::size_t, std::size_t, httplib::DataSink& sink) {
            const std::string trozo(64 * 1024, 'z');
            sink.write(trozo.data(), trozo.size());
            std::unique_lock l(m);
            cv.wait_for(l, 20ms, [this] { return soltar; });
            return !soltar;
          });
    });
    s.arrancar();
  }
  void TearDown() override {
    {
      std::lock_guard l(m);
      // Set under the mutex so that a handler between its check and its wait cannot miss the
      // notification.
      soltar = true;
    }
    cv.notify_all();
  }

  std::mutex m;
  std::condition_variable cv;
  bool soltar = false;
  prueba::Servidor s;
};

TEST_F(Http, GetConCabeceras) {
  auto r = get(s.base() + "/hola", {{"X-Pregunta", "¿sí?"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->estado, 200);
  EXPECT_EQ(r->cuerpo, "hola");
  // Asked for in lower case though the server sent "X-Eco": header names are found whatever their
  // case, and the UTF-8 value survives both ways.
  EXPECT_EQ(r->cabecera("x-eco"), "¿sí?");
  EXPECT_EQ(r->cabecera("Content-Type"), "text/plain");
}

TEST_F(Http, PostJson) {
  auto r = post_json(s.base() + "/eco", json::Valor{{"a", 1}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->estado, 201);
  EXPECT_EQ(r->cuerpo, R"(application/json {"a":1})");
}

// By default the 302 itself is the answer, and the caller decides what to do with it.
TEST_F(Http, LasRedireccionesSoloSeSiguenSiSePide) {
  auto quieto = get(s.base() + "/mover");
  ASSERT_TRUE(quieto);
  EXPECT_EQ(quieto->estado, 302);
  Peticion p;
  p.url = s.base() + "/mover";
  p.seguir_redirecciones = true;
  auto seguido = enviar(p);
  ASSERT_TRUE(seguido);
  EXPECT_EQ(seguido->cuerpo, "hola");
}

TEST_F(Http, SoloHttpsNoHablaHttpNiSigueNadaPorSuCuenta) {
  Peticion p;
  p.url = s.base() + "/hola";
  // The base address is plain http, so the request has to fail although the server would answer
  // it.
  p.solo_https = true;
  EXPECT_FALSE(enviar(p));
  // Even when asked to follow, an https-only request follows only the hosts it names.
  p.url = s.base() + "/mover";
  p.seguir_redirecciones = true;
  EXPECT_FALSE(enviar(p));
}

// Letters, digits and the marks - . _ ~ stay as they are; any other byte becomes % and two hex
// digits. Characters outside ASCII are encoded byte by byte, so "ñ", two bytes in UTF-8, gives
// %C3%B1.
TEST(Consulta, LosValoresVanCodificados) {
  struct Caso {
    const char* valor;
    const char* codificado;
  };
  const Caso casos[] = {
      {"Salt & Iron", "Salt%20%26%20Iron"}, {"a=b?c#d", "a%3Db%3Fc%23d"}, {"100%", "100%25"},
      {"-._~AZaz09", "-._~AZaz09"},         {"ñ™", "%C3%B1%E2%84%A2"},   {"", ""},
      {"{\"a\":[1]}", "%7B%22a%22%3A%5B1%5D%7D"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(codificar(c.valor), c.codificado) << c.valor;
  EXPECT_EQ(con_consulta("https://h/p", {{"term", "a b"}, {"l", "english"}}), "https://h/p?term=a%20b&l=english");
  // An address that already has a query is continued with & instead of a second question mark.
  EXPECT_EQ(con_consulta("https://h/p?x=1", {{"y", "&"}}), "https://h/p?x=1&y=%26");
  EXPECT_EQ(anfitrion("https://h.example:8443/a?b"), "h.example:8443");
}

// Form encoding differs from the query encoding above in three ways: a space becomes a plus, *
// stays, and ~ is encoded.
TEST(Formulario, EspacioComoMasYElRestoCodificado) {
  struct Caso {
    const char* valor;
    const char* codificado;
  };
  const Caso casos[] = {
      {"a b", "a+b"},
      {"a+b", "a%2Bb"},  // a plus of the value must not read back as a space
      {"*-._", "*-._"},
      {"~!'()", "%7E%21%27%28%29"},
      {"AZaz09", "AZaz09"},
      {"http://localhost:47651/", "http%3A%2F%2Flocalhost%3A47651%2F"},
      {"offline_access User.Read", "offline_access+User.Read"},
      {"a=b&c", "a%3Db%26c"},
      {"ñ\n%", "%C3%B1%0A%25"},
      {"", ""},
  };
  for (const auto& c : casos)
    EXPECT_EQ(codificar_formulario(c.valor), c.codificado) << c.valor;
  EXPECT_EQ(formulario({{"grant_type", "authorization_code"}, {"code", "x y"}, {"redirect_uri", "http://h/"}}),
            "grant_type=authorization_code&code=x+y&redirect_uri=http%3A%2F%2Fh%2F");
  EXPECT_EQ(formulario({}), "");
  // An empty value keeps its equals sign, and names are encoded like values.
  EXPECT_EQ(formulario({{"vacio", ""}, {"a b", "c"}}), "vacio=&a+b=c");
}

TEST(EsHttps, SoloDireccionesHttpsBienFormadasConAnfitrion) {
  struct Caso {
    const char* url;
    bool https;
  };
  // The scheme may be in any case, but a host must follow the two slashes. Spaces and line breaks
  // are refused anywhere, because a line break inside an address could add a header to the
  // request.
  const Caso casos[] = {
      {"https://graph.microsoft.com/up/abc?x=1", true},
      {"HTTPS://Upload.Example.com:8443/s", true},
      {"https://[::1]/s", true},
      {"http://graph.microsoft.com/up", false},
      {"https://", false},
      {"https:///ruta", false},
      {"https:/h/ruta", false},
      {"/relativa", false},
      {"", false},
      {"ftp://h/x", false},
      {"https://h/x y", false},
      {" https://h/x", false},
      {"https://h/x\r\nX-Malo: 1", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(es_https(c.url), c.https) << c.url;
}

TEST_F(Http, UnEstadoDeErrorEsUnaRespuestaYUnaConexionFallidaUnError) {
  auto r = get(s.base() + "/falta");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->estado, 404);
  EXPECT_FALSE(r->exito());
  // Nothing is expected to listen on port 1, so the connection is refused and there is no status
  // to return.
  auto sin_servidor = get("http://127.0.0.1:1/");
  ASSERT_FALSE(sin_servidor);
  EXPECT_TRUE(sin_servidor.error().starts_with("No se pudo conectar con 127.0.0.1:1")) << sin_servidor.error();
  EXPECT_FALSE(get("file:///etc/passwd"));  // only the web protocols
}

TEST_F(Http, ElTiempoLimiteTotalCortaLaPeticion) {
  Peticion p;
  p.url = s.base() + "/lento";
  p.total = 200ms;
  const auto inicio = std::chrono::steady_clock::now();
  auto r = enviar(p);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Tiempo de espera agotado con 127.0.0.1:" + s.base().substr(s.base().rfind(':') + 1) + ".");
  // The handler would answer after 5 s, so ending in under 4 s shows that the client's limit
  // stopped it.
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 4s);
}

TEST_F(Http, UnaDescargaLlegaEnteraConProgreso) {
  prueba::CarpetaTemporal t;
  Peticion p;
  p.url = s.base() + "/grande";
  std::uint64_t ultimo = 0;
  // The folder "sub" does not exist yet; the download has to create it.
  auto r = descargar(p, t / "sub" / "archivo.bin", [&](std::uint64_t recibido, std::uint64_t) {
    ultimo = recibido;
    return true;
  });
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(std::filesystem::file_size(t / "sub" / "archivo.bin"), 1u << 20);
  // The last progress call must report the full 1,048,576 bytes.
  EXPECT_EQ(ultimo, 1u << 20);
  // The partial file must be gone once the download has its final name.
  EXPECT_FALSE(std::filesystem::exists(t / "sub" / "archivo.bin.parte"));
}

TEST_F(Http, UnaDescargaCanceladaNoDejaNada) {
  prueba::CarpetaTemporal t;
  Peticion p;
  p.url = s.base() + "/sin-fin";
  // With the overall limit off, only the cancellation can end this download.
  p.total = 0ms;
  std::atomic<bool> cancelar{false};
  auto r = descargar(p, t / "a.bin", [&](std::uint64_t recibido, std::uint64_t) {
    // The callback goes on returning true, so it is the flag alone that stops the transfer.
    if (recibido > 256 * 1024)
      cancelar = true;
    return true;
  }, &cancelar);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Descarga cancelada.");
  EXPECT_TRUE(std::filesystem::is_empty(t.ruta()));

  // Here no flag is passed; the callback itself stops the download by returning false from 128 KiB
  // on.
  auto r2 = descargar(p, t / "b.bin", [](std::uint64_t recibido, std::uint64_t) { return recibido < 128 * 1024; });
  EXPECT_FALSE(r2);
  EXPECT_TRUE(std::filesystem::is_empty(t.ruta()));
}

TEST_F(Http, UnaDescargaConEstadoDeErrorNoDejaNada) {
  prueba::CarpetaTemporal t;
  Peticion p;
  p.url = s.base() + "/falta";
  auto r = descargar(p, t / "a.bin");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "El servidor respondió 404.");
  // The folder must be empty: neither the 404's body nor a partial file may remain.
  EXPECT_TRUE(std::filesystem::is_empty(t.ruta()));
}

TEST_F(Http, UnLimiteDeCuerpoCortaLaRespuestaAhiYLoDice) {
  struct Caso {
    std::uint64_t limite;
    std::size_t largo;
    bool cortado;
  };
  // A limit of 0 means none, and a body exactly as long as its limit is not cut. With 1000, the
  // first 1000 bytes of the 1,048,576 are kept.
  for (const auto& c : {Caso{0, 1 << 20, false}, Caso{1 << 20, 1 << 20, false}, Caso{1000, 1000, true}}) {
    Peticion p;
    p.url = s.base() + "/grande";
    p.limite_cuerpo = c.limite;
    const auto r = enviar(p);
    // Reaching the limit is not a failure: the response arrives with its status and is marked as
    // cut.
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->estado, 200) << c.limite;
    EXPECT_EQ(r->cuerpo.size(), c.largo) << c.limite;
    EXPECT_EQ(r->cortado, c.cortado) << c.limite;
  }
}

TEST(Direcciones, CadaServicioSePuedeDesviarPorSuVariable) {
  std::set<std::string_view> variables;
  for (const auto& d : direcciones::todas()) {
    EXPECT_TRUE(d.por_defecto.starts_with("https://")) << d.variable;
    EXPECT_FALSE(d.por_defecto.ends_with("/")) << d.variable;
    // The insertion fails on a repeated name, so two services cannot share a variable.
    EXPECT_TRUE(variables.insert(d.variable).second) << d.variable;
  }
  prueba::Variable v("ZIDIVUR_DIR_API_GITHUB", "http://127.0.0.1:9/");
  // The final slash of the variable is dropped, so paths that begin with one can be appended.
  EXPECT_EQ(direcciones::direccion(direcciones::Servicio::api_github), "http://127.0.0.1:9");
}

TEST(Direcciones, LosAnfitrionesDeLaNubeSonSusOrigenesSinRuta) {
  // Sign-in pages and API paths are written whole by their callers ("/v1.0/me/drive", "/oauth2/authorize"),
  // so each base is a bare origin.
  using direcciones::Servicio;
  struct Caso {
    Servicio servicio;
    const char* variable;
    const char* por_defecto;
  };
  const Caso casos[] = {
      {Servicio::graph_microsoft, "ZIDIVUR_DIR_GRAPH_MICROSOFT", "https://graph.microsoft.com"},
      {Servicio::login_microsoft, "ZIDIVUR_DIR_LOGIN_MICROSOFT", "https://login.microsoftonline.com"},
      {Servicio::cuentas_google, "ZIDIVUR_DIR_CUENTAS_GOOGLE", "https://accounts.google.com"},
      {Servicio::web_dropbox, "ZIDIVUR_DIR_WEB_DROPBOX", "https://www.dropbox.com"},
  };
  for (const auto& c : casos) {
    {
      // Removes the variable, so that a value in the environment of whoever runs the tests cannot
      // hide the default. The block ends this before the next one is set.
      prueba::Variable sin(c.variable, std::nullopt);
      EXPECT_EQ(direcciones::direccion(c.servicio), c.por_defecto) << c.variable;
    }
    prueba::Variable local(c.variable, "https://127.0.0.1:4443/");
    EXPECT_EQ(direcciones::direccion(c.servicio), "https://127.0.0.1:4443") << c.variable;
  }
}

}  // namespace
}  // namespace zidivur::http
