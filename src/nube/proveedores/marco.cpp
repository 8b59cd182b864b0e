/*
 * Prepares, authorises and sends the requests to the drives, and sorts what comes back into an
 * answer, an absence or a sentence for the user. Control runs from pedir or pedir_etiquetado down
 * to enviar_autorizada, which calls autorizar first and so may exchange the token before the
 * request itself leaves. Failed statuses meet in error_de_estado, which also raises the
 * rejected-token flag. The wait after a 429 is process-wide state behind its own mutex: a send
 * records it, espera_nube reads it, and nothing here sleeps on it.
 */
#include "nube/proveedores/marco.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <mutex>

#include "nube/proveedores/archivos.h"
#include "nube/proveedores/respuestas.h"
#include "nube/proveedores/tokens.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::nube {

http::Peticion cliente_acotado(std::string metodo, std::string url) {
  auto p = cliente_nube(std::move(metodo), std::move(url));
  p.limite_cuerpo = limite_respuesta;
  return p;
}

Resultado<void> respuesta_entera(const http::Respuesta& r) {
  // A cut body can arrive with a 2xx status, so checking exito() alone would let it through.
  if (r.cortado)
    return fallo("respuesta de más de " + std::to_string(limite_respuesta) + " bytes");
  return {};
}

Resultado<std::optional<http::Respuesta>> pedir_etiquetado(ConexionNube& conexion, std::string_view nombre,
                                                           std::string_view archivo, http::Peticion peticion) {
  // Replaces any limit the request came with, so callers can pass a plain cliente_nube.
  peticion.limite_cuerpo = limite_etiquetado;
  auto r = enviar_autorizada(conexion, std::move(peticion));
  if (!r)
    return std::unexpected(std::move(r.error()));
  // Absence is tested before success: 404 and 409 are not 2xx and would otherwise become an error
  // message.
  if (es_ausente(r->estado))
    return std::optional<http::Respuesta>();
  if (!r->exito())
    return std::unexpected(error_de_proveedor(nombre, r));
  if (r->cortado)
    return std::unexpected(error_demasiado_grande(nombre, archivo));
  return std::optional<http::Respuesta>(std::move(*r));
}

// Fits reads and deletes only. In a conditional upload a 409 means the file already exists, so
// subir_condicional_onedrive tests that status itself.
bool es_ausente(long estado) {
  return estado == 404 || estado == 409;
}

Resultado<std::optional<Descargado>> como_descarga(std::string_view nombre, Resultado<http::Respuesta> r) {
  if (!r)
    return std::unexpected(std::move(r.error()));
  if (es_ausente(r->estado))
    return std::optional<Descargado>();
  if (!r->exito())
    return std::unexpected(error_de_proveedor(nombre, r));
  return Descargado{std::move(r->cabeceras)};
}

std::string error_demasiado_grande(std::string_view proveedor, std::string_view archivo) {
  return texto::rellenar_plantilla(
      tr("El archivo {archivo} de tu {nombre} es demasiado grande para leerlo (más de {mib} MiB)."),
      {{"archivo", std::string(archivo)},
       {"nombre", std::string(proveedor)},
       {"mib", std::to_string(limite_etiquetado >> 20)}});
}
namespace {

// Searched as plain, case-sensitive text anywhere in an error body, so the body need not parse as
// JSON and the member holding the word does not matter.
constexpr std::array<std::string_view, 4> marcas_lleno = {"storageQuotaExceeded", "quotaExceeded",
                                                          "insufficient_space", "insufficientStorage"};

std::uint64_t ahora_unix() {
  const auto s = reloj::unix_segundos();
  // A clock before 1970 counts as 0; casting -1 directly would give 2^64 - 1, a moment in the far
  // future.
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

std::string con_nombre(std::string_view plantilla, std::string_view nombre) {
  return texto::rellenar_plantilla(plantilla, {{"nombre", std::string(nombre)}});
}

// Header names ignore case. Only ASCII letters are folded, so the locale plays no part, and the
// length test keeps cabecera[i] in range.
bool es_autorizacion(std::string_view nombre) {
  constexpr std::string_view cabecera = "authorization";
  if (nombre.size() != cabecera.size())
    return false;
  for (std::size_t i = 0; i < nombre.size(); ++i) {
    auto c = nombre[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != cabecera[i])
      return false;
  }
  return true;
}

}  // namespace

http::Peticion cliente_nube(std::string metodo, std::string url) {
  return http::peticion_nube(std::move(metodo), std::move(url));
}

Resultado<void> autorizar(ConexionNube& conexion, http::Peticion& peticion) {
  // Unsigned on purpose: a clock near the top of the range must not wrap into "not yet".
  const auto ahora = ahora_unix();
  // With the margin of 120, at second 1000 a token expiring at 1120 is renewed and one expiring at
  // 1121 is used as it is.
  if (conexion.caduca <= ahora + margen_renovacion) {
    if (conexion.renovar.empty())
      return fallo(con_nombre(tr("La sesión de {nombre} ha caducado. Vuelve a conectar la cuenta."),
                              nombre_visible(conexion.proveedor)));
    auto nuevo = intercambiar_token_nube(
        conexion.proveedor, {{"grant_type", "refresh_token"}, {"refresh_token", conexion.renovar}},
        conexion.renovar);
    if (!nuevo)
      return std::unexpected(std::move(nuevo.error()));
    // The working copy takes the new token even when storing it fails: the old one may already be revoked,
    // and the next sign-out or renewal writes the file again.
    (void)conexion.tomar_token(*nuevo);
  }
  // Runs after the renewal so that the header carries the new token. Erasing first leaves a single
  // Authorization, whatever the case of an earlier one.
  std::erase_if(peticion.cabeceras, [](const auto& c) { return es_autorizacion(c.first); });
  peticion.cabeceras.emplace_back("Authorization", "Bearer " + conexion.acceso);
  return {};
}

Resultado<http::Respuesta> enviar_autorizada(ConexionNube& conexion, http::Peticion peticion) {
  if (auto a = autorizar(conexion, peticion); !a)
    return std::unexpected(std::move(a.error()));
  auto r = http::enviar(peticion);
  if (!r)
    return fallo(error_de_proveedor(nombre_visible(conexion.proveedor), r));
  // The 429 is recorded and still returned as an answer; wording it for the user is left to the
  // caller.
  if (r->estado == 429)
    anotar_espera_nube(nombre_visible(conexion.proveedor), *r);
  return r;
}

namespace {
// Guards espera, which belongs to the whole process and not to one connection, so a connection's
// lock does not cover it.
std::mutex m_espera;
std::optional<EsperaNube> espera;
}  // namespace

std::optional<EsperaNube> espera_nube() {
  std::lock_guard l(m_espera);
  // Reading drops a finished wait; at exactly `hasta` it is already over. The caller gets a copy
  // made under the lock.
  if (espera && reloj::monotono() >= espera->hasta)
    espera.reset();
  return espera;
}

void anotar_espera_nube(std::string_view nombre, const http::Respuesta& respuesta) {
  std::int64_t segundos = espera_sin_plazo;
  if (const auto valor = respuesta.cabecera("retry-after")) {
    const auto limpio = texto::recortar(*valor);
    std::int64_t n = 0;
    // The trimmed text must be a number to its last character. "120" gives 120, "0" gives 0 and
    // "7200" is capped at 3600, while "1.5", "-5", a date or a number too large for 64 bits keeps
    // the default of 60.
    const auto [fin, ec] = std::from_chars(limpio.data(), limpio.data() + limpio.size(), n);
    if (ec == std::errc() && fin == limpio.data() + limpio.size() && n >= 0)
      segundos = std::min(n, espera_maxima);
  }
  // The message is built before the lock is taken, which is then held only to compare and store.
  EsperaNube nueva{reloj::monotono() + std::chrono::seconds(segundos), error_de_estado(nombre, 429, respuesta.cuerpo)};
  std::lock_guard l(m_espera);
  // A 60-second answer arriving just after one of 3600 changes nothing: neither the end nor the
  // message.
  if (!espera || nueva.hasta > espera->hasta)
    espera = std::move(nueva);
}

void olvidar_espera_nube() {
  std::lock_guard l(m_espera);
  espera.reset();
}

Resultado<http::Respuesta> pedir(ConexionNube& conexion, http::Peticion peticion) {
  auto r = enviar_autorizada(conexion, std::move(peticion));
  // Transport and authorisation failures already carry their sentence from enviar_autorizada and
  // pass through untouched; only statuses are worded here.
  if (r && !r->exito())
    return fallo(error_de_proveedor(nombre_visible(conexion.proveedor), r));
  return r;
}

std::string error_de_proveedor(std::string_view nombre, const Resultado<http::Respuesta>& fallida) {
  if (!fallida)
    return texto::rellenar_plantilla(tr("No se pudo conectar con {nombre}: {detalle}"),
                                     {{"nombre", std::string(nombre)}, {"detalle", fallida.error()}});
  return error_de_estado(nombre, fallida->estado, fallida->cuerpo);
}

// More than formatting: wording a 401 also sets token_rechazado, so call it only for a real
// answer. The 401 then goes on through the marker search, and a body with a marker still reads as
// a full drive.
std::string error_de_estado(std::string_view nombre, long estado, std::string_view cuerpo) {
  const auto lleno = [&] {
    return con_nombre(tr("Tu {nombre} está lleno: libera espacio en él para seguir subiendo copias."), nombre);
  };
  if (estado == 507)
    return lleno();
  if (estado == 401)
    token_rechazado().store(true);
  for (const auto marca : marcas_lleno)
    if (cuerpo.find(marca) != std::string_view::npos)
      return lleno();
  return texto::rellenar_plantilla(tr("{nombre} respondió con un error (HTTP {codigo}): {detalle}"),
                                   {{"nombre", std::string(nombre)},
                                    {"codigo", std::to_string(estado)},
                                    {"detalle", std::string(primeros_caracteres(cuerpo, largo_cita))}});
}

std::string ruta_en_carpeta(std::string_view nombre) {
  std::string r = "ZidiVur";
  if (!nombre.empty()) {
    r += '/';
    r += nombre;
  }
  return r;
}

}  // namespace zidivur::nube
