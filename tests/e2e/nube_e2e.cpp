// Signing in to Dropbox in the real program: the page asks for it, the desktop opens the authorization page in
// the test home's default browser (a script that browses with curl), the Dropbox stand-in plays the provider
// under its real host names and sends the browser back to the program's loopback listener. What is stored, what
// the page hears and what the program's log never shows are checked; so is a cancel while the browser never
// comes back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <regex>
#include <string>

#include "../comun/arbol.h"
#include "../nucleo/temporal.h"
#include "conductor.h"
#include "doble_nube.h"
#include "entorno.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace doble = prueba::nube;

constexpr const char* id_dropbox = "id-dropbox-e2e";
constexpr const char* renovacion = "renovar-e2e-5c1d9a";

// The user's browser, opened by the desktop with the program's environment: it writes down the address it was
// given and, when it comes back, goes through the provider's page (trusting the test authority and reaching
// the stand-in through the program's own HTTP hooks, which it inherits), asks the loopback site for its icon
// as a browser does, then follows the way back. Each step leaves a line in `registro`.
std::string script_navegador(const fs::path& registro, bool vuelve) {
  std::string s = R"sh(#!/bin/sh
registro='@REGISTRO@'
printf 'abre %s\n' "$1" >> "$registro"
[ @VUELVE@ = si ] || exit 0
if [ -z "$ZIDIVUR_HTTP_CA" ] || [ -z "$ZIDIVUR_HTTP_CONECTAR_A" ]; then
  echo 'sin ganchos' >> "$registro"
  exit 1
fi
direccion=$1
set --
antes=$IFS
IFS=,
for e in $ZIDIVUR_HTTP_CONECTAR_A; do set -- "$@" --connect-to "$e"; done
IFS=$antes
pagina=$(curl -sS --noproxy '*' --max-time 30 --cacert "$ZIDIVUR_HTTP_CA" "$@" -o /dev/null \
  -w '%{http_code} %{redirect_url}' "$direccion" 2>> "$registro")
vuelta=${pagina#* }
printf 'proveedor %s\nredirige %s\n' "${pagina%% *}" "$vuelta" >> "$registro"
origen=$(printf '%s' "$vuelta" | sed -E 's#^(http://[^/?]+).*#\1#')
printf 'icono %s\n' "$(curl -s --noproxy '*' --max-time 30 -o /dev/null -w '%{http_code}' "$origen/favicon.ico")" \
  >> "$registro"
printf 'vuelta %s\n' "$(curl -s --noproxy '*' --max-time 30 -w ' %{http_code}' "$vuelta")" >> "$registro"
)sh";
  const auto poner = [&](const std::string& marca, const std::string& valor) {
    s.replace(s.find(marca), marca.size(), valor);
  };
  poner("@REGISTRO@", registro.string());
  poner("@VUELVE@", vuelve ? "si" : "no");
  return s;
}

// The program started by the test with its standard output and error (its whole log) in a file, and WebKit's
// inspector on a free port for the driver to attach to.
struct ProgramaConRegistro {
  int puerto = prueba::puerto_libre();
  prueba::Variable inspector{"WEBKIT_INSPECTOR_SERVER", "127.0.0.1:" + std::to_string(puerto)};
  prueba::Hijo hijo;
  ProgramaConRegistro(const std::string& programa, const fs::path& registro)
      : hijo({"/bin/sh", "-c", "exec \"$0\" > \"$1\" 2>&1", programa, registro.string()}) {}
  json::Valor destino() const { return {{"targetAddress", "127.0.0.1:" + std::to_string(puerto)}}; }
};

// The line of the browser's record that starts with this word, without the word; "" when there is none.
std::string paso(const std::string& visto, const std::string& palabra) {
  const auto inicio = visto.find(palabra + " ");
  if (inicio == std::string::npos || (inicio > 0 && visto[inicio - 1] != '\n'))
    return "";
  const auto desde = inicio + palabra.size() + 1;
  return visto.substr(desde, visto.find('\n', desde) - desde);
}

class NubeE2e : public testing::Test {
 protected:
  void SetUp() override {
    variables = prueba::entorno_del_programa(casa.ruta(), "en_US.UTF-8");
    prueba::terminar_programas(programa);
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    prueba::escribir(datos / "general.json", R"({"bandeja": false})");
    dropbox.fijar_cliente(id_dropbox);
    dropbox.fijar_renovacion(renovacion);
    dropbox.fijar_cuenta({{"email", "ana@example.com"}, {"name", {{"display_name", "Ana D"}}}},
                         {{"used", 123456}, {"allocation", {{".tag", "individual"}, {"allocated", 2147483648LL}}}});
  }
  void TearDown() override { prueba::terminar_programas(programa); }

  // The program with the browser installed, its page up and the driver's scripts given time for a sign-in.
  void arrancar(bool vuelve) {
    prueba::instalar_navegador(casa.ruta(), script_navegador(navegador, vuelve), {"https", "http"});
    programa_ = std::make_unique<ProgramaConRegistro>(programa, registro);
    ASSERT_TRUE(prueba::esperar_puerto(programa_->puerto));
    ASSERT_TRUE(c.abrir_sesion(programa_->destino()));
    ASSERT_FALSE(prueba::PaginaPrincipal(c).version().empty());
    c.limite_scripts(120s);
  }

  prueba::CarpetaTemporal casa;
  doble::Autoridad ca;
  doble::DobleNube dropbox{doble::Proveedor::dropbox, ca};
  doble::Ganchos ganchos{ca, {&dropbox}};
  prueba::Variable id{"ZIDIVUR_NUBE_DROPBOX_ID", id_dropbox};
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const std::string programa = ZIDIVUR_PROGRAMA;
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  const fs::path navegador = casa / "navegador.txt";
  const fs::path registro = casa / "programa.log";
  std::unique_ptr<ProgramaConRegistro> programa_;
  prueba::Conductor c;
};

TEST_F(NubeE2e, ConectarDropboxEnElNavegadorGuardaElTokenYLaCuenta) {
  ASSERT_NO_FATAL_FAILURE(arrancar(true));
  prueba::PaginaPrincipal pagina(c);
  pagina.escuchar_evento("nube");

  EXPECT_EQ(json::compacto(c.invocar("nube_conectar", {{"proveedor", "dropbox"}})), R"({"ok":true,"v":null})")
      << prueba::leer(navegador);
  EXPECT_NE(pagina.esperar_evento("nube", "d.conectada === true", 10s), "");

  // The browser was given Dropbox's page with the registration of the environment, was sent back to the
  // loopback listener, got a 404 for the icon and the success page for the way back.
  const auto visto = prueba::leer(navegador);
  EXPECT_TRUE(paso(visto, "abre").starts_with("https://www.dropbox.com/oauth2/authorize?client_id=" +
                                              std::string(id_dropbox) + "&"))
      << visto;
  EXPECT_EQ(paso(visto, "proveedor"), "302") << visto;
  // Back to one of the three loopback ports Dropbox's registration names.
  const std::regex de_vuelta(R"(http://localhost:4765[123]/\?code=[^&]+&state=.+)");
  EXPECT_TRUE(std::regex_match(paso(visto, "redirige"), de_vuelta)) << visto;
  EXPECT_EQ(paso(visto, "icono"), "404") << visto;
  const auto vuelta = paso(visto, "vuelta");
  EXPECT_NE(vuelta.find("Dropbox connected"), std::string::npos) << visto;
  EXPECT_TRUE(vuelta.ends_with(" 200")) << visto;

  // "nube.json": the owner's alone, with the token the stand-in issued and the account it answered.
  const auto ruta = datos / "nube.json";
  struct stat st {};
  ASSERT_EQ(::stat(ruta.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto estado = json::parsear(prueba::leer(ruta));
  ASSERT_TRUE(estado);
  const auto emitidos = dropbox.tokens_emitidos();
  ASSERT_EQ(emitidos.size(), 1u);
  const auto token = estado->value("token", json::Valor());
  ASSERT_TRUE(token.is_object()) << prueba::leer(ruta);
  EXPECT_EQ(token.value("proveedor", ""), "dropbox");
  EXPECT_EQ(token.value("acceso", ""), emitidos[0]);
  EXPECT_EQ(token.value("renovar", ""), renovacion);
  EXPECT_EQ(estado->value("cuenta", json::Valor()),
            (json::Valor{{"nombre", "ana@example.com"}, {"usado", 123456}, {"total", 2147483648LL}}));

  // The stand-in issued that token only for the one code it handed out, exchanged with the verifier whose
  // SHA-256 the authorization address carried (it answers 400 to anything else).
  int paginas = 0, canjes = 0;
  for (const auto& p : dropbox.registro()) {
    if (p.anfitrion == "www.dropbox.com" && p.ruta() == "/oauth2/authorize")
      paginas += p.estado == 302 ? 1 : 100;
    if (p.anfitrion == "api.dropboxapi.com" && p.ruta() == "/oauth2/token")
      canjes += p.estado == 200 ? 1 : 100;
  }
  EXPECT_EQ(paginas, 1);
  EXPECT_EQ(canjes, 1);

  // Nothing secret in the program's log: neither token nor the code.
  const auto redirige = paso(visto, "redirige");
  const auto desde = redirige.find("code=") + 5;
  const auto codigo = redirige.substr(desde, redirige.find('&', desde) - desde);
  ASSERT_FALSE(codigo.empty());
  const auto log = prueba::leer(registro);
  for (const auto& secreto : {emitidos[0], std::string(renovacion), codigo})
    EXPECT_EQ(log.find(secreto), std::string::npos) << secreto << " in the log:\n" << log;
}

// A browser that never comes back: the cancel ends the waiting sign-in at once (its own wait would run five
// minutes) with the cancel's message, and nothing is stored.
TEST_F(NubeE2e, CancelarMientrasElNavegadorNoVuelveTerminaLaConexion) {
  ASSERT_NO_FATAL_FAILURE(arrancar(false));
  c.invocar_sin_esperar("nube_conectar", {{"proveedor", "dropbox"}}, "conectar");
  ASSERT_TRUE(prueba::hasta([&] { return !paso(prueba::leer(navegador), "abre").empty(); }, 30s));
  EXPECT_TRUE(c.respuesta_de("conectar", 1s).is_null()) << "the sign-in waits for the browser";

  const auto antes = std::chrono::steady_clock::now();
  EXPECT_EQ(json::compacto(c.invocar("nube_cancelar_conectar", json::Valor::object())), R"({"ok":true,"v":null})");
  const auto r = c.respuesta_de("conectar", 30s);
  const auto tardo = std::chrono::steady_clock::now() - antes;
  EXPECT_EQ(json::compacto(r), R"({"ok":false,"e":"Connection cancelled."})");
  EXPECT_LT(tardo, 5s) << std::chrono::duration_cast<std::chrono::milliseconds>(tardo).count() << " ms";

  const auto ruta = datos / "nube.json";
  if (fs::exists(ruta)) {
    const auto estado = json::parsear(prueba::leer(ruta));
    ASSERT_TRUE(estado);
    EXPECT_TRUE(estado->value("token", json::Valor()).is_null()) << prueba::leer(ruta);
  }
  EXPECT_TRUE(dropbox.tokens_emitidos().empty());
}

}  // namespace
}  // namespace zidivur
