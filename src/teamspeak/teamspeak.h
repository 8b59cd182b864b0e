// The TeamSpeak 3 ClientQuery client: its protocol, its thread "teamspeak" and the last published snapshot.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/protegido.h"
#include "teamspeak/canal.h"

namespace zidivur::teamspeak {

struct UsuarioTeamSpeak {
  std::string nombre;
  bool hablando = false;
  bool yo = false;
  bool operator==(const UsuarioTeamSpeak&) const = default;
};
ZIDIVUR_REGISTRO(UsuarioTeamSpeak, nombre, hablando, yo)

struct MensajeTeamSpeak {
  std::string autor;
  std::string texto;
  bool propio = false;
  bool operator==(const MensajeTeamSpeak&) const = default;
};
ZIDIVUR_REGISTRO(MensajeTeamSpeak, autor, texto, propio)

struct EstadoTeamSpeak {
  std::string estado;  // "conectado", "sin_servidor", "sin_teamspeak", "sin_clave", "desactivado"
  bool micro_silenciado = false;
  bool cascos_silenciados = false;
  std::string servidor;
  std::string canal;
  std::vector<UsuarioTeamSpeak> usuarios;
  std::vector<MensajeTeamSpeak> mensajes;  // oldest first, at most 60
  bool operator==(const EstadoTeamSpeak&) const = default;
};
ZIDIVUR_REGISTRO(EstadoTeamSpeak, estado, micro_silenciado, cascos_silenciados, servidor, canal, usuarios, mensajes)

// A state with only its estado.
EstadoTeamSpeak solo_estado(std::string estado);

// An order of the commands to the thread.
struct Texto {
  std::string texto;
};
struct Micro {
  bool silenciado = false;
};
struct Cascos {
  bool silenciados = false;
};
using OrdenTeamSpeak = std::variant<Texto, Micro, Cascos>;
using CanalOrdenes = Canal<OrdenTeamSpeak>;

// The ClientQuery line of an order.
std::string linea_orden(const OrdenTeamSpeak& orden);

// --- Protocol ----------------------------------------------------------------------------------------

using Registro = std::map<std::string, std::string>;

// Backslash, "/", space, "|", LF, CR and TAB as the protocol writes them; the rest unchanged.
std::string escapar_clientquery(std::string_view texto);
// One record's text ("key=value key2"): keys as they stand, values unescaped, the later of two equal keys wins.
Registro leer_registro_clientquery(std::string_view texto);
// A data line split at every "|" into records.
std::vector<Registro> separar_registros_clientquery(std::string_view linea);
// Users: own first, then by full Unicode lower case as bytes.
bool comparar_usuarios_teamspeak(const UsuarioTeamSpeak& a, const UsuarioTeamSpeak& b);

inline constexpr std::size_t linea_maxima = 4 * 1024 * 1024;

struct FalloClientQuery {
  enum class Tipo { servidor, es } tipo = Tipo::es;
  std::uint32_t id = 0;  // servidor: the error line's id
  std::string texto;     // es: what failed
};
template <class T>
using ResultadoCQ = std::expected<T, FalloClientQuery>;

// One open connection: its pending notification lines, a buffered reader and the writes.
class ConexionClientQuery {
 public:
  // Blocks: connect to 127.0.0.1:puerto (no time-out of its own), then the read time-out.
  static ResultadoCQ<ConexionClientQuery> conectar(std::uint16_t puerto, std::chrono::milliseconds lectura);
  ConexionClientQuery(ConexionClientQuery&& o) noexcept;
  ConexionClientQuery& operator=(ConexionClientQuery&&) = delete;
  ~ConexionClientQuery();

  ResultadoCQ<std::string> leer_linea();
  ResultadoCQ<std::vector<std::string>> comando(std::string_view linea);
  ResultadoCQ<Registro> registro(std::string_view linea);
  std::vector<std::string> tomar_notificaciones();

 private:
  explicit ConexionClientQuery(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::vector<char> bufer_;
  std::size_t inicio_ = 0, fin_ = 0;
  std::vector<std::string> notificaciones_;
};

// --- Thread ------------------------------------------------------------------------------------------

// The candidate keys: the page's (already trimmed), then the "api_key=" of $APPDATA/TS3Client/clientquery.ini.
std::vector<std::string> claves_teamspeak(const std::optional<std::string>& clave);

// The last published snapshot; none before the first.
Protegido<std::optional<EstadoTeamSpeak>>& ultimo_estado_teamspeak();

// Publication with change detection: nothing when equal to `ultimo`; else stored, remembered and emitted.
using EmitirTeamSpeak = std::function<void(const json::Valor&)>;
void publicar_estado_teamspeak(const EmitirTeamSpeak& emitir, const EstadoTeamSpeak& nuevo,
                               std::optional<EstadoTeamSpeak>& ultimo);

// Where and how fast the thread works; tests shrink them.
struct Parametros {
  std::uint16_t puerto = 25639;
  std::chrono::milliseconds espera_clave{10000};
  std::chrono::milliseconds reintento{3000};
  std::chrono::milliseconds lectura{3000};
  std::chrono::milliseconds ciclo{350};
};

// The thread's body: ends when every sender is gone or every key was refused.
void hilo_teamspeak(CanalOrdenes::Receptor ordenes, EmitirTeamSpeak emitir, std::optional<std::string> clave,
                    Parametros parametros = {});

}  // namespace zidivur::teamspeak
