// HTTP(S) over libcurl: requests with headers and time limits, JSON bodies, and streamed downloads.
// Every call blocks: run it on the blocking pool or a background thread, never on the GUI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::http {

using Cabeceras = std::vector<std::pair<std::string, std::string>>;

// Where a streamed body comes from. `leer` fills `destino` with the bytes found at `offset` (counted from the
// source's start) and says how many it wrote: fewer than asked only at the end, 0 past it; an error ends the
// request with its message. Reads go by offset, so a piece of a source is a view of it, not a copy.
struct FuenteBytes {
  std::function<Resultado<std::size_t>(std::uint64_t offset, std::span<char> destino)> leer;
  // False for a stream that is read once: the library cannot send the body again (a redirect, a connection
  // that dropped before the answer), and the request fails instead of sending less than it announced.
  bool rebobinable = true;
};

// `largo` bytes of `fuente` from `desde`, sent with exactly that "Content-Length" and never read whole.
struct Tramo {
  FuenteBytes fuente;
  std::uint64_t desde = 0;
  std::uint64_t largo = 0;
};

// Receives a 2xx answer's body piece by piece, only after the status is known; false stops the transfer.
using Sumidero = std::function<bool(std::string_view trozo)>;

struct Peticion {
  std::string metodo = "GET";
  std::string url;
  Cabeceras cabeceras;
  std::string cuerpo;
  std::chrono::milliseconds conexion{10'000};  // connect time limit
  std::chrono::milliseconds total{30'000};     // whole-transfer time limit; 0 means none
  bool seguir_redirecciones = false;
  // When not 0, at most this many bytes of the body are kept and the transfer ends there (Respuesta::cortado);
  // a body from someone else then cannot fill the memory.
  std::uint64_t limite_cuerpo = 0;
  // Straight to the address, whatever proxy the environment names: for services on this machine.
  bool sin_proxy = false;
  // Only https, and no redirect followed by the library: for addresses built from what others wrote.
  bool solo_https = false;
  // With solo_https: a redirect is followed (at most 5) only when it leads to https on one of these hosts,
  // compared exactly (a port makes another host). Otherwise, and when empty, the 3xx is the answer.
  std::vector<std::string> redirigir_a;

  // A body streamed from a byte source, in place of `cuerpo`; any method but GET.
  std::optional<Tramo> tramo;
  // When not 0, a transfer during which no byte goes either way for this long ends as timed out.
  std::chrono::milliseconds sin_datos{0};
  // Followed here one by one, at most five, each only to https; "Authorization" goes only to the first
  // address's host (scheme, name and port), never to another one. A refused or sixth redirect is an error.
  bool seguir_https = false;
  // With it, a 2xx body goes to the sink instead of `Respuesta::cuerpo`; any other status's body stays in
  // `cuerpo` (its first 64 KiB), so an error page never reaches a file.
  Sumidero sumidero;
  // With a sink: called once with a 2xx answer's headers (names in lower case) just before its first piece
  // goes to the sink, so a download can learn the announced size before it reports any progress.
  std::function<void(const Cabeceras&)> al_empezar_sumidero;
  // When set during the transfer, it ends within a moment (also while no byte arrives) as cancelled.
  const std::atomic<bool>* cancelar = nullptr;
};

struct Respuesta {
  long estado = 0;
  Cabeceras cabeceras;  // names in lower case
  std::string cuerpo;
  bool cortado = false;  // the body was longer than limite_cuerpo and is cut there
  std::string redireccion;  // a 3xx's absolute target, when it names one (not followed)

  bool exito() const { return estado >= 200 && estado < 300; }
  // The first header with this name (compared without case).
  std::optional<std::string> cabecera(std::string_view nombre) const;
};

// A query value percent-encoded: every byte but the unreserved ones (letters, digits, "-._~").
std::string codificar(std::string_view valor);
// The base address followed by "?" and the pairs, each value (and name) percent-encoded, in order.
std::string con_consulta(std::string base, const std::vector<std::pair<std::string, std::string>>& pares);
// The host of an absolute address (between "://" and the next "/", "?" or "#"), port included.
std::string anfitrion(std::string_view url);

// The application/x-www-form-urlencoded form of one value: letters, digits and "*-._" stay, a space becomes
// "+", every other byte "%" and two upper-case hexadecimal digits.
std::string codificar_formulario(std::string_view valor);
// The pairs as a form body: name=value joined by "&", both encoded as above, in order.
std::string formulario(const std::vector<std::pair<std::string, std::string>>& pares);
// Whether an address is a well-formed absolute https address with a host. Addresses handed out by a
// service (an upload session's) are used only when it holds.
bool es_https(std::string_view url);

// A source over bytes in memory; they must outlive every request that reads them.
FuenteBytes fuente_de_memoria(std::string_view bytes);
// A source over a file opened now and read by offset; the file stays open while a copy of the source lives.
Resultado<FuenteBytes> fuente_de_archivo(const std::filesystem::path& ruta);

// The time limits and redirect rules of requests to the cloud drives: connect within 15 s, a request ends
// after 120 s without a byte and has no overall deadline, https only, redirects followed as `seguir_https`.
Peticion peticion_nube(std::string metodo, std::string url);

// Transport failures (no connection, time limit, TLS) are errors; any HTTP status is a Respuesta.
Resultado<Respuesta> enviar(const Peticion& p);

Resultado<Respuesta> get(std::string url, Cabeceras cabeceras = {});
Resultado<Respuesta> post_json(std::string url, const json::Valor& cuerpo, Cabeceras cabeceras = {});

// Bytes received so far and the announced total (0 when unknown). Returning false cancels.
using Progreso = std::function<bool(std::uint64_t recibido, std::uint64_t total)>;

// Streams the body to `destino` through a ".parte" file renamed into place when complete. A status
// other than 2xx, a cancellation (by `progreso` or `cancelar`) or a failure leaves nothing behind.
Resultado<void> descargar(const Peticion& p, const std::filesystem::path& destino, Progreso progreso = {},
                          const std::atomic<bool>* cancelar = nullptr);

}  // namespace zidivur::http
