/*
 * Finds a Steam appid for each game without a cover and turns it into a cover and a background
 * URL. The title search comes first, through a cache shared by the whole run; a game's own folder
 * is read only when the title gives nothing. The store's asset names for an appid found by title
 * are kept in that cache, so later runs skip the request. The final URLs come from Steam's local
 * data, the store's reply or fixed CDN names, chosen separately for cover and background.
 */
#include "portadas/completar.h"

#include <chrono>

#include "nucleo/ajenos.h"
#include "nucleo/direcciones.h"
#include "nucleo/http.h"
#include "nucleo/texto.h"
#include "portadas/busqueda.h"
#include "tiendas/appinfo.h"
#include "tiendas/steam.h"

namespace zidivur::portadas {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// These small files hold a number; anything large is not one of them.
constexpr std::size_t max_archivo_appid = 1u << 20;

std::string minusculas_ascii(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + 32);
  return s;
}

// Returns the first usable "appid" value of an ini text. Section headers carry no weight, and a
// line whose value does not parse is passed over, so a later "appid" line can still answer.
std::optional<std::uint64_t> appid_de_ini(std::string_view t) {
  std::size_t inicio = 0;
  while (inicio <= t.size()) {
    const auto fin = t.find('\n', inicio);
    auto linea = t.substr(inicio, fin == std::string_view::npos ? std::string_view::npos : fin - inicio);
    // One past the end stops the loop after a last line that has no newline.
    inicio = fin == std::string_view::npos ? t.size() + 1 : fin + 1;
    if (linea.ends_with('\r'))
      linea.remove_suffix(1);
    linea = texto::recortar(linea);
    const auto igual = linea.find('=');
    if (linea.empty() || linea.front() == '#' || linea.front() == ';' || igual == std::string_view::npos)
      continue;
    if (minusculas_ascii(std::string(texto::recortar(linea.substr(0, igual)))) != "appid")
      continue;
    auto valor = linea.substr(igual + 1);
    // An inline comment is cut before parsing: "AppId = 480 ; demo" leaves " 480 ", which gives
    // 480.
    valor = valor.substr(0, valor.find_first_of(";#"));
    if (const auto a = appid_de_texto(valor))
      return a;
  }
  return std::nullopt;
}

// The two fixed file names win over the ini files. Among several matching ini files the first one
// with a usable id answers, in whatever order the directory lists them.
std::optional<std::uint64_t> appid_en(const fs::path& carpeta) {
  for (const auto* rel : {"steam_appid.txt", "steam_settings/steam_appid.txt"})
    if (const auto t = ajenos::leer_texto(carpeta / rel, max_archivo_appid))
      if (const auto a = appid_de_texto(*t))
        return a;
  std::error_code ec;
  fs::directory_iterator it(carpeta, ec);
  if (ec)
    return std::nullopt;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec)
      break;
    const auto nombre = texto::minusculas(texto::reparar_utf8(it->path().filename().native()));
    if (nombre.size() < 5 || !nombre.starts_with("steam") || !nombre.ends_with(".ini"))
      continue;
    if (const auto b = ajenos::leer_bytes(it->path(), max_archivo_appid))
      if (const auto a = appid_de_ini(texto::reparar_utf8(*b)))
        return a;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> appid_de_texto(std::string_view t) {
  t = texto::recortar(t);
  // At most 20 digits after an optional sign: leading zeros do not stretch an id.
  if (t.size() > (t.starts_with('+') ? 21u : 20u))
    return std::nullopt;
  const auto v = tiendas::decimal_u64(t);
  // Zero is refused here, so callers can take an engaged result as a usable id.
  return v && *v != 0 ? v : std::nullopt;
}

std::optional<std::uint64_t> appid_de_carpeta(const fs::path& carpeta) {
  if (auto a = appid_en(carpeta))
    return a;
  // The parent of a root path is the path itself; the comparison avoids searching the same folder
  // twice.
  if (carpeta.has_parent_path() && carpeta.parent_path() != carpeta)
    return appid_en(carpeta.parent_path());
  return std::nullopt;
}

Resultado<std::pair<std::string, std::string>> leer_assets_steam(std::uint64_t appid) {
  json::Valor entrada = {
      {"ids", json::Valor::array({json::Valor{{"appid", appid}}})},
      {"context", {{"language", "english"}, {"country_code", "US"}}},
      {"data_request", {{"include_assets", true}}},
  };
  http::Peticion p;
  p.url = http::con_consulta(direcciones::direccion(direcciones::Servicio::api_steam) +
                                 "/IStoreBrowseService/GetItems/v1/",
                             {{"input_json", json::compacto(entrada)}});
  p.total = 8s;
  p.conexion = 8s;
  p.limite_cuerpo = 8u << 20;
  const auto r = http::enviar(p);
  if (!r)
    return fallo(r.error());
  // A body cut at the size limit counts as a failure even with a good status, since its JSON would
  // be incomplete.
  if (r->estado >= 400 || r->cortado)
    return fallo("HTTP " + std::to_string(r->estado));
  const auto v = json::parsear(r->cuerpo);
  if (!v)
    return fallo(v.error());
  std::pair<std::string, std::string> par;
  const json::Valor::json_pointer puntero("/response/store_items/0/assets");
  const json::Valor* activos = nullptr;
  // A reply with another shape can make the pointer lookup throw; that is treated as an app
  // without assets.
  try {
    if (v->contains(puntero))
      activos = &v->at(puntero);
  } catch (const std::exception&) {
    activos = nullptr;
  }
  // No assets is a success with two empty strings, unlike a failed request. The caller stores the
  // empty pair and so does not ask again.
  if (!activos || !activos->is_object())
    return par;
  const auto primero = [&](std::initializer_list<const char*> nombres) -> std::string {
    for (const auto* n : nombres)
      if (const auto it = activos->find(n); it != activos->end() && it->is_string())
        return direcciones::direccion(direcciones::Servicio::activos_steam) + "/store_item_assets/steam/apps/" +
               std::to_string(appid) + "/" + it->get<std::string>();
    return {};
  };
  // The cover prefers the double-size file, the background the plain one; the other name is the
  // fallback.
  par.first = primero({"library_capsule_2x", "library_capsule"});
  par.second = primero({"library_hero", "library_hero_2x"});
  return par;
}

ArteJuego url_imagen_juego(std::uint64_t appid, const std::optional<std::pair<std::string, std::string>>& tienda) {
  tiendas::UrlsArteSteam local;
  // The local lookup takes 32 bits. A larger appid would be cut down to some other app's number,
  // so it skips this step.
  if (const auto raiz = tiendas::ruta_steam(); raiz && appid <= UINT32_MAX)
    local = tiendas::url_arte_steam(*raiz, static_cast<std::uint32_t>(appid));
  const auto cdn = direcciones::direccion(direcciones::Servicio::aplicaciones_steam) + "/steam/apps/" +
                   std::to_string(appid);
  // A local value that is present but empty goes straight to the CDN default and passes over the
  // store's value. The store is consulted only when the local value is absent, and its empty
  // string also falls to the default.
  const auto elegir = [](const std::optional<std::string>& l, const std::string* t, std::string defecto) {
    if (l)
      return l->empty() ? defecto : *l;
    if (t && !t->empty())
      return *t;
    return defecto;
  };
  return {
      .portada = elegir(local.portada, tienda ? &tienda->first : nullptr, cdn + "/library_600x900.jpg"),
      .fondo = elegir(local.fondo, tienda ? &tienda->second : nullptr, cdn + "/library_hero.jpg"),
  };
}

// Candidates are handled in order, and one without an appid adds nothing to the result. A failed
// asset request still gives art, from local data or the CDN names.
std::vector<std::pair<std::string, ArteJuego>> buscar_portadas(const fs::path& datos,
                                                               const std::vector<Candidato>& candidatos) {
  auto cache = leer_cache_portadas(datos);
  std::vector<std::pair<std::string, ArteJuego>> r;
  for (const auto& c : candidatos) {
    if (auto a = buscar_appid_steam(cache, c.nombre)) {
      const auto k = clave_titulo(c.nombre);
      auto& e = cache.entradas[k];
      if (e.imagenes) {
        r.emplace_back(c.id, url_imagen_juego(*a, e.imagenes));
        continue;
      }
      auto activos = leer_assets_steam(*a);
      if (!activos) {
        // The failure is not recorded in the entry, so a later run requests the assets again.
        r.emplace_back(c.id, url_imagen_juego(*a, std::nullopt));
        continue;
      }
      e.imagenes = *activos;
      cache.cambiadas.insert(k);
      // Saving after each game keeps what was already found if a later request stalls or the
      // program ends midway.
      guardar_cache_portadas(cache);
      r.emplace_back(c.id, url_imagen_juego(*a, *activos));
      continue;
    }
    if (!c.carpeta)
      continue;
    // An appid found through the folder bypasses the title cache, so its assets are requested on
    // every run.
    if (const auto a = appid_de_carpeta(*c.carpeta)) {
      auto activos = leer_assets_steam(*a);
      r.emplace_back(c.id, url_imagen_juego(*a, activos ? std::optional(*activos) : std::nullopt));
    }
  }
  return r;
}

}  // namespace zidivur::portadas
