/*
 * Lists the installed Proton builds with the games and defaults that use each one, and uses that
 * listing to delete builds and measure sizes; prefixes can be deleted and folders opened after a
 * check of their path. Uses are gathered first, keyed by the build's canonical folder, and then
 * handed to the builds found on disk. A deletion makes a new listing, so it does not depend on
 * what a caller saw earlier. The installed hooks are shared state behind a mutex and decide
 * whether a game or test is running, how a folder opens and where progress goes.
 */
#include "herramientas/herramientas.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>

#include "herramientas/descarga.h"
#include "lanzar/lanzar.h"
#include "nucleo/ajenos.h"
#include "nucleo/archivos.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "plataforma/puente.h"
#include "tiendas/vdf.h"

namespace zidivur::herramientas {
namespace fs = std::filesystem;
namespace {

using namespace std::chrono_literals;

// Steam's and Heroic's files read here are a few kilobytes; a bigger one is not theirs.
constexpr std::size_t limite_archivo = 16u << 20;
constexpr std::size_t profundidad_json = 32;

std::mutex m_entorno;
EntornoHerramientas entorno_instalado;

// Hands out a copy so that the hooks run without the lock; one that came back into this module
// would otherwise block on the mutex.
EntornoHerramientas entorno() {
  std::lock_guard l(m_entorno);
  return entorno_instalado;
}

// A hook that is not installed counts as not busy.
bool ocupado() {
  const auto e = entorno();
  return (e.juego_en_marcha && e.juego_en_marcha()) || (e.prueba_lab_en_curso && e.prueba_lab_en_curso());
}

std::string como_texto(const fs::path& p) {
  return texto::reparar_utf8(p.native());
}

// A file that is missing, too big, too deeply nested, malformed or not an object gives nothing,
// and the caller goes on without it. The nesting is measured on the text, before the parser goes
// into it.
std::optional<json::Valor> leer_json_ajeno(const fs::path& ruta) {
  const auto t = ajenos::leer_texto(ruta, limite_archivo);
  if (!t || json::anida_mas_de(*t, profundidad_json))
    return std::nullopt;
  auto v = json::parsear(*t);
  if (!v || !v->is_object())
    return std::nullopt;
  return std::move(*v);
}

// "wineVersion" → "bin" of a Heroic settings object: the build's folder is that program's parent.
std::optional<fs::path> herramienta_heroic(const json::Valor& ajustes) {
  if (!ajustes.is_object())
    return std::nullopt;
  const auto vino = ajustes.find("wineVersion");
  if (vino == ajustes.end() || !vino->is_object())
    return std::nullopt;
  const auto bin = vino->find("bin");
  if (bin == vino->end() || !bin->is_string())
    return std::nullopt;
  const fs::path p(bin->get_ref<const std::string&>());
  // "/x/GE/proton" gives "/x/GE". A bare "proton" has no parent and "/" is its own parent, so both
  // stay as they are.
  return p.has_parent_path() && p.parent_path() != p ? p.parent_path() : p;
}

// The name Steam's mappings give a build: the first key under "compat_tools" of its "compatibilitytool.vdf".
std::optional<std::string> nombre_interno(const fs::path& carpeta) {
  const auto t = ajenos::leer_texto(carpeta / "compatibilitytool.vdf", limite_archivo);
  if (!t)
    return std::nullopt;
  const auto arbol = tiendas::parsear_vdf(*t);
  const auto* herramientas = tiendas::buscar_vdf(arbol, {"compatibilitytools", "compat_tools"});
  if (!herramientas || !herramientas->objeto() || herramientas->objeto()->empty())
    return std::nullopt;
  return herramientas->objeto()->front().first;
}

// The canonical path as key brings together uses that name the same build through different links.
struct Usos {
  std::map<std::string, std::vector<UsoProton>> por_ruta;  // canonical path -> uses
  void anadir(const fs::path& herramienta, UsoProton uso) {
    por_ruta[ruta_canonica(herramienta).native()].push_back(std::move(uso));
  }
};

// Joins two tables: the internal name each build in Steam's tool folders declares, and the mapping
// from app to internal name in each Steam configuration.
void usos_de_steam(const fs::path& casa, const std::vector<lanzar::ProtonEncontrado>& herramientas,
                   const std::map<std::string, const tiendas::Juego*>& por_id, Usos& usos) {
  std::map<std::string, fs::path> internos;
  for (const auto& h : herramientas)
    if (h.origen == "steam")
      if (auto n = nombre_interno(h.ruta))
        internos.insert_or_assign(std::move(*n), h.ruta);
  // With no internal names no mapping could match, so the configurations are not read.
  if (internos.empty())
    return;
  // The roots can be links to one another; remembering the resolved file keeps the same mapping
  // from being added twice.
  std::vector<std::string> vistos;
  for (const char* raiz : {".local/share/Steam", ".var/app/com.valvesoftware.Steam/data/Steam",
                           ".var/app/com.valvesoftware.Steam/.local/share/Steam"}) {
    const auto config = ruta_canonica(casa / raiz / "config/config.vdf");
    if (std::find(vistos.begin(), vistos.end(), config.native()) != vistos.end())
      continue;
    vistos.push_back(config.native());
    const auto t = ajenos::leer_texto(config, limite_archivo);
    if (!t)
      continue;
    const auto arbol = tiendas::parsear_vdf(*t);
    const auto* mapa = tiendas::buscar_vdf(arbol, {"InstallConfigStore", "Software", "Valve", "Steam", "CompatToolMapping"});
    if (!mapa || !mapa->objeto())
      continue;
    for (const auto& [app, valor] : *mapa->objeto()) {
      const auto* nombre = tiendas::texto_vdf(valor, {"name"});
      if (!nombre)
        continue;
      // Only builds whose origin is "steam" are in the table, so a mapping to one of Steam's own
      // or to a removed build is passed over.
      const auto it = internos.find(*nombre);
      if (it == internos.end())
        continue;
      UsoProton uso{"steam", {}, {}};
      // App "0" is the default for every game. Another, say "570", is looked up as "steam:570";
      // when the library lacks it, the use is shown as "Steam 570" and has no id.
      if (app == "0") {
        uso.nombre = std::string(tr("Todos los juegos de Steam (por defecto)"));
      } else if (const auto j = por_id.find("steam:" + app); j != por_id.end()) {
        uso.nombre = j->second->nombre;
        uso.id = j->second->id;
      } else {
        uso.nombre = "Steam " + app;
      }
      usos.anadir(it->second, std::move(uso));
    }
  }
}

// Each root gives two kinds of use: the default for new games from config.json, and one for each
// game that names a build in the GamesConfig files.
void usos_de_heroic(const fs::path& casa, const std::map<std::string, const tiendas::Juego*>& por_id, Usos& usos) {
  for (const char* raiz : {".config/heroic", ".var/app/com.heroicgameslauncher.hgl/config/heroic"}) {
    const auto carpeta = casa / raiz;
    if (const auto config = leer_json_ajeno(carpeta / "config.json"))
      if (const auto d = config->find("defaultSettings"); d != config->end())
        if (const auto h = herramienta_heroic(*d))
          usos.anadir(*h, {"heroic", std::string(tr("Juegos nuevos de Heroic (por defecto)")), {}});
    std::vector<fs::path> archivos;
    std::error_code ec;
    // A missing folder sets `ec` and the loop never starts; an error midway ends it and keeps the
    // files found so far.
    for (fs::directory_iterator it(carpeta / "GamesConfig", ec); !ec && it != fs::directory_iterator(); it.increment(ec))
      if (it->path().extension() == ".json" && it->path().stem() != "default")
        archivos.push_back(it->path());
    // Directory order is arbitrary. Sorting here fixes the order of uses that the later stable
    // sort finds equal.
    std::sort(archivos.begin(), archivos.end());
    for (const auto& a : archivos) {
      const auto juegos = leer_json_ajeno(a);
      if (!juegos)
        continue;
      for (const auto& [clave, ajustes] : juegos->items()) {
        const auto h = herramienta_heroic(ajustes);
        if (!h)
          continue;
        // The key stands as the name until a library game is found under one of the store
        // prefixes; the first match wins and gives its name and id.
        UsoProton uso{"heroic", clave, {}};
        for (const char* tienda : {"epic:", "gog:", "amazon:", "sinlauncher:"})
          if (const auto j = por_id.find(tienda + clave); j != por_id.end()) {
            uso.nombre = j->second->nombre;
            uso.id = j->second->id;
            break;
          }
        usos.anadir(*h, std::move(uso));
      }
    }
  }
}

// Only the direct parent is compared, so a folder deeper inside a build does not pass.
bool dentro_de_raiz(const fs::path& ruta, bool con_oficiales) {
  if (!ruta.has_parent_path())
    return false;
  const auto padre = ruta.parent_path();
  for (const auto& r : lanzar::raices_herramientas())
    if ((con_oficiales || r.origen != "steam-oficial") && lanzar::misma_ruta(padre, r.carpeta))
      return true;
  return false;
}

// "umu/.." has "umu" as its parent yet names the folder above, and "umu/" has an empty last name;
// a test of the parent alone would let both through.
bool nombre_llano(const fs::path& ruta) {
  const auto n = ruta.filename().native();
  return !n.empty() && n != "." && n != "..";
}

}  // namespace

std::atomic<bool> descarga_en_curso{false};

void emitir_descarga(const json::Valor& avance) {
  const auto e = entorno();
  if (e.avisar_descarga)
    e.avisar_descarga(avance);
  else
    plataforma::emitir("protonqor_descarga", avance);
}

// Replaces the whole set: a hook left empty in `e` is not kept from the earlier one.
void fijar_entorno_herramientas(EntornoHerramientas e) {
  std::lock_guard l(m_entorno);
  entorno_instalado = std::move(e);
}

// Resolving fails for a path that does not exist; giving it back unchanged lets it still serve as
// a key or in a comparison.
fs::path ruta_canonica(const fs::path& ruta) {
  std::error_code ec;
  auto c = fs::canonical(ruta, ec);
  return ec ? ruta : c;
}

void ordenar_usos(std::vector<UsoProton>& usos) {
  std::stable_sort(usos.begin(), usos.end(), [](const UsoProton& a, const UsoProton& b) {
    // Places compare as text, so "heroic" comes before "steam" and "steam" before "zidivur".
    if (a.donde != b.donde)
      return a.donde < b.donde;
    return texto::minusculas(a.nombre) < texto::minusculas(b.nombre);
  });
}

EstadoProton listar_protones(const std::vector<tiendas::Juego>& juegos) {
  auto herramientas = lanzar::escanear_herramientas();
  lanzar::ordenar_por_version(herramientas);
  // Points into `juegos`, which must stay unchanged during the call. When an id is repeated, the
  // first game is kept.
  std::map<std::string, const tiendas::Juego*> por_id;
  for (const auto& j : juegos)
    por_id.emplace(j.id, &j);
  Usos usos;
  for (const auto& j : juegos)
    if (lanzar::arranca_con_proton(j))
      if (const auto p = lanzar::buscar_proton(j))
        usos.anadir(p->ruta, {"zidivur", j.nombre, j.id});
  if (const auto casa = archivos::carpeta_personal()) {
    usos_de_steam(*casa, herramientas, por_id, usos);
    usos_de_heroic(*casa, por_id, usos);
  }
  // The first build of this list is the automatic one; when the list is empty, no version is
  // marked.
  const auto unicas = lanzar::protones_instalados();
  const auto defecto = unicas.empty() ? std::optional<fs::path>() : ruta_canonica(unicas.front().ruta);

  EstadoProton r;
  for (const auto& h : herramientas) {
    const auto canonica = ruta_canonica(h.ruta);
    VersionProton v{h.nombre, como_texto(h.ruta), h.origen, defecto && lanzar::misma_ruta(canonica, *defecto), {}, false};
    // Looked up by the canonical path, the same key `anadir` stored the use under.
    if (const auto it = usos.por_ruta.find(canonica.native()); it != usos.por_ruta.end()) {
      v.usos = std::move(it->second);
      usos.por_ruta.erase(it);
    }
    ordenar_usos(v.usos);
    // Only informs the page: borrar_proton tests both conditions again and also where the folder
    // lies.
    v.borrable = v.origen != "steam-oficial" && v.usos.empty();
    r.versiones.push_back(std::move(v));
  }
  r.prefijos = lanzar::prefijos_umu(juegos);
  lanzar::ordenar_prefijos(r.prefijos);
  if (const auto d = lanzar::carpeta_destino_proton())
    r.destino = como_texto(*d);
  r.bajando = descarga_en_curso.load();
  return r;
}

Resultado<void> borrar_proton(const std::vector<tiendas::Juego>& juegos, const std::string& ruta) {
  // Made anew so that the uses are those of this moment. The path received only serves to find the
  // build; the one deleted comes from the listing.
  const auto estado = listar_protones(juegos);
  const auto pedida = ruta_canonica(ruta);
  const auto it = std::find_if(estado.versiones.begin(), estado.versiones.end(), [&](const VersionProton& v) {
    return lanzar::misma_ruta(ruta_canonica(v.ruta), pedida);
  });
  if (it == estado.versiones.end())
    return fallo(std::string(tr("Ese Proton ya no está")));
  if (it->origen == "steam-oficial")
    return fallo(std::string(tr("Los Proton de Steam se quitan desde Steam")));
  if (!it->usos.empty())
    return fallo(std::string(tr("Lo usa algún juego: no se borra")));
  // Once its links are resolved, the build must lie directly in one of the tool folders (themselves resolved):
  // a link in compatibilitytools.d to a folder elsewhere is not a build of ours to delete.
  const auto canonica = ruta_canonica(it->ruta);
  bool en_raiz = false;
  std::error_code ec;
  if (canonica.has_parent_path() && fs::exists(canonica.parent_path(), ec))
    for (const auto& r : lanzar::raices_herramientas())
      if (r.origen != "steam-oficial" && lanzar::misma_ruta(canonica.parent_path(), ruta_canonica(r.carpeta)))
        en_raiz = true;
  if (!en_raiz)
    return fallo(std::string(tr("Lo usa algún juego: no se borra")));
  // A folder that has vanished meanwhile counts as deleted, since remove_all reports no error for
  // it.
  fs::remove_all(canonica, ec);
  if (ec)
    return fallo(ec.message());
  return {};
}

// Looks at the path's form and does not ask whether the folder exists. Without an umu root nothing
// is allowed.
bool es_prefijo_permitido(const fs::path& ruta) {
  const auto raiz = lanzar::raiz_umu();
  return raiz && nombre_llano(ruta) && ruta.has_parent_path() && lanzar::misma_ruta(ruta.parent_path(), *raiz);
}

Resultado<void> borrar_prefijo(const std::string& ruta) {
  if (!es_prefijo_permitido(ruta))
    return fallo("carpeta no permitida");
  // Deleting a prefix under a running game would take away files it is using.
  if (ocupado())
    return fallo(std::string(tr("Cierra el juego antes de tocar los prefijos")));
  std::error_code ec;
  fs::remove_all(ruta, ec);
  if (ec)
    return fallo(ec.message());
  return {};
}

Resultado<void> abrir_carpeta_herramienta(const std::string& ruta) {
  const fs::path p(ruta);
  const auto destino = lanzar::carpeta_destino_proton();
  // Wider than the rule for deleting: Steam's own tool folders are accepted too, as opening
  // changes nothing in them.
  const bool permitida = es_prefijo_permitido(p) || (nombre_llano(p) && dentro_de_raiz(p, true)) ||
                         (destino && lanzar::misma_ruta(p, *destino));
  if (!permitida)
    return fallo("carpeta no permitida");
  const auto e = entorno();
  if (e.abrir_carpeta)
    return e.abrir_carpeta(p);
  return lanzar::abridor_del_escritorio().carpeta(p);
}

std::uint64_t medir_carpeta(const fs::path& carpeta) {
  // The wait comes before the walk begins; once started, the walk is not interrupted.
  while (ocupado())
    reloj::dormir(2s);
  std::uint64_t total = 0;
  std::error_code ec;
  // Subfolders without read permission are left out of the sum. Any other error ends the walk, and
  // the answer is the total so far.
  for (fs::recursive_directory_iterator it(carpeta, fs::directory_options::skip_permission_denied, ec), fin;
       !ec && it != fin; it.increment(ec)) {
    // Kept apart from `ec` so that a file that vanishes during the walk is skipped without ending
    // it.
    std::error_code ec_tipo;
    const auto estado = it->symlink_status(ec_tipo);
    if (ec_tipo || !fs::is_regular_file(estado))
      continue;
    const auto tam = it->file_size(ec_tipo);
    if (!ec_tipo)
      total += tam;
  }
  return total;
}

// The keys are the `ruta` texts of the listing, so a size can be matched to its row. Each folder
// waits on its own, and a game started midway holds back the next one.
json::Valor medir_protones(const std::vector<tiendas::Juego>& juegos) {
  const auto estado = listar_protones(juegos);
  auto r = json::Valor::object();
  for (const auto& v : estado.versiones)
    r[v.ruta] = medir_carpeta(v.ruta);
  for (const auto& p : estado.prefijos)
    r[p.ruta] = medir_carpeta(p.ruta);
  return r;
}

}  // namespace zidivur::herramientas
