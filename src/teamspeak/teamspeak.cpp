#include "teamspeak/teamspeak.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "nucleo/descriptor.h"
#include "nucleo/texto.h"

namespace zidivur::teamspeak {
namespace {

constexpr std::size_t tam_bufer = 8192;
constexpr std::size_t mensajes_maximos = 60;
constexpr std::uint32_t usos_de_nombres = 19;  // names asked again on every 21st cycle
constexpr int lineas_de_saludo = 21;

FalloClientQuery fallo_es(std::string texto) {
  return {FalloClientQuery::Tipo::es, 0, std::move(texto)};
}

std::string_view sin_saltos(std::string_view s) {
  while (!s.empty() && (s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::optional<std::string> valor(const Registro& r, const std::string& clave) {
  auto it = r.find(clave);
  if (it == r.end())
    return std::nullopt;
  return it->second;
}

std::string valor_o_vacio(const Registro& r, const std::string& clave) {
  return valor(r, clave).value_or("");
}

// Waits for the order channel between attempts: orders are thrown away. False when every sender is gone.
bool quedan_emisores(CanalOrdenes::Receptor& ordenes) {
  for (;;) {
    auto [orden, sin] = ordenes.intentar();
    if (orden)
      continue;
    return sin != CanalOrdenes::Sin::emisores;
  }
}

std::vector<std::string> sin_repetidas(std::vector<std::string> claves) {
  claves.erase(std::unique(claves.begin(), claves.end()), claves.end());
  return claves;
}

enum class Fin { reconectar, terminar };

// The polling cycle on an authenticated connection, until a failure sends it back to connecting or the
// senders are gone.
Fin sondear(ConexionClientQuery& c, CanalOrdenes::Receptor& ordenes, const EmitirTeamSpeak& emitir,
            std::optional<EstadoTeamSpeak>& ultimo, const Parametros& p) {
  std::vector<MensajeTeamSpeak> mensajes;
  struct Nombres {
    std::string cid, servidor, canal;
    std::uint32_t usos = 0;
  };
  std::optional<Nombres> nombres;
  for (;;) {
    for (;;) {
      auto [orden, sin] = ordenes.intentar();
      if (!orden) {
        if (sin == CanalOrdenes::Sin::emisores)
          return Fin::terminar;
        break;
      }
      (void)c.comando(linea_orden(*orden));
    }
    auto yo = c.registro("whoami");
    if (!yo) {
      if (yo.error().tipo == FalloClientQuery::Tipo::es)
        return Fin::reconectar;
      nombres.reset();
      publicar_estado_teamspeak(emitir, solo_estado("sin_servidor"), ultimo);
      std::this_thread::sleep_for(p.ciclo);
      continue;
    }
    const auto clid = valor(*yo, "clid");
    const std::string mi_clid = clid.value_or(""), mi_cid = valor_o_vacio(*yo, "cid");

    for (const auto& linea : c.tomar_notificaciones()) {
      constexpr std::string_view prefijo = "notifytextmessage ";
      if (!linea.starts_with(prefijo))
        continue;
      auto registros = separar_registros_clientquery(std::string_view(linea).substr(prefijo.size()));
      if (registros.empty())
        continue;
      const auto& r = registros.front();
      if (valor(r, "targetmode") != std::optional<std::string>("2"))
        continue;
      mensajes.push_back({valor_o_vacio(r, "invokername"), valor_o_vacio(r, "msg"), valor(r, "invokerid") == clid});
    }
    if (mensajes.size() > mensajes_maximos)
      mensajes.erase(mensajes.begin(), mensajes.end() - mensajes_maximos);

    if (nombres && nombres->cid == mi_cid && nombres->usos <= usos_de_nombres) {
      ++nombres->usos;
    } else {
      auto servidor = c.registro("servervariable virtualserver_name");
      if (!servidor)
        return Fin::reconectar;
      auto canal = c.registro("channelvariable cid=" + mi_cid + " channel_name");
      if (!canal)
        return Fin::reconectar;
      nombres = Nombres{mi_cid, valor_o_vacio(*servidor, "virtualserver_name"), valor_o_vacio(*canal, "channel_name"), 0};
    }

    auto mudos = c.registro("clientvariable clid=" + mi_clid + " client_input_muted client_output_muted");
    if (!mudos)
      return Fin::reconectar;

    auto lista = c.comando("clientlist -voice");
    if (!lista)
      return Fin::reconectar;
    std::vector<UsuarioTeamSpeak> usuarios;
    for (const auto& linea : *lista)
      for (const auto& r : separar_registros_clientquery(linea)) {
        if (valor(r, "cid") != std::optional<std::string>(mi_cid) || valor(r, "client_type") == std::optional<std::string>("1"))
          continue;
        const auto su_clid = valor(r, "clid");
        usuarios.push_back({valor_o_vacio(r, "client_nickname"), valor(r, "client_flag_talking") == std::optional<std::string>("1"),
                            su_clid && clid && *su_clid == *clid});
      }
    std::stable_sort(usuarios.begin(), usuarios.end(), comparar_usuarios_teamspeak);

    EstadoTeamSpeak e;
    e.estado = "conectado";
    e.micro_silenciado = valor(*mudos, "client_input_muted") == std::optional<std::string>("1");
    e.cascos_silenciados = valor(*mudos, "client_output_muted") == std::optional<std::string>("1");
    e.servidor = nombres->servidor;
    e.canal = nombres->canal;
    e.usuarios = std::move(usuarios);
    e.mensajes = mensajes;
    publicar_estado_teamspeak(emitir, e, ultimo);
    std::this_thread::sleep_for(p.ciclo);
  }
}

}  // namespace

EstadoTeamSpeak solo_estado(std::string estado) {
  EstadoTeamSpeak e;
  e.estado = std::move(estado);
  return e;
}

std::string linea_orden(const OrdenTeamSpeak& orden) {
  if (const auto* t = std::get_if<Texto>(&orden))
    return "sendtextmessage targetmode=2 msg=" + escapar_clientquery(t->texto);
  if (const auto* m = std::get_if<Micro>(&orden))
    return std::string("clientupdate client_input_muted=") + (m->silenciado ? "1" : "0");
  return std::string("clientupdate client_output_muted=") + (std::get<Cascos>(orden).silenciados ? "1" : "0");
}

std::string escapar_clientquery(std::string_view texto) {
  std::string r;
  r.reserve(texto.size());
  for (char ch : texto) {
    switch (ch) {
      case '\\': r += "\\\\"; break;
      case '/': r += "\\/"; break;
      case ' ': r += "\\s"; break;
      case '|': r += "\\p"; break;
      case '\n': r += "\\n"; break;
      case '\r': r += "\\r"; break;
      case '\t': r += "\\t"; break;
      default: r += ch;
    }
  }
  return r;
}

namespace {
std::string desescapar(std::string_view v) {
  std::string r;
  r.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\') {
      r += v[i];
      continue;
    }
    if (++i == v.size())
      break;  // a backslash that ends the value is dropped
    switch (v[i]) {
      case 'n': r += '\n'; break;
      case 'p': r += '|'; break;
      case 'r': r += '\r'; break;
      case 's': r += ' '; break;
      case 't': r += '\t'; break;
      default: r += v[i];  // "/", a second backslash, anything else: itself
    }
  }
  return r;
}
}  // namespace

Registro leer_registro_clientquery(std::string_view texto) {
  Registro r;
  std::size_t i = 0;
  while (i < texto.size()) {
    const auto fin = std::min(texto.find(' ', i), texto.size());
    const auto token = texto.substr(i, fin - i);
    i = fin + 1;
    if (token.empty())
      continue;
    const auto igual = token.find('=');
    if (igual == std::string_view::npos)
      r[std::string(token)] = "";
    else
      r[std::string(token.substr(0, igual))] = desescapar(token.substr(igual + 1));
  }
  return r;
}

std::vector<Registro> separar_registros_clientquery(std::string_view linea) {
  std::vector<Registro> r;
  std::size_t i = 0;
  for (;;) {
    const auto fin = std::min(linea.find('|', i), linea.size());
    r.push_back(leer_registro_clientquery(linea.substr(i, fin - i)));
    if (fin == linea.size())
      break;
    i = fin + 1;
  }
  return r;
}

bool comparar_usuarios_teamspeak(const UsuarioTeamSpeak& a, const UsuarioTeamSpeak& b) {
  if (a.yo != b.yo)
    return a.yo;
  return texto::minusculas(a.nombre) < texto::minusculas(b.nombre);
}

// --- Connection --------------------------------------------------------------------------------------

ResultadoCQ<ConexionClientQuery> ConexionClientQuery::conectar(std::uint16_t puerto, std::chrono::milliseconds lectura) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return std::unexpected(fallo_es(std::strerror(errno)));
  ConexionClientQuery c(fd);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(puerto);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int r;
  do
    r = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  while (r < 0 && errno == EINTR);
  if (r < 0)
    return std::unexpected(fallo_es(std::strerror(errno)));
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(lectura.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((lectura.count() % 1000) * 1000);
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) < 0)
    return std::unexpected(fallo_es(std::strerror(errno)));
  c.bufer_.resize(tam_bufer);
  return c;
}

ConexionClientQuery::ConexionClientQuery(ConexionClientQuery&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), bufer_(std::move(o.bufer_)), inicio_(o.inicio_), fin_(o.fin_),
      notificaciones_(std::move(o.notificaciones_)) {}

ConexionClientQuery::~ConexionClientQuery() {
  if (fd_ >= 0) {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
  }
}

ResultadoCQ<std::string> ConexionClientQuery::leer_linea() {
  std::string linea;
  for (;;) {
    if (inicio_ == fin_) {
      ssize_t n;
      do
        n = ::recv(fd_, bufer_.data(), bufer_.size(), 0);
      while (n < 0 && errno == EINTR);
      if (n < 0)
        return std::unexpected(fallo_es(errno == EAGAIN || errno == EWOULDBLOCK ? "timed out" : std::strerror(errno)));
      if (n == 0) {
        if (linea.empty())
          return std::unexpected(fallo_es("end of stream"));
        break;
      }
      inicio_ = 0;
      fin_ = static_cast<std::size_t>(n);
    }
    const char* desde = bufer_.data() + inicio_;
    const std::size_t hay = fin_ - inicio_;
    const std::size_t cabe = linea_maxima - linea.size();
    const auto* lf = static_cast<const char*>(std::memchr(desde, '\n', std::min(hay, cabe)));
    if (lf) {
      const auto tomado = static_cast<std::size_t>(lf - desde) + 1;
      linea.append(desde, tomado);
      inicio_ += tomado;
      break;
    }
    const auto tomado = std::min(hay, cabe);
    linea.append(desde, tomado);
    inicio_ += tomado;
    if (linea.size() >= linea_maxima)
      return std::unexpected(fallo_es("line too long"));
  }
  if (!texto::utf8_valido(linea))
    return std::unexpected(fallo_es("stream did not contain valid UTF-8"));
  return std::string(sin_saltos(linea));
}

ResultadoCQ<std::vector<std::string>> ConexionClientQuery::comando(std::string_view linea) {
  std::string salida(linea);
  salida += '\n';
  if (!enviar_todo(fd_, salida))
    return std::unexpected(fallo_es(std::strerror(errno)));
  std::vector<std::string> datos;
  for (;;) {
    auto l = leer_linea();
    if (!l)
      return std::unexpected(l.error());
    if (l->empty())
      continue;
    if (l->starts_with("error ")) {
      auto registros = separar_registros_clientquery(std::string_view(*l).substr(6));
      if (!registros.empty())
        if (auto id = valor(registros.front(), "id")) {
          std::string_view t = *id;
          if (t.starts_with('+'))
            t.remove_prefix(1);
          std::uint32_t n = 0;
          const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
          if (ec == std::errc() && fin == t.data() + t.size() && !t.empty() && n != 0)
            return std::unexpected(FalloClientQuery{FalloClientQuery::Tipo::servidor, n, {}});
        }
      return datos;
    }
    if (l->starts_with("notify")) {
      notificaciones_.push_back(std::move(*l));
      continue;
    }
    datos.push_back(std::move(*l));
  }
}

ResultadoCQ<Registro> ConexionClientQuery::registro(std::string_view linea) {
  auto datos = comando(linea);
  if (!datos)
    return std::unexpected(datos.error());
  if (datos->empty())
    return Registro{};
  auto registros = separar_registros_clientquery(datos->front());
  return registros.empty() ? Registro{} : registros.front();
}

std::vector<std::string> ConexionClientQuery::tomar_notificaciones() {
  return std::exchange(notificaciones_, {});
}

// --- Thread ------------------------------------------------------------------------------------------

std::vector<std::string> claves_teamspeak(const std::optional<std::string>& clave) {
  std::vector<std::string> r;
  if (clave)
    r.push_back(*clave);
  const char* appdata = std::getenv("APPDATA");
  if (!appdata)
    return r;
  std::ifstream f(std::filesystem::path(appdata) / "TS3Client" / "clientquery.ini", std::ios::binary);
  if (!f)
    return r;
  // An ini file of a few lines; more than this is not one.
  constexpr std::size_t maximo = 1 << 20;
  std::string texto(maximo + 1, '\0');
  f.read(texto.data(), static_cast<std::streamsize>(texto.size()));
  texto.resize(static_cast<std::size_t>(f.gcount()));
  if (f.bad() || texto.size() > maximo || !texto::utf8_valido(texto))
    return r;
  std::istringstream lineas(texto);
  for (std::string linea; std::getline(lineas, linea);) {
    const auto t = texto::recortar(linea);
    if (t.starts_with("api_key=")) {
      if (t.size() > 8)
        r.emplace_back(t.substr(8));
      break;
    }
  }
  return r;
}

Protegido<std::optional<EstadoTeamSpeak>>& ultimo_estado_teamspeak() {
  static Protegido<std::optional<EstadoTeamSpeak>> u;
  return u;
}

void publicar_estado_teamspeak(const EmitirTeamSpeak& emitir, const EstadoTeamSpeak& nuevo,
                               std::optional<EstadoTeamSpeak>& ultimo) {
  if (ultimo && *ultimo == nuevo)
    return;
  ultimo = nuevo;
  if (auto g = ultimo_estado_teamspeak().bloquear())
    **g = nuevo;
  if (emitir)
    emitir(json::Valor(nuevo));
}

void hilo_teamspeak(CanalOrdenes::Receptor ordenes, EmitirTeamSpeak emitir, std::optional<std::string> clave,
                    Parametros p) {
  std::optional<EstadoTeamSpeak> ultimo;
  auto claves = sin_repetidas(claves_teamspeak(clave));
  while (claves.empty()) {
    std::this_thread::sleep_for(p.espera_clave);
    if (!quedan_emisores(ordenes))
      return;
    claves = sin_repetidas(claves_teamspeak(clave));
  }
  for (;;) {
    auto fallido = [&]() -> bool {
      publicar_estado_teamspeak(emitir, solo_estado("sin_teamspeak"), ultimo);
      std::this_thread::sleep_for(p.reintento);
      return quedan_emisores(ordenes);
    };
    auto c = ConexionClientQuery::conectar(p.puerto, p.lectura);
    if (!c) {
      if (!fallido())
        return;
      continue;
    }
    bool saludo = false;
    for (int i = 0; i < lineas_de_saludo; ++i) {
      auto l = c->leer_linea();
      if (!l)
        break;
      if (l->starts_with("selected")) {
        saludo = true;
        break;
      }
    }
    if (!saludo) {
      c = std::unexpected(FalloClientQuery{});
      if (!fallido())
        return;
      continue;
    }
    auto auth = c->comando("auth apikey=" + escapar_clientquery(claves.front()));
    if (!auth && auth.error().tipo == FalloClientQuery::Tipo::servidor) {
      claves.erase(claves.begin());
      if (claves.empty()) {
        publicar_estado_teamspeak(emitir, solo_estado("sin_clave"), ultimo);
        return;
      }
      continue;
    }
    if (!auth || !c->comando("clientnotifyregister schandlerid=0 event=notifytextmessage")) {
      c = std::unexpected(FalloClientQuery{});
      if (!fallido())
        return;
      continue;
    }
    if (sondear(*c, ordenes, emitir, ultimo, p) == Fin::terminar)
      return;
  }
}

}  // namespace zidivur::teamspeak
