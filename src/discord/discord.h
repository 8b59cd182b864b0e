// The Discord presence: the thread "discord" that shows the running library game in the user's Discord
// client over its local IPC socket.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::discord {

inline constexpr std::string_view id_aplicacion = "7301482956613047285";

// What was last sent successfully.
struct Enviado {
  enum class Tipo { nada_aun, sin_juego, juego } tipo = Tipo::nada_aun;
  std::string juego;         // juego: its name
  std::int64_t inicio = 0;   // the start that went with it
  bool operator==(const Enviado&) const = default;
};

struct Decision {
  enum class Accion { nada, actividad, limpiar } accion = Accion::nada;
  std::int64_t inicio = 0;  // actividad: the start time to send
  bool operator==(const Decision&) const = default;
};

// The presence's decision for one cycle with the feature on and a connection: what to send given what was
// sent, the resend flag (a new connection), the cycle number (from 1), the current game and the clock.
Decision decidir(const Enviado& enviado, bool reenviar, std::uint32_t ciclo, const std::optional<std::string>& juego,
                 std::int64_t ahora);

// The payloads, compact, keys in the protocol's order.
std::string carga_saludo();
std::string carga_actividad(std::int64_t pid, std::string_view detalles, std::int64_t inicio, std::string_view nonce);
std::string carga_limpiar(std::int64_t pid, std::string_view nonce);
// An IPC frame: 8 header bytes (opcode, length, little-endian) then the payload.
std::string cabecera(std::uint32_t opcode, std::uint32_t largo);

inline constexpr std::uint32_t respuesta_maxima = 64 * 1024;  // the handshake reply's payload

// The first socket path that exists among the runtime and temporary folders, as the client searches them;
// in the shared temporary folders only a socket of this user counts.
std::optional<std::filesystem::path> buscar_socket_discord();

// One open IPC connection.
class ConexionDiscord {
 public:
  // Blocks up to the socket's 5 s time-outs per step: connect to the first existing candidate, handshake.
  static std::optional<ConexionDiscord> abrir();
  ConexionDiscord(ConexionDiscord&& o) noexcept;
  ConexionDiscord& operator=(ConexionDiscord&& o) noexcept;
  ~ConexionDiscord();
  // A command frame (opcode 1); false when a write failed.
  bool enviar(std::string_view carga);
  // The close frame (outcome ignored), then shut down and release.
  void cerrar();

 private:
  explicit ConexionDiscord(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// What the thread reads of the rest of the program.
struct Entorno {
  std::function<bool()> activo;                           // "discord" of the interface settings
  std::function<std::optional<std::string>()> juego;      // the first running game's library name
  std::function<void()> esperar;                          // 15 s, or less when woken
  std::function<std::int64_t()> ahora;                    // Unix seconds
  std::function<std::string()> nonce;                     // a fresh UUIDv4
};

// The thread's state and one cycle of its loop (without the wait).
class Presencia {
 public:
  explicit Presencia(Entorno e) : e_(std::move(e)) {}
  void ciclo();
  bool conectado() const { return conexion_.has_value(); }
  const Enviado& enviado() const { return enviado_; }

 private:
  Entorno e_;
  std::optional<ConexionDiscord> conexion_;
  Enviado enviado_;
  bool reenviar_ = false;
  std::uint32_t ciclo_ = 0;
};

// A fresh random version-4 UUID, lower case, hyphenated (libuuid).
std::string nuevo_nonce();

// The thread's body: never returns.
void hilo_discord(Entorno e);

}  // namespace zidivur::discord
