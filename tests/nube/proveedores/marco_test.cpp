// The request frame against the HTTPS stand-ins: renewal inside the margin, the token answers' edge cases,
// refused renewals, one message per failure, the retry after a 401, the registration values and the paths.
#include "nube/proveedores/marco.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "doble_nube.h"
#include "nube/proveedores/dropbox.h"
#include "nube/proveedores/google.h"
#include "nube/proveedores/onedrive.h"
#include "nube/proveedores/tokens.h"
#include "nucleo/reloj.h"

namespace zidivur::nube {
namespace {

namespace doble = prueba::nube;
using namespace std::chrono_literals;

// Expected expiries in the fixture tests are written relative to this value. That works because
// the fixture's fake clock is set to the same second, so a lifetime of 3600 must come out as
// exactly 1'700'003'600.
constexpr std::uint64_t ahora = 1'700'000'000;  // RelojFalso's start

// Sets an environment variable for the test's scope and puts back what was there.
class Variable {
 public:
  // Keeps the name as a bare pointer, so the string behind it must outlive the object; the callers
  // here pass literals or pointers to them. A null value removes the variable, while "" sets it to
  // empty, which is a different state.
  Variable(const char* nombre, const char* valor) : nombre_(nombre) {
    // The old value is copied into a string before the variable changes, because the pointer from
    // getenv may stop being valid after setenv or unsetenv.
    if (const char* v = std::getenv(nombre))
      antes_ = v;
    if (valor)
      setenv(nombre, valor, 1);
    else
      unsetenv(nombre);
  }
  // Nested uses unwind in reverse order: a local Variable over one of the fixture's puts the
  // fixture's value back, and the fixture then puts back what the process had.
  ~Variable() {
    if (antes_)
      setenv(nombre_, antes_->c_str(), 1);
    else
      unsetenv(nombre_);
  }

 private:
  const char* nombre_;
  // Empty when the variable did not exist, so the destructor removes it instead of leaving it set
  // to "".
  std::optional<std::string> antes_;
};

// A provider other than Google or Dropbox falls through to OneDrive, so a new enum value would
// need its own branch here.
doble::Proveedor doble_de(Proveedor p) {
  return p == Proveedor::google ? doble::Proveedor::google
         : p == Proveedor::dropbox ? doble::Proveedor::dropbox
                                   : doble::Proveedor::onedrive;
}

class Marco : public testing::Test {
 protected:
  static void SetUpTestSuite() { autoridad = new doble::Autoridad(); }
  static void TearDownTestSuite() { delete autoridad; }

  // A connection as the slot builds it, whose guardar_token records what it was given.
  ConexionNube conexion(Proveedor p, std::uint64_t caduca, std::string renovar = "renovar-prueba") {
    ConexionNube c;
    c.proveedor = p;
    c.acceso = "token-prueba";
    c.renovar = std::move(renovar);
    c.caduca = caduca;
    // The callback captures the fixture, so a copy of the connection still records into the same
    // guardados, and no copy may be used after the test ends. It answers success, so a renewal
    // never fails here because of saving.
    c.guardar_token = [this](const Token& t) {
      guardados.push_back(t);
      return Resultado<void>{};
    };
    return c;
  }
  // Compares the whole path, not a prefix, so a read of one Drive file is counted only when its id
  // is part of the path given. Requests answered by an injected failure count too.
  static std::size_t pedidas_a(const doble::DobleNube& d, std::string_view ruta) {
    std::size_t n = 0;
    for (const auto& v : d.registro())
      n += v.ruta() == ruta;
    return n;
  }

  static inline doble::Autoridad* autoridad = nullptr;
  reloj::RelojFalso reloj_{reloj::Sistema{std::chrono::seconds{ahora}}};
  Variable google_id_{"ZIDIVUR_NUBE_GOOGLE_ID", "id-google"};
  Variable google_secreto_{"ZIDIVUR_NUBE_GOOGLE_SECRETO", "secreto-google"};
  Variable onedrive_id_{"ZIDIVUR_NUBE_ONEDRIVE_ID", "id-onedrive"};
  Variable dropbox_id_{"ZIDIVUR_NUBE_DROPBOX_ID", "id-dropbox"};
  std::vector<Token> guardados;
};

// Each provider renews at its own token endpoint with its registration values exactly when the token expires
// within 120 s, and the request then carries the new token, which also went to guardar_token.
TEST_F(Marco, RenuevaDentroDelMargenEnElPuntoDeCadaProveedor) {
  struct Caso {
    std::uint64_t caduca;
    bool renueva;
  };
  // The margin is inclusive: with 120 s left the token is renewed, with 121 s it is not. The last
  // two rows are already expired; since the times are unsigned, computing expiry minus now would
  // wrap to a huge lifetime and wrongly skip the renewal.
  const Caso casos[] = {{ahora + 120, true}, {ahora + 121, false}, {0, true}, {ahora - 10, true}};
  const std::pair<Proveedor, const char*> proveedores[] = {{Proveedor::google, "/token"},
                                                           {Proveedor::onedrive, "/common/oauth2/v2.0/token"},
                                                           {Proveedor::dropbox, "/oauth2/token"}};
  for (const auto& [p, punto] : proveedores) {
    doble::DobleNube d(doble_de(p), *autoridad);
    d.fijar_renovacion("renovar-prueba");
    d.fijar_cliente(p == Proveedor::google    ? "id-google"
                    : p == Proveedor::dropbox ? "id-dropbox"
                                              : "id-onedrive",
                    p == Proveedor::google ? "secreto-google" : "");
    doble::Ganchos ganchos(*autoridad, {&d});
    for (const auto& c : casos) {
      SCOPED_TRACE(std::string(nombre_visible(p)) + " caduca " + std::to_string(c.caduca));
      d.limpiar_registro();
      guardados.clear();
      auto con = conexion(p, c.caduca);
      // This request is never sent: autorizar only works on its headers, and the traffic the test
      // counts goes to the token endpoint.
      auto peticion = cliente_nube("GET", "https://ejemplo.invalid/");
      // A stale header in lower case checks that names are matched without regard to case. If
      // autorizar simply appended its own, there would be two headers and the size check below
      // would stop the test.
      peticion.cabeceras = {{"authorization", "Bearer viejo"}};
      ASSERT_TRUE(autorizar(con, peticion));
      ASSERT_EQ(peticion.cabeceras.size(), 1u);
      EXPECT_EQ(peticion.cabeceras[0].first, "Authorization");
      EXPECT_EQ(pedidas_a(d, punto), c.renueva ? 1u : 0u);
      if (c.renueva) {
        ASSERT_EQ(guardados.size(), 1u);
        EXPECT_EQ(guardados[0], (Token{p, d.tokens_emitidos().back(), "renovar-prueba", ahora + 3600}));
        EXPECT_EQ(con.token(), guardados[0]);
        EXPECT_EQ(peticion.cabeceras[0].second, "Bearer " + d.tokens_emitidos().back());
      } else {
        EXPECT_TRUE(guardados.empty());
        EXPECT_EQ(peticion.cabeceras[0].second, "Bearer token-prueba");
      }
    }
  }
}

// What a token answer may leave out or give in another form.
TEST_F(Marco, RespuestasDeTokenIncompletas) {
  struct Caso {
    const char* que;
    bool con_renovacion;
    json::Valor expira;
    std::string renovar_esperado;
    std::uint64_t caduca_esperada;
  };
  // Zero is a real lifetime and gives an expiry of ahora, but a negative, fractional or absent one
  // falls back to 3600 s. In the first row the answer has no refresh token, so the one passed as
  // the last argument is kept.
  const Caso casos[] = {
      {"no refresh token: the old one stays", false, 3600, "renovar-viejo", ahora + 3600},
      {"lifetime as text", true, "3600", "renovar-viejo", ahora + 3600},
      {"lifetime 7200", true, 7200, "renovar-viejo", ahora + 7200},
      {"lifetime 0", true, 0, "renovar-viejo", ahora},
      {"negative lifetime", true, -5, "renovar-viejo", ahora + 3600},
      {"fractional lifetime", true, 1.5, "renovar-viejo", ahora + 3600},
      {"no lifetime", true, nullptr, "renovar-viejo", ahora + 3600},
  };
  doble::DobleNube d(doble::Proveedor::dropbox, *autoridad);
  d.fijar_renovacion("renovar-viejo");
  doble::Ganchos ganchos(*autoridad, {&d});
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    d.fijar_respuesta_token(c.con_renovacion, c.expira);
    auto t = intercambiar_token_nube(Proveedor::dropbox,
                                     {{"grant_type", "refresh_token"}, {"refresh_token", "renovar-viejo"}},
                                     "renovar-viejo");
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->renovar, c.renovar_esperado);
    EXPECT_EQ(t->caduca, c.caduca_esperada);
    EXPECT_EQ(t->acceso, d.tokens_emitidos().back());
  }
  // A token with no lifetime left is renewed by the very next request.
  d.fijar_respuesta_token(true, 0);
  // Expiry 0 forces the first renewal. The token it brings expires at ahora, inside the margin, so
  // the second call renews again.
  auto con = conexion(Proveedor::dropbox, 0, "renovar-viejo");
  auto peticion = cliente_nube("GET", "https://ejemplo.invalid/");
  ASSERT_TRUE(autorizar(con, peticion));
  ASSERT_TRUE(autorizar(con, peticion));
  // Seven exchanges from the table plus the two renewals just made: nine tokens issued.
  EXPECT_EQ(d.tokens_emitidos().size(), std::size(casos) + 2);
}

// A refused renewal asks for a new sign-in and changes nothing; the same statuses for a code are plain errors;
// a token that cannot be renewed at all fails before any request.
TEST_F(Marco, RenovacionRechazadaYCodigoRechazado) {
  doble::DobleNube d(doble::Proveedor::dropbox, *autoridad);
  d.fijar_renovacion("otro");
  doble::Ganchos ganchos(*autoridad, {&d});
  const std::string caducada = "La sesión de Dropbox ha caducado. Vuelve a conectar la cuenta.";
  // Takes the connection by value, so each attempt starts from a fresh one. Besides returning the
  // message, or an empty string on success, it checks for every failure below that the token
  // stayed as it was and no header was added.
  const auto intentar = [&](ConexionNube con) {
    const auto antes = con.token();
    auto peticion = cliente_nube("GET", "https://ejemplo.invalid/");
    auto r = autorizar(con, peticion);
    EXPECT_EQ(con.token(), antes);
    EXPECT_TRUE(peticion.cabeceras.empty());
    return r ? std::string() : r.error();
  };
  EXPECT_EQ(intentar(conexion(Proveedor::dropbox, ahora)), caducada);  // 400 invalid_grant
  d.fallar({.metodo = "POST", .ruta = "/oauth2/token", .estado = 401, .cuerpo = "no"});
  EXPECT_EQ(intentar(conexion(Proveedor::dropbox, ahora)), caducada);
  EXPECT_EQ(pedidas_a(d, "/oauth2/token"), 2u);
  EXPECT_EQ(intentar(conexion(Proveedor::dropbox, ahora, "")), caducada);
  EXPECT_EQ(pedidas_a(d, "/oauth2/token"), 2u);  // no request for a token without a refresh token
  EXPECT_TRUE(guardados.empty());

  // A server error is not a refusal: the session may still be good, so the user gets the plain
  // error and is not told to connect again.
  d.fallar({.metodo = "POST", .ruta = "/oauth2/token", .estado = 500, .cuerpo = "caído"});
  EXPECT_EQ(intentar(conexion(Proveedor::dropbox, ahora)), "Dropbox respondió con un error (HTTP 500): caído");

  const auto codigo = intercambiar_codigo(Proveedor::dropbox, "codigo-falso", "verificador", "http://127.0.0.1:1/");
  ASSERT_FALSE(codigo);
  EXPECT_TRUE(codigo.error().starts_with("Dropbox respondió con un error (HTTP 400): ")) << codigo.error();
  d.fallar({.metodo = "POST", .ruta = "/oauth2/token", .estado = 401, .cuerpo = "no"});
  EXPECT_EQ(intercambiar_codigo(Proveedor::dropbox, "c", "v", "r").error(),
            "Dropbox respondió con un error (HTTP 401): no");

  // A 200 alone is not enough: an access token that is missing, or is a number instead of text,
  // gives the same message.
  d.fallar({.metodo = "POST", .ruta = "/oauth2/token", .estado = 200, .cuerpo = R"({"token_type":"Bearer"})"});
  EXPECT_EQ(intentar(conexion(Proveedor::dropbox, ahora)), "Dropbox no devolvió un token.");
  d.fallar({.metodo = "POST", .ruta = "/oauth2/token", .estado = 200, .cuerpo = R"({"access_token":7})"});
  EXPECT_EQ(intentar(conexion(Proveedor::dropbox, ahora)), "Dropbox no devolvió un token.");
  d.fallar({.metodo = "POST", .ruta = "/oauth2/token", .estado = 200, .cuerpo = "<html>"});
  const auto no_json = intentar(conexion(Proveedor::dropbox, ahora));
  EXPECT_FALSE(no_json.empty());
  EXPECT_EQ(no_json.find("Dropbox"), std::string::npos) << no_json;  // the JSON reader's own text
}

// The exchange sends the caller's fields first, then the registration, as a form with "+" for spaces.
TEST_F(Marco, IntercambioDeCodigoConPkce) {
  doble::DobleNube d(doble::Proveedor::onedrive, *autoridad);
  d.fijar_cliente("id-onedrive");
  doble::Ganchos ganchos(*autoridad, {&d});
  // PKCE allows verifiers of 43 to 128 characters, so 64 is a valid length.
  const std::string verificador(64, 'v');
  const std::string redireccion = "http://localhost:4711";
  const auto vuelta = d.autorizar(
      "https://login.microsoftonline.com/common/oauth2/v2.0/authorize?client_id=id-onedrive&scope=offline_access+"
      "User.Read+Files.ReadWrite.AppFolder&response_mode=query&prompt=select_account&response_type=code&"
      "redirect_uri=http%3A%2F%2Flocalhost%3A4711&state=e&code_challenge=" +
      doble::desafio_pkce(verificador) + "&code_challenge_method=S256");
  ASSERT_TRUE(vuelta) << vuelta.error();
  // The 5 is the length of "code=", which leaves desde at the first character of the code. If no
  // "&" follows, the length becomes huge and substr stops at the end of the string.
  const auto desde = vuelta->find("code=") + 5;
  const auto codigo = vuelta->substr(desde, vuelta->find('&', desde) - desde);
  auto t = intercambiar_codigo(Proveedor::onedrive, codigo, verificador, redireccion);
  ASSERT_TRUE(t) << t.error();
  EXPECT_EQ(*t, (Token{Proveedor::onedrive, d.tokens_emitidos().at(0), "renovar-prueba", ahora + 3600}));
  // The exact body: the fields in order, then the registration, spaces as "+" and reserved bytes escaped.
  const auto cuerpo = "grant_type=authorization_code&code=" + codigo +
                      "&redirect_uri=http%3A%2F%2Flocalhost%3A4711&code_verifier=" + verificador +
                      "&client_id=id-onedrive&scope=offline_access+User.Read+Files.ReadWrite.AppFolder";
  const auto vistas = d.registro();
  // Exactly one request: the sign-in simulated by d.autorizar is not in the log, only the exchange
  // is.
  ASSERT_EQ(vistas.size(), 1u);
  // The log is compared by hash, so any change in field order, escaping or spacing fails here
  // without showing which part differs.
  EXPECT_EQ(vistas[0].sha256, doble::sha256_hex(cuerpo));
  EXPECT_EQ(vistas[0].cabecera("Content-Type"), "application/x-www-form-urlencoded");
}

// A build without a provider's registration cannot sign in to it, and says so before any request.
TEST_F(Marco, SinRegistroNoHayIntercambio) {
  struct Caso {
    Proveedor p;
    const char* variable;
  };
  const Caso casos[] = {{Proveedor::google, "ZIDIVUR_NUBE_GOOGLE_ID"},
                        {Proveedor::google, "ZIDIVUR_NUBE_GOOGLE_SECRETO"},
                        {Proveedor::onedrive, "ZIDIVUR_NUBE_ONEDRIVE_ID"},
                        {Proveedor::dropbox, "ZIDIVUR_NUBE_DROPBOX_ID"}};
  // Google needs both its id and its secret, so it has two rows. Each row first checks that the
  // registration is complete, then blanks one variable; it is restored at the end of the pass, so
  // the next row and the final Google check see all the values again.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.variable);
    doble::DobleNube d(doble_de(c.p), *autoridad);
    doble::Ganchos ganchos(*autoridad, {&d});
    EXPECT_TRUE(registro_de(c.p));
    Variable vacia(c.variable, "");
    const auto mensaje = "Esta versión de ZidiVur no está registrada en " + std::string(nombre_visible(c.p)) +
                         ": no puede conectarse.";
    EXPECT_EQ(registro_de(c.p).error(), mensaje);
    EXPECT_EQ(intercambiar_codigo(c.p, "c", "v", "r").error(), mensaje);
    EXPECT_TRUE(d.registro().empty());
  }
  const auto google = registro_de(Proveedor::google);
  ASSERT_TRUE(google);
  EXPECT_EQ(google->id, "id-google");
  EXPECT_EQ(google->secreto, "secreto-google");
}

TEST(ErrorDeEstado, CadaEstadoDaSuMensaje) {
  const std::string mil(1000, 'x');
  std::string enes;  // 400 two-byte characters
  for (int i = 0; i < 400; ++i)
    enes += "ñ";
  const std::string lleno = "Tu OneDrive está lleno: libera espacio en él para seguir subiendo copias.";
  struct Caso {
    long estado;
    std::string cuerpo;
    std::string mensaje;
    bool rechazado;
  };
  // A full drive is recognised by status 507 alone or by a marker in the body under other
  // statuses, and the markers are case-sensitive. The 401 with "quotaExceeded" shows that message
  // and flag are independent: the text speaks of space, yet the token is still marked as refused.
  // Quotes stop at 300 characters, which for two-byte letters is 600 bytes.
  const Caso casos[] = {
      {507, "cualquiera", lleno, false},
      {507, "", lleno, false},
      {403, R"({"error":{"code":"storageQuotaExceeded"}})", lleno, false},
      {400, "quotaExceeded", lleno, false},
      {409, R"({"error_summary":"path/insufficient_space/"})", lleno, false},
      {500, "insufficientStorage", lleno, false},
      {403, "storagequotaexceeded", "OneDrive respondió con un error (HTTP 403): storagequotaexceeded", false},
      {401, "caducado", "OneDrive respondió con un error (HTTP 401): caducado", true},
      {401, "quotaExceeded", lleno, true},
      {404, "", "OneDrive respondió con un error (HTTP 404): ", false},
      {500, mil, "OneDrive respondió con un error (HTTP 500): " + mil.substr(0, 300), false},
      {503, enes, "OneDrive respondió con un error (HTTP 503): " + enes.substr(0, 600), false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.estado) + " " + c.cuerpo.substr(0, 40));
    // The flag outlives each call, so without this reset a 401 row would make the following rows
    // look refused.
    token_rechazado().store(false);
    EXPECT_EQ(error_de_estado("OneDrive", c.estado, c.cuerpo), c.mensaje);
    EXPECT_EQ(token_rechazado().load(), c.rechazado);
  }
  token_rechazado().store(false);
}

// The quote counts characters and never ends inside one; a stray byte counts as one character.
TEST(ErrorDeEstado, LaCitaNoPartePalabrasUtf8) {
  // With 299 letters in front, the next character is exactly the 300th, which puts the cut right
  // at the multi-byte ones.
  const std::string a299(299, 'a');
  struct Caso {
    std::string texto;
    std::size_t caracteres;
    std::string esperado;
  };
  // In the first row the 300th character is a whole "€", giving 302 bytes; in the second the "a"
  // takes that place and the "€" is dropped entirely. The literal with \xff\xfe is split in two
  // because a hex escape would otherwise swallow the letters "abc" as more digits.
  const Caso casos[] = {
      {a299 + "€€", 300, a299 + "€"},
      {a299 + "a€", 300, a299 + "a"},
      {a299 + "😀x", 300, a299 + "😀"},
      {"\xff\xfe" "abc", 3, "\xff\xfe" "a"},
      {"ab\xe2\x82", 3, "ab\xe2"},  // a character cut short by the end is bytes, one by one
      {"", 300, ""},
      {"ñ", 0, ""},
  };
  for (const auto& c : casos)
    EXPECT_EQ(primeros_caracteres(c.texto, c.caracteres), c.esperado) << c.texto;
}

TEST(Rutas, NombresRemotosEnCadaProveedor) {
  struct Caso {
    std::string nombre, en_carpeta, onedrive, dropbox;
  };
  // Only the OneDrive form is percent-encoded, byte by byte, so "ñ" becomes %C3%B1, while slashes
  // and parentheses stay. An empty name gives the folder itself without a trailing slash, and
  // doubled or final slashes are kept as they come.
  const Caso casos[] = {
      {"", "ZidiVur", "ZidiVur", "/ZidiVur"},
      {"sincronizacion.json", "ZidiVur/sincronizacion.json", "ZidiVur/sincronizacion.json",
       "/ZidiVur/sincronizacion.json"},
      {"Mi juego/copia 1.zip", "ZidiVur/Mi juego/copia 1.zip", "ZidiVur/Mi%20juego/copia%201.zip",
       "/ZidiVur/Mi juego/copia 1.zip"},
      {"Año (2)", "ZidiVur/Año (2)", "ZidiVur/A%C3%B1o%20(2)", "/ZidiVur/Año (2)"},
      {"a//b/", "ZidiVur/a//b/", "ZidiVur/a//b/", "/ZidiVur/a//b/"},
      {"x+y&z?#%:'~._-", "ZidiVur/x+y&z?#%:'~._-", "ZidiVur/x%2By%26z%3F%23%25%3A%27~._-",
       "/ZidiVur/x+y&z?#%:'~._-"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(ruta_en_carpeta(c.nombre), c.en_carpeta);
    EXPECT_EQ(ruta_onedrive(c.nombre), c.onedrive);
    EXPECT_EQ(ruta_dropbox(c.nombre), c.dropbox);
  }
}

// A 401 sets the flag; the caller's retry renews the token and runs once more, never a third time.
TEST_F(Marco, UnRechazoRenuevaYReintentaUnaVez) {
  doble::DobleNube d(doble::Proveedor::google, *autoridad);
  d.fijar_renovacion("renovar-prueba");
  doble::Ganchos ganchos(*autoridad, {&d});
  const auto id = d.crear_objeto_drive("suelto", "root", false, "x");
  const auto version = [&](ConexionNube& c) { return version_drive(c, id); };
  struct Caso {
    int rechazos;
    bool exito;
    std::size_t lecturas, renovaciones;
  };
  // One refusal costs two reads and one renewal. Two refusals cost the same but fail, because the
  // second answer is final.
  const Caso casos[] = {{0, true, 1, 0}, {1, true, 2, 1}, {2, false, 2, 1}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.rechazos);
    d.limpiar_registro();
    for (int i = 0; i < c.rechazos; ++i)
      d.fallar({.metodo = "GET", .ruta = "/drive/v3/files/", .estado = 401, .cuerpo = "rechazado"});
    // The token is far from expiring, so any renewal counted below was caused by the 401 and not
    // by the margin.
    auto con = conexion(Proveedor::google, ahora + 3600);
    const auto r = con_reintento_por_rechazo(con, version);
    EXPECT_EQ(r.has_value(), c.exito);
    if (!r) {
      EXPECT_EQ(r.error(), "Google Drive respondió con un error (HTTP 401): rechazado");
    }
    EXPECT_EQ(pedidas_a(d, "/drive/v3/files/" + id), c.lecturas);
    EXPECT_EQ(pedidas_a(d, "/token"), c.renovaciones);
  }
}

TEST_F(Marco, SinRespuestaNoSePudoConectar) {
  Variable api("ZIDIVUR_DIR_API_GOOGLE", "https://127.0.0.1:9");
  auto con = conexion(Proveedor::google, ahora + 3600);
  const auto r = version_drive(con, "x");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("No se pudo conectar con Google Drive: ")) << r.error();
  // The reason after the prefix comes from the transport and may vary, so the test only requires
  // that there is one.
  EXPECT_GT(r.error().size(), std::string("No se pudo conectar con Google Drive: ").size());
}

}  // namespace
}  // namespace zidivur::nube
