// The page's test_bd_publica on the real program: an HTTPS stand-in plays the download site under its real
// name, an old database lies in the data folder, and the keys and signatures are the test's. Its own file:
// cpp-httplib is built here with OpenSSL, and no other file of this program includes it.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <gtest/gtest.h>
#include <sodium.h>

#include <list>
#include <map>
#include <mutex>

#include "../bd_publica/bd_prueba.h"
#include "../comun/arbol.h"
#include "../nucleo/autoridad.h"
#include "../bd_publica/firma_prueba.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Ends in a slash because manifest() appends the path straight to it. Its host has to stay the
// same as the name in the certificate and in the connection variables of SetUp, or the program's
// requests would not reach the local server.
const std::string sitio = "https://descargas.zidivur.invalid/";

// Lower-case hex, two digits for each byte with the high half first, so a byte 0x0a gives "0a" and
// the result is 64 characters long.
std::string sha256(std::string_view d) {
  unsigned char h[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(d.data()), d.size());
  static constexpr char hex[] = "0123456789abcdef";
  std::string r;
  for (unsigned char b : h) {
    r += hex[b >> 4];
    r += hex[b & 15];
  }
  return r;
}

// Builds a real database file and hands back its bytes, which serve both as a download body and as
// the value the installed file is compared with. `v` goes unescaped into a quoted SQL literal, so
// it must hold no single quote.
std::string bd_version(const fs::path& carpeta, const std::string& v) {
  prueba::crear_bd(carpeta / "hecha.db", "CREATE TABLE meta(key TEXT, value); INSERT INTO meta VALUES ('version', '" +
                                             v + "'); CREATE TABLE games(id TEXT, name TEXT, kind TEXT);");
  return prueba::leer(carpeta / "hecha.db");
}

// The manifest of `cuerpo` as version `version`, signed by `clave`.
std::string manifest(const prueba::ClaveMinisign& clave, const std::string& cuerpo, std::int64_t version,
                     const std::string& nombre) {
  const auto digesto = sha256(cuerpo);
  // The signed text is four lines with no newline after the last: for version 2, "corvalen-bd-v1",
  // "2", the digest and the size in bytes. `nombre` is outside it, so changing the name alone
  // leaves the signature valid.
  const auto mensaje = "corvalen-bd-v1\n" + std::to_string(version) + "\n" + digesto + "\n" +
                       std::to_string(cuerpo.size());
  return json::compacto(json::Valor{{"url", sitio + "bd/CorvalenZidiVur-" + std::to_string(version) + ".db"},
                                    {"sha256", digesto},
                                    {"size", cuerpo.size()},
                                    {"version", version},
                                    {"firma", clave.firmar(mensaje)},
                                    {"nombre", nombre}});
}

class BdPublicaE2e : public testing::Test {
 protected:
  void SetUp() override {
    // The server opens its certificate and key in its constructor, so they have to be on disk
    // first.
    ASSERT_NO_FATAL_FAILURE(prueba::emitir_certificados(casa.ruta(), {"descargas.zidivur.invalid"}));
    servidor = std::make_unique<httplib::SSLServer>((casa / "srv.pem").c_str(), (casa / "srv.key").c_str());
    // Runs on the server's own threads while the test publishes, hence the lock. A path not yet
    // published answers 404, which is what the program gets at its start.
    servidor->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m);
      if (const auto it = archivos.find(req.path); it != archivos.end())
        res.set_content(it->second, "application/octet-stream");
      else
        res.status = 404;
    });
    // Binding comes before the thread starts because the port picked here is needed for the
    // variables below.
    const int puerto = servidor->bind_to_any_port("127.0.0.1");
    hilo = std::thread([this] { servidor->listen_after_bind(); });
    // Set before a test opens its session, so that the program starts with them. Port 443 of the
    // download name is led to the local port, and only the public half of `clave` is given as the
    // key.
    for (auto [n, v] : {std::pair{"HOME", casa.ruta().string()},
                        std::pair{"XDG_DATA_HOME", (casa / "datos").string()},
                        std::pair{"XDG_CONFIG_HOME", (casa / "config").string()},
                        std::pair{"XDG_CACHE_HOME", (casa / "cache").string()},
                        std::pair{"ZIDIVUR_AUTOMATIZACION", std::string("1")},
                        std::pair{"LANG", std::string("en_US.UTF-8")},
                        std::pair{"ZIDIVUR_HTTP_CA", (casa / "ca.pem").string()},
                        std::pair{"ZIDIVUR_HTTP_CONECTAR_A",
                                  "descargas.zidivur.invalid:443:127.0.0.1:" + std::to_string(puerto)},
                        std::pair{"ZIDIVUR_DIR_DESCARGAS", std::string("https://descargas.zidivur.invalid")},
                        std::pair{"ZIDIVUR_DIR_REPOSITORIO", std::string("https://descargas.zidivur.invalid/repo")},
                        std::pair{"ZIDIVUR_BD_CLAVE", clave.base64_publico()}})
      variables.emplace_back(n, v);
    terminar_restos();
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    prueba::escribir(datos / "general.json", R"({"bandeja": false})");
    // The database and its record agree on version 1, so a manifest of version 2 is an update.
    prueba::escribir(datos / "CorvalenZidiVur.db", bd_version(casa.ruta(), "1"));
    prueba::escribir(datos / "bd_publica.json", R"({"version":1,"nombre":"BD-1.0.0","comprobado":0})");
  }
  // The program goes first, while its server still answers; stop() then lets the listening thread
  // return, and without the join its destructor would end the whole test process.
  void TearDown() override {
    terminar_restos();
    servidor->stop();
    hilo.join();
  }
  // Ends every process running the program (one session bus serves every test).
  static void terminar_restos() { prueba::terminar_programas(ZIDIVUR_PROGRAMA); }
  void publicar(const std::string& ruta, const std::string& cuerpo) {
    std::lock_guard l(m);
    archivos[ruta] = cuerpo;
  }

  prueba::CarpetaTemporal casa;
  // Initialised from `casa`, which therefore has to be declared above it.
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  std::list<prueba::Variable> variables;
  prueba::ClaveMinisign clave, otra;
  std::unique_ptr<httplib::SSLServer> servidor;
  std::thread hilo;
  std::mutex m;
  std::map<std::string, std::string> archivos;
};

// The manifest appears only once the page is up: the thread's first check at start finds no source and
// waits a minute, so the page's own request is the one that installs.
TEST_F(BdPublicaE2e, TestBdPublicaInstalaLaNuevaYRechazaUnaFirmaAjena) {
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", ZIDIVUR_PROGRAMA}, {"args", json::Valor::array()}}));
  (void)prueba::PaginaPrincipal(c).version();
  const auto nueva = bd_version(casa.ruta(), "2");
  // The file is published ahead of the manifest that names it, so no manifest is ever served whose
  // download would be a 404.
  publicar("/bd/CorvalenZidiVur-2.db", nueva);
  publicar("/bd/manifest.json", manifest(clave, nueva, 2, "BD-1.2.3"));
  auto r = c.invocar("test_bd_publica", json::Valor::object());
  EXPECT_EQ(json::compacto(r), R"({"ok":true,"v":{"nombre":"BD-1.2.3","cambiada":true}})");
  EXPECT_EQ(prueba::leer(datos / "CorvalenZidiVur.db"), nueva);

  const auto ajena = bd_version(casa.ruta(), "3");
  publicar("/bd/CorvalenZidiVur-3.db", ajena);
  // Digest, size and address are right and 3 is above the installed 2: the signature by `otra` is
  // the only thing wrong with this manifest.
  publicar("/bd/manifest.json", manifest(otra, ajena, 3, "BD-1.3.0"));
  r = c.invocar("test_bd_publica", json::Valor::object());
  // A refused manifest is no error to the page: the answer is still ok, with the installed name
  // and `cambiada` false.
  EXPECT_EQ(json::compacto(r), R"({"ok":true,"v":{"nombre":"BD-1.2.3","cambiada":false}})");
  EXPECT_EQ(prueba::leer(datos / "CorvalenZidiVur.db"), nueva) << "the installed file is left byte for byte";
  EXPECT_FALSE(fs::exists(datos / "CorvalenZidiVur.db.tmp"));
}

}  // namespace
}  // namespace zidivur
