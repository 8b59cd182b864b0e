/*
 * Gathers a game's cloud-save folders from store data, community templates and engine rules, and
 * reduces them to existing, distinct paths that do not lie inside one another. Candidates are
 * first collected as template texts with their origin, then expanded and resolved on disk, so the
 * order of collection decides which origin a shared folder keeps. GOG's locations come
 * asynchronously: a client missing from the process-wide cache starts a background fetch whose
 * result serves later calls. The cache and the set of pending clients are shared between threads,
 * each under its own mutex, and the two locks are never held together.
 */
#include "ubicaciones/reglas_nube.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "bd_publica/reglas.h"
#include "nucleo/archivos.h"
#include "nucleo/direcciones.h"
#include "nucleo/hilos.h"
#include "nucleo/http.h"
#include "nucleo/json.h"
#include "nucleo/texto.h"
#include "tiendas/ejecutable.h"
#include "tiendas/epic.h"
#include "tiendas/steam.h"
#include "ubicaciones/motores.h"
#include "ubicaciones/steam_reglas.h"

namespace zidivur::ubicaciones {
namespace fs = std::filesystem;

namespace {

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, since an empty one matches at every
// position.
void reemplazar_todo(std::string& texto, std::string_view de, std::string_view por) {
  for (std::size_t i = texto.find(de); i != std::string::npos; i = texto.find(de, i + por.size()))
    texto.replace(i, de.size(), por);
}

// Case-insensitive replacement over ASCII letters; the Epic variables are ASCII.
void reemplazar_sin_caja(std::string& texto, std::string_view de, std::string_view por) {
  // Only ASCII letters are lowered, one byte for one byte, so offsets in the text stay valid while
  // comparing and other UTF-8 bytes are compared as they are.
  const auto bajo = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::size_t i = 0;
  while (i + de.size() <= texto.size()) {
    bool igual = true;
    for (std::size_t k = 0; k < de.size() && igual; ++k)
      igual = bajo(texto[i + k]) == bajo(de[k]);
    if (igual) {
      texto.replace(i, de.size(), por);
      i += por.size();
    } else {
      ++i;
    }
  }
}

// The form in which two store paths are the same folder: case and separators do not tell them apart, nor a
// trailing separator.
std::string clave_ruta(std::string_view ruta) {
  // For comparison only, not for opening files: "C:\Saves\" and "c:/saves" both give "c:/saves". A
  // lone "/" is kept.
  auto r = texto::minusculas(texto::reparar_utf8(ruta));
  reemplazar_todo(r, "\\", "/");
  while (r.size() > 1 && r.ends_with('/'))
    r.pop_back();
  return r;
}

// The id is put unescaped into the request's address, so only 1 to 63 ASCII letters and digits
// pass.
bool id_gog_valido(std::string_view id) {
  return !id.empty() && id.size() < 64 && std::ranges::all_of(id, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

// --- GOG's locations: the process cache, its file and the pending fetches ----------------------------

using MapaGog = std::map<std::string, std::vector<std::string>>;

struct CacheGog {
  std::mutex m;
  std::optional<MapaGog> mapa;  // absent until the first use loads the file
};

// Both live to the very end of the process: a fetch thread is never waited for and may still be
// finishing while the program exits.
CacheGog& cache_gog() {
  static auto* c = new CacheGog;
  return *c;
}

// An id is in the set from the moment plantillas_gog claims it until its fetch ends or its thread
// fails to start.
struct Pendientes {
  std::mutex m;
  std::set<std::string> ids;
};

Pendientes& pendientes() {
  static auto* p = new Pendientes;
  return *p;
}

// The locations of one client as the cache file keeps them; elements that are not texts are skipped.
std::vector<std::string> textos(const json::Valor& v) {
  std::vector<std::string> r;
  if (v.is_array())
    for (const auto& e : v)
      if (e.is_string())
        r.push_back(e.get<std::string>());
  return r;
}

// Under the cache's lock.
MapaGog& mapa_cargado(CacheGog& c) {
  // The map is created before the file is read, so a missing or unreadable file leaves an empty
  // map and the file is not read again in this process.
  if (!c.mapa) {
    c.mapa.emplace();
    if (const auto ruta = cache_nube_gog()) {
      // A file that is not ours to read stays where it is for the user; it is moved aside, not overwritten.
      if (auto v = archivos::leer_json_datos(*ruta)) {
        if (v->is_object()) {
          for (const auto& [cliente, lista] : v->items())
            (*c.mapa)[cliente] = textos(lista);
        } else {
          archivos::apartar_danado(*ruta, "no es un objeto JSON");
        }
      }
    }
  }
  return *c.mapa;
}

}  // namespace

// --- Pure pieces -----------------------------------------------------------------------------------------

bool nombre_seguro(std::string_view nombre) {
  // ".." is refused anywhere in the name, so "a..b" fails as well as "..".
  return !nombre.empty() && nombre.find_first_of("/\\*?[]:") == std::string_view::npos &&
         nombre.find("..") == std::string_view::npos;
}

bool no_anidada(const std::vector<std::string>& todas, std::string_view ruta) {
  const auto propia = clave_ruta(ruta);
  for (const auto& otra : todas) {
    // The added "/" makes the comparison stop at a folder boundary: "/s/Save2" is not inside
    // "/s/Save", but "/s/Save/1" is. A path is not inside itself either, so `todas` may contain
    // `ruta`.
    const auto prefijo = clave_ruta(otra) + "/";
    if (propia.size() > prefijo.size() && propia.starts_with(prefijo))
      return false;
  }
  return true;
}

std::optional<std::string> token_de_variable_epic(std::string_view carpeta) {
  std::string t(carpeta);
  reemplazar_todo(t, "\\", "/");
  static constexpr std::pair<std::string_view, std::string_view> variables[] = {
      {"{appdata}", "<winLocalAppData>"},     {"{userdir}", "<winDocuments>"}, {"{usersavedgames}", "<home>/Saved Games"},
      {"{userprofile}", "<home>"},            {"{installdir}", "<base>"},     {"{epicid}", "*"},
  };
  // "{UserSavedGames}\Foo\" becomes "<home>/Saved Games/Foo" once the separators, the variable and
  // the trailing "/" are handled.
  for (const auto& [de, por] : variables)
    reemplazar_sin_caja(t, de, por);
  while (t.ends_with('/'))
    t.pop_back();
  // A "{" still present is a variable outside the table. The text must also start with a token and
  // contain a "/", so "{AppData}" alone, which becomes "<winLocalAppData>", gives nothing.
  if (t.find('{') != std::string::npos || !t.starts_with('<') || t.find('/') == std::string::npos)
    return std::nullopt;
  return t;
}

std::optional<std::string> token_de_ubicacion_gog(std::string_view ubicacion) {
  std::string t(ubicacion);
  reemplazar_todo(t, "\\", "/");
  // Each mark includes its closing "?>", so the LOCAL mark cannot match the beginning of the
  // LOCAL_LOW one and the order of the table does not matter.
  static constexpr std::pair<std::string_view, std::string_view> marcas[] = {
      {"<?INSTALL?>", "<base>"},
      {"<?DOCUMENTS?>", "<winDocuments>"},
      {"<?SAVED_GAMES?>", "<home>/Saved Games"},
      {"<?APPLICATION_DATA_ROAMING?>", "<winAppData>"},
      {"<?APPLICATION_DATA_LOCAL_LOW?>", "<home>/AppData/LocalLow"},
      {"<?APPLICATION_DATA_LOCAL?>", "<winLocalAppData>"},
  };
  for (const auto& [de, por] : marcas)
    reemplazar_todo(t, de, por);
  // A "<?" still present is a mark outside the table. Wildcards are refused here because
  // resolver_plantillas_glob would later expand them on disk.
  if (t.find("<?") != std::string::npos || t.find("..") != std::string::npos || t.find('*') != std::string::npos ||
      !t.starts_with('<'))
    return std::nullopt;
  return t;
}

std::vector<std::string> tokens_de_ubicaciones_gog(const std::vector<std::string>& ubicaciones) {
  std::vector<std::string> r;
  for (const auto& u : ubicaciones)
    if (auto t = token_de_ubicacion_gog(u))
      r.push_back(std::move(*t));
  return r;
}

std::optional<std::vector<std::string>> ubicaciones_de_respuesta_gog(std::string_view cuerpo) {
  const auto v = json::parsear(cuerpo);
  if (!v)
    return std::nullopt;
  std::vector<std::string> r;
  const auto* lista = &*v;
  // `lista` walks down inside `v`, one key per turn. A missing step returns an empty list, which
  // the caller caches as a known answer, while a body that does not parse returns nothing and is
  // not cached.
  for (const char* clave : {"content", "Windows", "cloudStorage", "locations"}) {
    if (!lista->is_object() || !lista->contains(clave))
      return r;
    lista = &(*lista)[clave];
  }
  if (lista->is_array())
    for (const auto& e : *lista)
      if (e.is_object())
        if (const auto it = e.find("location"); it != e.end() && it->is_string())
          r.push_back(it->get<std::string>());
  return r;
}

// --- GOG ---------------------------------------------------------------------------------------------------

std::optional<fs::path> cache_nube_gog() {
  // Only where a Windows-style APPDATA names a folder: on Linux the cache lives in memory alone.
  const char* appdata = std::getenv("APPDATA");
  if (!appdata || !*appdata)
    return std::nullopt;
  return fs::path(appdata) / archivos::identificador / "gog_nube.json";
}

void ubicaciones_nube_gog(const std::string& cliente) {
  http::Peticion p;
  p.url = direcciones::direccion(direcciones::Servicio::configuracion_gog) + "/components/galaxy_client/clients/" +
          cliente + "?component_version=2.0.45";
  p.total = std::chrono::seconds(15);
  p.seguir_redirecciones = false;
  // GOG's answer is a few kilobytes; a body far larger is not its answer and must not fill the memory.
  p.limite_cuerpo = 4 * 1024 * 1024;
  const auto r = http::enviar(p);
  std::optional<std::vector<std::string>> ubicaciones;
  // A failed, unsuccessful or cut answer leaves `ubicaciones` absent, so the cache stays as it was
  // and a later call can fetch again.
  if (r && r->exito() && !r->cortado)
    ubicaciones = ubicaciones_de_respuesta_gog(r->cuerpo);
  if (ubicaciones) {
    auto& c = cache_gog();
    std::lock_guard l(c.m);
    // The file is rewritten whole, so its earlier clients must be loaded before this one is added
    // or they would be lost. The lock is held through the write, which keeps two fetches from
    // writing their maps out of order.
    auto& mapa = mapa_cargado(c);
    mapa[cliente] = std::move(*ubicaciones);
    if (const auto ruta = cache_nube_gog()) {
      json::Valor todo = json::Valor::object();
      for (const auto& [id, lista] : mapa)
        todo[id] = lista;
      // A failed write only costs a fetch in a later run; the memory cache serves this one.
      archivos::escribir_atomico(*ruta, json::compacto(todo));
    }
  }
  // The id is released last, after the cache holds the answer, so a caller arriving during the
  // fetch finds the client pending instead of starting a second fetch. It is released after a
  // failure too, which allows another attempt.
  auto& pend = pendientes();
  std::lock_guard l(pend.m);
  pend.ids.erase(cliente);
}

namespace {

// The GOG templates of the client when the cache knows it; else a fetch for it is started (once) and
// there are none yet.
std::vector<std::string> plantillas_gog(const std::string& cliente) {
  {
    auto& c = cache_gog();
    std::unique_lock l(c.m);
    auto& mapa = mapa_cargado(c);
    if (const auto it = mapa.find(cliente); it != mapa.end()) {
      // The map may change once the lock is released, so the list is copied first and converted
      // outside the lock.
      auto copia = it->second;
      l.unlock();
      return tokens_de_ubicaciones_gog(copia);
    }
  }
  auto& pend = pendientes();
  {
    std::lock_guard l(pend.m);
    // A failed insertion means another call has already claimed this client.
    if (!pend.ids.insert(cliente).second)
      return {};
  }
  // The client is captured by value because the thread outlives this call. If the thread does not
  // start, the id must be taken back, or this client would stay pending and not be fetched again
  // in this process.
  if (!hilos::lanzar("nube_gog", [cliente] { ubicaciones_nube_gog(cliente); })) {
    std::lock_guard l(pend.m);
    pend.ids.erase(cliente);
  }
  return {};
}

std::optional<std::string> cliente_gog(const tiendas::Juego& juego) {
  if (juego.cliente_gog && id_gog_valido(*juego.cliente_gog))
    return juego.cliente_gog;
  // The store id becomes part of a file name inside the install folder, so it must be a single
  // plain component.
  if (!juego.carpeta || !nombre_seguro(juego.id_tienda))
    return std::nullopt;
  const auto info = archivos::leer_objeto_json(fs::path(*juego.carpeta) / ("goggame-" + juego.id_tienda + ".info"));
  if (!info || !info->is_object())
    return std::nullopt;
  const auto it = info->find("clientId");
  if (it == info->end() || !it->is_string() || !id_gog_valido(it->get_ref<const std::string&>()))
    return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

// --- Community templates and the whole list ----------------------------------------------------------------

std::vector<std::string> rutas_por_ejecutable(const tiendas::Juego& juego) {
  return bd_publica::reglas_bd().leer(
      [&](const std::optional<bd_publica::ReglasBd>& reglas) -> std::vector<std::string> {
        if (!reglas)
          return {};
        // The first table that has the key decides, even when its list is empty. The lists are
        // returned as copies, so they remain usable after the read ends.
        if (const auto it = reglas->rutas_por_tienda.find(juego.id); it != reglas->rutas_por_tienda.end())
          return it->second;
        if (const auto it = reglas->rutas_por_nombre.find(bd_publica::clave_de_nombre(juego.nombre));
            it != reglas->rutas_por_nombre.end())
          return it->second;
        // With no folder rules loaded, the search for the main executable is skipped.
        if (!juego.carpeta || reglas->rutas_por_carpeta_exe.empty())
          return {};
        const fs::path carpeta(*juego.carpeta);
        const auto exe = tiendas::exe_principal(carpeta);
        if (!exe)
          return {};
        auto nombre = carpeta.filename();
        // A folder written as "/games/Foo/" has an empty filename; its parent path is
        // "/games/Foo", which gives "Foo".
        if (nombre.empty())
          nombre = carpeta.parent_path().filename();
        // The key joins both names in lower case: "/games/Foo" with "Play.exe" gives
        // "foo|play.exe".
        const auto clave = texto::minusculas(texto::reparar_utf8(nombre.native())) + "|" +
                           texto::minusculas(texto::reparar_utf8(exe->filename().native()));
        if (const auto it = reglas->rutas_por_carpeta_exe.find(clave); it != reglas->rutas_por_carpeta_exe.end())
          return it->second;
        return {};
      });
}

std::vector<RutaNube> reglas_nube(const tiendas::Juego& juego, const VariablesRuta& variables) {
  std::vector<std::pair<std::string, std::string>> candidatos;
  // A template already present keeps its first origin, so the order of the blocks below is also
  // their priority.
  const auto anadir = [&](std::string plantilla, std::string_view origen) {
    for (const auto& [t, _] : candidatos)
      if (t == plantilla)
        return;
    candidatos.emplace_back(std::move(plantilla), std::string(origen));
  };
  using tiendas::Tienda;

  if (juego.tienda == Tienda::steam && variables.raiz_steam)
    if (const auto app = tiendas::decimal_u32(juego.id_tienda))
      for (const auto& regla : leer_appinfo(*variables.raiz_steam, *app))
        if (auto t = token_de_raiz_steam(regla, variables.usuario_steam))
          anadir(std::move(*t), "steam");

  for (auto& t : rutas_por_ejecutable(juego))
    anadir(std::move(t), "comunidad");

  if (juego.tienda == Tienda::epic) {
    const auto catalogo = tiendas::catalogo_epic();
    // The index gives the game's position in `entradas`.
    if (const auto it = catalogo->indice.find(juego.id_tienda); it != catalogo->indice.end())
      if (const auto& carpeta = catalogo->entradas[it->second].carpeta_nube)
        if (auto t = token_de_variable_epic(*carpeta))
          anadir(std::move(*t), "epic");
  }

  if (juego.tienda == Tienda::xbox) {
    // A known package names one folder exactly. Otherwise the store id is followed by "_*", so
    // "Foo.Bar" looks for folders such as "Foo.Bar_abc" under Packages.
    if (juego.paquete && nombre_seguro(*juego.paquete))
      anadir("<winLocalAppData>/Packages/" + *juego.paquete + "/SystemAppData/wgs", "xbox");
    else if (nombre_seguro(juego.id_tienda))
      anadir("<winLocalAppData>/Packages/" + juego.id_tienda + "_*/SystemAppData/wgs", "xbox");
  }

  if (juego.tienda == Tienda::gog)
    if (const auto cliente = cliente_gog(juego))
      for (auto& t : plantillas_gog(*cliente))
        anadir(std::move(t), "gog");

  for (const auto& r : rutas_por_motor(juego, variables.variables).rutas) {
    auto t = texto::reparar_utf8(r.ruta.native());
    reemplazar_todo(t, "\\", "/");
    anadir(std::move(t), r.motor);
  }

  if (juego.tienda == Tienda::steam)
    anadir("<root>/userdata/<storeUserId>/" + juego.id_tienda + "/remote", "steam_nube");

  // This must follow the last candidate and precede the expansion, which would turn
  // "<storeUserId>" into "*" and match the folders of other accounts. With account 123,
  // "<root>/userdata/<storeUserId>/70/remote" becomes "<root>/userdata/123/70/remote".
  if (variables.usuario_steam)
    for (auto& [t, _] : candidatos)
      reemplazar_todo(t, "<root>/userdata/<storeUserId>", "<root>/userdata/" + std::to_string(*variables.usuario_steam));

  std::vector<RutaNube> resultado;
  std::set<std::string> vistas;
  for (const auto& [plantilla, origen] : candidatos) {
    const auto ruta = expandir_plantilla_steam(plantilla, juego, variables);
    if (!ruta)
      continue;
    for (const auto& p : resolver_plantillas_glob(*ruta)) {
      auto texto_ruta = texto::reparar_utf8(p.native());
      // Different templates can lead to the same folder, so repeats are removed again on the
      // resolved paths. The earliest candidate keeps the origin, and the path is returned in its
      // own spelling, not in the comparison form.
      if (vistas.insert(clave_ruta(texto_ruta)).second)
        resultado.push_back({std::move(texto_ruta), origen});
    }
  }

  // The paths are copied because the loop below moves entries out of `resultado`. Checking against
  // the full list makes the order irrelevant: "/s/A/B" is dropped even when "/s/A" comes after it.
  std::vector<std::string> todas;
  todas.reserve(resultado.size());
  for (const auto& r : resultado)
    todas.push_back(r.ruta);
  std::vector<RutaNube> sin_anidadas;
  for (auto& r : resultado)
    if (no_anidada(todas, r.ruta))
      sin_anidadas.push_back(std::move(r));
  return sin_anidadas;
}

std::vector<std::string> rutas_nube_del_juego(const tiendas::Juego& juego, const VariablesRuta& variables) {
  std::vector<std::string> r;
  for (auto& n : reglas_nube(juego, variables))
    r.push_back(std::move(n.ruta));
  return r;
}

}  // namespace zidivur::ubicaciones
