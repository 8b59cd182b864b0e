// The https test hooks against a real TLS server on 127.0.0.1 under a real host name, with an authority and
// a certificate made for the test. Its own program: cpp-httplib is built here with OpenSSL, and a class of
// that header must not have two layouts in one program.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <gtest/gtest.h>

#include <thread>

#include "autoridad.h"
#include "nucleo/http.h"
#include "servidor.h"
#include "temporal.h"

namespace zidivur::http {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The one name shared by the certificate, the routing entries, the URLs and the expected Host
// header. The cases that expect an answer need all four to agree.
constexpr const char* anfitrion = "store.steampowered.com";

class Https : public testing::Test {
 protected:
  // The certificate files must exist before the server's constructor loads them. A fatal failure
  // inside a helper returns only from that helper, so the wrapper is what stops this method too.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(prueba::emitir_certificados(t.ruta(), {anfitrion}));
    servidor = std::make_unique<httplib::SSLServer>((t / "srv.pem").c_str(), (t / "srv.key").c_str());
    ASSERT_TRUE(servidor->is_valid());
    prueba::cerrar_tras_responder(*servidor);
    servidor->Get("/hola", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("hola " + req.get_header_value("Host"), "text/plain");
    });
    servidor->Get("/mover", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(std::string("https://") + anfitrion + "/hola");
    });
    // Binding here, before the thread starts, means `puerto` is already known when a test builds
    // its routing entry.
    puerto = servidor->bind_to_any_port("127.0.0.1");
    hilo = std::thread([this] { servidor->listen_after_bind(); });
    // httplib's `stop` does nothing to a server that is not yet running, so without this wait a
    // very short test could leave `TearDown` joining a thread that never ends.
    while (!servidor->is_running())
      std::this_thread::yield();
  }
  void TearDown() override {
    // gtest calls this even after a fatal failure in `SetUp`, when the server may not exist or the
    // thread may not have started.
    if (servidor)
      servidor->stop();
    if (hilo.joinable())
      hilo.join();
  }
  std::string desvio(const std::string& host) const {
    return host + ":443:127.0.0.1:" + std::to_string(puerto);
  }

  prueba::CarpetaTemporal t;
  std::unique_ptr<httplib::SSLServer> servidor;
  int puerto = 0;
  std::thread hilo;
};

TEST_F(Https, ElServicioLocalRespondeConSuNombreRealSoloConLaAutoridadDeLaPrueba) {
  struct Caso {
    const char* que;
    std::optional<std::string> ca;
    std::string desvios;
    std::string url;
    std::optional<std::string> cuerpo;  // nullopt: the request must fail
  };
  const auto ca = (t / "ca.pem").string();
  const std::string url = std::string("https://") + anfitrion + "/hola";
  const Caso casos[] = {
      {"the test's authority and the host sent to the local port", ca, desvio(anfitrion), url,
       std::string("hola ") + anfitrion},
      {"several entries, spaces around them", ca, " otro.invalid:443:127.0.0.1:1 , " + desvio(anfitrion), url,
       std::string("hola ") + anfitrion},
      {"a redirect keeps going to the local server", ca, desvio(anfitrion),
       std::string("https://") + anfitrion + "/mover", std::string("hola ") + anfitrion},
      {"without the test's authority the system's roots do not know it", std::nullopt, desvio(anfitrion), url,
       std::nullopt},
      {"the name is still checked: a certificate for another host is refused", ca,
       desvio("api.steampowered.com"), "https://api.steampowered.com/hola", std::nullopt},
  };
  for (const auto& c : casos) {
    // Both variables must be in place before `enviar`, and their objects last for one turn of the
    // loop, so each case sets its own.
    prueba::Variable v_ca("ZIDIVUR_HTTP_CA", c.ca);
    prueba::Variable v_desvio("ZIDIVUR_HTTP_CONECTAR_A", c.desvios);
    Peticion p;
    p.url = c.url;
    p.seguir_redirecciones = true;
    p.total = 20s;
    const auto r = enviar(p);
    if (!c.cuerpo) {
      EXPECT_FALSE(r) << c.que;
      continue;
    }
    // Fatal, because the lines below read through `r`.
    ASSERT_TRUE(r) << c.que << ": " << r.error();
    EXPECT_EQ(r->estado, 200) << c.que;
    EXPECT_EQ(r->cuerpo, *c.cuerpo) << c.que;
  }
}

}  // namespace
}  // namespace zidivur::http
