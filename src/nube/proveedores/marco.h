// The frame every request to a cloud drive goes through: the client's time limits, the bearer authorisation
// with renewal of a token about to expire, and one Spanish sentence for every failed request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nube/conexion.h"
#include "nube/proveedores/archivos.h"
#include "nube/proveedores/respuestas.h"
#include "nucleo/http.h"
#include "nucleo/reloj.h"
#include "nucleo/resultado.h"

namespace zidivur::nube {

// A token is renewed when it expires within this many seconds.
inline constexpr std::uint64_t margen_renovacion = 120;
// How much of an error body a message quotes, in characters.
inline constexpr std::size_t largo_cita = 300;

// A new request for one operation: connect within 15 s, 120 s without a byte ends it, no overall deadline,
// redirects followed (at most five, https only). Nothing is pooled between operations.
http::Peticion cliente_nube(std::string metodo, std::string url);

// Blocks. Sets "Authorization" to the connection's bearer token, first renewing the token when it expires
// within the margin (the renewal goes to the connection's guardar_token). A token that cannot be renewed
// leaves the connection as it was and gives the message.
Resultado<void> autorizar(ConexionNube& conexion, http::Peticion& peticion);

// Blocks. Authorises and sends: a transport failure (or failed authorisation) is the message; any HTTP
// status is an answer.
Resultado<http::Respuesta> enviar_autorizada(ConexionNube& conexion, http::Peticion peticion);
// As above, with any status but 2xx turned into the message of error_de_estado.
Resultado<http::Respuesta> pedir(ConexionNube& conexion, http::Peticion peticion);

// The message for a request that failed: no answer (the transport's own description) or an error status.
std::string error_de_proveedor(std::string_view nombre, const Resultado<http::Respuesta>& fallida);
// The message for an error status and its body. A 401 sets token_rechazado; 507 or a storage-full marker in
// the body says the drive is full; otherwise the status and the body's first 300 characters.
std::string error_de_estado(std::string_view nombre, long estado, std::string_view cuerpo);

// Answers read into memory (listings, metadata, sessions) stop at this size: a page of a thousand entries is a
// few hundred KiB.
inline constexpr std::uint64_t limite_respuesta = 16u << 20;
// cliente_nube with the body kept bounded by limite_respuesta, for answers read whole.
http::Peticion cliente_acotado(std::string metodo, std::string url);
// A successful answer cut at the limit is not read at all: a listing's prefix would pass for a shorter one.
Resultado<void> respuesta_entera(const http::Respuesta& r);
// Sends a tagged file's content request with the body bounded by limite_etiquetado. The whole answer, none
// when the file is not there, or the message (the provider's, or error_demasiado_grande for `archivo`).
Resultado<std::optional<http::Respuesta>> pedir_etiquetado(ConexionNube& conexion, std::string_view nombre,
                                                           std::string_view archivo, http::Peticion peticion);

// Whether a status says the file is not there: 404, or 409 where the path's folder is missing.
bool es_ausente(long estado);
// A content request's outcome: the file (its body already went to the sink), none on a status of absence,
// else the message of error_de_proveedor for `nombre`.
Resultado<std::optional<Descargado>> como_descarga(std::string_view nombre, Resultado<http::Respuesta> r);

// A provider that answered 429 asked to be left alone for a while. Process-wide: every answer through
// enviar_autorizada with that status moves it (never back), so work that may wait (the queued uploads) does
// not hammer a drive that is throttling us.
struct EsperaNube {
  reloj::Monotono hasta;  // nucleo/reloj's monotonic clock, which a test's fake clock moves
  std::string mensaje;    // the 429's own message, for a run that cannot start before `hasta`
};
// Its "Retry-After" in whole seconds; an HTTP date or none counts as a minute; at most an hour.
inline constexpr std::int64_t espera_sin_plazo = 60;
inline constexpr std::int64_t espera_maxima = 3600;
// The wait still running, or none once `hasta` has passed.
std::optional<EsperaNube> espera_nube();
// Records a 429 answer of the named provider.
void anotar_espera_nube(std::string_view nombre, const http::Respuesta& respuesta);
// Tests: no wait, as a new process.
void olvidar_espera_nube();

// A remote name placed in the application's folder: "ZidiVur/<nombre>", or "ZidiVur" for an empty name.
std::string ruta_en_carpeta(std::string_view nombre);

}  // namespace zidivur::nube
