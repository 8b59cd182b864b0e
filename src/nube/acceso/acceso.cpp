#include "nube/acceso/acceso.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "general/configuracion_nube.h"
#include "nube/conexion.h"
#include "nube/acceso/cuenta.h"
#include "nube/estado.h"
#include "nube/proveedores/tokens.h"
#include "nube/vuelta.h"
#include "nucleo/direcciones.h"
#include "nucleo/http.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "plataforma/abridor.h"
#include "ubicaciones/eventos.h"

namespace zidivur::nube {

namespace {

using namespace std::chrono_literals;

constexpr auto turno_de_espera = 120ms;
constexpr auto espera_de_lectura = 5s;

std::mutex m_abridor;
AbridorNavegador abridor_fijado;

std::string con_nombre(std::string_view plantilla, Proveedor p) {
  return texto::rellenar_plantilla(plantilla, {{"nombre", std::string(nombre_visible(p))}});
}

std::string error_del_sistema(int numero) { return std::strerror(numero); }

std::string base64url(const unsigned char* bytes, std::size_t n) {
  std::string salida(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(salida.data(), salida.size(), bytes, n, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  salida.resize(std::strlen(salida.c_str()));
  return salida;
}

// One descriptor, closed on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  int operator*() const { return fd_; }

 private:
  int fd_;
};

// The first port of the list that binds on 127.0.0.1, listening; none when every one is taken.
std::optional<Descriptor> escuchar(const std::vector<std::uint16_t>& puertos) {
  for (const auto puerto : puertos) {
    Descriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (*fd < 0) continue;
    // The browser's connections of the last sign-in linger in TIME_WAIT on a fixed port for a minute after
    // we close them; without this, two quick sign-ins to Dropbox in a row would find its ports "taken".
    // A port some program listens on is still refused.
    const int si = 1;
    ::setsockopt(*fd, SOL_SOCKET, SO_REUSEADDR, &si, sizeof si);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_port = htons(puerto);
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(*fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) continue;
    if (::listen(*fd, 16) != 0) continue;
    return fd;
  }
  return std::nullopt;
}

std::string pagina(std::string_view titulo, std::string_view parrafo) {
  std::string html =
      "<!doctype html><html><head><meta charset='utf-8'><title>Corvalen ZidiVur</title></head><body "
      "style='font-family:Segoe UI,Arial,sans-serif;text-align:center;padding-top:90px;background:#07080f;"
      "color:#e8ecf6'><h2 style='color:#ff9000'>";
  html += titulo;
  html += "</h2><p>";
  html += parrafo;
  html += "</p></body></html>";
  return html;
}

std::string respuesta_http(std::string_view estado, std::string_view cuerpo) {
  std::string r = "HTTP/1.1 ";
  r += estado;
  r += "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
  r += std::to_string(cuerpo.size());
  r += "\r\nConnection: close\r\n\r\n";
  r += cuerpo;
  return r;
}

void escribir_todo(int fd, std::string_view datos) {
  while (!datos.empty()) {
    const auto n = ::send(fd, datos.data(), datos.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the browser went away: nothing to tell it
    datos.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The request's first line, up to and including "\n" (or what came before the browser stopped sending, or
// the first tamano_maximo_linea bytes). The browser has espera_de_lectura in all; the wait is cut in turns
// so that a cancel is not held up by a connection that sends nothing.
std::optional<std::string> leer_primera_linea(int fd) {
  std::string linea;
  char buffer[tamano_maximo_linea];
  const auto limite = std::chrono::steady_clock::now() + espera_de_lectura;
  while (linea.size() < tamano_maximo_linea && linea.find('\n') == std::string::npos) {
    if (cancelar_inicio().load()) return std::nullopt;
    const auto queda = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
    if (queda <= 0ms) return std::nullopt;
    pollfd pfd{fd, POLLIN, 0};
    const int listo = ::poll(&pfd, 1, static_cast<int>(std::min(queda, std::chrono::milliseconds(turno_de_espera)).count()));
    if (listo < 0 && errno != EINTR) return std::nullopt;
    if (listo <= 0) continue;
    const auto n = ::recv(fd, buffer, tamano_maximo_linea - linea.size(), 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    linea.append(buffer, static_cast<std::size_t>(n));
  }
  if (const auto fin = linea.find('\n'); fin != std::string::npos) linea.resize(fin + 1);
  return linea;
}

enum class Espera { vuelta, agotada, cancelada };

struct FinEspera {
  Espera como = Espera::agotada;
  Vuelta vuelta;
};

// The wait for the browser, on a non-blocking listener polled every turno_de_espera. Every connection gets
// its answer before the verdict is acted on; only a code or an error that carries the state ends the wait
// well, and a code or error with another state ends it as an invalid answer.
Resultado<FinEspera> esperar_navegador(int escucha, Proveedor p, std::string_view estado) {
  const auto limite = reloj::monotono() + std::chrono::seconds(espera_inicio_segundos);
  for (;;) {
    if (reloj::monotono() >= limite) return FinEspera{Espera::agotada, {}};
    if (cancelar_inicio().exchange(false)) return FinEspera{Espera::cancelada, {}};
    Descriptor conexion(::accept4(escucha, nullptr, nullptr, SOCK_CLOEXEC));
    if (*conexion < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) {
        reloj::dormir(turno_de_espera);
        continue;
      }
      return fallo(error_del_sistema(errno));
    }
    const auto linea = leer_primera_linea(*conexion);
    if (!linea) continue;
    auto vuelta = juzgar_vuelta(*linea, estado);
    switch (vuelta.veredicto) {
      case Veredicto::otra:
        escribir_todo(*conexion, respuesta_http("404 Not Found", ""));
        continue;
      case Veredicto::codigo:
        escribir_todo(*conexion,
                      respuesta_http("200 OK", pagina(con_nombre(tr("{nombre} conectado"), p),
                                                      tr("Ya puedes cerrar esta pestaña y volver a Corvalen ZidiVur."))));
        break;
      case Veredicto::negada:
      case Veredicto::invalida:
        escribir_todo(*conexion,
                      respuesta_http("200 OK", pagina(con_nombre(tr("No se pudo conectar {nombre}"), p),
                                                      tr("Vuelve a Corvalen ZidiVur para ver el motivo."))));
        break;
    }
    return FinEspera{Espera::vuelta, std::move(vuelta)};
  }
}

// The account of the token just stored, read and written into the cloud state. Only onto the token it was
// read with: a sign-out or another sign-in since keeps what it wrote.
Resultado<void> guardar_cuenta(std::uint64_t generacion) {
  Resultado<Cuenta> cuenta = fallo(std::string());
  {
    auto guardia = abrir_conexion_nube();
    if (!guardia) return fallo(guardia.error());
    cuenta = con_reintento_por_rechazo(guardia->conexion(), [](ConexionNube& c) { return datos_de_cuenta(c); });
  }
  if (!cuenta) return fallo(cuenta.error());
  if (auto escrito = modificar_estado_nube([&](Local& l) { l.cuenta = *cuenta; }, Generacion{.exigida = generacion});
      !escrito)
    return fallo(escrito.error());
  return {};
}

}  // namespace

std::atomic<bool>& cancelar_inicio() {
  static std::atomic<bool> bandera{false};
  return bandera;
}

std::string base64url_aleatorio(std::size_t n) {
  if (sodium_init() < 0) std::abort();  // no secure generator: nothing here may go on without one
  std::vector<unsigned char> bytes(n);
  randombytes_buf(bytes.data(), n);
  auto texto = base64url(bytes.data(), n);
  sodium_memzero(bytes.data(), n);
  return texto;
}

std::string desafio_pkce(std::string_view verificador) {
  unsigned char resumen[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(resumen, reinterpret_cast<const unsigned char*>(verificador.data()), verificador.size());
  return base64url(resumen, sizeof resumen);
}

std::vector<std::uint16_t> puertos_de_inicio(Proveedor p) {
  if (p == Proveedor::dropbox) return {47651, 47652, 47653};
  return {0};
}

std::string redireccion_de(Proveedor p, std::uint16_t puerto) {
  auto r = "http://localhost:" + std::to_string(puerto);
  const auto puertos = puertos_de_inicio(p);
  if (std::find(puertos.begin(), puertos.end(), std::uint16_t{0}) == puertos.end()) r += '/';
  return r;
}

std::string direccion_de_autorizacion(Proveedor p, std::string_view cliente, std::string_view redireccion,
                                      std::string_view estado, std::string_view desafio) {
  using direcciones::Servicio;
  std::string base;
  std::vector<std::pair<std::string, std::string>> campos;
  const std::string id(cliente);
  switch (p) {
    case Proveedor::onedrive:
      base = direcciones::direccion(Servicio::login_microsoft) + "/common/oauth2/v2.0/authorize";
      campos = {{"client_id", id},
                {"scope", "offline_access User.Read Files.ReadWrite.AppFolder"},
                {"response_mode", "query"},
                {"prompt", "select_account"}};
      break;
    case Proveedor::google:
      base = direcciones::direccion(Servicio::cuentas_google) + "/o/oauth2/v2/auth";
      campos = {{"client_id", id},
                {"scope", "https://www.googleapis.com/auth/drive.file"},
                {"access_type", "offline"},
                {"prompt", "consent"}};
      break;
    case Proveedor::dropbox:
      base = direcciones::direccion(Servicio::web_dropbox) + "/oauth2/authorize";
      campos = {{"client_id", id},
                {"token_access_type", "offline"},
                {"scope", "account_info.read files.metadata.read files.content.read files.content.write"}};
      break;
  }
  campos.emplace_back("response_type", "code");
  campos.emplace_back("redirect_uri", std::string(redireccion));
  campos.emplace_back("state", std::string(estado));
  campos.emplace_back("code_challenge", std::string(desafio));
  campos.emplace_back("code_challenge_method", "S256");
  return base + "?" + http::formulario(campos);
}

void fijar_abridor_navegador(AbridorNavegador abridor) {
  std::lock_guard l(m_abridor);
  abridor_fijado = std::move(abridor);
}

Resultado<void> iniciar_sesion_nube(Proveedor p) {
  cancelar_inicio().store(false);
  // Without the registration values the provider's page could only show an error: say so here instead.
  const auto registro = registro_de(p);
  if (!registro) return fallo(registro.error());

  const auto verificador = base64url_aleatorio(64);
  const auto desafio = desafio_pkce(verificador);
  const auto estado = base64url_aleatorio(16);

  auto escucha = escuchar(puertos_de_inicio(p));
  if (!escucha)
    return fallo(con_nombre(tr("No se pudo preparar el inicio de sesión de {nombre}: los puertos están ocupados."), p));
  sockaddr_in dir{};
  socklen_t largo = sizeof dir;
  if (::getsockname(**escucha, reinterpret_cast<sockaddr*>(&dir), &largo) != 0) return fallo(error_del_sistema(errno));
  const auto redireccion = redireccion_de(p, ntohs(dir.sin_port));
  const auto direccion = direccion_de_autorizacion(p, registro->id, redireccion, estado, desafio);

  AbridorNavegador abrir;
  {
    std::lock_guard l(m_abridor);
    abrir = abridor_fijado;
  }
  if (auto abierto = abrir ? abrir(direccion) : plataforma::abrir_direccion(direccion); !abierto)
    return fallo(abierto.error());

  const int banderas = ::fcntl(**escucha, F_GETFL);
  if (banderas < 0 || ::fcntl(**escucha, F_SETFL, banderas | O_NONBLOCK) != 0) return fallo(error_del_sistema(errno));

  auto fin = esperar_navegador(**escucha, p, estado);
  escucha.reset();  // the listener lives only for the wait
  if (!fin) return fallo(fin.error());
  switch (fin->como) {
    case Espera::agotada:
      return fallo(con_nombre(tr("No se completó el inicio de sesión de {nombre} a tiempo. Vuelve a intentarlo."), p));
    case Espera::cancelada:
      return fallo(std::string(tr("Conexión cancelada.")));
    case Espera::vuelta:
      break;
  }
  switch (fin->vuelta.veredicto) {
    case Veredicto::invalida:
    case Veredicto::otra:
      return fallo(con_nombre(tr("La respuesta del inicio de sesión de {nombre} no es válida."), p));
    case Veredicto::negada:
      return fallo(texto::rellenar_plantilla(tr("{nombre} no autorizó la conexión: {detalle}"),
                                             {{"nombre", std::string(nombre_visible(p))},
                                              {"detalle", fin->vuelta.detalle}}));
    case Veredicto::codigo:
      break;
  }

  auto token = intercambiar_codigo(p, fin->vuelta.codigo, verificador, redireccion);
  if (!token) return fallo(token.error());
  // The settings state and the history's cached copy are the old drive's: kept once the new token is stored,
  // syncing would go on against the old drive's bases and the new drive would never be offered the settings
  // choice, whatever becomes of the account. Both change under the configuration lock, so no settings cycle
  // sees the new token with the old state, and the state goes first: a run cut between the two writes then
  // asks the choice once more instead of syncing the new drive against the old bases.
  std::uint64_t generacion = 0;
  {
    auto candado = general::bloqueo_configuracion();
    general::guardar_estado_config_nube(general::EstadoNube{.pendiente = true});
    general::historial_olvidar();
    if (auto guardado = conectar_estado_nube(*token); !guardado) return fallo(guardado.error());
    generacion = generacion_nube();
  }

  // A failed account read leaves the token with no account, as the details will show; the page still hears
  // of the new drive, and the sign-in answers with the failure.
  const auto cuenta = guardar_cuenta(generacion);

  json::Valor datos = json::Valor::object();
  datos["conectada"] = true;
  ubicaciones::emitir_evento("nube", datos);
  return cuenta;
}

}  // namespace zidivur::nube
