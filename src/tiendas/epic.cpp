/*
 * Turns the Epic launcher's manifests and the Epic catalogue file into games, with their art and
 * launch links. Installed games come from the manifests: leer_manifiestos_epic reads each one,
 * juego_de_manifiesto filters it, and the catalogue supplies the art. Owned titles come from the
 * catalogue alone, through juegos_epic. catalogo_epic picks the file, chooses the parser by its
 * extension and hands out a shared result that is not altered afterwards. Two process-wide caches,
 * one for the catalogue and one for the manifests, each have their own mutex, and the two locks
 * are not held together.
 */
#include "tiendas/epic.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "nucleo/ajenos.h"
#include "nucleo/base64.h"
#include "nucleo/direcciones.h"
#include "nucleo/texto.h"
#include "tiendas/ajeno_json.h"
#include "tiendas/identidad_archivo.h"
#include "tiendas/lector_seguro.h"

namespace zidivur::tiendas {
namespace fs = std::filesystem;

namespace {

// Each of these is appended as one path component: a POSIX path does not treat the backslashes as
// separators.
constexpr std::string_view componente_manifiestos = "Epic\\EpicGamesLauncher\\Data\\Manifests";
constexpr std::string_view componente_catcache = "Epic\\EpicGamesLauncher\\Data\\Catalog\\catcache.bin";

std::atomic<std::uint64_t> analisis{0};

// Compared by seconds first and nanoseconds second, so the member order matters to
// ruta_catalogo_epic when it looks for the newest file.
struct Momento {
  std::int64_t s = 0;
  std::int64_t ns = 0;
  auto operator<=>(const Momento&) const = default;
};

std::optional<Momento> momento(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0)
    return std::nullopt;
  return Momento{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// The one parsed catalogue of the process, keyed by its file's modification time alone. A plain mutex:
// a reader that failed while holding it leaves nothing half-written that the next one could trust less
// than a fresh parse, so the lock is never refused. A parsed catalogue is never changed, only replaced, so
// callers keep reading the one they took without the lock.
struct CacheCatalogo {
  std::mutex m;
  // Modification time of the file behind the stored catalogue; unset until the first parse.
  std::optional<Momento> momento;
  std::shared_ptr<const CatalogoEpic> catalogo;
};
CacheCatalogo& cache_catalogo() {
  static CacheCatalogo c;
  return c;
}

// One shared empty catalogue, so that callers of catalogo_epic can dereference the result without
// testing for null.
std::shared_ptr<const CatalogoEpic> vacio() {
  static const auto v = std::make_shared<const CatalogoEpic>();
  return v;
}

std::string recortado(const json::Valor* v) { return std::string(texto::recortar(ajeno::texto_o_vacio(v))); }

std::optional<std::string> https(std::string t, int ancho, int alto) {
  if (!t.starts_with("https://"))
    return std::nullopt;
  return url_imagen_epic(t, ancho, alto);
}

}  // namespace

std::optional<fs::path> carpeta_manifiestos_epic() {
  const char* datos = std::getenv("ProgramData");
  if (!datos)
    return std::nullopt;
  const auto p = fs::path(datos) / std::string(componente_manifiestos);
  std::error_code ec;
  if (!fs::is_directory(p, ec))
    return std::nullopt;
  return p;
}

// Fetches the catalogue itself, at the cost of a file check per call; a loop over manifests should
// pass the catalogue in.
std::optional<Juego> juego_de_manifiesto(const json::Valor& m) { return juego_de_manifiesto(m, *catalogo_epic()); }

std::optional<Juego> juego_de_manifiesto(const json::Valor& m, const CatalogoEpic& catalogo) {
  const auto app = ajeno::texto_o_vacio(ajeno::miembro(m, "AppName"));
  if (app.empty() || ajeno::verdadero(ajeno::miembro(m, "bIsIncompleteInstall")))
    return std::nullopt;
  // An add-on names the game it belongs to.
  if (const auto* principal = ajeno::texto(m, "MainGameAppName"); principal && !principal->empty() && *principal != app)
    return std::nullopt;
  // A manifest without a category list passes; one whose list lacks "games", even an empty list,
  // does not.
  if (const auto* categorias = ajeno::miembro(m, "AppCategories"); categorias && categorias->is_array()) {
    bool juego = false;
    for (const auto& c : *categorias)
      juego = juego || (c.is_string() && c.get_ref<const std::string&>() == "games");
    if (!juego)
      return std::nullopt;
  }
  Juego j;
  j.id = "epic:" + app;
  j.tienda = Tienda::epic;
  j.id_tienda = app;
  j.nombre = ajeno::texto_o_vacio(ajeno::miembro(m, "DisplayName"));
  if (auto carpeta = ajeno::texto_o_vacio(ajeno::miembro(m, "InstallLocation")); !carpeta.empty())
    j.carpeta = std::move(carpeta);
  // A size of 0 is treated as unknown and left unset.
  if (const auto t = ajeno::natural(ajeno::miembro(m, "InstallSize")); t && *t != 0)
    j.tamano = t;
  if (const auto arte = catalogo.arte(app)) {
    j.portada = arte->portada;
    j.fondo = arte->fondo;
  }
  j.instalado = true;
  // Each field is percent-encoded: a manifest's text must not add its own query or fragment to the link.
  j.lanzador = Enlace{"com.epicgames.launcher://apps/" +
                      codificar_uri(ajeno::texto_o_vacio(ajeno::miembro(m, "CatalogNamespace"))) + "%3A" +
                      codificar_uri(ajeno::texto_o_vacio(ajeno::miembro(m, "CatalogItemId"))) + "%3A" +
                      codificar_uri(app) + "?action=launch&silent=true"};
  return j;
}

namespace {

// Manifests parsed by earlier scans, by path: one that is still the same file is not read again.
struct ManifiestoEpicLeido {
  IdentidadArchivo identidad;
  json::Valor valor;
};
// Holds the parsed JSON rather than finished games, so each scan applies the filters and the art
// of the current catalogue again.
struct CacheManifiestosEpic {
  std::mutex m;
  std::unordered_map<std::string, ManifiestoEpicLeido> por_ruta;
};
CacheManifiestosEpic& cache_manifiestos() {
  static CacheManifiestosEpic c;
  return c;
}
std::atomic<std::uint64_t> lecturas_manifiestos{0};

}  // namespace

// Walks the ".item" files and takes each parsed manifest from the previous scan when its identity
// is unchanged, from disk otherwise. The manifest lock is held for the whole walk, so concurrent
// scans run one after the other.
std::vector<Juego> leer_manifiestos_epic() {
  return sin_excepciones([&]() -> std::vector<Juego> {
    const auto carpeta = carpeta_manifiestos_epic();
    if (!carpeta)
      return {};
    std::vector<Juego> r;
    // Taken before the manifest lock, since it locks the catalogue's own mutex, and taken once so
    // that all games of a scan get their art from the same catalogue.
    const auto catalogo = catalogo_epic();
    auto& cache = cache_manifiestos();
    std::lock_guard bloqueo(cache.m);
    // The next cache, filled only with manifests met in this walk; it replaces the old one at the
    // end, which drops the entries of deleted files.
    std::unordered_map<std::string, ManifiestoEpicLeido> vistos;
    std::error_code ec;
    fs::directory_iterator it(*carpeta, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      if (it->path().extension() != ".item")
        continue;
      auto ruta = it->path().string();
      // The identity is taken before the read: a change in between shows as a new identity next time.
      const auto id = identidad_archivo(ruta.c_str());
      // Points either into vistos, whose elements stay in place when the map grows, or at leido,
      // which lasts for this iteration only.
      const json::Valor* m = nullptr;
      if (const auto v = cache.por_ruta.find(ruta); id && v != cache.por_ruta.end() && v->second.identidad == *id)
        m = &vistos.insert_or_assign(std::move(ruta), std::move(v->second)).first->second.valor;
      std::optional<json::Valor> leido;
      if (!m) {
        // An unreadable manifest is skipped without being remembered, so the next scan tries it
        // again.
        leido = leer_json_archivo(it->path());
        if (!leido)
          continue;
        lecturas_manifiestos.fetch_add(1, std::memory_order_relaxed);
        // A manifest without an identity, or one changed too recently to count as settled, is used
        // now but not kept, and so is read again next time.
        if (id && asentado(*id))
          m = &vistos.insert_or_assign(std::move(ruta), ManifiestoEpicLeido{*id, std::move(*leido)}).first->second.valor;
        else
          m = &*leido;
      }
      if (auto j = juego_de_manifiesto(*m, *catalogo))
        r.push_back(std::move(*j));
    }
    cache.por_ruta = std::move(vistos);
    return r;
  });
}

// Waits for a running scan to finish; the next one then reads every manifest from disk.
void olvidar_manifiestos_epic() {
  auto& cache = cache_manifiestos();
  std::lock_guard bloqueo(cache.m);
  cache.por_ruta.clear();
}

std::uint64_t lecturas_manifiestos_epic() {
  return lecturas_manifiestos.load(std::memory_order_relaxed);
}

std::optional<fs::path> ruta_catalogo_epic() {
  std::optional<fs::path> elegida;
  Momento mejor;
  for (const auto& h : carpeta_config_heroic()) {
    const auto p = h / "store_cache/legendary_library.json";
    const auto m = momento(p);
    // mejor holds a real time only once elegida is set, hence the order of the test.
    if (m && (!elegida || *m >= mejor)) {
      elegida = p;
      mejor = *m;
    }
  }
  if (elegida)
    return elegida;
  // Returned without a check for existence; catalogo_epic finds out when it asks for the
  // modification time.
  if (const char* datos = std::getenv("ProgramData"))
    return fs::path(datos) / std::string(componente_catcache);
  return std::nullopt;
}

// Bytes that do not parse, or that have no "library" array, give an empty list. Entries keep the
// file's order.
std::vector<EntradaEpic> leer_biblioteca_heroic(std::string_view bytes) {
  const auto v = json::parsear(bytes);
  const auto* lista = v ? ajeno::miembro(*v, "library") : nullptr;
  if (!lista || !lista->is_array())
    return {};
  std::vector<EntradaEpic> r;
  std::unordered_set<std::string> vistos;
  for (const auto& e : *lista) {
    EntradaEpic x;
    x.app_name = recortado(ajeno::miembro(e, "app_name"));
    x.titulo = normalizar_titulo_epic(recortado(ajeno::miembro(e, "title")));
    // The insertion into vistos must stay last: an add-on or an untitled entry is refused before
    // its name is recorded, so it does not block a later valid entry of the same name. Among valid
    // ones the first wins.
    if (x.app_name.empty() || x.titulo.empty() ||
        ajeno::verdadero(ajeno::miembro(ajeno::miembro(e, "install"), "is_dlc")) || !vistos.insert(x.app_name).second)
      continue;
    x.namespace_ = recortado(ajeno::miembro(e, "namespace"));
    x.portada = https(recortado(ajeno::miembro(e, "art_square")), 360, 480);
    x.fondo = https(recortado(ajeno::miembro(e, "art_cover")), 1600, 900);
    if (auto nube = recortado(ajeno::miembro(e, "save_folder")); !nube.empty())
      x.carpeta_nube = std::move(nube);
    r.push_back(std::move(x));
  }
  return r;
}

namespace {

// Accepts a game that is not an add-on and whose first release names Windows; later releases are
// not looked at. Acceptance also guarantees that "releaseInfo" is a non-empty array, which
// leer_catalogo_epic relies on when it takes element 0.
bool item_aceptado(const json::Valor& item) {
  bool juego = false;
  if (const auto* cats = ajeno::miembro(item, "categories"); cats && cats->is_array())
    for (const auto& c : *cats)
      if (const auto* p = ajeno::texto(c, "path"); p && *p == "games")
        juego = true;
  if (!juego)
    return false;
  if (const auto* principal = ajeno::texto(ajeno::miembro(ajeno::miembro(item, "mainGameItem"), "id"));
      principal && !principal->empty())
    return false;
  const auto* info = ajeno::miembro(item, "releaseInfo");
  if (!info || !info->is_array() || info->empty())
    return false;
  const auto* plataformas = ajeno::miembro((*info)[0], "platform");
  if (!plataformas || !plataformas->is_array())
    return false;
  for (const auto& p : *plataformas)
    if (p.is_string() && p.get_ref<const std::string&>() == "Windows")
      return true;
  return false;
}

}  // namespace

// The file is base64 text around a JSON array. White space is removed before decoding, and a
// failure at either layer gives an empty list.
std::vector<EntradaEpic> leer_catalogo_epic(std::string_view bytes) {
  std::string limpio;
  limpio.reserve(bytes.size());
  for (const char c : bytes)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r')
      limpio += c;
  const auto decodificado = base64::decodificar(limpio);
  if (!decodificado)
    return {};
  const auto v = json::parsear(*decodificado);
  if (!v || !v->is_array())
    return {};
  std::vector<EntradaEpic> r;
  std::unordered_set<std::string> vistos;
  for (const auto& item : *v) {
    if (!item_aceptado(item))
      continue;
    EntradaEpic x;
    // The dereference and the index hold only because item_aceptado has already checked the array.
    x.app_name = ajeno::texto_o_vacio(ajeno::miembro((*ajeno::miembro(item, "releaseInfo"))[0], "appId"));
    x.titulo = normalizar_titulo_epic(ajeno::texto_o_vacio(ajeno::miembro(item, "title")));
    if (x.app_name.empty() || x.titulo.empty() || !vistos.insert(x.app_name).second)
      continue;
    const auto* nube = ajeno::texto(
        ajeno::miembro(ajeno::miembro(ajeno::miembro(item, "customAttributes"), "CloudSaveFolder"), "value"));
    // A blank folder counts as none, but any other is stored exactly as written, spaces included.
    if (nube && !texto::recortar(*nube).empty())
      x.carpeta_nube = *nube;
    x.namespace_ = ajeno::texto_o_vacio(ajeno::miembro(item, "namespace"));
    x.id_catalogo = ajeno::texto_o_vacio(ajeno::miembro(item, "id"));
    if (auto p = imagen_clave_epic(item, "DieselGameBoxTall"))
      x.portada = url_imagen_epic(*p, 360, 480);
    if (auto f = imagen_clave_epic(item, "DieselGameBox"))
      x.fondo = url_imagen_epic(*f, 1600, 900);
    r.push_back(std::move(x));
  }
  return r;
}

// The first image of the asked type decides: if it has no text "url" the answer is nothing, even
// when a later image of that type has one.
std::optional<std::string> imagen_clave_epic(const json::Valor& item, std::string_view tipo) {
  const auto* imagenes = ajeno::miembro(item, "keyImages");
  if (!imagenes || !imagenes->is_array())
    return std::nullopt;
  for (const auto& i : *imagenes)
    if (const auto* t = ajeno::texto(i, "type"); t && *t == tipo) {
      if (const auto* u = ajeno::texto(i, "url"))
        return *u;
      return std::nullopt;
    }
  return std::nullopt;
}

// A space is held back until the next visible character, which trims both ends and joins runs.
// Because "?" is skipped without clearing the held space, " A ?  B? " becomes "A B".
std::string normalizar_titulo_epic(std::string_view titulo) {
  std::string r;
  bool espacio = false;
  for (std::size_t pos = 0; pos < titulo.size();) {
    const auto inicio = pos;
    const char32_t c = texto::siguiente_caracter(titulo, pos);
    if (c == U'?')
      continue;
    if (texto::es_espacio(c)) {
      espacio = true;
      continue;
    }
    if (espacio && !r.empty())
      r += ' ';
    espacio = false;
    // Copies the character's original bytes, so multi-byte text passes through unchanged.
    r.append(titulo.substr(inicio, pos - inicio));
  }
  return r;
}

// With 360 and 480 the added text is "?h=480&quality=high&resize=1&w=360". A URL that already has
// a "?" is left alone, so a second pass adds nothing.
std::string url_imagen_epic(std::string_view url, int ancho, int alto) {
  const auto prefijo = direcciones::direccion(direcciones::Servicio::imagenes_epic) + "/";
  if (url.size() >= prefijo.size() && url.starts_with(prefijo) && url.find('?') == std::string_view::npos)
    return std::string(url) + "?h=" + std::to_string(alto) + "&quality=high&resize=1&w=" + std::to_string(ancho);
  return std::string(url);
}

// Nothing means the app is not in the catalogue; a known app without images gives an Arte with
// both fields unset. The index must hold positions within this same entradas.
std::optional<Arte> CatalogoEpic::arte(std::string_view app) const {
  if (const auto it = indice.find(std::string(app)); it != indice.end())
    return Arte{entradas[it->second].portada, entradas[it->second].fondo};
  return std::nullopt;
}

// The modification time is taken before the file is read, so a change in between shows up as a
// different time at the next call and causes a new parse.
std::shared_ptr<const CatalogoEpic> catalogo_epic() {
  const auto ruta = ruta_catalogo_epic();
  const auto m = ruta ? momento(*ruta) : std::nullopt;
  if (!m)
    return vacio();
  auto& c = cache_catalogo();
  std::lock_guard l(c.m);
  if (c.momento != m || !c.catalogo) {
    const auto bytes = ajenos::leer_bytes(*ruta, ajenos::limite_texto);
    analisis.fetch_add(1, std::memory_order_relaxed);
    auto nuevo = std::make_shared<CatalogoEpic>();
    // A file that cannot be read still stores an empty catalogue under its time, so it is not
    // tried again until that time changes.
    if (bytes)
      nuevo->entradas = ruta->extension() == ".json" ? leer_biblioteca_heroic(*bytes) : leer_catalogo_epic(*bytes);
    for (std::size_t i = 0; i < nuevo->entradas.size(); ++i)
      nuevo->indice.emplace(nuevo->entradas[i].app_name, i);
    c.catalogo = std::move(nuevo);
    c.momento = m;
  }
  // The caller's copy of the pointer keeps this catalogue alive after another call replaces it in
  // the cache.
  return c.catalogo;
}

std::optional<Arte> arte_epic(std::string_view app) { return catalogo_epic()->arte(app); }

// Lists every catalogue title as not installed, even those that also have a manifest. Both sources
// build the same "epic:" id, and fusionar puts installed games first, so the manifest's game is
// the one kept.
std::vector<Juego> juegos_epic() {
  return sin_excepciones([&]() -> std::vector<Juego> {
    std::vector<Juego> r;
    // Held in a local so that the entries outlive the loop even if the cache is replaced
    // meanwhile.
    const auto catalogo = catalogo_epic();
    for (const auto& e : catalogo->entradas) {
      Juego j;
      j.id = "epic:" + e.app_name;
      j.tienda = Tienda::epic;
      j.id_tienda = e.app_name;
      j.nombre = e.titulo;
      j.portada = e.portada;
      j.fondo = e.fondo;
      j.instalado = false;
      j.lanzador = Enlace{"heroic://ping"};
      r.push_back(std::move(j));
    }
    return r;
  });
}

std::uint64_t analisis_catalogo_epic() { return analisis.load(std::memory_order_relaxed); }

}  // namespace zidivur::tiendas
