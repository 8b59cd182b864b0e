#include "app/version_nueva.h"

#include <charconv>
#include <limits>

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

// One or more decimal digits, optionally after one "+", nothing else, no overflow.
std::optional<std::uint64_t> leer_numero(std::string_view s) {
  if (!s.empty() && s.front() == '+')
    s.remove_prefix(1);
  if (s.empty())
    return std::nullopt;
  for (const char c : s)
    if (c < '0' || c > '9')
      return std::nullopt;
  std::uint64_t n = 0;
  const auto [fin, error] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (error != std::errc{} || fin != s.data() + s.size())
    return std::nullopt;
  return n;
}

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

// Every leading "v" goes: "vv26.12.0" is 26.12.0.
std::string sin_uves(std::string v) {
  v.erase(0, v.find_first_not_of('v'));
  return v;
}

std::optional<std::string> texto_de(const json::Valor& doc, const char* clave) {
  if (!doc.is_object())
    return std::nullopt;
  const auto it = doc.find(clave);
  if (it == doc.end() || !it->is_string())
    return std::nullopt;
  return it->get<std::string>();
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
  const auto version = texto_de(*doc, "version");
  const auto url = texto_de(*doc, "url");
  if (!version || !url || url->size() < 8 || !url->starts_with("https://"))
    return std::nullopt;
  auto v = sin_uves(*version);
  if (!version_mas_nueva(v, actual))
    return std::nullopt;
  if (solo_estables && v.find("-beta") != std::string::npos)
    return std::nullopt;
  return std::pair{std::move(v), *url};
}

}  // namespace

json::Valor a_json(const InfoActualizacion& info) {
  json::Valor v = json::Valor::object();
  v["version"] = info.version;
  v["actual"] = info.actual;
  v["notas"] = info.notas;
  if (info.descarga)
    v["descarga"] = *info.descarga;
  return v;
}

std::optional<VersionLeida> leer_version(std::string_view texto) {
  constexpr std::string_view marca = "-beta.";
  std::string_view base = texto;
  std::optional<std::string_view> beta;
  if (const auto p = texto.find(marca); p != std::string_view::npos) {
    base = texto.substr(0, p);
    beta = texto.substr(p + marca.size());
  }
  VersionLeida v{};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto punto = base.find('.');
    const auto pieza = base.substr(0, punto);
    const auto n = leer_numero(pieza);
    if (!n)
      return std::nullopt;
    v[i] = *n;
    if (punto == std::string_view::npos) {
      if (i < 2)
        return std::nullopt;
      base = {};
    } else {
      base.remove_prefix(punto + 1);
    }
  }
  if (beta) {
    const auto n = leer_numero(*beta);
    if (!n)
      return std::nullopt;
    v[3] = *n;
  } else {
    v[3] = std::numeric_limits<std::uint64_t>::max();
  }
  return v;
}

bool version_mas_nueva(std::string_view candidata, std::string_view referencia) {
  const auto a = leer_version(candidata);
  const auto b = leer_version(referencia);
  return a && b && *a > *b;
}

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
  const auto activos = descripcion->is_object() ? descripcion->find("assets") : descripcion->end();
  if (!descripcion->is_object() || activos == descripcion->end() || !activos->is_array())
    return std::optional<InfoActualizacion>{};
  for (const auto& activo : *activos) {
    const auto nombre = texto_de(activo, "name");
    if (!nombre || !nombre->ends_with(".AppImage"))
      continue;
    // Only the first AppImage counts. The page hands its address to the desktop's opener: only https, as
    // in the maker's document, so a feed cannot have a "file:" address or another handler opened.
    const auto url = texto_de(activo, "browser_download_url");
    if (!url || !url->starts_with("https://"))
      return std::optional<InfoActualizacion>{};
    return InfoActualizacion{version, std::string(actual), texto_de(*feed, "notes").value_or(""), *url};
  }
  return std::optional<InfoActualizacion>{};
}

}  // namespace zidivur::app
