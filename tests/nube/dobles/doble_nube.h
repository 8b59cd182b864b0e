// HTTPS stand-ins of the three cloud drives (OneDrive, Google Drive, Dropbox) for the tests of the cloud code.
//
// Each stand-in is one TLS server on 127.0.0.1 whose certificate, signed by a test authority, names every
// host of its provider (API, content or upload host, token host, authorization host). The program under test
// reaches it under the real names through ZIDIVUR_HTTP_CA and ZIDIVUR_HTTP_CONECTAR_A (`Ganchos`).
//
// The stand-in answers only the requests the cloud code is meant to send (methods, paths, queries, headers
// and JSON members) from an in-memory drive with the provider's own version tags; anything else gets 400 or
// 404 with the reason in the body, so a mistake of the client shows as a failure and not as a lucky answer.
// Every request lands in a log (without the Authorization value); one-shot faults can be queued per request.
//
// In a test (link `dobles_nube`):
//   Autoridad ca;                                  // once per suite is enough (openssl at test time)
//   DobleNube onedrive(Proveedor::onedrive, ca);   // accepts "Bearer token-prueba" until fijar_token
//   Ganchos ganchos(ca, {&onedrive});              // the program's requests now reach the stand-in
//   onedrive.poner("sincronizacion.json", "{}");   // seed the drive; etiqueta() gives the tag to expect
//   onedrive.fallar({.metodo = "PUT", .ruta = ":/content", .estado = 412});   // next matching PUT only
//   ... run the code under test ...
//   onedrive.contenido("sincronizacion.json"); onedrive.registro();          // check what it did
// Contents above fijar_limite_memoria (1 MiB) live in the stand-in's temporary folder, and session chunks
// are kept as received, so transfers of any size keep the test's memory flat. For benchmarks, fijar_retraso
// and fijar_ancho_de_banda make it answer like a distant server behind a shared line.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::prueba::nube {

enum class Proveedor { onedrive, google, dropbox };

// A certificate authority made for the test in a temporary folder (removed on destruction), which signs
// server certificates for given host names. One authority can serve several stand-ins, so that the one PEM
// file of ZIDIVUR_HTTP_CA trusts all of them. Construction throws std::runtime_error when openssl fails.
class Autoridad {
 public:
  Autoridad();
  ~Autoridad();
  Autoridad(const Autoridad&) = delete;
  Autoridad& operator=(const Autoridad&) = delete;

  const std::filesystem::path& pem() const { return pem_; }

  struct Certificado {
    std::filesystem::path cadena, clave;
  };
  Certificado emitir(const std::vector<std::string>& nombres) const;

 private:
  std::filesystem::path carpeta_, pem_;
  mutable int emitidos_ = 0;
};

// One request as the stand-in saw it.
struct PeticionVista {
  std::string metodo;
  std::string anfitrion;                                       // the Host header, without a port
  std::string destino;                                         // path and query, as sent (still percent-encoded)
  std::vector<std::pair<std::string, std::string>> cabeceras;  // Authorization's value reads "(oculto)"
  std::uint64_t tamano = 0;                                    // bytes of the body
  std::string sha256;                                          // of the body, lower-case hex
  int estado = 0;                                              // status answered; 0: dropped

  std::string ruta() const;                                            // destino before "?"
  std::optional<std::string> cabecera(std::string_view nombre) const;  // case-insensitive
};

// A one-shot fault: the first request that matches takes it and it is gone. Matching is by method (empty:
// any) and by a piece of the path (empty: any); faults are tried in the order they were queued.
struct Falla {
  std::string metodo;
  std::string ruta;
  int estado = 0;                        // answered instead of the normal reply (0: the normal reply)
  std::optional<std::string> cuerpo;     // body of that answer; default: the provider's error form
  int reintentar_tras = 1;               // "Retry-After" seconds sent with 429
  std::chrono::milliseconds retraso{0};  // waited before answering
  bool retener = false;                  // held before answering until soltar()
  bool caida = false;                    // the connection is closed without any answer
  // Headers added to the answer given instead (with a status): an upload address the client must refuse.
  std::vector<std::pair<std::string, std::string>> cabeceras = {};
};

class DobleNube {
 public:
  DobleNube(Proveedor p, const Autoridad& autoridad);
  ~DobleNube();
  DobleNube(const DobleNube&) = delete;
  DobleNube& operator=(const DobleNube&) = delete;

  Proveedor proveedor() const;
  int puerto() const;
  // The provider's host names this stand-in plays.
  std::vector<std::string> anfitriones() const;
  // "host:443:127.0.0.1:port" for each of them, comma-separated, for ZIDIVUR_HTTP_CONECTAR_A.
  std::string conectar_a() const;

  // --- Tokens and sign-in.
  // The one Bearer token the API accepts from now on (tokens issued later by the token endpoint are added).
  void fijar_token(std::string acceso);
  // The refresh token the token endpoint accepts and hands out.
  void fijar_renovacion(std::string renovar);
  // Whether token answers carry "refresh_token" (default yes), and their "expires_in" (default 3600).
  void fijar_respuesta_token(bool con_renovacion, json::Valor expira);
  // Registration values the token endpoint and the authorization page demand ("client_id"; for Google also
  // "client_secret"). Empty (the default): any non-empty value is taken.
  void fijar_cliente(std::string id, std::string secreto = {});
  // The access tokens issued so far, oldest first.
  std::vector<std::string> tokens_emitidos() const;

  // Plays the provider's authorization page for a browser: checks the authorization address the program
  // built, remembers the code's redirect address and PKCE challenge, and returns where the browser is sent
  // back to (the redirect address with "code" and "state", or "error" after negar_autorizacion). The same is
  // served over HTTPS on the authorization host as a 302.
  Resultado<std::string> autorizar(std::string_view direccion);
  // The next authorization answers with this OAuth error (and description, when not empty).
  void negar_autorizacion(std::string error, std::string descripcion = {});

  // --- The drive. Names are remote names as the cloud code uses them: relative to the application's area
  // ("ZidiVur" under OneDrive's app folder or Dropbox's, "Corvalen ZidiVur" at the root of Google Drive).
  void poner(std::string_view nombre, std::string bytes);
  bool existe(std::string_view nombre) const;
  std::optional<std::string> contenido(std::string_view nombre) const;
  std::optional<std::uint64_t> tamano(std::string_view nombre) const;
  std::optional<std::string> sha256(std::string_view nombre) const;
  // The provider's version tag: OneDrive's "eTag", Dropbox's "rev", Google Drive's "version".
  std::optional<std::string> etiqueta(std::string_view nombre) const;
  void quitar(std::string_view nombre);
  // Google Drive has ids and allows repeated names: raw objects for such cases. `padre` is an id ("root" for
  // the drive's root); returns the new object's id. Objects made later are younger ("createdTime").
  std::string crear_objeto_drive(std::string nombre, std::string padre, bool carpeta, std::string bytes = {});
  // The ids of the children of a Google Drive folder, oldest first.
  std::vector<std::string> hijos_drive(std::string_view padre) const;
  std::optional<std::string> nombre_drive(std::string_view id) const;

  // Contents above this size are kept in a file of the stand-in's temporary folder (memory stays flat).
  void fijar_limite_memoria(std::uint64_t bytes);
  // OneDrive: content requests answered, as Graph does, with a 302 to a pre-authorised address on another
  // host, which refuses a request that still carries "Authorization". Off by default.
  void fijar_descargas_redirigidas(bool si);
  // Entries per page of Dropbox's listing (at most the client's "limit") and at most per page on Google.
  void fijar_tamano_pagina(std::size_t n);
  // The "Date" header of every answer: the local clock plus this.
  void fijar_desfase(std::chrono::seconds desfase);
  // Account answers: OneDrive "/v1.0/me" and "/v1.0/me/drive", Google "/drive/v3/about", Dropbox
  // "get_current_account" and "get_space_usage". The second value is ignored on Google.
  void fijar_cuenta(json::Valor cuenta, json::Valor espacio = json::Valor::object());

  // --- A distant server (both off by default, so the tests keep their speed).
  // Every answer waits this long once the request's body has been read, as a round trip far away would.
  void fijar_retraso(std::chrono::milliseconds retraso);
  // Bodies in both directions, on all open connections together, pass at most this many bytes per second
  // (one token bucket with a 5 ms burst; 0: no cap). A client that outruns it is held back by TCP.
  void fijar_ancho_de_banda(std::uint64_t bytes_por_segundo);

  // --- Log and faults.
  std::vector<PeticionVista> registro() const;
  void limpiar_registro();
  void fallar(Falla f);
  std::size_t fallas_pendientes() const;
  // Waits until a request is held by a `retener` fault; false when none came within the limit.
  bool esperar_retenida(std::chrono::milliseconds limite);
  // Lets every request held now go on (a request held later waits for the next call). Requests enter the
  // log when they are answered, so a held one is not there yet.
  void soltar();
  // Waits until every request let go has been answered, its changes to the drive made: a killed client's
  // request still lands at the server, and the next run must not race it.
  bool esperar_soltadas(std::chrono::milliseconds limite);

  struct Estado;

 private:
  std::unique_ptr<Estado> e_;
};

// Sets ZIDIVUR_HTTP_CA and ZIDIVUR_HTTP_CONECTAR_A for the stand-ins given, restoring both on destruction.
class Ganchos {
 public:
  Ganchos(const Autoridad& autoridad, std::vector<const DobleNube*> dobles);
  ~Ganchos();
  Ganchos(const Ganchos&) = delete;
  Ganchos& operator=(const Ganchos&) = delete;

 private:
  std::optional<std::string> ca_antes_, conectar_antes_;
};

// Unpadded base64url of the SHA-256 of a text (the PKCE challenge of a verifier), and lower-case hex SHA-256.
std::string desafio_pkce(std::string_view verificador);
std::string sha256_hex(std::string_view bytes);

}  // namespace zidivur::prueba::nube
