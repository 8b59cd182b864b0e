// The speed test in the real program: red_medir against a TLS stand-in of the speed service on 127.0.0.1:443
// (the ping's fixed port; the test has a network of its own), paced per connection. The reply is the whole
// record with the three figures, and "hw.json" holds them; the other fields of the record stay as they were.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <gtest/gtest.h>

#include <thread>

#include "../comun/arbol.h"
#include "../nucleo/autoridad.h"
#include "../nucleo/temporal.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Sets up a local TLS server, a seeded record and the program's environment, then has the running
// program measure the network and checks what it answers and stores. SetUp works in order:
// certificates, routes, bound port, listening thread, environment variables, leftover programs
// ended, seed files; the test opens the program after that, so it starts with all of it in place.
// TearDown ends the program first, then raises cerrando so the paced handlers give up and the
// listening thread can be joined.
class RedE2e : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(prueba::emitir_certificados(t.ruta(), {"localhost"}));
    servidor = std::make_unique<httplib::SSLServer>((t / "srv.pem").c_str(), (t / "srv.key").c_str());
    ASSERT_TRUE(servidor->is_valid());
    // httplib keeps a worker busy for as long as a connection lasts, so 24 workers let up to 24
    // connections run at once instead of queueing.
    servidor->new_task_queue = [] { return new httplib::ThreadPool(24); };
    servidor->Get("/__down", [this](const httplib::Request& req, httplib::Response& res) {
      const auto n = std::stoull(req.get_param_value("bytes"));
      res.set_content_provider(n, "application/octet-stream", [this](std::size_t, std::size_t largo, httplib::DataSink& sink) {
        static const std::string trozo(64 * 1024, '\0');
        std::this_thread::sleep_for(20ms);  // about 3 MB/s per connection
        // A call sends at most 64 KB and httplib calls again for the rest: 100000 bytes go as
        // 65536 and then 34464. Returning false once cerrando is set breaks the transfer off.
        return !cerrando.load() && sink.write(trozo.data(), std::min(largo, trozo.size()));
      });
    });
    servidor->Post("/__up", [this](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& lector) {
      lector([this](const char*, std::size_t n) {
        // n bytes wait n / 3 microseconds, that is 3 MB/s: a piece of 6000 bytes takes 2 ms.
        std::this_thread::sleep_for(std::chrono::microseconds(n / 3));
        return !cerrando.load();
      });
      res.set_content("", "text/plain");
    });
    // Binding apart from listening lets a taken port skip the test before the thread exists;
    // TearDown still runs then, hence its joinable check.
    if (!servidor->bind_to_port("127.0.0.1", 443))
      GTEST_SKIP() << "el puerto 443 de 127.0.0.1 no está libre aquí";
    hilo = std::thread([this] { servidor->listen_after_bind(); });
    while (!servidor->is_running())
      std::this_thread::yield();
    variables = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
    variables.push_back(std::make_unique<prueba::Variable>("ZIDIVUR_DIR_VELOCIDAD", "https://localhost"));
    variables.push_back(std::make_unique<prueba::Variable>("ZIDIVUR_HTTP_CA", (t / "ca.pem").string()));
    prueba::terminar_programas(programa);
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true})");
    // The test needs a download figure above 1.5 and a date above 1234, so values left unchanged
    // here would fail it.
    prueba::escribir(datos / "hw.json", R"({"cpu_modelo": "Procesador de prueba", "red_bajada_mbps": 1.5, "red_fecha": 1234})");
  }
  void TearDown() override {
    prueba::terminar_programas(programa);
    cerrando = true;
    if (servidor)
      servidor->stop();
    if (hilo.joinable())
      hilo.join();
  }

  prueba::CarpetaTemporal t;
  prueba::CarpetaTemporal casa;
  std::unique_ptr<httplib::SSLServer> servidor;
  std::thread hilo;
  std::atomic<bool> cerrando{false};
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const fs::path datos = casa.ruta() / "datos" / "com.corvalen.zidivur";
  const std::string programa = ZIDIVUR_PROGRAMA;
};

TEST_F(RedE2e, MedirGuardaLasTresCifrasEnHwJson) {
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  ASSERT_FALSE(pagina.version().empty());
  c.limite_scripts(90s);
  const auto r = c.invocar("red_medir", json::Valor::object());
  ASSERT_EQ(r.value("ok", false), true) << json::compacto(r);
  const auto& v = r["v"];
  EXPECT_EQ(v["cpu_modelo"], "Procesador de prueba");
  EXPECT_GT(v["red_bajada_mbps"].get<double>(), 1.5);
  EXPECT_GT(v["red_subida_mbps"].get<double>(), 0.0);
  EXPECT_TRUE(v["red_ping_ms"].is_number());
  EXPECT_GT(v["red_fecha"].get<std::uint64_t>(), 1234u);
  const auto guardado = json::parsear(prueba::leer(datos / "hw.json"));
  ASSERT_TRUE(guardado);
  EXPECT_EQ(*guardado, v);
}

}  // namespace
}  // namespace zidivur
