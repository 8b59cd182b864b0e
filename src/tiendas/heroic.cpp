/*
 * Finds Heroic's configuration folders, reads their JSON files and turns store caches into titles,
 * art and launchable games. The functions that take a folder and a file name load the cache and
 * hand the parsed value to titulos_de_cache or arte_de_cache, which do no file access themselves.
 * A file that cannot be read or parsed gives an empty result, not an error. Store caches are
 * parsed again on each call here; only json_archivo_recordado keeps parsed values between calls.
 */
#include "tiendas/heroic.h"

#include <atomic>
#include <cstdlib>

#include "nucleo/ajenos.h"
#include "nucleo/texto.h"
#include "tiendas/ajeno_json.h"
#include "tiendas/memoria_contenido.h"

namespace zidivur::tiendas {
namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t> analisis{0};

std::optional<std::string> texto_https(const json::Valor* v) {
  const auto* t = ajeno::texto(v);
  if (t && t->starts_with("https://"))
    return *t;
  return std::nullopt;
}

}  // namespace

std::optional<json::Valor> analizar_store_cache(std::string_view texto) {
  auto v = json::parsear(texto);
  if (!v)
    return std::nullopt;
  // Only texts that parsed are counted, and only those that come through this function. Relaxed
  // order is enough because the number guards no other data.
  analisis.fetch_add(1, std::memory_order_relaxed);
  return std::move(*v);
}

std::optional<json::Valor> leer_store_cache(const fs::path& h, std::string_view archivo) {
  const auto t = ajenos::leer_texto(h / "store_cache" / std::string(archivo));
  if (!t)
    return std::nullopt;
  return analizar_store_cache(*t);
}

// Without HOME there are no folders, even when XDG_CONFIG_HOME is set.
std::vector<fs::path> carpeta_config_heroic() {
  const char* casa = std::getenv("HOME");
  if (!casa)
    return {};
  const fs::path home(casa);
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME is taken as it is, even when empty or relative: Heroic does the same.
  const fs::path config = xdg ? fs::path(xdg) : home / ".config";
  std::vector<fs::path> r;
  // The Flatpak folder comes before the ordinary one, and both are returned when each holds a
  // config.json.
  for (const auto& h : {home / ".var/app/com.heroicgameslauncher.hgl/config/heroic", config / "heroic"}) {
    std::error_code ec;
    if (fs::is_regular_file(h / "config.json", ec))
      r.push_back(h);
  }
  return r;
}

std::optional<json::Valor> leer_json_archivo(const fs::path& ruta) {
  const auto t = ajenos::leer_texto(ruta);
  if (!t)
    return std::nullopt;
  auto v = json::parsear(*t);
  if (!v)
    return std::nullopt;
  return std::move(*v);
}

// The memory is one static object shared by all callers. Null covers both a file that gave no
// content and one that is not JSON.
std::shared_ptr<const json::Valor> json_archivo_recordado(const fs::path& ruta) {
  static MemoriaContenido<json::Valor> memoria;
  const auto leido = memoria.obtener(ruta, [](std::string_view texto) -> std::shared_ptr<const json::Valor> {
    auto v = json::parsear(texto);
    if (!v)
      return nullptr;
    return std::make_shared<const json::Valor>(std::move(*v));
  });
  return leido ? *leido : nullptr;
}

std::string codificar_uri(std::string_view t) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(t.size());
  for (const char ch : t) {
    // Bytes above 127 may be negative as plain char, and the shift below would then index outside
    // hex.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      r += ch;
    } else {
      r += '%';
      // High half first: a space (0x20) becomes "%20", and "ñ", two bytes in UTF-8, becomes
      // "%C3%B1".
      r += hex[c >> 4];
      r += hex[c & 15];
    }
  }
  return r;
}

std::string uri_heroic(std::string_view app, std::string_view runner) {
  return "heroic://launch?appName=" + codificar_uri(app) + "&runner=" + codificar_uri(runner);
}

// The result is marked installed without any check, so call it only for installed games. An empty
// folder and a size of 0 are left unset.
Juego juego_heroic(Tienda tienda, std::string_view runner, std::string_view app, std::string nombre,
                   std::optional<std::string> carpeta, std::optional<std::uint64_t> tamano) {
  Juego j;
  j.id = std::string(nombre_tienda(tienda)) + ":" + std::string(app);
  j.tienda = tienda;
  j.id_tienda = std::string(app);
  j.nombre = std::move(nombre);
  if (carpeta && !carpeta->empty())
    j.carpeta = std::move(carpeta);
  if (tamano && *tamano != 0)
    j.tamano = tamano;
  j.instalado = true;
  j.lanzador = Enlace{uri_heroic(app, runner)};
  return j;
}

MapaTitulos titulos_de_cache(const json::Valor& cache) {
  MapaTitulos r;
  for (const auto* clave : {"library", "games"}) {
    const auto* lista = ajeno::miembro(cache, clave);
    if (!lista || !lista->is_array())
      continue;
    for (const auto& e : *lista) {
      const auto* app = ajeno::texto(e, "app_name");
      const auto* titulo = ajeno::texto(e, "title");
      // An app present in both lists keeps the title from "games", which is read last.
      if (app && titulo)
        r.insert_or_assign(*app, *titulo);
    }
  }
  return r;
}

// Unlike the titles, repeated apps are all kept, "library" entries first.
std::vector<ArteHeroic> arte_de_cache(const json::Valor& cache) {
  std::vector<ArteHeroic> r;
  for (const auto* clave : {"library", "games"}) {
    const auto* lista = ajeno::miembro(cache, clave);
    if (!lista || !lista->is_array())
      continue;
    for (const auto& e : *lista) {
      if (ajeno::verdadero(ajeno::miembro(ajeno::miembro(e, "install"), "is_dlc")))
        continue;
      const auto* app = ajeno::texto(e, "app_name");
      if (app && *app == "gog-redist")
        continue;
      const auto* titulo = ajeno::texto(e, "title");
      if (!app || app->empty() || !titulo)
        continue;
      const auto recortado = texto::recortar(*titulo);
      if (recortado.empty())
        continue;
      ArteHeroic a{*app, std::string(recortado), texto_https(ajeno::miembro(e, "art_square")), std::nullopt,
                   ajeno::verdadero(ajeno::miembro(e, "is_installed"))};
      // Covers picked on SteamGridDB are the user's choice for Heroic's grid, not the store's art.
      if (a.portada && a.portada->find("steamgriddb") != std::string::npos)
        a.portada.reset();
      a.fondo = texto_https(ajeno::miembro(e, "art_background"));
      // The cover stands in when the background is missing or is not an https address.
      if (!a.fondo)
        a.fondo = texto_https(ajeno::miembro(e, "art_cover"));
      r.push_back(std::move(a));
    }
  }
  return r;
}

MapaTitulos titulos_store_cache(const fs::path& h, std::string_view archivo) {
  const auto v = leer_store_cache(h, archivo);
  return v ? titulos_de_cache(*v) : MapaTitulos{};
}

std::vector<ArteHeroic> leer_arte_store_cache(const fs::path& h, std::string_view archivo) {
  const auto v = leer_store_cache(h, archivo);
  return v ? arte_de_cache(*v) : std::vector<ArteHeroic>{};
}

std::optional<Arte> arte_store_cache(const fs::path& h, std::string_view archivo, std::string_view app) {
  // Reads and parses the whole cache for one app, so for many apps call leer_arte_store_cache once
  // instead. The first match wins, which favours "library" over "games".
  for (auto& a : leer_arte_store_cache(h, archivo))
    if (a.app_name == app)
      return Arte{std::move(a.portada), std::move(a.fondo)};
  return std::nullopt;
}

// With "/games/Foo" on disk, "/Games/foo" is rebuilt one component at a time: "/" is kept, "Games"
// is found as "games", then "foo" as "Foo". If a component has no match, the path comes back as
// given.
fs::path resolver_ruta_sin_mayusculas(std::string_view ruta) {
  const fs::path original{std::string(ruta)};
  std::error_code ec;
  if (fs::exists(original, ec))
    return original;
  fs::path r;
  for (const auto& componente : original) {
    const auto candidata = r / componente;
    std::error_code ec_c;
    // An exact spelling wins over a search. The first component is taken unchecked, because there
    // is no parent folder to list yet.
    if (fs::exists(candidata, ec_c) || r.empty()) {
      r = candidata;
      continue;
    }
    const auto buscado = texto::minusculas(componente.string());
    std::error_code ec_d;
    fs::directory_iterator it(r, ec_d);
    if (ec_d)
      return original;
    bool hallado = false;
    // An error while listing ends the loop without a match, so the original path is returned. If
    // several names differ only in case, the first one listed is taken.
    for (; !ec_d && it != fs::directory_iterator(); it.increment(ec_d)) {
      const auto nombre = it->path().filename();
      if (texto::minusculas(nombre.string()) == buscado) {
        r /= nombre;
        hallado = true;
        break;
      }
    }
    if (!hallado)
      return original;
  }
  return r;
}

std::optional<std::string> nombre_de_carpeta(const std::optional<std::string>& ruta) {
  if (!ruta)
    return std::nullopt;
  const fs::path p(*ruta);
  auto nombre = p.filename();
  // "a/b/" has an empty last component: its folder is b.
  if (nombre.empty())
    nombre = p.parent_path().filename();
  // For "/" both attempts above are empty. "." and ".." are positions, not folder names, so they
  // give nothing either.
  if (nombre.empty() || nombre == ".." || nombre == "." || nombre == "/")
    return std::nullopt;
  return nombre.string();
}

std::uint64_t analisis_store_cache() { return analisis.load(std::memory_order_relaxed); }

}  // namespace zidivur::tiendas
