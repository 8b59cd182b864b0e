/*
 * Transfers, lists and deletes files in the application's OneDrive folder through Microsoft Graph,
 * and provides the tagged pair with which a writer notices another computer's change. Operations
 * build their address with item, send through the helpers of marco.h and judge the status
 * themselves where absence or a conflict is a normal outcome. Files above simple_onedrive go up in
 * pieces through an upload session, whose address is used without the token. No state is kept
 * here: the token lives in the connection, which enviar_autorizada may renew during a call.
 */
#include "nube/proveedores/onedrive.h"

#include <algorithm>

#include "nube/proveedores/marco.h"
#include "nube/proveedores/respuestas.h"
#include "nucleo/direcciones.h"
#include "nucleo/json.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::nube {
namespace {

std::string_view visible() {
  return nombre_visible(Proveedor::onedrive);
}

// The item of a remote name: the address that ":" and an action, or a query, follow.
std::string item(std::string_view nombre) {
  // The path is left open on purpose, for the caller to close. For "Juego/a b.zip" the result ends
  // in "approot:/ZidiVur/Juego/a%20b.zip".
  return direcciones::direccion(direcciones::Servicio::graph_microsoft) + "/v1.0/me/drive/special/approot:/" +
         ruta_onedrive(nombre);
}




// The upload address a session hands out. It receives the file without our token, so only a well-formed
// https address is taken; anything else is no address at all.
Resultado<std::string> direccion_de_subida(const http::Respuesta& r) {
  if (auto e = respuesta_entera(r); !e)
    return std::unexpected(std::move(e.error()));
  auto url = leer_texto_drive(r.cuerpo, "uploadUrl");
  if (!url)
    return std::unexpected(std::move(url.error()));
  // The first test guards the second: without the member there is no text to dereference.
  if (!*url || !http::es_https(**url))
    return fallo(std::string(tr("OneDrive no dio dirección de subida")));
  return std::move(**url);
}

// Opens a session with the token, then sends the file in consecutive pieces. It needs a size above
// 0, which its caller's threshold ensures: with 0 the loop would send nothing. A failed piece ends
// the upload with its message, and no piece is sent again.
Resultado<void> subir_en_sesion(ConexionNube& conexion, std::string_view nombre, const http::FuenteBytes& fuente,
                                std::uint64_t tamano) {
  auto p = cliente_acotado("POST", item(nombre) + ":/createUploadSession");
  p.cabeceras.emplace_back("Content-Type", "application/json");
  json::Valor cuerpo = json::Valor::object();
  cuerpo["item"] = json::Valor::object();
  // A file already under this name is overwritten, as with the single-request upload.
  cuerpo["item"]["@microsoft.graph.conflictBehavior"] = "replace";
  p.cuerpo = json::compacto(cuerpo);
  auto r = pedir(conexion, std::move(p));
  if (!r)
    return std::unexpected(std::move(r.error()));
  auto url = direccion_de_subida(*r);
  if (!url)
    return std::unexpected(std::move(url.error()));

  const auto total = std::to_string(tamano);
  for (std::uint64_t inicio = 0; inicio < tamano;) {
    // The last piece takes what is left. If tramo_onedrive were 10, a file of 25 bytes would go as
    // 0-9/25, 10-19/25 and 20-24/25; the range's end is inclusive, hence the -1 below.
    const auto largo = std::min(tamano - inicio, tramo_onedrive);
    // The address itself authorises the upload: the token is never sent to it.
    auto trozo = cliente_acotado("PUT", *url);
    trozo.cabeceras.emplace_back("Content-Range", "bytes " + std::to_string(inicio) + "-" +
                                                      std::to_string(inicio + largo - 1) + "/" + total);
    trozo.tramo = http::Tramo{fuente, inicio, largo};
    // Sent with http::enviar directly, because pedir would add the Authorization header.
    auto enviado = http::enviar(trozo);
    if (!enviado || !enviado->exito())
      return fallo(error_de_proveedor(visible(), enviado));
    // Any 2xx counts as the whole piece received; the answer's body is not consulted.
    inicio += largo;
  }
  return {};
}

}  // namespace

// Percent-encodes the path byte by byte, so a UTF-8 "ñ" becomes "%C3%B1". The slash stays as the
// folder separator. A ":" must be encoded, since a bare one would end the path in a Graph address,
// and a "%" becomes "%25" so that it is not read as an escape.
std::string ruta_onedrive(std::string_view nombre) {
  static constexpr char hex[] = "0123456789ABCDEF";
  const auto ruta = ruta_en_carpeta(nombre);
  std::string r;
  // The worst case is three characters for each byte, so the string does not grow again.
  r.reserve(ruta.size() * 3);
  for (const char c : ruta) {
    // Where char is signed, a byte from 0x80 up would be negative and the shift below would index
    // outside hex.
    const auto b = static_cast<unsigned char>(c);
    const bool queda = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '(' ||
                       b == ')' || b == '-' || b == '.' || b == '_' || b == '~' || b == '/';
    if (queda) {
      r += c;
    } else {
      r += '%';
      r += hex[b >> 4];
      r += hex[b & 0xF];
    }
  }
  return r;
}

Resultado<void> subir_onedrive(ConexionNube& conexion, std::string_view nombre, const http::FuenteBytes& fuente,
                               std::uint64_t tamano) {
  // A file of exactly simple_onedrive bytes, like an empty one, still goes in a single request.
  if (tamano > simple_onedrive)
    return subir_en_sesion(conexion, nombre, fuente, tamano);
  auto p = cliente_acotado("PUT", item(nombre) + ":/content");
  p.tramo = http::Tramo{fuente, 0, tamano};
  if (auto r = pedir(conexion, std::move(p)); !r)
    return std::unexpected(std::move(r.error()));
  return {};
}

Resultado<std::optional<Descargado>> descargar_onedrive(ConexionNube& conexion, std::string_view nombre,
                                                        const http::Sumidero& sumidero) {
  // Graph answers content with a redirect to a pre-authorised address on another host; the client follows
  // it and keeps the token for the first host only.
  auto p = cliente_nube("GET", item(nombre) + ":/content");
  // The body streams to the sink, so the request uses cliente_nube without the limit set for
  // answers kept in memory.
  p.sumidero = sumidero;
  return como_descarga(visible(), enviar_autorizada(conexion, std::move(p)));
}

Resultado<std::vector<ArchivoRemoto>> listar_onedrive(ConexionNube& conexion, std::string_view carpeta) {
  // Only the first page is read: 999 files at most, far more than a game's folder holds.
  auto r =
      enviar_autorizada(conexion, cliente_acotado("GET", item(carpeta) + ":/children?$select=name,size,file&$top=999"));
  if (!r)
    return std::unexpected(std::move(r.error()));
  // A folder that does not exist yet is an empty listing, not an error.
  if (r->estado == 404)
    return std::vector<ArchivoRemoto>();
  if (!r->exito())
    return fallo(error_de_proveedor(visible(), r));
  if (auto e = respuesta_entera(*r); !e)
    return std::unexpected(std::move(e.error()));
  return leer_hijos_onedrive(r->cuerpo);
}

Resultado<void> borrar_onedrive(ConexionNube& conexion, std::string_view nombre) {
  auto r = enviar_autorizada(conexion, cliente_acotado("DELETE", item(nombre) + ":"));
  if (!r)
    return std::unexpected(std::move(r.error()));
  // Deleting what is already gone succeeds, so a delete can be repeated.
  if (!r->exito() && !es_ausente(r->estado))
    return fallo(error_de_proveedor(visible(), r));
  return {};
}

// The tag is read before the content, and the order matters. If another computer writes between
// the two requests, the old tag travels with the newer content and the later If-Match upload is
// refused, which only costs another round. The other way round, old content would carry the new
// tag and the upload would erase that computer's change.
Resultado<Etiquetado> descargar_etiquetado_onedrive(ConexionNube& conexion, std::string_view nombre) {
  auto meta = enviar_autorizada(conexion, cliente_acotado("GET", item(nombre) + "?$select=eTag"));
  if (!meta)
    return std::unexpected(std::move(meta.error()));
  if (meta->estado == 404)
    return Etiquetado{};
  if (!meta->exito())
    return fallo(error_de_proveedor(visible(), meta));
  if (auto e = respuesta_entera(*meta); !e)
    return std::unexpected(std::move(e.error()));
  auto etiqueta = leer_texto_drive(meta->cuerpo, "eTag");
  if (!etiqueta)
    return std::unexpected(std::move(etiqueta.error()));
  // An answer without an eTag counts as no file; the upload that follows without a tag can only
  // create, so it overwrites nothing.
  if (!*etiqueta)
    return Etiquetado{};

  auto r = pedir_etiquetado(conexion, visible(), nombre, cliente_nube("GET", item(nombre) + ":/content"));
  if (!r)
    return std::unexpected(std::move(r.error()));
  // The file vanished between the two requests: the tag already read is dropped with it.
  if (!*r)
    return Etiquetado{};
  // The headers are those of the content answer; descargar_indice_nube takes the provider's time
  // from them.
  return Etiquetado{std::move((*r)->cuerpo), std::move(**etiqueta), std::move((*r)->cabeceras)};
}

Resultado<bool> subir_condicional_onedrive(ConexionNube& conexion, std::string_view nombre, std::string_view bytes,
                                           const std::optional<std::string>& etiqueta) {
  // With a tag the drive writes only over that version; without one it only creates the file.
  auto p = cliente_acotado("PUT",
                           item(nombre) + ":/content" + (etiqueta ? "" : "?@microsoft.graph.conflictBehavior=fail"));
  if (etiqueta)
    p.cabeceras.emplace_back("If-Match", *etiqueta);
  p.tramo = http::Tramo{http::fuente_de_memoria(bytes), 0, bytes.size()};
  auto r = enviar_autorizada(conexion, std::move(p));
  if (!r)
    return std::unexpected(std::move(r.error()));
  // 409 answers a create when the file exists, 412 an If-Match that no longer matches. Both mean
  // starting again from a new download, which is why the request does not go through pedir: that
  // would turn them into messages.
  if (r->estado == 409 || r->estado == 412)
    return false;
  if (!r->exito())
    return fallo(error_de_proveedor(visible(), r));
  return true;
}

}  // namespace zidivur::nube
