#include "nube/acceso/acceso.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "dobles/doble_nube.h"
#include "general/configuracion_nube.h"
#include "nube/acceso/comandos.h"
#include "nube/estado.h"
#include "nube/vuelta.h"
#include "nucleo/json.h"
#include "nucleo/reloj.h"
#include "ubicaciones/eventos.h"

namespace zidivur::nube {
namespace {

namespace fs = std::filesystem;
namespace doble = prueba::nube;
using namespace std::chrono_literals;

doble::Proveedor como_doble(Proveedor p) {
  switch (p) {
    case Proveedor::onedrive: return doble::Proveedor::onedrive;
    case Proveedor::google: return doble::Proveedor::google;
    case Proveedor::dropbox: return doble::Proveedor::dropbox;
  }
  return doble::Proveedor::onedrive;
}

// One GET to 127.0.0.1:puerto as a browser sends it; the whole answer, read until the listener closes.
std::string pedir_local(std::uint16_t puerto, const std::string& destino) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_port = htons(puerto);
  dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string respuesta;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) == 0) {
    const auto peticion = "GET " + destino + " HTTP/1.1\r\nHost: localhost:" + std::to_string(puerto) + "\r\n\r\n";
    (void)!::send(fd, peticion.data(), peticion.size(), MSG_NOSIGNAL);
    char b[4096];
    // recv gives 0 once the listener has closed its end, and that ends the loop. A listener that
    // kept the connection open would hold the browser's thread here, and with it the join in
    // terminar.
    for (ssize_t n; (n = ::recv(fd, b, sizeof b, 0)) > 0;) respuesta.append(b, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return respuesta;
}

sockaddr_in direccion_local(std::uint16_t puerto) {
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_port = htons(puerto);
  dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return dir;
}

// A socket bound to 127.0.0.1:puerto (-1 when the port is taken), willing to share it with TIME_WAIT.
int socket_local(std::uint16_t puerto) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The option has to be set before bind. Under Linux it lets a port in TIME_WAIT be bound again,
  // while a port with a listening socket is still refused.
  const int si = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &si, sizeof si);
  const auto dir = direccion_local(puerto);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&dir), sizeof dir) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Plays the user's browser: the provider's page (the stand-in's), then the site icon, then the redirect,
// which `cambiar` may first turn into a forged or damaged one.
class Navegador {
 public:
  explicit Navegador(doble::DobleNube& d, std::function<std::string(std::string)> cambiar = {})
      : d_(d), cambiar_(std::move(cambiar)) {
    fijar_abridor_navegador([this](const std::string& url) {
      direccion = url;
      // The visit runs on its own thread, so the opener can return at once and the sign-in can go
      // on to answer the requests. One object serves one sign-in at a time: a second opening
      // before terminar would assign over a joinable thread, which ends the program.
      hilo_ = std::thread([this, url] {
        const auto r = d_.autorizar(url);
        if (!r) {
          error = r.error();
          return;
        }
        redireccion = cambiar_ ? cambiar_(*r) : *r;
        const std::string prefijo = "http://localhost:";
        if (!redireccion.starts_with(prefijo)) return;
        const auto fin_puerto = redireccion.find_first_not_of("0123456789", prefijo.size());
        const auto puerto = static_cast<std::uint16_t>(std::stoi(redireccion.substr(prefijo.size())));
        auto destino = redireccion.substr(fin_puerto);
        // A redirect without a path, as in localhost:40001?code=x, leaves ?code=x here. A request
        // line needs a path, so it becomes /?code=x.
        if (!destino.starts_with("/")) destino = "/" + destino;
        icono = pedir_local(puerto, "/favicon.ico");
        vuelta = pedir_local(puerto, destino);
        if (despues) despues();
      });
      return Resultado<void>{};
    });
  }
  // Joins before the opener is removed and before the members go, since the thread writes to them;
  // a std::thread destroyed while joinable would end the program.
  ~Navegador() {
    terminar();
    fijar_abridor_navegador({});
  }
  // After the join the texts below can be read without a lock. It does nothing when no thread was
  // started or it was joined before, so the destructor can call it again.
  void terminar() {
    if (hilo_.joinable()) hilo_.join();
  }

  // Set it before the sign-in starts, because the browser's thread reads it without a lock.
  std::function<void()> despues;  // on the browser's thread, after the redirect was answered
  std::string direccion, redireccion, icono, vuelta, error;

 private:
  doble::DobleNube& d_;
  std::function<std::string(std::string)> cambiar_;
  std::thread hilo_;
};

// The address without the query field of that name.
std::string quitar_campo(const std::string& url, const std::string& campo) {
  // Taking state out of localhost:40001?code=a&state=b gives localhost:40001?code=a. The address
  // must contain a ?, which splits the fixed part from the fields.
  const auto q = url.find('?');
  std::string resto = url.substr(q + 1), salida = url.substr(0, q + 1);
  bool primero = true;
  while (!resto.empty()) {
    const auto fin = resto.find('&');
    const auto par = resto.substr(0, fin);
    resto = fin == std::string::npos ? "" : resto.substr(fin + 1);
    // The whole name up to the = is compared, so xcode is not taken for code. A field without = is
    // compared entire, as find then gives npos.
    if (par.substr(0, par.find('=')) == campo) continue;
    salida += (primero ? "" : "&") + par;
    primero = false;
  }
  return salida;
}

// Gives each test an empty cloud state, its own data folder and known client ids, and records the
// events sent to the page. gtest builds a new object per test, so the folder and the event list
// start empty, but a loop inside one test has to clear them between its rounds.
class InicioSesion : public testing::Test {
 protected:
  static void SetUpTestSuite() { autoridad = new doble::Autoridad(); }
  static void TearDownTestSuite() { delete autoridad; }
  void SetUp() override {
    olvidar_estado_nube();
    ubicaciones::fijar_emisor([this](std::string_view nombre, const json::Valor& datos) {
      std::lock_guard l(m_);
      eventos_.emplace_back(std::string(nombre), datos);
    });
  }
  void TearDown() override {
    // The emitter holds this fixture's address, so it is taken out before the object goes. An
    // opener left by a test may hold references to that test's locals.
    ubicaciones::fijar_emisor({});
    fijar_abridor_navegador({});
    olvidar_estado_nube();
  }
  std::vector<std::pair<std::string, json::Valor>> eventos() {
    std::lock_guard l(m_);
    return eventos_;
  }
  std::unique_ptr<doble::DobleNube> doble_de(Proveedor p) {
    auto d = std::make_unique<doble::DobleNube>(como_doble(p), *autoridad);
    d->fijar_cliente(p == Proveedor::google ? "id-google" : p == Proveedor::onedrive ? "id-onedrive" : "id-dropbox",
                     p == Proveedor::google ? "secreto-google" : "");
    return d;
  }
  std::optional<json::Valor> config_nube() const {
    const auto ruta = t_ / "com.corvalen.zidivur" / "configuracion_nube.json";
    if (!fs::exists(ruta)) return std::nullopt;
    return json::parsear(prueba::leer(ruta)).value();
  }

  static inline doble::Autoridad* autoridad = nullptr;
  // Must stay above datos_, whose initialiser reads its path: members are built in the order they
  // are declared and destroyed in the reverse.
  prueba::CarpetaTemporal t_;
  prueba::Variable datos_{"XDG_DATA_HOME", t_.ruta().string()};
  prueba::Variable id_google_{"ZIDIVUR_NUBE_GOOGLE_ID", "id-google"};
  prueba::Variable secreto_google_{"ZIDIVUR_NUBE_GOOGLE_SECRETO", "secreto-google"};
  prueba::Variable id_onedrive_{"ZIDIVUR_NUBE_ONEDRIVE_ID", "id-onedrive"};
  prueba::Variable id_dropbox_{"ZIDIVUR_NUBE_DROPBOX_ID", "id-dropbox"};
  std::mutex m_;
  std::vector<std::pair<std::string, json::Valor>> eventos_;
};

TEST(Pkce, VerificadorEstadoYDesafio) {
  // RFC 7636, appendix B.
  EXPECT_EQ(desafio_pkce("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // Base64url without padding gives one character per 6 bits, rounded up: 64 bytes are 512 bits,
  // so 86 characters; 16 bytes are 128 bits, so 22. The alphabet checked below has no =, so
  // padding would fail too.
  for (const auto [n, largo] : {std::pair{64u, 86u}, std::pair{16u, 22u}}) {
    const auto a = base64url_aleatorio(n), b = base64url_aleatorio(n);
    EXPECT_EQ(a.size(), largo);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), std::string::npos);
  }
}

TEST(DireccionDeAutorizacion, CamposEnOrdenYRedireccionPorProveedor) {
  struct Caso {
    Proveedor p;
    std::uint16_t puerto;
    const char* esperada;
  };
  // The client id c+1 must come out as c%2B1, since a bare + stands for a space, which is how the
  // scopes of OneDrive and Dropbox are joined. Dropbox's redirect ends in a slash (%2F); the other
  // two have none.
  const Caso casos[] = {
      {Proveedor::onedrive, 40001,
       "https://login.microsoftonline.com/common/oauth2/v2.0/authorize?client_id=c%2B1&scope=offline_access+User.Read+"
       "Files.ReadWrite.AppFolder&response_mode=query&prompt=select_account&response_type=code&redirect_uri=http%3A%2F"
       "%2Flocalhost%3A40001&state=E&code_challenge=D&code_challenge_method=S256"},
      {Proveedor::google, 40002,
       "https://accounts.google.com/o/oauth2/v2/auth?client_id=c%2B1&scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2F"
       "drive.file&access_type=offline&prompt=consent&response_type=code&redirect_uri=http%3A%2F%2Flocalhost%3A40002"
       "&state=E&code_challenge=D&code_challenge_method=S256"},
      {Proveedor::dropbox, 47651,
       "https://www.dropbox.com/oauth2/authorize?client_id=c%2B1&token_access_type=offline&scope=account_info.read+"
       "files.metadata.read+files.content.read+files.content.write&response_type=code&redirect_uri=http%3A%2F%2F"
       "localhost%3A47651%2F&state=E&code_challenge=D&code_challenge_method=S256"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(nombre_de_proveedor(c.p));
    EXPECT_EQ(direccion_de_autorizacion(c.p, "c+1", redireccion_de(c.p, c.puerto), "E", "D"), c.esperada);
  }
}

TEST_F(InicioSesion, CadaProveedorGuardaElTokenYAvisa) {
  struct Caso {
    Proveedor p;
    const char *cuenta, *espacio;
    Cuenta esperada;
  };
  // Dropbox's email is a number here and not a text, so the account takes the display name
  // instead: Ana D, 10 used of 2000.
  const Caso casos[] = {
      // No "mail": the principal name; a negative or fractional number counts as 0.
      {Proveedor::onedrive, R"({"displayName":"Ana","userPrincipalName":"ana@contoso.com"})",
       R"({"quota":{"used":1234,"total":-1}})", {"ana@contoso.com", 1234, 0}},
      // No storage limit: total 0; usage as a decimal text with its "+".
      {Proveedor::google, R"({"user":{"displayName":"Ana","emailAddress":"ana@gmail.com"},"storageQuota":{"usage":"+77"}})",
       "{}", {"ana@gmail.com", 77, 0}},
      {Proveedor::dropbox, R"({"email":5,"name":{"display_name":"Ana D"}})",
       R"({"used":10,"allocation":{".tag":"individual","allocated":2000}})", {"Ana D", 10, 2000}},
  };
  for (const auto& [p, cuenta, espacio, esperada] : casos) {
    SCOPED_TRACE(nombre_de_proveedor(p));
    // SetUp ran once for the whole test, so each round clears the state, the events and the file
    // itself; otherwise the checks could pass on what the provider before left.
    olvidar_estado_nube();
    eventos_.clear();
    fs::remove(t_ / "com.corvalen.zidivur" / "configuracion_nube.json");
    auto d = doble_de(p);
    d->fijar_cuenta(json::parsear(cuenta).value(), json::parsear(espacio).value());
    doble::Ganchos ganchos(*autoridad, {d.get()});
    Navegador navegador(*d);
    const auto antes = generacion_nube();
    nube_cancelar_conectar();  // left from before: the next sign-in starts afresh
    // What the sign-in writes to stderr is held back and searched for secrets below. The capture
    // is closed before the first assertion, so an early return cannot leave it open.
    testing::internal::CaptureStderr();
    const auto r = nube_conectar(std::string(nombre_de_proveedor(p)));
    navegador.terminar();
    const auto registro = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r) << r.error() << navegador.error;

    EXPECT_TRUE(navegador.icono.starts_with("HTTP/1.1 404 Not Found\r\n")) << navegador.icono;
    EXPECT_TRUE(navegador.vuelta.starts_with("HTTP/1.1 200 OK\r\n")) << navegador.vuelta;
    EXPECT_NE(navegador.vuelta.find(std::string(nombre_visible(p)) + " conectado</h2>"), std::string::npos);
    if (p == Proveedor::dropbox)
      EXPECT_NE(navegador.direccion.find("redirect_uri=http%3A%2F%2Flocalhost%3A47651%2F&"), std::string::npos);
    else
      EXPECT_NE(navegador.direccion.find("redirect_uri=http%3A%2F%2Flocalhost%3A"), std::string::npos);

    const auto local = leer_estado_nube();
    ASSERT_TRUE(local.token);
    ASSERT_EQ(d->tokens_emitidos().size(), 1u);
    EXPECT_EQ(local.token->acceso, d->tokens_emitidos().back());
    EXPECT_EQ(local.token->proveedor, p);
    EXPECT_EQ(local.cuenta, std::optional<Cuenta>(esperada));
    EXPECT_EQ(generacion_nube(), antes + 1);
    const auto config = config_nube();
    ASSERT_TRUE(config);
    EXPECT_EQ(*config, json::parsear(R"({"pendiente":true,"base_comun":null,"base_sistema":null})").value());
    ASSERT_EQ(eventos().size(), 1u);
    EXPECT_EQ(eventos()[0].first, "nube");
    EXPECT_EQ(eventos()[0].second, json::parsear(R"({"conectada":true})").value());

    const auto codigo = leer_consulta(navegador.redireccion.substr(navegador.redireccion.find('?') + 1)).at("code");
    // An empty text is skipped because find gives 0 for it, which would count as a secret found in
    // the log.
    for (const auto& secreto : {local.token->acceso, local.token->renovar, codigo})
      if (!secreto.empty()) EXPECT_EQ(registro.find(secreto), std::string::npos);
  }
}

TEST_F(InicioSesion, VueltaRechazadaNoGuardaNada) {
  struct Caso {
    const char* nombre;
    std::function<std::string(std::string)> cambiar;
    std::string error, descripcion;
    const char* mensaje;
  };
  // Replaces the state: the real one is dropped and the forged one goes last. The text is captured
  // by copy, since the returned lambda outlives this call.
  const auto con_estado = [](std::string otro) {
    return [otro](std::string url) {
      return quitar_campo(url, "state") + "&state=" + otro;
    };
  };
  const Caso casos[] = {
      {"otro estado", con_estado("otro"), "", "", "La respuesta del inicio de sesión de OneDrive no es válida."},
      {"sin estado", [](std::string url) { return quitar_campo(url, "state"); }, "", "",
       "La respuesta del inicio de sesión de OneDrive no es válida."},
      {"negada", {}, "access_denied", "", "OneDrive no autorizó la conexión: access_denied"},
      {"negada con motivo", {}, "access_denied", "El usuario canceló", "OneDrive no autorizó la conexión: El usuario canceló"},
      {"negada con otro estado", con_estado("otro"), "access_denied", "", "La respuesta del inicio de sesión de OneDrive no es válida."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    olvidar_estado_nube();
    eventos_.clear();
    auto d = doble_de(Proveedor::onedrive);
    if (!c.error.empty()) d->negar_autorizacion(c.error, c.descripcion);
    doble::Ganchos ganchos(*autoridad, {d.get()});
    Navegador navegador(*d, c.cambiar);
    const auto antes = generacion_nube();
    const auto r = iniciar_sesion_nube(Proveedor::onedrive);
    navegador.terminar();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.mensaje);
    EXPECT_TRUE(navegador.vuelta.starts_with("HTTP/1.1 200 OK\r\n")) << navegador.vuelta;
    EXPECT_NE(navegador.vuelta.find("No se pudo conectar OneDrive</h2>"), std::string::npos) << navegador.vuelta;
    EXPECT_EQ(navegador.vuelta.find("conectado"), std::string::npos);
    EXPECT_TRUE(d->tokens_emitidos().empty());
    EXPECT_FALSE(leer_estado_nube().token);
    EXPECT_EQ(generacion_nube(), antes);
    EXPECT_FALSE(config_nube());
    EXPECT_TRUE(eventos().empty());
  }
}

// The exchange went through but the account cannot be read: the token stays, with no account. The settings
// state and the history's cached copy were the old drive's, and they are reset all the same: kept, the new
// drive would never be offered the settings choice and syncing would go on against the old drive's bases. The
// page hears of the new drive.
TEST_F(InicioSesion, CuentaIlegibleDejaElTokenSinCuentaYOlvidaLaNubeAnterior) {
  const char* fallos[] = {"/v1.0/me", "/v1.0/me/drive"};
  for (const char* ruta : fallos) {
    SCOPED_TRACE(ruta);
    olvidar_estado_nube();
    eventos_.clear();
    // What the old drive left: its bases, no choice waiting, and its copy of the play history.
    ASSERT_TRUE(general::guardar_estado_config_nube(
        {.pendiente = false, .base_comun = json::parsear(R"({"archivos":{"chat.json":{"x":1}}})").value(),
         .base_sistema = json::parsear(R"({"archivos":{}})").value()}));
    {
      // The braces give the lock back before the sign-in starts, which has to reset this same
      // copy.
      auto h = general::bloqueo_historial_nube();
      ASSERT_TRUE(h);
      **h = {.copia = json::parsear(R"({"archivos":{}})").value(), .bajado = 1'700'000'000, .subido = 1'700'000'000};
    }
    auto d = doble_de(Proveedor::onedrive);
    d->fallar({.metodo = "GET", .ruta = ruta, .estado = 500, .cuerpo = "caido"});
    doble::Ganchos ganchos(*autoridad, {d.get()});
    Navegador navegador(*d);
    const auto r = iniciar_sesion_nube(Proveedor::onedrive);
    navegador.terminar();
    // The call reports a failure although the token is kept, so a failed result does not mean that
    // nothing is connected.
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("caido"), std::string::npos) << r.error();
    const auto local = leer_estado_nube();
    ASSERT_TRUE(local.token);
    EXPECT_EQ(local.token->acceso, d->tokens_emitidos().back());
    EXPECT_FALSE(local.cuenta);
    EXPECT_EQ(config_nube(), json::parsear(R"({"pendiente":true,"base_comun":null,"base_sistema":null})").value());
    {
      auto h = general::bloqueo_historial_nube();
      ASSERT_TRUE(h);
      EXPECT_FALSE((*h)->copia);
      EXPECT_EQ((*h)->bajado, 0);
      EXPECT_EQ((*h)->subido, 0);
    }
    ASSERT_EQ(eventos().size(), 1u);
    EXPECT_EQ(eventos()[0].first, "nube");
    EXPECT_EQ(eventos()[0].second, json::parsear(R"({"conectada":true})").value());
  }
}

// A field that only ends in "code" is no code: the browser gets a 404 and the wait goes on, here until the
// page cancels it.
TEST_F(InicioSesion, CampoXcodeNoEsUnCodigoYCancelarCorta) {
  auto d = doble_de(Proveedor::dropbox);
  doble::Ganchos ganchos(*autoridad, {d.get()});
  // Turns ?code=x into ?xcode=x. The search has to hit, so the code must be the first field of the
  // redirect.
  Navegador navegador(*d, [](std::string url) {
    return url.replace(url.find("?code="), 6, "?xcode=");
  });
  std::chrono::steady_clock::time_point cancelado;
  // The sign-in is left waiting for 300 ms after the 404, which shows that the 404 did not end it.
  // The time is noted just before the cancel, so the delay measured below includes the call
  // itself.
  navegador.despues = [&] {
    std::this_thread::sleep_for(300ms);
    cancelado = std::chrono::steady_clock::now();
    nube_cancelar_conectar();
  };
  const auto r = iniciar_sesion_nube(Proveedor::dropbox);
  // Taken before the join, so the time the browser's thread needs to end is not counted. That
  // thread writes cancelado, which can be read once terminar has returned.
  const auto fin = std::chrono::steady_clock::now();
  navegador.terminar();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Conexión cancelada.");
  EXPECT_LT(fin - cancelado, 250ms);
  EXPECT_TRUE(navegador.vuelta.starts_with("HTTP/1.1 404 Not Found\r\n")) << navegador.vuelta;
  EXPECT_TRUE(d->tokens_emitidos().empty());
  EXPECT_FALSE(leer_estado_nube().token);
}

TEST_F(InicioSesion, SinRespuestaSeAgotaALosTrescientosSegundos) {
  // The false clock adds up the waits instead of sleeping them, so the 300 seconds pass at once
  // and dormido gives the sum.
  reloj::RelojFalso reloj;
  bool abierto = false;
  fijar_abridor_navegador([&](const std::string&) {
    abierto = true;
    return Resultado<void>{};
  });
  const auto r = iniciar_sesion_nube(Proveedor::google);
  ASSERT_FALSE(r);
  EXPECT_TRUE(abierto);
  EXPECT_EQ(r.error(), "No se completó el inicio de sesión de Google Drive a tiempo. Vuelve a intentarlo.");
  EXPECT_GE(reloj.dormido(), 300s);
  EXPECT_LT(reloj.dormido(), 301s);
}

// Before anything is opened: an unknown provider, a missing registration value, a cancel left from before
// (cleared, so it does not end this sign-in), every fixed port taken.
TEST_F(InicioSesion, FallosAntesDeAbrirElNavegador) {
  int aperturas = 0;
  std::string vista;
  // Fails on purpose after noting the address, so a sign-in that gets this far ends here. The
  // error "sin navegador" therefore shows that the provider, the registration values and the port
  // were accepted.
  fijar_abridor_navegador([&](const std::string& url) {
    ++aperturas;
    vista = url;
    return fallo(std::string("sin navegador"));
  });
  {
    const auto r = nube_conectar("Google");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Nube desconocida");
  }
  {
    // Unset inside these braces only: the rounds on the ports below need the fixture's Dropbox id
    // back.
    prueba::Variable sin_id{"ZIDIVUR_NUBE_DROPBOX_ID", std::nullopt};
    EXPECT_FALSE(nube_conectar("dropbox"));
  }
  EXPECT_EQ(aperturas, 0);

  // A connection the listener closed first lingers in TIME_WAIT on its port: that port is still free.
  if (const int escucha = socket_local(47651); escucha >= 0) {
    ASSERT_EQ(::listen(escucha, 1), 0);
    const int cliente = ::socket(AF_INET, SOCK_STREAM, 0);
    const auto dir = direccion_local(47651);
    // The connection completes through the listener's queue before accept runs, so one thread can
    // play both ends. The accepted end is closed first, which leaves the TIME_WAIT on the
    // listener's port and not on the client's.
    ASSERT_EQ(::connect(cliente, reinterpret_cast<const sockaddr*>(&dir), sizeof dir), 0);
    ::close(::accept(escucha, nullptr, nullptr));
    ::close(escucha);
    ::close(cliente);
  }
  // Ports taken one after another: Dropbox moves to the next, and with all three taken gives up. The ports lie
  // in the range the system hands out to outgoing connections, so while other tests run one of them may be a
  // connection's for a moment: the port expected is the first that binds just before.
  const auto primero_libre = []() -> std::optional<std::uint16_t> {
    // Each port is bound and released at once, so the answer holds just for that moment; the
    // sign-in that follows must reach the same port by itself.
    for (const std::uint16_t puerto : {47651, 47652, 47653})
      if (const int fd = socket_local(puerto); fd >= 0) {
        ::close(fd);
        return puerto;
      }
    return std::nullopt;
  };
  std::vector<int> ocupados;
  // With the three ports free, the rounds expect 47651, 47652 and 47653 in turn, and each round
  // then occupies its port. The loop ends when none of them binds.
  while (const auto puerto = primero_libre()) {
    const auto r = nube_conectar("dropbox");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "sin navegador");
    EXPECT_NE(vista.find("localhost%3A" + std::to_string(*puerto) + "%2F&"), std::string::npos) << vista;
    const int fd = socket_local(*puerto);
    ASSERT_GE(fd, 0);
    // Listening is what makes the port taken: under Linux, sockets with SO_REUSEADDR can be bound
    // to the same port as long as none of them listens.
    ASSERT_EQ(::listen(fd, 1), 0);
    ocupados.push_back(fd);
  }
  const auto r = nube_conectar("dropbox");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No se pudo preparar el inicio de sesión de Dropbox: los puertos están ocupados.");
  // One opening for each port taken, so the last attempt, with no port left, did not reach the
  // browser.
  EXPECT_EQ(aperturas, static_cast<int>(ocupados.size()));
  for (const int fd : ocupados) ::close(fd);
}

// Through the command table as the page calls them: the cancel answers null and sets the flag, the connect
// rejects a provider text that is not exact before anything starts.
TEST_F(InicioSesion, ComandosDeLaTabla) {
  comandos::olvidar_comandos();
  registrar_comandos();
  int aperturas = 0;
  fijar_abridor_navegador([&](const std::string&) {
    ++aperturas;
    return fallo(std::string("sin navegador"));
  });
  cancelar_inicio().store(false);
  const auto cancelado = prueba::invocar("nube_cancelar_conectar");
  ASSERT_TRUE(cancelado);
  EXPECT_TRUE(cancelado->is_null());
  // exchange reads the flag and clears it in one step, so the cancel is not left behind for a
  // later sign-in.
  EXPECT_TRUE(cancelar_inicio().exchange(false));
  const auto r = prueba::invocar("nube_conectar", json::parsear(R"({"proveedor":"Google"})").value());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Nube desconocida");
  const auto sin_navegador = prueba::invocar("nube_conectar", json::parsear(R"({"proveedor":"google"})").value());
  ASSERT_FALSE(sin_navegador);
  EXPECT_EQ(sin_navegador.error(), "sin navegador");
  // A single opening for two connects: the inexact name was turned down before the browser and the
  // exact one reached it.
  EXPECT_EQ(aperturas, 1);
  comandos::olvidar_comandos();
}

}  // namespace
}  // namespace zidivur::nube
