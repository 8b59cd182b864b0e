/*
 * Obtains tokens by posting a form to the provider's token endpoint. Sign-in enters through
 * intercambiar_codigo, which builds the authorization-code fields and passes them to
 * intercambiar_token_nube; a renewal supplies its own fields to that same function. There
 * registro_de provides the client values, and a missing one ends the call before any request is
 * made. A complete successful answer goes to leer_respuesta_token with the current time, from
 * which the expiry is counted.
 */
#include "nube/proveedores/tokens.h"

#include <cstdlib>

#include "nube/proveedores/marco.h"
#include "nube/proveedores/respuestas.h"
#include "nucleo/direcciones.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

#ifndef ZIDIVUR_NUBE_GOOGLE_ID
#define ZIDIVUR_NUBE_GOOGLE_ID ""
#endif
#ifndef ZIDIVUR_NUBE_GOOGLE_SECRETO
#define ZIDIVUR_NUBE_GOOGLE_SECRETO ""
#endif
#ifndef ZIDIVUR_NUBE_ONEDRIVE_ID
#define ZIDIVUR_NUBE_ONEDRIVE_ID ""
#endif
#ifndef ZIDIVUR_NUBE_DROPBOX_ID
#define ZIDIVUR_NUBE_DROPBOX_ID ""
#endif

namespace zidivur::nube {
namespace {

// A token answer is a few hundred bytes; anything far larger is not one.
constexpr std::uint64_t limite_respuesta_token = 64 * 1024;

// A variable that is set but empty counts as unset, so it cannot blank out a compiled value.
std::string valor_de(const char* variable, std::string_view compilado) {
  if (const char* v = std::getenv(variable); v && *v)
    return v;
  return std::string(compilado);
}

// Dropbox's address is returned after the switch, so the function has a result on every path.
std::string punto_de_tokens(Proveedor p) {
  using direcciones::Servicio;
  switch (p) {
    case Proveedor::google:
      return direcciones::direccion(Servicio::oauth_google) + "/token";
    case Proveedor::onedrive:
      return direcciones::direccion(Servicio::login_microsoft) + "/common/oauth2/v2.0/token";
    case Proveedor::dropbox:
      break;
  }
  return direcciones::direccion(Servicio::api_dropbox) + "/oauth2/token";
}

std::string con_nombre(std::string_view plantilla, Proveedor p) {
  return texto::rellenar_plantilla(plantilla, {{"nombre", std::string(nombre_visible(p))}});
}

// A negative clock becomes 0: cast directly, -1 would be the largest unsigned value, and the token
// would then seem never to expire.
std::uint64_t ahora_unix() {
  const auto s = reloj::unix_segundos();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

}  // namespace

Resultado<Registro> registro_de(Proveedor p) {
  Registro r;
  switch (p) {
    case Proveedor::google:
      r.id = valor_de("ZIDIVUR_NUBE_GOOGLE_ID", ZIDIVUR_NUBE_GOOGLE_ID);
      r.secreto = valor_de("ZIDIVUR_NUBE_GOOGLE_SECRETO", ZIDIVUR_NUBE_GOOGLE_SECRETO);
      break;
    case Proveedor::onedrive:
      r.id = valor_de("ZIDIVUR_NUBE_ONEDRIVE_ID", ZIDIVUR_NUBE_ONEDRIVE_ID);
      break;
    case Proveedor::dropbox:
      r.id = valor_de("ZIDIVUR_NUBE_DROPBOX_ID", ZIDIVUR_NUBE_DROPBOX_ID);
      break;
  }
  // Google needs both values, the others just the identifier, so a secret is not demanded where
  // none is used.
  if (r.id.empty() || (p == Proveedor::google && r.secreto.empty()))
    return fallo(con_nombre(tr("Esta versión de ZidiVur no está registrada en {nombre}: no puede conectarse."), p));
  return r;
}

Resultado<Token> intercambiar_token_nube(Proveedor p, const Campos& campos, std::string_view renovar_en_uso) {
  auto registro = registro_de(p);
  if (!registro)
    return std::unexpected(std::move(registro.error()));
  // The caller's fields are const, so the registration fields are appended to a copy.
  auto todos = campos;
  todos.emplace_back("client_id", registro->id);
  if (p == Proveedor::google)
    todos.emplace_back("client_secret", registro->secreto);
  if (p == Proveedor::onedrive)
    todos.emplace_back("scope", "offline_access User.Read Files.ReadWrite.AppFolder");

  auto peticion = cliente_nube("POST", punto_de_tokens(p));
  peticion.cabeceras.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  peticion.cuerpo = http::formulario(todos);
  // Caps how much of the answer is accepted; the `cortado` test below deals with one that exceeds
  // it.
  peticion.limite_cuerpo = limite_respuesta_token;
  auto r = http::enviar(peticion);
  if (!r || !r->exito()) {
    // The status can be read only when an answer arrived, hence the test of `r` first. At sign-in
    // there is no session to expire, so a 400 falls through to the provider's own error, as do
    // transport failures and other statuses.
    if (r && !renovar_en_uso.empty() && (r->estado == 400 || r->estado == 401))
      return fallo(con_nombre(tr("La sesión de {nombre} ha caducado. Vuelve a conectar la cuenta."), p));
    return fallo(error_de_proveedor(nombre_visible(p), r));
  }
  // A cut body is refused here instead of being parsed as incomplete JSON.
  if (r->cortado)
    return fallo(con_nombre(tr("{nombre} no devolvió un token."), p));
  return leer_respuesta_token(p, r->cuerpo, renovar_en_uso, ahora_unix());
}

Resultado<Token> intercambiar_codigo(Proveedor p, std::string_view codigo, std::string_view verificador,
                                     std::string_view redireccion) {
  // The empty last argument marks a sign-in: no older refresh token can fill in for one the answer
  // lacks, so the resulting token may have an empty `renovar`.
  return intercambiar_token_nube(p,
                                 {{"grant_type", "authorization_code"},
                                  {"code", std::string(codigo)},
                                  {"redirect_uri", std::string(redireccion)},
                                  {"code_verifier", std::string(verificador)}},
                                 {});
}

}  // namespace zidivur::nube
