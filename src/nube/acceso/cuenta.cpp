/*
 * Asks the connected provider who the account belongs to and how much storage it uses, and reduces
 * three differently shaped JSON answers to one Cuenta. Each provider's branch sends its requests
 * through the caller's connection, one after another, and the first failure ends the call with
 * that error. Once a body has parsed, nothing in it can fail the call: the lookup helpers turn
 * absent or wrongly typed members into null pointers, empty text or 0.
 */
#include "nube/acceso/cuenta.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "nube/proveedores/marco.h"
#include "nucleo/direcciones.h"
#include "nucleo/json.h"

namespace zidivur::nube {

namespace {

using direcciones::Servicio;

Resultado<json::Valor> pedir_json(ConexionNube& conexion, http::Peticion peticion) {
  auto r = pedir(conexion, std::move(peticion));
  if (!r) return fallo(r.error());
  return json::parsear(r->cuerpo);
}

http::Peticion post_dropbox(const std::string& ruta) {
  auto p = cliente_nube("POST", direcciones::direccion(Servicio::api_dropbox) + ruta);
  p.cabeceras.emplace_back("Content-Type", "application/json");
  // These endpoints take no arguments, but a JSON content type needs a JSON body, so the literal
  // null stands for "no arguments".
  p.cuerpo = "null";
  return p;
}

// The pointer goes into v, so v must outlive it; a non-object gives null too, which lets callers
// look inside any answer.
const json::Valor* miembro(const json::Valor& v, const char* nombre) {
  if (!v.is_object()) return nullptr;
  const auto it = v.find(nombre);
  return it == v.end() ? nullptr : &*it;
}

// The first of the members that is a JSON string, else empty.
std::string primer_texto(const json::Valor& v, std::initializer_list<const char*> nombres) {
  for (const auto* n : nombres)
    if (const auto* m = miembro(v, n); m && m->is_string()) return m->get<std::string>();
  return {};
}

// A negative or fractional number counts as 0: -1 and 15.5 both give 0.
std::uint64_t entero(const json::Valor* v) {
  if (!v) return 0;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
  return 0;
}

// Google gives its byte counts as decimal texts.
std::uint64_t entero_en_texto(const json::Valor* v) {
  if (!v || !v->is_string()) return 0;
  std::string_view t = v->get_ref<const std::string&>();
  // from_chars accepts no plus sign, so one is dropped first: "+15" reads as 15, "++15" as 0.
  if (t.starts_with('+')) t.remove_prefix(1);
  std::uint64_t n = 0;
  const auto [fin, error] = std::from_chars(t.data(), t.data() + t.size(), n);
  // The whole text must be digits that fit in 64 bits; "12 GB" stops at the space and gives 0.
  return error == std::errc{} && fin == t.data() + t.size() && !t.empty() ? n : 0;
}

}  // namespace

Resultado<Cuenta> datos_de_cuenta(ConexionNube& conexion) {
  Cuenta cuenta;
  switch (conexion.proveedor) {
    case Proveedor::onedrive: {
      const auto graph = direcciones::direccion(Servicio::graph_microsoft);
      const auto yo = pedir_json(conexion, cliente_nube("GET", graph + "/v1.0/me?$select=displayName,mail,userPrincipalName"));
      if (!yo) return fallo(yo.error());
      // A null "mail" is not a string, so the search moves on to "userPrincipalName".
      cuenta.nombre = primer_texto(*yo, {"mail", "userPrincipalName", "displayName"});
      const auto disco = pedir_json(conexion, cliente_nube("GET", graph + "/v1.0/me/drive?$select=quota"));
      if (!disco) return fallo(disco.error());
      if (const auto* cuota = miembro(*disco, "quota")) {
        cuenta.usado = entero(miembro(*cuota, "used"));
        cuenta.total = entero(miembro(*cuota, "total"));
      }
      break;
    }
    case Proveedor::google: {
      const auto about = pedir_json(
          conexion, cliente_nube("GET", direcciones::direccion(Servicio::api_google) +
                                            "/drive/v3/about?fields=user(displayName,emailAddress),storageQuota(limit,usage)"));
      if (!about) return fallo(about.error());
      if (const auto* usuario = miembro(*about, "user")) cuenta.nombre = primer_texto(*usuario, {"emailAddress", "displayName"});
      if (const auto* cuota = miembro(*about, "storageQuota")) {
        cuenta.usado = entero_en_texto(miembro(*cuota, "usage"));
        // Accounts with unlimited storage have no "limit", which leaves the total at 0.
        cuenta.total = entero_en_texto(miembro(*cuota, "limit"));
      }
      break;
    }
    case Proveedor::dropbox: {
      const auto yo = pedir_json(conexion, post_dropbox("/2/users/get_current_account"));
      if (!yo) return fallo(yo.error());
      cuenta.nombre = primer_texto(*yo, {"email"});
      // The fallback sits one level down, inside the "name" object, so it needs its own lookup.
      if (cuenta.nombre.empty())
        if (const auto* nombre = miembro(*yo, "name")) cuenta.nombre = primer_texto(*nombre, {"display_name"});
      const auto uso = pedir_json(conexion, post_dropbox("/2/users/get_space_usage"));
      if (!uso) return fallo(uso.error());
      cuenta.usado = entero(miembro(*uso, "used"));
      if (const auto* reparto = miembro(*uso, "allocation")) cuenta.total = entero(miembro(*reparto, "allocated"));
      break;
    }
  }
  return cuenta;
}

}  // namespace zidivur::nube
