// GOG's cloud-save locations against a real HTTPS server on 127.0.0.1 playing GOG's remote configuration,
// with an authority made for the test. Its own program: the location cache is loaded once per process,
// and the first test here is the one that finds it on disk.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "../nucleo/servidor.h"
#include "../nucleo/temporal.h"
#include "../nucleo/autoridad.h"
#include "nucleo/json.h"
#include "ubicaciones/reglas_nube.h"

namespace zidivur::ubicaciones {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string prefijo_ruta = "/components/galaxy_client/clients/";

class NubeGog : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(prueba::emitir_certificados(t.ruta(), {"config.gog.invalid"}));
    tls = std::make_unique<httplib::SSLServer>((t / "srv.pem").c_str(), (t / "srv.key").c_str());
    ASSERT_TRUE(tls->is_valid());
    prueba::cerrar_tras_responder(*tls);
    tls->Get(".*", [this](const httplib::Request& req, httplib::Response& res) { atender(req, res); });
    const int puerto = tls->bind_to_any_port("127.0.0.1");
    hilo = std::thread([this] { tls->listen_after_bind(); });
    while (!tls->is_running())
      std::this_thread::yield();
    variables.emplace_back("ZIDIVUR_HTTP_CA", (t / "ca.pem").string());
    variables.emplace_back("ZIDIVUR_HTTP_CONECTAR_A", "config.gog.invalid:443:127.0.0.1:" + std::to_string(puerto));
    variables.emplace_back("ZIDIVUR_DIR_CONFIGURACION_GOG", "https://config.gog.invalid");
    documentos = t / "Documents";
    contexto = variables_de_ruta();
    for (auto& [token, v] : contexto.variables)
      if (token == "<winDocuments>")
        v = documentos.string();
  }
  void TearDown() override {
    soltar();
    tls->stop();
    hilo.join();
  }

  void atender(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock l(m);
    const auto cliente = req.path.substr(prefijo_ruta.size());
    pedidas.push_back(req.path + "?" + req.get_param_value("component_version"));
    cv.notify_all();
    cv.wait(l, [&] { return !retener; });
    if (cliente == "redirige") {
      res.status = 302;
      res.set_header("Location", "https://config.gog.invalid" + prefijo_ruta + "lento");
    } else if (cliente == "nojson") {
      res.set_content("<html>", "text/html");
    } else {
      res.set_content(R"({"content":{"Windows":{"cloudStorage":{"locations":[
                         {"name":"saves","location":"<?DOCUMENTS?>/)" + cliente + R"("},
                         {"name":"fuera","location":"<?DOCUMENTS?>/../fuera"},{"location":3}]}}}})",
                      "application/json");
    }
  }
  void soltar() {
    std::lock_guard l(m);
    retener = false;
    cv.notify_all();
  }
  std::size_t cuantas(const std::string& cliente) {
    std::lock_guard l(m);
    return std::ranges::count(pedidas, prefijo_ruta + cliente + "?2.0.45");
  }
  // Waits (at most ten seconds) until `listo` holds.
  template <class F>
  bool esperar(F listo) {
    for (int i = 0; i < 1000; ++i) {
      if (listo())
        return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  tiendas::Juego juego(std::string cliente) {
    tiendas::Juego j;
    j.tienda = tiendas::Tienda::gog;
    j.id_tienda = "123";
    j.cliente_gog = std::move(cliente);
    return j;
  }

  prueba::CarpetaTemporal t;
  std::unique_ptr<httplib::SSLServer> tls;
  std::thread hilo;
  std::list<prueba::Variable> variables;
  std::mutex m;
  std::condition_variable cv;
  bool retener = false;
  std::vector<std::string> pedidas;
  fs::path documentos;
  VariablesRuta contexto;
};

// The first use of the cache in the process reads the file: a client it keeps is not asked for again.
TEST_F(NubeGog, LaCacheDelArchivoSirveSinPedir) {
  prueba::Variable appdata("APPDATA", (t / "appdata").string());
  fs::create_directories(t / "appdata/com.corvalen.zidivur");
  prueba::escribir(t / "appdata/com.corvalen.zidivur/gog_nube.json", R"({"archivo1":["<?DOCUMENTS?>\\Arch"]})");
  fs::create_directories(documentos / "Arch");
  EXPECT_EQ(reglas_nube(juego("archivo1"), contexto), (std::vector<RutaNube>{{(documentos / "Arch").string(), "gog"}}));
  EXPECT_EQ(cuantas("archivo1"), 0u);
}

// The first call starts exactly one fetch, calls meanwhile start none, later calls get the folders; the
// file keeps GOG's texts as sent, beside what it held.
TEST_F(NubeGog, UnaDescargaPorClienteYLuegoSusCarpetas) {
  prueba::Variable appdata("APPDATA", (t / "appdata").string());
  fs::create_directories(documentos / "lento");
  { std::lock_guard l(m); retener = true; }
  EXPECT_TRUE(reglas_nube(juego("lento"), contexto).empty());
  ASSERT_TRUE(esperar([&] { return cuantas("lento") == 1; }));
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(reglas_nube(juego("lento"), contexto).empty());
  soltar();
  const std::vector<RutaNube> esperada = {{(documentos / "lento").string(), "gog"}};
  EXPECT_TRUE(esperar([&] { return reglas_nube(juego("lento"), contexto) == esperada; }));
  EXPECT_EQ(cuantas("lento"), 1u);
  const auto archivo = json::parsear(prueba::leer(t / "appdata/com.corvalen.zidivur/gog_nube.json"));
  ASSERT_TRUE(archivo);
  EXPECT_EQ((*archivo)["lento"], json::Valor({"<?DOCUMENTS?>/lento", "<?DOCUMENTS?>/../fuera"}));
}

// Without APPDATA the answer lives in memory alone: no file anywhere. The client id may come from the
// install folder's goggame-<id>.info.
TEST_F(NubeGog, SinAppdataNingunArchivoYElIdDelInfo) {
  prueba::Variable appdata("APPDATA", std::nullopt);
  EXPECT_FALSE(cache_nube_gog());
  fs::create_directories(documentos / "info1");
  auto j = juego("no válido");
  j.carpeta = (t / "instalado").string();
  fs::create_directories(*j.carpeta);
  prueba::escribir(t / "instalado/goggame-123.info", R"({"gameId":"123","clientId":"info1"})");
  const std::vector<RutaNube> esperada = {{(documentos / "info1").string(), "gog"}};
  EXPECT_TRUE(esperar([&] { return reglas_nube(j, contexto) == esperada; }));
  EXPECT_EQ(cuantas("info1"), 1u);
  for (const auto& e : fs::recursive_directory_iterator(t.ruta()))
    EXPECT_NE(e.path().filename(), "gog_nube.json") << e.path();
}

// A client id of 64 characters or holding a "-" is not GOG's: nothing is asked for it, while one of 63
// characters is. An empty APPDATA counts as none.
TEST_F(NubeGog, SoloIdsDeClienteDeLetrasYCifrasYMenosDe64) {
  prueba::Variable appdata("APPDATA", "");
  EXPECT_FALSE(cache_nube_gog());
  const std::string bueno(63, 'a'), largo(64, 'b'), guion = "ab-cd";
  fs::create_directories(documentos / bueno);
  for (const auto& malo : {largo, guion})
    EXPECT_TRUE(reglas_nube(juego(malo), contexto).empty()) << malo;
  const std::vector<RutaNube> esperada = {{(documentos / bueno).string(), "gog"}};
  EXPECT_TRUE(esperar([&] { return reglas_nube(juego(bueno), contexto) == esperada; }));
  EXPECT_EQ(cuantas(bueno), 1u);
  EXPECT_EQ(cuantas(largo), 0u);
  EXPECT_EQ(cuantas(guion), 0u);
}

// A redirect is not followed and a body that is not JSON is no answer: nothing is kept, so a later call
// asks again.
TEST_F(NubeGog, UnaRespuestaQueNoSirveNoQuedaYSeVuelveAPedir) {
  prueba::Variable appdata("APPDATA", std::nullopt);
  for (const char* cliente : {"redirige", "nojson"}) {
    EXPECT_TRUE(esperar([&] {
      EXPECT_TRUE(reglas_nube(juego(cliente), contexto).empty());
      return cuantas(cliente) >= 2;
    })) << cliente;
  }
  EXPECT_EQ(cuantas("lento"), 0u);
}

// A cache file that does not parse is moved aside with its bytes, and the next fetch writes a new file
// beside it. In a process of its own, whose cache has not been loaded yet.
TEST_F(NubeGog, UnArchivoDanadoSeApartaYNoSeSobrescribe) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto hijo = [&] {
    prueba::Variable appdata("APPDATA", (t / "appdata").string());
    const auto carpeta = t / "appdata/com.corvalen.zidivur";
    fs::create_directories(carpeta);
    prueba::escribir(carpeta / "gog_nube.json", "{roto");
    fs::create_directories(documentos / "nuevo");
    const std::vector<RutaNube> esperada = {{(documentos / "nuevo").string(), "gog"}};
    const bool ok = esperar([&] { return reglas_nube(juego("nuevo"), contexto) == esperada; }) &&
                    prueba::leer(carpeta / "gog_nube.json.dañado") == "{roto" &&
                    json::parsear(prueba::leer(carpeta / "gog_nube.json"))->contains("nuevo");
    std::exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(hijo(), testing::ExitedWithCode(0), "dañado");
}

}  // namespace
}  // namespace zidivur::ubicaciones
