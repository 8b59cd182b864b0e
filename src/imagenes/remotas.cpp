/*
 * Answers image requests by path, either from the local folder of free offers or from a fixed list
 * of remote hosts. A remote request becomes an https URL, whose hash names the cached file; a miss
 * leads to a download, which is reduced, stored and served. Small variants are derived from the
 * full copy and cached beside it. The one piece of shared state is the mutex-guarded set of URLs
 * that failed for good, which spares repeated requests.
 */
#include "imagenes/remotas.h"

#include <sodium.h>

#include <chrono>
#include <mutex>
#include <unordered_set>

#include "imagenes/imagenes.h"
#include "nucleo/ajenos.h"
#include "nucleo/archivos.h"
#include "nucleo/direcciones.h"
#include "nucleo/http.h"

namespace zidivur::imagenes {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// What the scheme reads back is at most a download's size; a larger file in the folder is not ours.
constexpr std::size_t max_leido = 16u << 20;

// Entries are added but not removed, so a URL recorded here is not downloaded by servir_imagenes
// again until the process restarts.
struct Ausentes {
  std::mutex m;
  std::unordered_set<std::string> urls;
};
Ausentes& ausentes() {
  static Ausentes& a = *new Ausentes;  // lives as long as the process, also past static destruction
  return a;
}

void recordar_ausente(const std::string& url) {
  auto& a = ausentes();
  std::lock_guard l(a.m);
  a.urls.insert(url);
}

// bytes must not exceed the digest's 32. The high half of each byte comes first, so 0x3f gives
// "3f".
std::string hex_sha256(std::string_view texto, std::size_t bytes) {
  unsigned char h[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(texto.data()), texto.size());
  static constexpr char digitos[] = "0123456789abcdef";
  std::string r;
  for (std::size_t i = 0; i < bytes; ++i) {
    r += digitos[h[i] >> 4];
    r += digitos[h[i] & 15];
  }
  return r;
}

RespuestaImagenes imagen(std::string cuerpo, std::string_view tipo) {
  RespuestaImagenes r;
  r.estado = 200;
  // Replaces the default no-store header, so a found image may be kept for 604800 seconds, seven
  // days, while a 404 is not stored.
  r.cabeceras = {{"Content-Type", std::string(tipo)}, {"Cache-Control", "max-age=604800"}};
  r.cuerpo = std::move(cuerpo);
  return r;
}

// Expects "slug/portada.jpg" or the like. The split is at the first slash and the first dot, so a
// further slash or dot ends up in the name or extension and fails the exact comparison:
// "portada.x.jpg" has the extension "x.jpg".
RespuestaImagenes servir_oferta(std::string_view resto, const fs::path& datos) {
  const auto barra = resto.find('/');
  if (barra == std::string_view::npos)
    return {};
  const auto slug = resto.substr(0, barra);
  const auto archivo = resto.substr(barra + 1);
  const auto punto = archivo.find('.');
  if (punto == std::string_view::npos)
    return {};
  const auto nombre = archivo.substr(0, punto);
  const auto ext = archivo.substr(punto + 1);
  const bool ext_valida = ext == "jpg" || ext == "png" || ext == "webp" || ext == "gif" || ext == "avif";
  if (!slug_valido(slug) || (nombre != "portada" && nombre != "fondo") || !ext_valida)
    return {};
  auto bytes = ajenos::leer_bytes(datos / "gratis" / std::string(slug) / std::string(archivo), max_leido);
  if (!bytes)
    return {};
  // The type sent comes from the content, not the extension: a PNG stored as portada.jpg goes out
  // as image/png.
  const auto tipo = tipo_imagen(*bytes);
  if (!tipo)
    return {};
  return imagen(std::move(*bytes), *tipo);
}

}  // namespace

// With neither dots nor separators allowed, a valid slug is always a single folder name and cannot
// climb out of its parent.
bool slug_valido(std::string_view s) {
  if (s.empty() || s.size() > 100)
    return false;
  for (const char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
      return false;
  return true;
}

std::array<std::string, 9> anfitriones_permitidos() {
  using direcciones::Servicio;
  return {
      http::anfitrion(direcciones::direccion(Servicio::activos_steam)),
      http::anfitrion(direcciones::direccion(Servicio::aplicaciones_steam)),
      "shared.cloudflare.steamstatic.com",
      "cdn.cloudflare.steamstatic.com",
      http::anfitrion(direcciones::direccion(Servicio::imagenes_epic)),
      "cdn2.unrealengine.com",
      "images.gog-statics.com",
      "images.gog.com",
      "m.media-amazon.com",
  };
}

std::optional<std::string> url_remota(std::string_view ruta, std::optional<std::string_view> consulta) {
  while (!ruta.empty() && ruta.front() == '/')
    ruta.remove_prefix(1);
  const auto barra = ruta.find('/');
  if (barra == std::string_view::npos)
    return std::nullopt;
  const auto host = ruta.substr(0, barra);
  const auto hosts = anfitriones_permitidos();
  if (std::ranges::find(hosts, host) == hosts.end())
    return std::nullopt;
  const auto resto = ruta.substr(barra + 1);
  if (resto.empty() || resto.find("..") != std::string_view::npos || resto.find('\\') != std::string_view::npos)
    return std::nullopt;
  std::string url = "https://";
  url += host;
  url += '/';
  url += resto;
  // An empty query adds no "?", so both forms give the same URL and therefore the same cache file.
  if (consulta && !consulta->empty()) {
    url += '?';
    url += *consulta;
  }
  return url;
}

// The hash covers the query as well, so one path with two different queries occupies two files.
std::string nombre_cache(std::string_view url) { return hex_sha256(url, 12); }
std::string nombre_cache_mini(std::string_view url) { return nombre_cache(url) + "m"; }

std::optional<ImagenLeida> leer_imagen_cache(const fs::path& archivo) {
  auto bytes = ajenos::leer_bytes(archivo, max_leido);
  if (!bytes)
    return std::nullopt;
  const auto tipo = tipo_imagen(*bytes);
  if (!tipo) {
    std::error_code ec;
    // A failed removal is ignored, since the caller is told there is no image either way.
    fs::remove(archivo, ec);
    return std::nullopt;
  }
  return ImagenLeida{std::move(*bytes), std::string(*tipo)};
}

bool url_ausente(const std::string& url) {
  auto& a = ausentes();
  std::lock_guard l(a.m);
  return a.urls.contains(url);
}

Descarga descargar_imagen_remota(const std::string& url) {
  static constexpr std::string_view doble = "/library_600x900_2x.jpg";
  static constexpr std::string_view simple = "/library_600x900.jpg";
  std::vector<std::string> candidatas;
  if (url.ends_with(doble)) {
    std::string una = url;
    // Replaces every occurrence, not just the ending, and resumes the search after the inserted
    // text.
    for (auto p = una.find(doble); p != std::string::npos; p = una.find(doble, p + simple.size()))
      una.replace(p, doble.size(), simple);
    candidatas.push_back(std::move(una));
  }
  candidatas.push_back(url);
  const auto hosts = anfitriones_permitidos();
  bool definitivo = false;
  for (const auto& c : candidatas) {
    http::Peticion p;
    p.url = c;
    p.total = 20s;
    p.solo_https = true;
    p.redirigir_a.assign(hosts.begin(), hosts.end());
    // One byte over the maximum lets a body of exactly 8 MiB through whole, while a longer one
    // shows up as too large in the check below.
    p.limite_cuerpo = max_descarga + 1;
    const auto r = http::enviar(p);
    // No answer or a server error may pass, so it does not count as definitive; the next candidate
    // is still tried.
    if (!r || r->estado >= 500)
      continue;
    if (!r->exito() || r->cortado || r->cuerpo.size() > max_descarga || !tipo_imagen(r->cuerpo)) {
      // One such answer is enough: a 404 for the single size followed by a timeout for the double
      // one still ends as definitivo.
      definitivo = true;
      continue;
    }
    return {.bytes = reducir_imagen(std::move(r->cuerpo), 1920, 900)};
  }
  if (!definitivo)
    return {.fallo = FalloDescarga::transitorio};
  // Records the address asked for, not the candidate tried, because url_ausente is queried with
  // the former.
  recordar_ausente(url);
  return {.fallo = FalloDescarga::definitivo};
}

RespuestaImagenes servir_imagenes(std::string_view ruta, std::optional<std::string_view> consulta,
                                  const std::optional<fs::path>& datos) {
  if (!datos)
    return {};
  if (ruta.starts_with("/_gratis/"))
    return servir_oferta(ruta.substr(9), *datos);
  // The seventh character must be the slash, so "/_miniatura" is not taken for a mini. Dropping
  // six characters leaves "/host/rest", the form url_remota reads.
  const bool mini = ruta.size() > 6 && ruta.starts_with("/_mini") && ruta[6] == '/';
  const auto url = url_remota(mini ? ruta.substr(6) : ruta, consulta);
  if (!url)
    return {};
  const auto carpeta = *datos / "imagenes";
  // When the small copy is missing, the request goes on through the full copy, which is fetched
  // and cached too if needed.
  if (mini)
    if (auto m = leer_imagen_cache(carpeta / nombre_cache_mini(*url)))
      return imagen(std::move(m->bytes), m->tipo);
  std::string cuerpo;
  if (auto b = leer_imagen_cache(carpeta / nombre_cache(*url))) {
    cuerpo = std::move(b->bytes);
  } else {
    if (url_ausente(*url))
      return {};
    auto d = descargar_imagen_remota(*url);
    if (!d.bytes)
      return {};
    // A failed write only means fetching again next time; the image is still served from memory.
    archivos::escribir_atomico(carpeta / nombre_cache(*url), *d.bytes);
    cuerpo = std::move(*d.bytes);
  }
  if (mini) {
    cuerpo = reducir_imagen(std::move(cuerpo), 960, 450);
    archivos::escribir_atomico(carpeta / nombre_cache_mini(*url), cuerpo);
  }
  // Detected again because the reduction may have turned a PNG or WebP into a JPEG.
  const auto tipo = tipo_imagen(cuerpo);
  if (!tipo)
    return {};
  return imagen(std::move(cuerpo), *tipo);
}

}  // namespace zidivur::imagenes
