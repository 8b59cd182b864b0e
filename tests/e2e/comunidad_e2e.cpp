// The community side of the real program on a fixture home, against a TLS stand-in that plays the maker's
// backend and its repository's server descriptor: a suggestion written in the sidebar's dialog reaches the
// table "sugerencias" (pictured before and after), a failure the page reports is queued without the home,
// user or host names and uploaded once contributions are switched on, the consent switches reach
// "metricas.json", and "--baja" sends its survey record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <mutex>

#include "../comun/arbol.h"
#include "../comun/hogar.h"
#include "../imagenes/tienda_tls.h"
#include "../nucleo/temporal.h"
#include "con_programa.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"
#include "nucleo/proceso.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Distinctive on purpose: one test expects it in the "apikey" header, another searches the files
// under the fixture home for it.
constexpr const char* clave = "clave-publicable-e2e-51c9";

std::string cadena(const std::string& s) { return json::compacto(json::Valor(s)); }

class Comunidad : public prueba::ConPrograma {
 protected:
  void SetUp() override {
    ConPrograma::SetUp();
    // A failed ASSERT in the base's SetUp only returns from that function, so it has to be asked
    // for here. Otherwise the server would start for a test whose program folder was never
    // prepared.
    if (HasFatalFailure())
      return;
    servidor.servidor->set_error_handler([](const httplib::Request&, httplib::Response&) {});
    // Each request becomes one text, path, space and body, as in "/rest/v1/fallos {...}", and its
    // key goes into `claves` under the same lock, so equal indexes belong to the same request. A
    // request without the header adds an empty key, which makes the comparison with `clave` fail.
    const auto guardar = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m);
      recibidas.push_back(req.path + " " + req.body);
      claves.push_back(req.get_header_value("apikey"));
      res.status = 201;
    };
    servidor.servidor->Post("/rest/v1/sugerencias", guardar);
    servidor.servidor->Post("/rest/v1/fallos", guardar);
    servidor.servidor->Post("/rest/v1/envios", guardar);
    // Answers with success but records nothing, so whatever is posted here never counts in
    // `recibidas_en`.
    servidor.servidor->Post("/macros/exec", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"ok":true})", "application/json");
    });
    servidor.servidor->Get("/corvalen/zidivur/main/contribuciones/servidor.json",
                           [](const httplib::Request&, httplib::Response& res) {
                             res.set_content(R"({"url":"https://script.google.com/macros/exec"})", "application/json");
                           });
    // Started last, once every route is in place, so no request can meet a half-filled table of
    // handlers.
    servidor.arrancar();
  }

  // The bodies received for one path, in order of arrival. The space added to the prefix makes the
  // path match whole: "/rest/v1/envios" would not pick up "/rest/v1/envios2". It returns copies,
  // so callers may go on without the lock, but they must not hold `m` when calling, as the mutex
  // is not recursive.
  std::vector<std::string> recibidas_en(const std::string& ruta) {
    std::lock_guard l(m);
    std::vector<std::string> r;
    for (const auto& x : recibidas)
      if (x.rfind(ruta + " ", 0) == 0)
        r.push_back(x.substr(ruta.size() + 1));
    return r;
  }

  prueba::Variable clave_{"ZIDIVUR_CLAVE_BACKEND", clave};
  prueba::Variable backend_{"ZIDIVUR_DIR_BACKEND", "https://backend.zidivur.invalid/rest/v1"};
  prueba::Variable web_{"ZIDIVUR_DIR_WEB", std::nullopt};
  prueba::Variable repo_{"ZIDIVUR_DIR_REPOSITORIO", "https://raw.codigo.zidivur.invalid/corvalen/zidivur/main"};
  prueba::TiendaTls servidor{{"backend.zidivur.invalid", "raw.codigo.zidivur.invalid", "script.google.com"}};
  std::mutex m;
  std::vector<std::string> recibidas, claves;
};

TEST_F(Comunidad, UnaSugerenciaDesdeLaBarraLateralLlegaAlBackend) {
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  ASSERT_FALSE(pagina.version().empty());
  ASSERT_TRUE(pagina.pulsar("Bugs y sugerencias"));
  ASSERT_FALSE(c.esperar_texto("return document.querySelector('[role=dialog] textarea') ? 'sí' : '';").empty());
  // "Algo va mal", a text and a contact, typed as React sees typing.
  c.ejecutar("const d = document.querySelector('[role=dialog]');"
             "[...d.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Algo va mal')?.click();"
             "const a = d.querySelector('textarea');"
             "Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(a, "
             "'  El juego se cierra al abrir el mapa  ');"
             "a.dispatchEvent(new Event('input', {bubbles: true}));"
             "const i = d.querySelector('input[type=text]');"
             "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(i, 'yo@ejemplo.es');"
             "i.dispatchEvent(new Event('input', {bubbles: true})); return '';");
  EXPECT_TRUE(pagina.captura(salida / "sugerencia-escrita.png"));
  // Looking for the button and clicking it happen in the same polled script. While "Enviar" is
  // missing or disabled it returns an empty text and is tried again; the first click returns 'sí'
  // and ends the polling, so the form is sent once.
  ASSERT_FALSE(c.esperar_texto("const b = [...document.querySelectorAll('[role=dialog] button')]"
                               ".find((b) => b.textContent.trim() === 'Enviar' && !b.disabled);"
                               "if (!b) return ''; b.click(); return 'sí';")
                   .empty());
  EXPECT_FALSE(c.esperar_texto("return document.querySelector('[role=dialog]')?.textContent.includes("
                               "'¡Gracias! Ya ha llegado.') ? 'sí' : '';")
                   .empty());
  EXPECT_TRUE(pagina.captura(salida / "sugerencia-enviada.png"));
  // Read without polling: the thanks in the dialog are expected only after the backend has
  // answered, and the handler stores the row before it answers.
  const auto filas = recibidas_en("/rest/v1/sugerencias");
  ASSERT_EQ(filas.size(), 1u);
  const auto fila = json::parsear(filas[0]).value_or(json::Valor());
  EXPECT_EQ(fila.value("tipo", ""), "problema");
  // The text was typed with two spaces at each end, so this also checks that they are trimmed.
  EXPECT_EQ(fila.value("texto", ""), "El juego se cierra al abrir el mapa");
  EXPECT_EQ(fila.value("contacto", ""), "yo@ejemplo.es");
  EXPECT_EQ(fila.value("idioma", ""), "es");
  EXPECT_EQ(fila.value("instalacion", "").size(), 32u);
  // `claves` is read directly, so the lock is taken here, and only after the last call to
  // `recibidas_en`, which locks the same mutex.
  std::lock_guard l(m);
  // Exactly one key means one recorded request over all three tables, so nothing else was uploaded
  // beside the suggestion.
  EXPECT_EQ(claves, std::vector<std::string>{clave});
}

TEST_F(Comunidad, UnFalloDeLaPaginaSeGuardaSinNombresYSeEnviaAlEncender) {
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  ASSERT_FALSE(pagina.version().empty());
  // Zeroed and filled up to one byte less than its size, so the name ends in a null even when
  // gethostname cuts it short.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  // The message carries the fixture's home, the host name and the login name, and the stack below
  // adds a path in another user's home, so each kind of replacement has something to work on.
  const std::string mensaje = "no se pudo leer " + casa.string() + "/x.json en " + host + " de jugador";
  auto r = c.invocar("fallo_interfaz", {{"mensaje", mensaje}, {"donde", "App.tsx:3"}, {"pila", "at /home/otra/y"}});
  ASSERT_EQ(r.value("ok", false), true) << json::compacto(r);
  const auto cola = datos / "fallos_pendientes.json";
  ASSERT_TRUE(prueba::hasta([&] { return fs::exists(cola); }, 10s));
  const auto texto = prueba::leer(cola);
  EXPECT_EQ(texto.find(casa.string()), std::string::npos) << texto;
  EXPECT_EQ(texto.find("jugador"), std::string::npos) << texto;  // the fixture's login name
  // A host name of one or two letters could turn up by chance inside other words of the report, so
  // it is not searched for.
  if (std::string_view(host).size() >= 3)
    EXPECT_EQ(texto.find(host), std::string::npos) << texto;
  EXPECT_NE(texto.find("no se pudo leer <home>/x.json"), std::string::npos) << texto;
  EXPECT_NE(texto.find("/home/<usuario>/y"), std::string::npos) << texto;
  EXPECT_TRUE(recibidas_en("/rest/v1/fallos").empty()) << "contributions are off";

  // Switched on from the page's command: the queued report goes up and the queue file goes.
  r = c.invocar("contribuir_cambiar", {{"activado", true}});
  ASSERT_EQ(r.value("ok", false), true) << json::compacto(r);
  EXPECT_TRUE(prueba::hasta([&] { return recibidas_en("/rest/v1/fallos").size() == 1 && !fs::exists(cola); }, 20s));
  const auto subida = json::parsear(recibidas_en("/rest/v1/fallos").at(0)).value_or(json::Valor());
  EXPECT_EQ(subida.value("origen", ""), "interfaz");
  EXPECT_EQ(subida.value("sistema", ""), "linux");
  // Switched off and on again: the status follows the file.
  r = c.invocar("contribuir_cambiar", {{"activado", false}});
  ASSERT_EQ(r.value("ok", false), true) << json::compacto(r);
  r = c.invocar("contribuir_estado", json::Valor::object());
  // The fallback is the opposite of the expected value, so a missing field fails instead of
  // passing as "off".
  EXPECT_EQ(r["v"].value("activado", true), false) << json::compacto(r);
  EXPECT_EQ(json::parsear(prueba::leer(datos / "contribuir.json")).value_or(json::Valor()).value("activado", true),
            false);
  // The backend's key went as a header only: no file the program wrote holds it.
  std::error_code ec;
  // The program is still running and may remove files during the walk. One that is gone gives
  // false from `is_regular_file`, or the largest possible number from `file_size`, and is skipped
  // either way, as are files of 8 MiB or more.
  for (const auto& e : fs::recursive_directory_iterator(casa, ec))
    if (e.is_regular_file(ec) && e.file_size(ec) < (8u << 20))
      EXPECT_EQ(prueba::leer(e.path()).find(clave), std::string::npos) << e.path();
}

TEST_F(Comunidad, LosInterruptoresDeConsentimientoLleganAlArchivo) {
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  ASSERT_FALSE(pagina.version().empty());
  // This `m` hides the fixture's mutex of the same name, here and in the next test.
  json::Valor m = json::Valor::object();
  // Two switches off and seven on, so a program that stored one value for all of them would be
  // noticed.
  for (const char* k : {"rutas", "hardware", "pantallas", "perifericos", "red", "pais", "partidas", "bench", "aimqor"})
    m[k] = std::string_view(k) != "red" && std::string_view(k) != "pais";
  auto r = c.invocar("metricas_cambiar", {{"metricas", m}});
  ASSERT_EQ(r.value("ok", false), true) << json::compacto(r);
  // Read straight after the answer, so the command has to write the file before it replies. The
  // comparison covers the whole object: an extra or missing switch fails too.
  const auto en_disco = json::parsear(prueba::leer(datos / "metricas.json")).value_or(json::Valor());
  EXPECT_EQ(en_disco, m);
  r = c.invocar("metricas_estado", json::Valor::object());
  EXPECT_EQ(r["v"], m) << json::compacto(r);
}

// The games of the records the stand-in received, as "name:report" texts.
std::vector<std::string> informes(const std::vector<std::string>& filas) {
  std::vector<std::string> r;
  for (const auto& f : filas) {
    const auto fila = json::parsear(f).value_or(json::Valor());
    // The record travels as JSON text inside the row's "contenido" field, hence the second parse.
    // A record whose game is {"name":"Moon Garden","reports":["marked_not_game"]} gives "Moon
    // Garden:marked_not_game". Repeats are kept, so a mark sent twice shows twice.
    const auto registro = json::parsear(fila.value("contenido", "")).value_or(json::Valor());
    for (const auto& g : registro.value("games", json::Valor::array()))
      for (const auto& x : g.value("reports", json::Valor::array()))
        r.push_back(g.value("name", "") + ":" + x.get<std::string>());
  }
  return r;
}

TEST_F(Comunidad, EnviarAhoraRespetaElInterruptorDeRutas) {
  const auto ahora = static_cast<std::int64_t>(std::time(nullptr));
  (void)hogar.juego_steam(4242, "Moon Garden", "Moon Garden", false, ahora - 3600);
  // Both settings files are written before the session opens, because opening it is what starts
  // the program.
  prueba::escribir(datos / "contribuir.json", R"({"activado": true, "formato": 2})");
  json::Valor m = json::Valor::object();
  for (const char* k : {"rutas", "hardware", "pantallas", "perifericos", "red", "pais", "partidas", "bench", "aimqor"})
    m[k] = std::string_view(k) != "rutas";
  prueba::escribir(datos / "metricas.json", json::bonito(m));
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaBiblioteca biblioteca(c);
  ASSERT_EQ(biblioteca.tarjetas(1), "Moon Garden:sustituto");
  // Marked as not a game while save locations and marks may not be shared: no record carries it.
  auto r = c.invocar("clasificar_quitar", {{"id", "steam:4242"}, {"esJuego", false}});
  ASSERT_EQ(r.value("ok", false), true) << json::compacto(r);
  r = c.invocar("test_enviar_ahora", json::Valor::object());
  ASSERT_EQ(r.value("ok", false), true) << json::compacto(r);
  // Only the games' reports are checked, so a record without any mark may still have been sent.
  EXPECT_TRUE(informes(recibidas_en("/rest/v1/envios")).empty());
  // Allowed: the next forced send carries the mark, once.
  m["rutas"] = true;
  r = c.invocar("metricas_cambiar", {{"metricas", m}});
  ASSERT_EQ(r.value("ok", false), true) << json::compacto(r);
  EXPECT_TRUE(prueba::hasta(
      [&] {
        const auto e = c.invocar("test_enviar_ahora", json::Valor::object());
        // The command's own answer is not looked at; what arrived decides. The list must hold
        // exactly one entry, so a mark sent twice would never match and the wait would run out.
        return informes(recibidas_en("/rest/v1/envios")) == std::vector<std::string>{"Moon Garden:marked_not_game"};
      },
      30s));
  r = c.invocar("test_enviar_ahora", json::Valor::object());
  EXPECT_NE(r.value("v", ""), "enviado") << "nothing new after the mark was sent: " << json::compacto(r);
  // Checked besides the answer, since an answer without "v" would also differ from "enviado".
  EXPECT_EQ(informes(recibidas_en("/rest/v1/envios")), std::vector<std::string>{"Moon Garden:marked_not_game"});
  EXPECT_TRUE(fs::exists(datos / "ultimo_envio.json"));
}

TEST_F(Comunidad, LaEncuestaDeBajaEnviaSuRegistro) {
  // Run directly, without the driver: this mode does its work and exits. As `ejecutar` returns
  // after the exit, the record can be counted below without polling.
  auto r = proceso::ejecutar({.argumentos = {programa, "--baja", "lento", "  va muy lento  ", "es"}, .limite = 30s});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->exito());
  EXPECT_EQ(r->error.find("[baja]"), std::string::npos) << r->error;
  const auto envios = recibidas_en("/rest/v1/envios");
  ASSERT_EQ(envios.size(), 1u);
  const auto fila = json::parsear(envios[0]).value_or(json::Valor());
  const auto registro = json::parsear(fila.value("contenido", "")).value_or(json::Valor());
  EXPECT_EQ(registro["uninstall"].value("reason", ""), "lento");
  EXPECT_EQ(registro["uninstall"].value("text", ""), "va muy lento");
  // The fallbacks differ, "" and "x", so the check fails when both ids are missing instead of
  // finding them equal.
  EXPECT_EQ(fila.value("id", ""), registro.value("id", "x"));
}

}  // namespace
}  // namespace zidivur
