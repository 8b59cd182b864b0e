// The games Heroic installed (Legendary, GOG, Nile, side-loaded) and the owned titles it knows.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <unordered_set>

#include "nucleo/texto.h"
#include "tiendas/ajeno_json.h"
#include "tiendas/lector_seguro.h"
#include "tiendas/epic.h"
#include "tiendas/heroic.h"
#include "tiendas/memoria_contenido.h"
#include "tiendas/prefijos.h"

namespace zidivur::tiendas {
namespace fs = std::filesystem;

namespace {

// The text is copied out, so the result does not depend on how long the parsed JSON lives.
std::optional<std::string> texto_opcional(const json::Valor* v) {
  if (const auto* t = ajeno::texto(v))
    return *t;
  return std::nullopt;
}

// With art given, both fields are overwritten, so an Arte holding only a cover also empties the
// background. Without it the game keeps what it had.
void poner_arte(Juego& j, const std::optional<Arte>& arte) {
  if (arte) {
    j.portada = arte->portada;
    j.fondo = arte->fondo;
  }
}

// The installed list of Legendary inside Heroic, else the one of a stand-alone Legendary.
std::shared_ptr<const json::Valor> instalados_legendary(const fs::path& h) {
  // Only an object will do, because the caller walks its members and takes each key as an app
  // name. An empty object still counts as Heroic's own list, so the stand-alone file is then not
  // consulted.
  if (auto v = json_archivo_recordado(h / "legendaryConfig/legendary/installed.json"); v && v->is_object())
    return v;
  const char* casa = std::getenv("HOME");
  const fs::path solo =
      casa ? fs::path(casa) / ".config/legendary/installed.json" : fs::path(".config/legendary/installed.json");
  if (auto v = json_archivo_recordado(solo); v && v->is_object())
    return v;
  return nullptr;
}

// Each game (not DLC) of Legendary's installed list: its app name and entry.
template <class F>
void por_instalado_legendary(const fs::path& h, F&& f) {
  // This shared pointer keeps the parsed list alive during the walk. The callback gets references
  // into it and must copy whatever it wants to keep.
  const auto lista = instalados_legendary(h);
  if (!lista)
    return;
  for (const auto& [clave, e] : lista->items())
    if (!ajeno::verdadero(ajeno::miembro(e, "is_dlc")))
      f(clave, e);
}

void legendary(const fs::path& h, std::vector<Juego>& r) {
  // Fetched at the first game and then reused for the rest, so a folder without Legendary games
  // never asks for the Epic catalogue.
  std::shared_ptr<const CatalogoEpic> catalogo;
  por_instalado_legendary(h, [&](const std::string& clave, const json::Valor& e) {
    if (!catalogo)
      catalogo = catalogo_epic();
    // An entry without a usable title is still listed, under its app name.
    const auto* titulo = ajeno::texto(e, "title");
    auto j = juego_heroic(Tienda::epic, "legendary", clave, titulo ? *titulo : clave,
                          texto_opcional(ajeno::miembro(e, "install_path")),
                          ajeno::natural(ajeno::miembro(e, "install_size")));
    poner_arte(j, catalogo->arte(clave));
    r.push_back(std::move(j));
  });
}

// GOG and Nile: the same steps with their own files, keys and runner.
struct BackEnd {
  // What differs between the two back ends. The runner goes into the launch link, the cache is a
  // file name under store_cache, and the two keys say where an installed entry holds its app id
  // and its folder.
  Tienda tienda;
  const char* runner;
  const char* cache;
  fs::path instalados;
  const char* clave_app;
  const char* clave_ruta;
};

std::array<BackEnd, 2> back_ends(const fs::path& h) {
  return {{
      {Tienda::gog, "gog", "gog_library.json", h / "gog_store/installed.json", "appName", "install_path"},
      {Tienda::amazon, "nile", "nile_library.json", h / "nile_config/nile/installed.json", "id", "path"},
  }};
}

// Each game (not DLC) of a back end's installed list: its app id and entry.
template <class F>
void por_instalado(const BackEnd& b, F&& f) {
  // Must outlive the loop below, since lista points into this value.
  const auto archivo = json_archivo_recordado(b.instalados);
  const json::Valor* lista = nullptr;
  // GOG keeps its array under "installed", while Nile's file is the array itself. Anything that is
  // not an array lists nothing.
  if (archivo)
    lista = b.tienda == Tienda::gog ? ajeno::miembro(*archivo, "installed") : &*archivo;
  if (!lista || !lista->is_array())
    return;
  for (const auto& e : *lista) {
    const auto* app = ajeno::texto(e, b.clave_app);
    // The DLC mark is looked at for GOG only; a Nile entry needs just its app id.
    if (app && !(b.tienda == Tienda::gog && ajeno::verdadero(ajeno::miembro(e, "is_dlc"))))
      f(*app, e);
  }
}

// These entries carry their own title and program, so no store cache is used. One is listed only
// if its executable is on the disk now.
void sideload(const fs::path& h, std::vector<Juego>& r) {
  const auto lista = json_archivo_recordado(h / "sideload_apps/library.json");
  const auto* juegos = lista ? ajeno::miembro(*lista, "games") : nullptr;
  if (!juegos || !juegos->is_array())
    return;
  for (const auto& e : *juegos) {
    const auto* app = ajeno::texto(e, "app_name");
    const auto* titulo = ajeno::texto(e, "title");
    // The test is for a false mark, not for the lack of a true one.
    if (!app || !titulo || ajeno::falso(ajeno::miembro(e, "is_installed")))
      continue;
    const auto* exe_texto = ajeno::texto(ajeno::miembro(ajeno::miembro(e, "install"), "executable"));
    if (!exe_texto)
      continue;
    // Resolved before the disk is asked, because a recorded path with other letter case would fail
    // the regular-file test on a case-sensitive file system.
    const auto exe = resolver_ruta_sin_mayusculas(*exe_texto);
    // The recorded folder wins; otherwise the program's own folder is used, so
    // "/juegos/Foo/foo.exe" gives "/juegos/Foo".
    std::optional<std::string> carpeta;
    if (const auto* f = ajeno::texto(e, "folder_name"))
      carpeta = resolver_ruta_sin_mayusculas(*f).string();
    else if (exe.has_parent_path())
      carpeta = exe.parent_path().string();
    // With an error code, a path that cannot be examined skips this entry instead of throwing and
    // losing the whole list.
    std::error_code ec;
    if (!fs::is_regular_file(exe, ec) || !es_exe(exe))
      continue;
    auto j = juego_heroic(Tienda::sinlauncher, "sideload", *app, *titulo, carpeta, std::nullopt);
    const auto padre = exe.has_parent_path() ? exe.parent_path() : exe;
    // Replaces the Heroic link set by juego_heroic: the program is run directly, from its own
    // folder even when folder_name says another. es_juego_heroic therefore has to know these games
    // by their id.
    j.lanzador = Ejecutable{exe.string(), padre.string(), {}};
    r.push_back(std::move(j));
  }
}

}  // namespace

// Asked once per object, so both readers of a scan walk the same folders in the same order.
const std::vector<fs::path>& LecturaHeroic::carpetas() {
  if (!carpetas_)
    carpetas_ = carpeta_config_heroic();
  return *carpetas_;
}

// Two levels of memory: caches_ avoids a second read within this scan, and the static memory
// avoids parsing the same bytes again in later scans. The reference stays good while this object
// lives, since map entries do not move and each holds its value by shared pointer.
const StoreCacheHeroic& LecturaHeroic::cache(const fs::path& h, std::string_view archivo) {
  static MemoriaContenido<StoreCacheHeroic> memoria;
  static const auto vacia = std::make_shared<const StoreCacheHeroic>();
  const auto ruta = h / "store_cache" / std::string(archivo);
  // A new entry starts as null, which means not read yet in this scan. A file that fails gets the
  // shared empty value instead, so it is not tried again by the second reader.
  auto& c = caches_[ruta];
  if (!c) {
    // What leer_store_cache would parse, from the same bytes; a file that cannot be read or parsed gives
    // nothing.
    const auto leida = memoria.obtener(ruta, [](std::string_view texto) {
      auto nueva = std::make_shared<StoreCacheHeroic>();
      if (const auto v = analizar_store_cache(texto)) {
        nueva->titulos = titulos_de_cache(*v);
        nueva->arte = arte_de_cache(*v);
      }
      // emplace keeps the first index of a repeated app name: with entries 3 and 7 for the same
      // app, 3 stays.
      for (std::size_t i = 0; i < nueva->arte.size(); ++i)
        nueva->primero.emplace(nueva->arte[i].app_name, i);
      return std::shared_ptr<const StoreCacheHeroic>(std::move(nueva));
    });
    c = leida ? *leida : vacia;
  }
  return *c;
}

std::vector<Juego> LecturaHeroic::instalados() {
  return sin_excepciones([&]() -> std::vector<Juego> {
    std::vector<Juego> r;
    // Ids seen over all folders. The first folder to list a game wins, so a game present in both
    // the Flatpak and the native folder appears once, as the Flatpak one gives it.
    std::unordered_set<std::string> ids;
    for (const auto& h : carpetas()) {
      std::vector<Juego> propios;
      legendary(h, propios);
      for (const auto& b : back_ends(h)) {
        const auto& c = cache(h, b.cache);
        por_instalado(b, [&](const std::string& app, const json::Valor& e) {
          const auto carpeta = texto_opcional(ajeno::miembro(e, b.clave_ruta));
          std::string nombre;
          // The name comes from the library's title, else from the last component of the install
          // folder, else it is the app id. An untitled "123" in "/juegos/Foo" is called "Foo".
          if (const auto t = c.titulos.find(app); t != c.titulos.end())
            nombre = t->second;
          else
            nombre = nombre_de_carpeta(carpeta).value_or(app);
          auto j = juego_heroic(b.tienda, b.runner, app, std::move(nombre), carpeta, std::nullopt);
          if (const auto a = c.primero.find(app); a != c.primero.end())
            poner_arte(j, Arte{c.arte[a->second].portada, c.arte[a->second].fondo});
          propios.push_back(std::move(j));
        });
      }
      sideload(h, propios);
      for (auto& j : propios)
        if (ids.insert(j.id).second)
          r.push_back(std::move(j));
    }
    return r;
  });
}

std::vector<Juego> LecturaHeroic::no_instalados() {
  return sin_excepciones([&]() -> std::vector<Juego> {
    std::vector<Juego> r;
    std::unordered_set<std::string> vistos;
    for (const auto& h : carpetas()) {
      for (const auto& [tienda, archivo] :
           {std::pair{Tienda::gog, "gog_library.json"}, std::pair{Tienda::amazon, "nile_library.json"}}) {
        for (const auto& a : cache(h, archivo).arte) {
          // The store tag is part of the key because two stores may use the same app id; the zero
          // byte keeps tag and app apart. Entries marked installed are skipped before they are
          // recorded as seen.
          if (a.instalado || !vistos.insert(std::string(nombre_tienda(tienda)) + '\0' + a.app_name).second)
            continue;
          auto j = juego_heroic(tienda, "", a.app_name, a.titulo, std::nullopt, std::nullopt);
          j.portada = a.portada;
          j.fondo = a.fondo;
          j.instalado = false;
          j.lanzador = Enlace{"heroic://ping"};
          r.push_back(std::move(j));
        }
      }
    }
    return r;
  });
}

// A new object each call, so nothing read for the other list is shared. A scan that wants both
// should call both methods on one LecturaHeroic.
std::vector<Juego> leer_juegos_heroic() { return LecturaHeroic().instalados(); }

std::vector<Juego> juegos_no_instalados_heroic() { return LecturaHeroic().no_instalados(); }

bool es_juego_heroic(const Juego& juego) {
  if (const auto* e = std::get_if<Enlace>(&juego.lanzador); e && e->uri.starts_with("heroic://"))
    return true;
  // Only the one installed list the id's store names is read: no titles, art or catalogue, which a listing
  // needs and this question does not.
  const auto dos_puntos = juego.id.find(':');
  if (dos_puntos == std::string::npos)
    return false;
  // Cut at the first colon only, so an app id may hold more: "gog:a:b" is app "a:b" of gog. Both
  // views point into juego.id.
  const std::string_view tienda = std::string_view(juego.id).substr(0, dos_puntos);
  const std::string_view app = std::string_view(juego.id).substr(dos_puntos + 1);
  // As a reader, a failure inside means nothing is listed.
  try {
    bool listado = false;
    for (const auto& h : carpeta_config_heroic()) {
      if (tienda == nombre_tienda(Tienda::epic)) {
        // The walk cannot stop early, so matches are accumulated; a plain assignment would let a
        // later entry erase the match.
        por_instalado_legendary(h, [&](const std::string& clave, const json::Valor&) { listado |= clave == app; });
      } else if (tienda == nombre_tienda(Tienda::sinlauncher)) {
        std::vector<Juego> propios;
        sideload(h, propios);
        // Goes through the full side-loaded reader, so a game whose executable is gone is not
        // counted as listed.
        listado = std::any_of(propios.begin(), propios.end(), [&](const Juego& j) { return j.id == juego.id; });
      } else {
        // A tag of any other store matches neither back end and leaves the answer false.
        for (const auto& b : back_ends(h))
          if (tienda == nombre_tienda(b.tienda))
            por_instalado(b, [&](const std::string& a, const json::Valor&) { listado |= a == app; });
      }
      if (listado)
        return true;
    }
  } catch (...) {
  }
  return false;
}

}  // namespace zidivur::tiendas
