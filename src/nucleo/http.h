// HTTP(S) over libcurl: requests with headers and time limits, JSON bodies, and streamed downloads.
// Every call blocks: run it on the blocking pool or a background thread, never on the GUI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::http {

using Cabeceras = std::vector<std::pair<std::string, std::string>>;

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
  // Only https, and no redirect followed by the library: for addresses built from what others wrote.
  bool solo_https = false;
  // With solo_https: a redirect is followed (at most 5) only when it leads to https on one of these hosts,
  // compared exactly (a port makes another host). Otherwise, and when empty, the 3xx is the answer.
  std::vector<std::string> redirigir_a;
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
