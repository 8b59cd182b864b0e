#include "app/version_nueva.h"

#include "app/ajustes_remotos.h"
#include "nucleo/direcciones.h"
#include "nucleo/http.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::app {
namespace {

using namespace std::chrono_literals;

// A version document, a feed or a release description is a few KiB: more is not one of them.
constexpr std::uint64_t limite_documento = 1024 * 1024;

// Every request of the check: https only, redirects only to the release hosts and only over https, a body
// cap, and the time limits of the updater's client.
http::Peticion peticion_de(std::string url) {
  http::Peticion p;
  p.url = std::move(url);
  p.conexion = 30s;
  p.total = 30s;
  p.sin_datos = 60s;
  p.solo_https = true;
  p.redirigir_a = direcciones::anfitriones_versiones();
  p.limite_cuerpo = limite_documento;
  return p;
}

Resultado<json::Valor> leer_respuesta(const http::Peticion& p) {
  auto r = http::enviar(p);
  if (!r)
    return std::unexpected(std::move(r.error()));
  if (!r->exito())
    return fallo(texto::rellenar_plantilla(tr("El servidor respondió {estado}."),
                                           {{"estado", std::to_string(r->estado)}}));
  if (r->cortado)
    return fallo(texto::rellenar_plantilla(tr("La respuesta de {direccion} es demasiado grande."),
                                           {{"direccion", http::anfitrion(p.url)}}));
  return json::parsear(r->cuerpo);
}

// The first document that one of the addresses gives, in order; otherwise the last attempt's error.
Resultado<json::Valor> primer_documento(const std::vector<std::string>& urls) {
  Resultado<json::Valor> ultimo = fallo(std::string(tr("No hay ninguna versión nueva")));
  for (const auto& url : urls) {
    ultimo = obtener_json(url);
    if (ultimo)
      return ultimo;
  }
  return ultimo;
}

// The maker's version document: the accepted version and its download address, or nothing (phase two).
std::optional<std::pair<std::string, std::string>> fase_uno(std::string_view actual, bool solo_estables) {
  std::vector<std::string> urls = {direcciones::direccion(direcciones::Servicio::descargas) + "/descargas/linux.json"};
  if (const auto remota = direccion_remota(servicio_remoto::descargas))
    urls.push_back(*remota + "linux.json");
  // Only the first document obtained counts, whatever it says.
  std::optional<json::Valor> doc;
  for (const auto& url : urls)
    if (auto r = obtener_json(url)) {
      doc = std::move(*r);
      break;
    }
  if (!doc)
    return std::nullopt;
  return leer_documento_version(*doc, actual, solo_estables);
}

}  // namespace

Resultado<json::Valor> obtener_json(const std::string& url) {
  return leer_respuesta(peticion_de(url));
}

Resultado<std::optional<InfoActualizacion>> buscar_version_nueva(std::string_view actual, bool solo_estables,
                                                                  const std::vector<std::string>& feeds) {
  if (auto aceptada = fase_uno(actual, solo_estables)) {
    std::string notas;
    for (const auto& url : feeds)
      if (auto doc = obtener_json(url)) {
        notas = texto_de(*doc, "notes").value_or("");
        break;
      }
    return InfoActualizacion{std::move(aceptada->first), std::string(actual), std::move(notas),
                             std::move(aceptada->second)};
  }

  // The channel's feed, then the code host's description of that release for its AppImage.
  auto feed = primer_documento(feeds);
  if (!feed)
    return std::unexpected(std::move(feed.error()));
  const auto version = sin_uves(texto_de(*feed, "version").value_or(""));
  if (!version_mas_nueva(version, actual))
    return std::optional<InfoActualizacion>{};
  // Pieces after a version's third are not read, so the tag is encoded: it cannot add to the path.
  auto peticion = peticion_de(direcciones::direccion(direcciones::Servicio::api_github) + "/repos/" +
                              std::string(direcciones::nombre_repositorio_versiones()) + "/releases/tags/v" +
                              http::codificar(version));
  peticion.cabeceras = {{"User-Agent", "Corvalen-ZidiVur"}};
  auto descripcion = leer_respuesta(peticion);
  if (!descripcion)
    return std::unexpected(std::move(descripcion.error()));
  auto url = descarga_de_release(*descripcion);
  if (!url)
    return std::optional<InfoActualizacion>{};
  return InfoActualizacion{version, std::string(actual), texto_de(*feed, "notes").value_or(""), std::move(*url)};
}

}  // namespace zidivur::app
