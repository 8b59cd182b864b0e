// The community commands through the command table: the maker's notice, the suggestion box against a TLS
// server on 127.0.0.1 that plays the backend's table "sugerencias", and the page's failure reports.
#include "comunidad/envios/comandos.h"

#include <gtest/gtest.h>

#include <mutex>

#include "../comandos/invocar.h"
#include "../imagenes/tienda_tls.h"
#include "../nucleo/temporal.h"
#include "comunidad/envios/fallos.h"
#include "contribuir/ajustes.h"
#include "contribuir/backend.h"
#include "contribuir/transporte.h"
#include "nucleo/archivos.h"

namespace zidivur::comunidad {
namespace {
namespace fs = std::filesystem;

// Each case fixes one rule of aviso_para. A language without usable text falls back, so "de" with
// a blank English text ends at Spanish; a text that is not a string counts as missing. A bad
// colour never hides the notice, it only becomes #ffd23f.
TEST(Aviso, ElTextoDelIdiomaSuFechaYSuColor) {
  // Dereferences the parse result unchecked, so the literals passed here must be valid JSON. The
  // optional is the shape aviso_para takes, where nullopt means there is no notice.
  const auto aviso = [](std::string texto) { return std::optional<json::Valor>(*json::parsear(texto)); };
  const json::Valor nulo = nullptr;
  const auto doc = [](const char* t, const char* c) { return json::Valor{{"texto", t}, {"color", c}}; };
  struct Caso {
    const char* que;
    std::optional<json::Valor> aviso;
    const char* idioma;
    json::Valor esperado;
  } casos[] = {
      {"no notice", std::nullopt, "es", nulo},
      {"not an object", aviso("\"hola\""), "es", nulo},
      {"the language asked, trimmed", aviso(R"({"fr":"  Salut ","es":"Hola","color":"#00ff00"})"), "fr",
       doc("Salut", "#00ff00")},
      {"only Spanish for French", aviso(R"({"es":"Hola"})"), "fr", doc("Hola", "#ffd23f")},
      {"English made of blanks: Spanish", aviso(R"({"en":"   ","es":"Hola"})"), "de", doc("Hola", "#ffd23f")},
      {"no usable text", aviso(R"({"en":"  ","es":3})"), "es", nulo},
      {"shown on its last day", aviso(R"({"es":"Hola","hasta":"2026-12-19"})"), "es", doc("Hola", "#ffd23f")},
      {"gone the day after", aviso(R"({"es":"Hola","hasta":"2026-12-18"})"), "es", nulo},
      {"an empty date does not limit", aviso(R"({"es":"Hola","hasta":""})"), "es", doc("Hola", "#ffd23f")},
      {"a colour that is not #rrggbb", aviso(R"j({"es":"Hola","color":"red;background:url(x)"})j"), "es",
       doc("Hola", "#ffd23f")},
      {"an empty colour", aviso(R"({"es":"Hola","color":""})"), "es", doc("Hola", "#ffd23f")},
      {"three digits are not six", aviso(R"({"es":"Hola","color":"#fff"})"), "es", doc("Hola", "#ffd23f")},
      {"upper-case digits", aviso(R"({"es":"Hola","color":"#A0B1C2"})"), "es", doc("Hola", "#A0B1C2")},
  };
  // Today is pinned to 2026-12-19, so the cases do not depend on the clock. The last day is
  // inclusive: "hasta" 2026-12-19 still shows, 2026-12-18 no longer does.
  for (const auto& c : casos)
    EXPECT_EQ(aviso_para(c.aviso, c.idioma, "2026-12-19"), c.esperado) << c.que;
}

// Gives each test its own home folder, environment and TLS server. The routes record what arrives
// and answer with whatever status the test has set, so a test can check both sides of a command.
class Comandos_ : public testing::Test {
 protected:
  void SetUp() override {
    contribuir::olvidar_ajustes_contribuir();
    comandos::olvidar_comandos();
    registrar_comandos();
    // httplib runs the error handler for statuses of 400 and above. An empty one leaves the body
    // written by the route in place, and the refusal cases compare that body.
    servidor.servidor->set_error_handler([](const httplib::Request&, httplib::Response&) {});
    servidor.servidor->Post("/rest/v1/sugerencias", [this](const httplib::Request& req, httplib::Response& res) {
      // Routes run on the server's threads while the test body runs on its own, so both take m
      // before touching the recorded requests or the answers.
      std::lock_guard l(m);
      cuerpos.push_back(req.body);
      cabeceras.push_back(req.get_header_value("apikey") + "|" + req.get_header_value("Prefer"));
      res.status = estado;
      if (estado >= 400)
        res.set_content(estado == 429 ? "demasiados envíos" : "no", "text/plain");
    });
    servidor.servidor->Post("/rest/v1/rpc/aimqor_ticket", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m);
      tickets.push_back(req.body);
      res.status = estado_ticket;
      res.set_content(respuesta_ticket, "application/json");
    });
    // Started last, once both routes exist.
    servidor.arrancar();
  }
  void TearDown() override {
    contribuir::olvidar_topes();
    // Takes out the notice callback a test may have installed, so the next one begins without
    // remote settings.
    contribuir::fijar_ajustes_remotos({});
    comandos::olvidar_comandos();
    contribuir::olvidar_ajustes_contribuir();
  }

  prueba::CarpetaTemporal t;
  // Needs t already built, so it must stay declared after it. Members are also destroyed in
  // reverse order, which keeps the folder alive longer than the variable naming it.
  prueba::Variable home_{"HOME", t.ruta().string()};
  prueba::Variable xdg_{"XDG_DATA_HOME", std::nullopt};
  prueba::Variable clave_{"ZIDIVUR_CLAVE_BACKEND", "clave-publicable-7f3e9a"};
  // The .invalid domain is reserved and never resolves publicly. The host must match the name
  // given to the test server below.
  prueba::Variable backend_{"ZIDIVUR_DIR_BACKEND", "https://backend.zidivur.invalid/rest/v1"};
  prueba::TiendaTls servidor{{"backend.zidivur.invalid"}};
  // Guards the recorded requests and also the statuses and ticket answer below, which tests change
  // between calls.
  std::mutex m;
  std::vector<std::string> cuerpos, cabeceras, tickets;
  int estado = 201;
  int estado_ticket = 200;
  // The inner quotes belong to the body: the ticket is a JSON string, not bare text.
  std::string respuesta_ticket = "\"t-123\"";
};

TEST_F(Comandos_, UnaSugerenciaLlegaConSusLimites) {
  // Every argument breaks a rule: an unknown type, 4100 characters between blanks, a contact of
  // blanks only and a language over 10 characters. The row is still sent, with each value
  // corrected.
  auto r = prueba::invocar("sugerencia_enviar", {{"tipo", "bug"},
                                                 {"texto", "  " + std::string(4100, 'x') + "  "},
                                                 {"contacto", "   "},
                                                 {"idioma", "pt-BR-extra-largo"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, nullptr);
  std::lock_guard l(m);
  ASSERT_EQ(cuerpos.size(), 1u);
  const auto fila = *json::parsear(cuerpos[0]);
  std::vector<std::string> orden;
  for (const auto& [k, _] : fila.items())
    orden.push_back(k);
  // Checks the order of the keys as well as their names.
  EXPECT_EQ(orden, (std::vector<std::string>{"instalacion", "version", "tipo", "texto", "contacto", "idioma"}));
  EXPECT_EQ(fila["tipo"], "sugerencia");
  EXPECT_EQ(fila["texto"], std::string(4000, 'x'));
  EXPECT_EQ(fila["contacto"], nullptr);
  EXPECT_EQ(fila["idioma"], "pt-BR-extr");
  EXPECT_EQ(fila["version"], ZIDIVUR_VERSION);
  EXPECT_EQ(fila["instalacion"], contribuir::contribuir_leer().instalacion);
  EXPECT_EQ(fila["instalacion"].get<std::string>().size(), 32u);
  EXPECT_EQ(cabeceras[0], "clave-publicable-7f3e9a|return=minimal");
}

TEST_F(Comandos_, LosLimitesCuentanCaracteresNoBytes) {
  // Builds the row directly, without a request. 4001 two-byte letters are cut to 4000, which is
  // 8000 bytes; a limit counted in bytes would leave half the text.
  auto fila = contribuir::fila_sugerencia("problema", [] {
    std::string s;
    for (int i = 0; i < 4001; ++i)
      s += "ñ";
    return s;
  }(), " yo@ejemplo.es ", "español-de-españa", "id", "v");
  ASSERT_TRUE(fila);
  EXPECT_EQ((*fila)["tipo"], "problema");
  EXPECT_EQ((*fila)["texto"].get<std::string>().size(), 8000u) << "4000 characters of two bytes";
  EXPECT_EQ((*fila)["contacto"], "yo@ejemplo.es");
  // Ten characters but eleven bytes, because of the ñ; a cut at ten bytes would lose the final
  // "e".
  EXPECT_EQ((*fila)["idioma"], "español-de");
}

TEST_F(Comandos_, UnTextoCortoOUnRechazoFallanConSuTexto) {
  struct Caso {
    const char* que;
    std::string texto;
    int estado;
    std::string error;
    // Whether a request should reach the server; a text too short after trimming is refused before
    // any is made.
    bool enviado;
  } casos[] = {
      {"two characters between blanks", "  ab  ", 201, "texto corto", false},
      {"the hourly limit", "hola qué tal", 429, "demasiados envíos", true},
      {"another refusal", "hola qué tal", 403, "respuesta 403: no", true},
  };
  for (const auto& c : casos) {
    {
      // The lock must end with this block. Held across the call below, it would block the route
      // while the command waits for its answer.
      std::lock_guard l(m);
      cuerpos.clear();
      estado = c.estado;
    }
    auto r = prueba::invocar("sugerencia_enviar",
                             {{"tipo", "sugerencia"}, {"texto", c.texto}, {"contacto", ""}, {"idioma", "es"}});
    ASSERT_FALSE(r) << c.que;
    // A 429 passes the server's text on as it is, while a 403 gets the status in front: "respuesta
    // 403: no".
    EXPECT_EQ(r.error(), c.error) << c.que;
    std::lock_guard l(m);
    EXPECT_EQ(cuerpos.size(), c.enviado ? 1u : 0u) << c.que;
  }
}

TEST_F(Comandos_, ElAvisoRemotoLeeLaConfiguracionRemota) {
  auto r = prueba::invocar("aviso_remoto", {{"idioma", "es"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, nullptr) << "no remote settings";
  // The text comes back character for character, tags included.
  contribuir::fijar_ajustes_remotos(
      {.aviso = [] { return std::optional<json::Valor>(json::Valor{{"es", "<b>Hola</b>"}, {"color", "#123456"}}); }});
  r = prueba::invocar("aviso_remoto", {{"idioma", "es"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, (json::Valor{{"texto", "<b>Hola</b>"}, {"color", "#123456"}}));
}

// The first three cases stop before the network and return null. The last two do reach the backend
// and also return null, but leave a line on stderr.
TEST_F(Comandos_, ElTicketDeAimqorSoloSiSePuedeCompartir) {
  struct Caso {
    const char* que;
    bool activado, aimqor;
    json::Valor args;
    int estado;
    std::string respuesta;
    json::Valor esperado;
    std::optional<std::string> cuerpo;  // what the backend received; nullopt: nothing
    std::string linea;
  } casos[] = {
      {"contributions off", false, true, {{"modo", "rejilla"}}, 200, "\"t\"", nullptr, std::nullopt, ""},
      {"aim results not shared", true, false, {{"modo", "rejilla"}}, 200, "\"t\"", nullptr, std::nullopt, ""},
      {"a mode in capitals", true, true, {{"modo", "Rejilla"}}, 200, "\"t\"", nullptr, std::nullopt, ""},
      {"no duration: 0", true, true, {{"modo", "rejilla"}}, 200, "\"t-1\"", "t-1",
       R"({"p_modo":"rejilla","p_duracion":0})", ""},
      {"a duration", true, true, {{"modo", "flick"}, {"duracion", 60}}, 200, "\"t-2\"", "t-2",
       R"({"p_modo":"flick","p_duracion":60})", ""},
      {"an object is no ticket", true, true, {{"modo", "micro"}}, 200, R"({"t":1})", nullptr,
       R"({"p_modo":"micro","p_duracion":0})", "[aimqor] ticket: respuesta no válida\n"},
      {"refused", true, true, {{"modo", "orden"}}, 401, "{}", nullptr, R"({"p_modo":"orden","p_duracion":0})",
       "[aimqor] ticket: respuesta 401\n"},
  };
  for (const auto& c : casos) {
    // Both settings are written again for every case, so none depends on what the previous one
    // left.
    ASSERT_TRUE(contribuir::contribuir_activar(c.activado));
    contribuir::Metricas consentimiento;
    consentimiento.aimqor = c.aimqor;
    ASSERT_TRUE(contribuir::guardar_metricas(consentimiento));
    {
      std::lock_guard l(m);
      tickets.clear();
      estado_ticket = c.estado;
      respuesta_ticket = c.respuesta;
    }
    testing::internal::CaptureStderr();
    auto r = prueba::invocar("aimqor_ticket", c.args);
    // Collected before the assertions, since a failing ASSERT returns at once and would leave the
    // capture open.
    const auto err = testing::internal::GetCapturedStderr();
    // Even a 401 counts as success with a null ticket, unlike sugerencia_enviar, which returns
    // refusals as errors.
    ASSERT_TRUE(r) << c.que << ": " << r.error();
    EXPECT_EQ(*r, c.esperado) << c.que;
    EXPECT_EQ(err, c.linea) << c.que;
    std::lock_guard l(m);
    // Comparing the whole list also catches a repeated request, or one sent when none was
    // expected.
    EXPECT_EQ(tickets, c.cuerpo ? std::vector<std::string>{*c.cuerpo} : std::vector<std::string>{}) << c.que;
  }
}

TEST_F(Comandos_, FalloInterfazEncolaYNoEnviaConLasContribucionesApagadas) {
  auto r = prueba::invocar("fallo_interfaz", {{"mensaje", "TypeError"}, {"donde", "x.tsx:1"}, {"pila", "at f"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, nullptr);
  // Read back from the data folder, so the report must have reached the disk by the time the
  // command returns.
  const auto q = leer_fallos(*archivos::carpeta_datos());
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].mensaje, "TypeError");
  // Leaves out "pila"; the call fails instead of filling in an empty value.
  auto falta = prueba::invocar("fallo_interfaz", {{"mensaje", "TypeError"}, {"donde", "x.tsx:1"}});
  EXPECT_FALSE(falta) << "every argument is required";
}

}  // namespace
}  // namespace zidivur::comunidad
