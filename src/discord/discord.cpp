/*
 * Shows the current game as the user's activity in a Discord client on the same machine, over its
 * local socket. hilo_discord runs Presencia::ciclo forever; each cycle opens a connection if there
 * is none, asks decidir what to send by comparing the last message sent with the current game, and
 * writes it as a framed JSON command. ConexionDiscord owns the descriptor and is handed out only
 * after the greeting has been answered, as commands must follow it. What was sent is recorded only
 * after a successful write, so a lost connection leads to a fresh send.
 */
#include "discord/discord.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "nucleo/descriptor.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::discord {
namespace {
namespace fs = std::filesystem;

constexpr std::uint32_t op_saludo = 0, op_comando = 1, op_cierre = 2;
constexpr int espera_socket_s = 5;

const char* const subrutas[] = {"",
                                "app/com.discordapp.Discord/",
                                "app/dev.vencord.Vesktop/",
                                ".flatpak/com.discordapp.Discord/xdg-run/",
                                ".flatpak/dev.vencord.Vesktop/xdg-run/",
                                "snap.discord-canary/",
                                "snap.discord/"};

// Returns the text with its quotes and escapes, so a game name containing a quote or a backslash
// cannot break the payloads assembled by hand below.
std::string comillas(std::string_view t) {
  return json::compacto(json::Valor(std::string(t)));
}

bool escribir_marco(int fd, std::uint32_t opcode, std::string_view carga) {
  // Header and payload go as two writes.
  return enviar_todo(fd, cabecera(opcode, static_cast<std::uint32_t>(carga.size()))) && enviar_todo(fd, carga);
}

// Builds the number byte by byte, so the result does not depend on the machine's byte order: 2, 1,
// 0, 0 gives 258.
std::uint32_t le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

bool saludar(int fd) {
  if (!escribir_marco(fd, op_saludo, carga_saludo()))
    return false;
  unsigned char h[8];
  if (!leer_exacto(fd, reinterpret_cast<char*>(h), sizeof h))
    return false;
  const auto largo = le32(h + 4);
  // Checked before the buffer is allocated, because the length comes from the other end.
  if (largo > respuesta_maxima)
    return false;
  std::string carga(largo, '\0');
  if (!leer_exacto(fd, carga.data(), carga.size()))
    return false;
  // The order matters: the nesting is limited before the parser runs on the text.
  return texto::utf8_valido(carga) && !json::anida_mas_de(carga, 64) && json::parsear(carga).has_value();
}

}  // namespace

// Chooses the message and the start time without side effects. The start is kept while the same
// game goes on: begun at 100 and seen again at 160, it still says 100, but a different game at 160
// starts at 160.
Decision decidir(const Enviado& enviado, bool reenviar, std::uint32_t ciclo, const std::optional<std::string>& juego,
                 std::int64_t ahora) {
  using T = Enviado::Tipo;
  const bool era_juego = enviado.tipo == T::juego;
  const bool nuevo_inicio = enviado.tipo == T::nada_aun || era_juego != juego.has_value() ||
                            (era_juego && juego && enviado.juego != *juego);
  const std::int64_t inicio = nuevo_inicio ? ahora : enviado.inicio;
  if (juego) {
    // An unchanged game is sent again every fourth cycle. A new connection, a new game or a change
    // from no game sends it at once.
    if (ciclo % 4 == 0 || reenviar || !era_juego || enviado.juego != *juego)
      return {Decision::Accion::actividad, inicio};
    return {Decision::Accion::nada, inicio};
  }
  // With no game, one clear is enough; it is repeated only when a resend is asked for.
  if (reenviar || enviado.tipo != T::sin_juego)
    return {Decision::Accion::limpiar, inicio};
  return {Decision::Accion::nada, inicio};
}

std::string carga_saludo() {
  return R"({"v":1,"client_id":)" + comillas(id_aplicacion) + "}";
}

std::string carga_actividad(std::int64_t pid, std::string_view detalles, std::int64_t inicio, std::string_view nonce) {
  return R"({"cmd":"SET_ACTIVITY","args":{"pid":)" + std::to_string(pid) + R"(,"activity":{"details":)" +
         comillas(detalles) + R"(,"timestamps":{"start":)" + std::to_string(inicio) +
         R"(},"assets":{"large_image":"corvalen_1024","large_text":"Corvalen ZidiVur"},"status_display_type":2}},"nonce":)" +
         comillas(nonce) + "}";
}

// A null activity removes the one shown for this process.
std::string carga_limpiar(std::int64_t pid, std::string_view nonce) {
  return R"({"cmd":"SET_ACTIVITY","args":{"pid":)" + std::to_string(pid) + R"(,"activity":null},"nonce":)" +
         comillas(nonce) + "}";
}

// Both numbers go out in little-endian order, matching le32: opcode 1 with length 258 gives the
// bytes 1, 0, 0, 0, 2, 1, 0, 0.
std::string cabecera(std::uint32_t opcode, std::uint32_t largo) {
  std::string h(8, '\0');
  for (int i = 0; i < 4; ++i) {
    h[i] = static_cast<char>((opcode >> (8 * i)) & 0xff);
    h[4 + i] = static_cast<char>((largo >> (8 * i)) & 0xff);
  }
  return h;
}

std::optional<fs::path> buscar_socket_discord() {
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
    const char* v = std::getenv(variable);
    if (!v || !texto::utf8_valido(v))
      continue;
    std::string carpeta = v;
    const bool propia = std::string_view(variable) == "XDG_RUNTIME_DIR";
    // Inside a snap this variable names the snap's own subfolder, while other programs' sockets
    // are under its parent, so the last component is cut off.
    if (propia && std::getenv("SNAP")) {
      const auto barra = carpeta.rfind('/');
      carpeta = barra == std::string::npos ? std::string() : carpeta.substr(0, barra);
    }
    std::error_code ec;
    if (!fs::is_directory(carpeta, ec))
      continue;
    // The number is the outer loop: socket 0 is looked for in all the subfolders before socket 1
    // in the first.
    for (int n = 0; n <= 9; ++n)
      for (const char* sub : subrutas) {
        const fs::path candidato = fs::path(carpeta) / (std::string(sub) + "discord-ipc-" + std::to_string(n));
        struct stat st {};
        // lstat does not follow links, so in the temporary folders a link to a socket fails the
        // socket test below.
        if (::lstat(candidato.c_str(), &st) != 0)
          continue;
        // Anyone may plant a file in a shared temporary folder: there only this user's own socket counts.
        if (!propia && (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()))
          continue;
        return candidato;
      }
  }
  return std::nullopt;
}

std::optional<ConexionDiscord> ConexionDiscord::abrir() {
  const auto ruta = buscar_socket_discord();
  if (!ruta)
    return std::nullopt;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const auto& p = ruta->native();
  // An equal length is refused too, as the copy needs one more byte for the terminating null.
  if (p.size() >= sizeof a.sun_path)
    return std::nullopt;
  std::memcpy(a.sun_path, p.c_str(), p.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return std::nullopt;
  // From here on the object owns the descriptor, so the early returns below close it.
  ConexionDiscord c(fd);
  // A peer that never answers (or never accepts) costs this thread 5 s, not its life.
  timeval tv{espera_socket_s, 0};
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0 ||
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
    return std::nullopt;
  int r;
  do
    r = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  while (r < 0 && errno == EINTR);
  if (r != 0 || !saludar(fd))
    return std::nullopt;
  return std::optional<ConexionDiscord>(std::move(c));
}

// The source is left with -1, so its destructor does not close the descriptor a second time.
ConexionDiscord::ConexionDiscord(ConexionDiscord&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

ConexionDiscord& ConexionDiscord::operator=(ConexionDiscord&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

ConexionDiscord::~ConexionDiscord() {
  if (fd_ >= 0)
    ::close(fd_);
}

bool ConexionDiscord::enviar(std::string_view carga) {
  return fd_ >= 0 && escribir_marco(fd_, op_comando, carga);
}

// Says goodbye before closing and ignores a failed write, as the connection ends either way. A
// second call does nothing.
void ConexionDiscord::cerrar() {
  if (fd_ < 0)
    return;
  (void)escribir_marco(fd_, op_cierre, "{}");
  ::shutdown(fd_, SHUT_RDWR);
  ::close(std::exchange(fd_, -1));
}

void Presencia::ciclo() {
  ++ciclo_;
  if (!e_.activo()) {
    // Clears the activity while the connection is still open, then forgets what was sent, so a
    // later activation starts afresh.
    if (conexion_) {
      (void)conexion_->enviar(carga_limpiar(::getpid(), e_.nonce()));
      conexion_->cerrar();
      conexion_.reset();
    }
    enviado_ = {};
    return;
  }
  if (!conexion_) {
    conexion_ = ConexionDiscord::abrir();
    if (!conexion_)
      return;
    // A new connection knows nothing of what an earlier one was sent, so the current state must go
    // out even if it has not changed.
    reenviar_ = true;
  }
  const auto juego = e_.juego();
  const auto d = decidir(enviado_, reenviar_, ciclo_, juego, e_.ahora());
  if (d.accion == Decision::Accion::nada)
    return;
  std::string carga;
  if (d.accion == Decision::Accion::actividad) {
    std::string detalles = texto::rellenar_plantilla(tr("{juego} en Corvalen ZidiVur"), {{"juego", *juego}});
    carga = carga_actividad(::getpid(), detalles, d.inicio, e_.nonce());
  } else {
    carga = carga_limpiar(::getpid(), e_.nonce());
  }
  // The record of the last message stays as it was, so after reconnecting the same game keeps its
  // start time.
  if (!conexion_->enviar(carga)) {
    conexion_->cerrar();
    conexion_.reset();
    return;
  }
  if (d.accion == Decision::Accion::actividad)
    enviado_ = {Enviado::Tipo::juego, *juego, d.inicio};
  else
    enviado_ = {Enviado::Tipo::sin_juego, {}, d.inicio};
  reenviar_ = false;
}

std::string nuevo_nonce() {
  uuid_t u;
  uuid_generate_random(u);
  // 36 characters of UUID text and the terminating null.
  char texto[37];
  uuid_unparse_lower(u, texto);
  return texto;
}

// Does not return by itself; esperar sets the pace between cycles, and so how soon a lost
// connection is tried again.
void hilo_discord(Entorno e) {
  Presencia p(e);
  for (;;) {
    p.ciclo();
    e.esperar();
  }
}

}  // namespace zidivur::discord
