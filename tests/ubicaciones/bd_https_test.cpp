// The public database's refresh against a real HTTPS server on 127.0.0.1 playing the download site, the
// code repository and a remote address under their real names, with an authority made for the test, and
// keys and signatures made by the test. Its own program: cpp-httplib is built here with OpenSSL, and a class
// of that header must not have two layouts in one program.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "../nucleo/servidor.h"
#include "../nucleo/temporal.h"
#include "../bd_publica/bd_prueba.h"
#include "../nucleo/autoridad.h"
#include "../bd_publica/firma_prueba.h"
#include "nucleo/disco.h"
#include "nucleo/reloj.h"
#include "ubicaciones/bd_carga.h"
#include "ubicaciones/bd_hilo.h"
#include "bd_publica/descarga.h"
#include "bd_publica/reglas.h"
#include "bd_publica/sqlite.h"

namespace zidivur::ubicaciones {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The .invalid names cannot resolve in public DNS, so these addresses work only through the
// redirection that SetUp puts in ZIDIVUR_HTTP_CONECTAR_A. The three constants end in a slash
// because the tests build addresses by appending to them, while the roots handed to the code
// through the environment have none.
const std::string sitio = "https://descargas.zidivur.invalid/";
const std::string repo = "https://raw.codigo.zidivur.invalid/repo/main/";
const std::string remota = "https://bd.remota.invalid/bd/";
// The tests freeze the fake clock at this Unix time, so expected check times can be written as
// exact offsets such as ahora - 1500.
constexpr std::int64_t ahora = 1'700'000'000;

// What the servers hold and every request they saw, as "https://host/path".
struct Mundo {
  // Guards both containers: the handlers run on server threads while the test body fills and reads
  // them.
  std::mutex m;
  std::map<std::string, std::string> archivos;
  std::vector<std::string> pedidas;

  void atender(const char* esquema, const httplib::Request& req, httplib::Response& res) {
    auto host = req.get_header_value("Host");
    if (const auto p = host.find(':'); p != std::string::npos && std::string(esquema) == "https")
      host.resize(p);
    const auto url = std::string(esquema) + "://" + host + req.path;
    std::lock_guard l(m);
    // Recorded before the lookup, so requests that end in 404 count too; the tests that count
    // attempts against absent files depend on this.
    pedidas.push_back(url);
    if (const auto it = archivos.find(url); it != archivos.end())
      res.set_content(it->second, "application/octet-stream");
    else
      res.status = 404;
  }
  // Takes the lock itself, so a caller must not already hold m: std::mutex is not recursive.
  bool pedida(const std::string& url) {
    std::lock_guard l(m);
    return std::ranges::find(pedidas, url) != pedidas.end();
  }
};

// valor is pasted into the SQL as it stands, so the caller chooses the stored type: "'2'" gives a
// text version and "2" an integer. The column has no declared type, so SQLite keeps that
// difference. The return value is the bytes of the file, ready to serve or to write as an
// installed database.
std::string bd_version(const fs::path& carpeta, const std::string& valor) {
  const auto ruta = carpeta / "hecha.db";
  prueba::crear_bd(ruta, "CREATE TABLE meta(key TEXT, value); INSERT INTO meta VALUES ('version', " + valor + ");");
  return prueba::leer(ruta);
}

// Gives lower-case hex, high nibble first: a byte 0xAF becomes "af".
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

// With ninguna the signature stays empty and manifest() leaves out the "firma" key altogether,
// rather than writing an empty one.
enum class Firma { buena, ninguna, antigua, otra_clave, comentario_editado };

// A manifest for a body, signed as asked.
struct Publicacion {
  // The defaults describe a publication that is accepted once cuerpo is filled in; a case then
  // spoils or changes one thing.
  std::string url = sitio + "bd/CorvalenZidiVur-2.db";
  std::string cuerpo;
  std::int64_t version = 2;
  // When empty, the manifest declares the real length of cuerpo. A value here makes the declared
  // size disagree with the body.
  std::optional<std::uint64_t> size;
  bool mayusculas = false;
  Firma firma = Firma::buena;
  std::string nombre = "BD-1.2.3";

  // All the fields of m are set before the message is signed, so altered sizes, addresses and
  // digest case are covered by a good signature. A case with a wrong size therefore gets past the
  // signature check and fails at the check it is meant for. nombre goes into the JSON only and is
  // never set on m.
  std::string manifest(const prueba::ClaveMinisign& k, const prueba::ClaveMinisign& otra) const {
    bd_publica::Manifest m;
    m.url = url;
    m.sha256 = sha256(cuerpo);
    if (mayusculas)
      std::ranges::transform(m.sha256, m.sha256.begin(), [](char c) { return char(std::toupper(c)); });
    m.size = size.value_or(cuerpo.size());
    m.version = version;
    const auto msg = bd_publica::mensaje_firmado(m, bd_publica::contexto_bd());
    switch (firma) {
      case Firma::buena: m.firma = k.firmar(msg); break;
      case Firma::ninguna: break;
      case Firma::antigua: m.firma = k.firmar(msg, prueba::Forma::antigua); break;
      case Firma::otra_clave: m.firma = otra.firmar(msg); break;
      // Signed with the right key and form but with two different comments, where the other
      // signatures leave those arguments at their defaults.
      case Firma::comentario_editado: m.firma = k.firmar(msg, prueba::Forma::prehash, "a", "b"); break;
    }
    json::Valor j = {{"url", m.url}, {"sha256", m.sha256}, {"size", m.size}, {"version", m.version}};
    if (!m.firma.empty())
      j["firma"] = m.firma;
    j["nombre"] = nombre;
    return json::compacto(j);
  }
};

// Runs a TLS server and a plain one over the same Mundo. The TLS one answers for the three host
// names; the plain one is there so that any contact over http would be recorded and not just fail
// unseen.
class RefrescoBd : public testing::Test {
 protected:
  // The order matters: the certificates must exist before the TLS server is built, and the ports
  // must be bound before the variables that name them are written.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(prueba::emitir_certificados(
        t.ruta(), {"descargas.zidivur.invalid", "raw.codigo.zidivur.invalid", "bd.remota.invalid"}));
    tls = std::make_unique<httplib::SSLServer>((t / "srv.pem").c_str(), (t / "srv.key").c_str());
    ASSERT_TRUE(tls->is_valid());
    prueba::cerrar_tras_responder(*tls);
    prueba::cerrar_tras_responder(plano);
    tls->Get(".*", [this](const auto& req, auto& res) { mundo.atender("https", req, res); });
    plano.Get(".*", [this](const auto& req, auto& res) { mundo.atender("http", req, res); });
    // Binding apart from listening gives the port at once, while listen_after_bind blocks until
    // the server is stopped and so needs its own thread.
    puerto = tls->bind_to_any_port("127.0.0.1");
    puerto_plano = plano.bind_to_any_port("127.0.0.1");
    hilos.emplace_back([this] { tls->listen_after_bind(); });
    hilos.emplace_back([this] { plano.listen_after_bind(); });
    // Without this wait a test could send its first request, or TearDown could call stop, before
    // the servers are running.
    while (!tls->is_running() || !plano.is_running())
      std::this_thread::yield();
    const auto p = std::to_string(puerto);
    variables.emplace_back("ZIDIVUR_HTTP_CA", (t / "ca.pem").string());
    variables.emplace_back("ZIDIVUR_HTTP_CONECTAR_A", "descargas.zidivur.invalid:443:127.0.0.1:" + p +
                                                          ",raw.codigo.zidivur.invalid:443:127.0.0.1:" + p +
                                                          ",bd.remota.invalid:443:127.0.0.1:" + p);
    variables.emplace_back("ZIDIVUR_DIR_DESCARGAS", "https://descargas.zidivur.invalid");
    variables.emplace_back("ZIDIVUR_DIR_REPOSITORIO", "https://raw.codigo.zidivur.invalid/repo/main");
    // Only the public half of clave is made known to the code, so whatever otra signs has to be
    // refused.
    variables.emplace_back("ZIDIVUR_BD_CLAVE", clave.base64_publico());
    // Only the path is set here; the folder is not created, and a test that needs files in it
    // makes it first.
    datos = t / "datos";
  }
  void TearDown() override {
    // Both servers are stopped before any join, because each thread ends only when its
    // listen_after_bind returns.
    tls->stop();
    plano.stop();
    for (auto& h : hilos)
      h.join();
  }

  // Declared first so that it is destroyed last, after the servers and the other members.
  prueba::CarpetaTemporal t;
  // Held by pointer because its constructor reads the certificate files, which do not exist until
  // SetUp writes them.
  std::unique_ptr<httplib::SSLServer> tls;
  httplib::Server plano;
  int puerto = 0, puerto_plano = 0;
  std::vector<std::thread> hilos;
  // A list, so that adding a variable never moves the ones already there.
  std::list<prueba::Variable> variables;
  prueba::ClaveMinisign clave, otra;
  Mundo mundo;
  fs::path datos;
};

// Returns "" when the database cannot be opened, has no version row or gives no text for it. The
// tests expect a real version, so "" makes their comparison fail.
std::string instalada(const fs::path& datos) {
  auto bd = bd_publica::abrir_bd_publica(datos);
  if (!bd)
    return "";
  auto q = bd->preparar("SELECT value FROM meta WHERE key = 'version'");
  if (!q || q->paso() != bd_publica::Paso::fila)
    return "";
  const auto v = q->texto(0);
  return v ? std::string(*v) : "";
}

// One row of the table. The defaults stand for a forced refresh with version 1 installed and
// version 2 offered correctly, so a row names only what differs from that.
struct Caso {
  const char* que;
  std::function<void(Publicacion&)> cambiar = [](Publicacion&) {};
  bool forzar = true;
  std::int64_t comprobado_hace = 100'000;
  bool bd_previa = true;
  // Three outcomes: true when a file was installed, false when a source answered but nothing was
  // installed, and nothing when no source answered.
  std::optional<bool> resultado = true;
  std::string linea{};  // after "[bd_publica] "; a trailing "*" matches any rest
  std::string version = "2";  // meta.version of the installed file afterwards
  // Rows with a refused publication expect ahora - 1500. Checks fall due at 1,800 s, so a refusal
  // is tried again after 300 s rather than a full interval.
  std::optional<std::int64_t> comprobado = ahora;  // nothing: unchanged
  std::vector<std::string> pedidas{};  // requests that must have been made
  std::vector<std::string> no_pedidas{};
  std::string donde = "sitio";  // where the manifest is: sitio, repo, remota, ninguno
  std::string archivo_en = "ambos";  // where the file is: ambos, repo, remota
};

TEST_F(RefrescoBd, CadaCasoDejaSuEstadoSuLineaYLaBdQueToca) {
  const auto manifest_sitio = sitio + "bd/manifest.json";
  const auto archivo_sitio = sitio + "bd/CorvalenZidiVur-2.db";
  const auto archivo_repo = repo + "bd/CorvalenZidiVur-2.db";
  const auto buena = bd_version(t.ruta(), "'2'");
  // A valid database padded with zero bytes up to the exact limit. Digest and size are taken from
  // the padded body, so the row tests the largest size that is still accepted.
  const auto enorme = [&] {
    auto b = buena;
    b.resize(bd_publica::tamano_maximo_bd, '\0');
    return b;
  }();
  const std::string sin_firma = "manifest sin firma de Corvalen", no_valido = "manifest no válido";
  const std::string no_coincide = "la BD descargada no coincide con el manifest";
  // The lambdas that capture by reference use locals of this test and the plain port, all of which
  // outlive the table. In the wrong-length row both addresses must be asked: the first body fails
  // the check, the second is the same and fails too, and only then is the line written.
  const std::vector<Caso> casos = {
      {.que = "1,799 s after a check: nothing fetched", .forzar = false, .comprobado_hace = 1799,
       .resultado = false, .version = "1", .comprobado = std::nullopt, .no_pedidas = {manifest_sitio}},
      {.que = "1,800 s: the manifest is fetched", .forzar = false, .comprobado_hace = 1800,
       .pedidas = {manifest_sitio, archivo_sitio}, .no_pedidas = {archivo_repo}},
      {.que = "a missing file is fetched even when not due and not newer",
       .cambiar = [](Publicacion& p) { p.version = 1; }, .forzar = false, .comprobado_hace = 5, .bd_previa = false},
      {.que = "equal version: no download", .cambiar = [](Publicacion& p) { p.version = 1; }, .resultado = false,
       .version = "1", .no_pedidas = {archivo_sitio}},
      {.que = "upper-case digest", .cambiar = [](Publicacion& p) { p.mayusculas = true; }},
      {.que = "no firma", .cambiar = [](Publicacion& p) { p.firma = Firma::ninguna; }, .resultado = false,
       .linea = sin_firma, .version = "1", .comprobado = ahora - 1500, .no_pedidas = {archivo_sitio}},
      {.que = "legacy Ed signature", .cambiar = [](Publicacion& p) { p.firma = Firma::antigua; },
       .resultado = false, .linea = sin_firma, .version = "1", .comprobado = ahora - 1500},
      {.que = "another key", .cambiar = [](Publicacion& p) { p.firma = Firma::otra_clave; }, .resultado = false,
       .linea = sin_firma, .version = "1", .comprobado = ahora - 1500},
      {.que = "edited trusted comment", .cambiar = [](Publicacion& p) { p.firma = Firma::comentario_editado; },
       .resultado = false, .linea = sin_firma, .version = "1", .comprobado = ahora - 1500},
      {.que = "size of exactly 64 MiB", .cambiar = [&](Publicacion& p) { p.cuerpo = enorme; }},
      {.que = "size of 64 MiB + 1", .cambiar = [](Publicacion& p) { p.size = bd_publica::tamano_maximo_bd + 1; },
       .resultado = false, .linea = no_valido, .version = "1", .comprobado = ahora - 1500,
       .no_pedidas = {archivo_sitio}},
      {.que = "right digest, wrong length: the next address, then the failure",
       .cambiar = [](Publicacion& p) { p.size = p.cuerpo.size() + 1; }, .resultado = false, .linea = no_coincide,
       .version = "1", .comprobado = ahora - 1500, .pedidas = {archivo_sitio, archivo_repo}},
      {.que = "not SQLite", .cambiar = [](Publicacion& p) { p.cuerpo = "hola, no soy una base de datos"; },
       .resultado = false, .linea = "BD no válida: *", .version = "1", .comprobado = ahora - 1500},
      {.que = "numeric meta.version", .cambiar = [&](Publicacion& p) { p.cuerpo = bd_version(t.ruta(), "2"); },
       .resultado = false, .linea = "BD no válida: *", .version = "1", .comprobado = ahora - 1500},
      {.que = "a url outside the roots", .cambiar = [](Publicacion& p) { p.url = "https://otro.invalid/bd.db"; },
       .resultado = false, .linea = no_valido, .version = "1", .comprobado = ahora - 1500},
      {.que = "an http url is never contacted",
       .cambiar = [&](Publicacion& p) { p.url = "http://127.0.0.1:" + std::to_string(puerto_plano) + "/bd.db"; },
       .resultado = false, .linea = no_valido, .version = "1", .comprobado = ahora - 1500},
      {.que = "the repository answers when the site does not", .pedidas = {manifest_sitio, archivo_repo},
       .donde = "repo", .archivo_en = "repo"},
      {.que = "the remote address", .cambiar = [](Publicacion& p) { p.url = remota + "CorvalenZidiVur-2.db"; },
       .pedidas = {remota + "manifest.json", remota + "CorvalenZidiVur-2.db"}, .donde = "remota",
       .archivo_en = "remota"},
      {.que = "no source answers", .resultado = std::nullopt, .version = "1", .comprobado = std::nullopt,
       .donde = "ninguno"},
      {.que = "a damaged installed file counts as missing", .cambiar = [](Publicacion& p) { p.version = 1; },
       .forzar = false, .comprobado_hace = 5, .bd_previa = false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    reloj::RelojFalso reloj(reloj::Sistema{std::chrono::seconds{ahora}});
    // Each case starts from an empty folder, so no installed file or state leaks in from the row
    // before.
    fs::remove_all(datos);
    fs::create_directories(datos);
    // The damaged case is recognised by how its que begins, so rewording that text would turn it
    // into a plain missing-file case.
    if (c.bd_previa)
      prueba::escribir(datos / "CorvalenZidiVur.db", bd_version(t.ruta(), "'1'"));
    else if (std::string_view(c.que).starts_with("a damaged"))
      prueba::escribir(datos / "CorvalenZidiVur.db", "basura");
    // Kept as text so that the cases expecting no write can compare the file byte for byte.
    const std::string estado_antes =
        R"({"version":1,"nombre":"BD-0.0.1","comprobado":)" + std::to_string(ahora - c.comprobado_hace) + "}";
    prueba::escribir(datos / "bd_publica.json", estado_antes);
    // Left in place for each case, including those that fetch nothing, since the check further
    // down expects the refresh to remove it whatever the outcome.
    prueba::escribir(datos / "CorvalenZidiVur.db.tmp", "lo que dejó una instalación interrumpida");
    Publicacion pub;
    pub.cuerpo = buena;
    c.cambiar(pub);
    {
      // The block ends before the refresh starts. If the lock were still held, the handlers would
      // wait for it while the refresh waited for their answer.
      std::lock_guard l(mundo.m);
      mundo.pedidas.clear();
      mundo.archivos.clear();
      const auto m = pub.manifest(clave, otra);
      // "ninguno" matches no branch, so every manifest request gets a 404 although the database
      // files are there.
      if (c.donde == "sitio")
        mundo.archivos[manifest_sitio] = m;
      else if (c.donde == "repo")
        mundo.archivos[repo + "bd/manifest.json"] = m;
      else if (c.donde == "remota")
        mundo.archivos[remota + "manifest.json"] = m;
      // The file is served under the last part of the manifest's url, so the same name can be
      // found below each root: ".../bd/CorvalenZidiVur-2.db" gives "CorvalenZidiVur-2.db".
      const auto archivo = pub.url.substr(pub.url.rfind('/') + 1);
      if (c.archivo_en != "repo" && c.archivo_en != "remota")
        mundo.archivos[sitio + "bd/" + archivo] = pub.cuerpo;
      if (c.archivo_en != "remota")
        mundo.archivos[repo + "bd/" + archivo] = pub.cuerpo;
      // Present in every case, which does no harm: the refresh learns of the remote address
      // through the callback below, and that gives one only when donde is "remota".
      mundo.archivos[remota + archivo] = pub.cuerpo;
    }
    bd_publica::VecinosBd v;
    v.direccion_remota_bd = [&] { return c.donde == "remota" ? std::optional(remota) : std::nullopt; };
    testing::internal::CaptureStderr();
    const auto r = bd_publica::refrescar_bd_publica(datos, c.forzar, v);
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, c.resultado);
    if (c.linea.empty()) {
      EXPECT_EQ(err, "");
    } else if (c.linea.ends_with('*')) {
      EXPECT_TRUE(err.starts_with("[bd_publica] " + c.linea.substr(0, c.linea.size() - 1))) << err;
      // The prefix "[bd_publica] " has 13 bytes and the "*" is not printed, so the matched start
      // is c.linea.size() + 12 bytes long. Asking for more than size + 13 demands at least two
      // bytes more: some reason besides the line break.
      EXPECT_GT(err.size(), c.linea.size() + 13) << err;
    } else {
      EXPECT_EQ(err, "[bd_publica] " + c.linea + "\n");
    }
    EXPECT_EQ(instalada(datos), c.version);
    EXPECT_FALSE(fs::exists(datos / "CorvalenZidiVur.db.tmp"));
    const auto estado = bd_publica::leer_estado_bd(datos);
    if (!c.comprobado) {
      EXPECT_EQ(prueba::leer(datos / "bd_publica.json"), estado_antes) << "the state file is untouched";
    } else {
      EXPECT_EQ(estado.comprobado, static_cast<std::uint64_t>(*c.comprobado));
      // An empty resultado compares unequal to true. When nothing was installed, the state keeps
      // the old version and name even if the check time moved.
      const bool nueva = c.resultado == true;
      // The state takes its version from the manifest, not from the database. In the missing-file
      // row the manifest says 1 while the body says '2', so the state ends at 1 and instalada
      // gives "2".
      EXPECT_EQ(estado.version, nueva ? pub.version : 1);
      EXPECT_EQ(estado.nombre, nueva ? "BD-1.2.3" : "BD-0.0.1");
    }
    for (const auto& u : c.pedidas)
      EXPECT_TRUE(mundo.pedida(u)) << u;
    for (const auto& u : c.no_pedidas)
      EXPECT_FALSE(mundo.pedida(u)) << u;
    // Taken only after the loops above, because pedida locks the same mutex and would deadlock.
    std::lock_guard l(mundo.m);
    for (const auto& u : mundo.pedidas)
      EXPECT_TRUE(u.starts_with("https://")) << "an http address was contacted: " << u;
  }
}

TEST_F(RefrescoBd, UnSitioHttpNuncaSeContactaYUnNombreRaroSeGuardaVacio) {
  reloj::RelojFalso reloj(reloj::Sistema{std::chrono::seconds{ahora}});
  // Replaces the fixture's https site with the plain server for this test, so the repository is
  // the source left to answer.
  prueba::Variable http_sitio("ZIDIVUR_DIR_DESCARGAS", "http://127.0.0.1:" + std::to_string(puerto_plano));
  Publicacion pub;
  pub.cuerpo = bd_version(t.ruta(), "'2'");
  pub.url = repo + "bd/x.db";
  // Two number groups instead of three: the refresh still succeeds, but the name is stored as "".
  pub.nombre = "BD-1.2";
  mundo.archivos[repo + "bd/manifest.json"] = pub.manifest(clave, otra);
  mundo.archivos[repo + "bd/x.db"] = pub.cuerpo;
  // The plain server could answer this request, so a contact would show up in pedidas as an http
  // address.
  mundo.archivos["http://127.0.0.1:" + std::to_string(puerto_plano) + "/bd/manifest.json"] = "{}";
  // datos does not exist yet at this point, so the refresh also has to create the folder.
  EXPECT_EQ(bd_publica::refrescar_bd_publica(datos, true, {}), true);
  EXPECT_EQ(instalada(datos), "2");
  EXPECT_EQ(prueba::leer(datos / "bd_publica.json"), R"({"version":2,"nombre":"","comprobado":1700000000})")
      << "compact, keys in their order";
  // With no stored name, the version is shown padded to three digits: 2 becomes "v002".
  EXPECT_EQ(bd_publica::nombre_bd_publica(datos), "v002");
  std::lock_guard l(mundo.m);
  for (const auto& u : mundo.pedidas)
    EXPECT_TRUE(u.starts_with("https://")) << u;
}


// The world of the thread and command tests: version 1 installed and checked a minute ago, version 2 offered.
class HiloBd : public RefrescoBd {
 protected:
  // The state says 60 s since the last check, well under 1,800, so a step that is not forced finds
  // nothing due. The loaded rules are shared by the whole process and are cleared here and in
  // TearDown, so no test sees those of another.
  void SetUp() override {
    RefrescoBd::SetUp();
    fs::create_directories(datos);
    prueba::escribir(datos / "CorvalenZidiVur.db", bd_version(t.ruta(), "'1'"));
    prueba::escribir(datos / "bd_publica.json", R"({"version":1,"nombre":"","comprobado":)" +
                                                    std::to_string(ahora - 60) + "}");
    pub.cuerpo = bd_version(t.ruta(), "'2'");
    mundo.archivos[sitio + "bd/manifest.json"] = pub.manifest(clave, otra);
    mundo.archivos[sitio + "bd/CorvalenZidiVur-2.db"] = pub.cuerpo;
    bd_publica::reglas_bd().cambiar(std::nullopt);
  }
  void TearDown() override {
    bd_publica::reglas_bd().cambiar(std::nullopt);
    RefrescoBd::TearDown();
  }
  // Only the manifest's version changes; the body still holds meta.version '2'. After offering 3,
  // look at the state's version, because instalada goes on giving "2".
  void ofrecer_version(std::int64_t v) {
    pub.version = v;
    std::lock_guard l(mundo.m);
    mundo.archivos[sitio + "bd/manifest.json"] = pub.manifest(clave, otra);
  }
  std::size_t pedidas() {
    std::lock_guard l(mundo.m);
    return mundo.pedidas.size();
  }
  // Built with the fixture, before SetUp runs, and never moved forward, so a check made during a
  // test stays fresh.
  reloj::RelojFalso reloj{reloj::Sistema{std::chrono::seconds{ahora}}};
  Publicacion pub;
};

TEST_F(HiloBd, NoCompruebaNiRecargaMientrasHayJuegoOLaboratorio) {
  bool juego = true, lab = false;
  bd_publica::VecinosBd v;
  v.juego_en_marcha = [&] { return juego; };
  v.lab_en_curso = [&] { return lab; };
  bool forzar = true;
  paso_bd_publica(datos, v, forzar);
  juego = false;
  lab = true;
  paso_bd_publica(datos, v, forzar);
  // Both blocked steps were forced and still sent nothing. forzar must survive them, or the
  // pending check would be lost once the game or lab run ended.
  EXPECT_EQ(pedidas(), 0u);
  EXPECT_TRUE(forzar);
  EXPECT_FALSE(bd_publica::hay_reglas_bd());
  // A lab run that starts during the download: the file is installed, the rules wait for the next load.
  int preguntas = 0;
  // The first question gets 1 > 1, false, so the download goes ahead; from the second on the
  // answer is true, which holds back the reload.
  v.lab_en_curso = [&] { return ++preguntas > 1; };
  paso_bd_publica(datos, v, forzar);
  EXPECT_EQ(instalada(datos), "2");
  EXPECT_FALSE(bd_publica::hay_reglas_bd());
  EXPECT_FALSE(forzar) << "a source answered";
  // Idle: version 3 is installed and loaded; the next tick is not forced and not due.
  ofrecer_version(3);
  lab = false;
  v.lab_en_curso = [&] { return lab; };
  forzar = true;
  paso_bd_publica(datos, v, forzar);
  EXPECT_TRUE(bd_publica::hay_reglas_bd());
  EXPECT_EQ(bd_publica::leer_estado_bd(datos).version, 3);
  // The step before cleared forzar and stamped the check with the frozen time, so this one must
  // add no request.
  const auto antes = pedidas();
  paso_bd_publica(datos, v, forzar);
  EXPECT_EQ(pedidas(), antes);
}

TEST_F(HiloBd, SinFuenteQueRespondaCadaPasoSigueForzado) {
  mundo.archivos.clear();
  bool forzar = true;
  paso_bd_publica(datos, {}, forzar);
  paso_bd_publica(datos, {}, forzar);
  EXPECT_TRUE(forzar);
  // Two steps, each asking the site and the repository for a manifest, make 4. No remote address
  // is configured, and the 404 answers count as requests.
  EXPECT_EQ(pedidas(), 4u) << "both manifest sources, at every tick";
}

TEST_F(HiloBd, TestBdPublicaRecargaSiempreYNovedadesSoloTrasUnArchivoNuevo) {
  // The same version as the installed one, so nothing is downloaded and the name comes from the
  // version number, "v001".
  ofrecer_version(1);
  auto r = tarea_test_bd_publica(datos, {});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(json::compacto(*r), R"({"nombre":"v001","cambiada":false})");
  EXPECT_TRUE(bd_publica::hay_reglas_bd()) << "reloaded although nothing changed";

  // Cleared so that the check below shows whether this call loads rules, not what the previous one
  // left.
  bd_publica::reglas_bd().cambiar(std::nullopt);
  auto n = tarea_novedades_bd(datos, {});
  // Compares with a value of false, meaning a source answered and had nothing new. That differs
  // from the empty bd expected further down, when no source answers.
  EXPECT_EQ(n.bd, false);
  EXPECT_EQ(n.bd_nombre, "v001");
  EXPECT_FALSE(bd_publica::hay_reglas_bd()) << "no reload without a new file";

  ofrecer_version(2);
  n = tarea_novedades_bd(datos, {});
  EXPECT_EQ(n.bd, true);
  EXPECT_EQ(n.bd_nombre, "BD-1.2.3");
  EXPECT_TRUE(bd_publica::hay_reglas_bd());

  ofrecer_version(3);
  r = tarea_test_bd_publica(datos, {});
  ASSERT_TRUE(r);
  EXPECT_EQ(json::compacto(*r), R"({"nombre":"BD-1.2.3","cambiada":true})");

  mundo.archivos.clear();
  n = tarea_novedades_bd(datos, {});
  EXPECT_FALSE(n.bd) << "no source answered";
  EXPECT_EQ(n.bd_nombre, "BD-1.2.3");

  // Without a data folder the news task gives empty values, while the test command reports an
  // error.
  n = tarea_novedades_bd(std::nullopt, {});
  EXPECT_FALSE(n.bd);
  EXPECT_EQ(n.bd_nombre, "");
  EXPECT_FALSE(tarea_test_bd_publica(std::nullopt, {}));
}

TEST_F(HiloBd, TestBdPublicaFallaSiNoPuedeGuardarElEstado) {
  // A state file that cannot be read nor moved aside is never written over.
  fs::remove(datos / "bd_publica.json");
  // A directory with something inside it stands where the state file should be, so it cannot be
  // read as a file, and the injected EACCES stops it from being renamed away.
  fs::create_directories(datos / "bd_publica.json" / "ocupado");
  disco::instalar_decorador({.averias = {{disco::Llamada::renombrar, 1, EACCES, "bd_publica.json"}}});
  testing::internal::CaptureStderr();
  const auto r = tarea_test_bd_publica(datos, {});
  const auto err = testing::internal::GetCapturedStderr();
  // Removed before the assertions, because a failing ASSERT leaves the function at once and the
  // injected fault would stay active for later tests.
  disco::quitar_decorador();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No se pudieron guardar los cambios en el disco.");
  EXPECT_NE(err.find("[bd_publica] no se pudo guardar bd_publica.json"), std::string::npos) << err;
}

}  // namespace
}  // namespace zidivur::ubicaciones
