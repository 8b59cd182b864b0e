/*
 * Turns Galaxy's SQLite database into a list of releases and a map of play times. One reading
 * collects the plain tables into maps, fetches the title and image pieces in a single pass, then
 * joins everything by release key in memory. The public getters for games and times share that
 * reading through a process-wide cache under a mutex, so whichever runs first pays for it.
 * Platforms without a store are dropped only when a release becomes a Juego; the reading itself
 * still holds them.
 */
#include "tiendas/galaxia.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "nucleo/fechas.h"
#include "nucleo/json.h"
#include "nucleo/sqlite.h"
#include "nucleo/texto.h"
#include "tiendas/ajeno_json.h"

namespace zidivur::tiendas {
namespace fs = std::filesystem;

namespace {

// A piece value is a small JSON object; far more is not one.
constexpr std::size_t limite_pieza = std::size_t{1} << 20;

// Prefixes are matched exactly, case included. A release whose prefix is not here yields no Juego,
// though its times stay in the reading.
constexpr std::pair<std::string_view, Tienda> plataformas[] = {
    {"gog", Tienda::gog},         {"psn", Tienda::playstation}, {"xboxone", Tienda::xbox},
    {"nswitch", Tienda::nintendo}, {"nwiiu", Tienda::nintendo},  {"nwii", Tienda::nintendo},
    {"ncube", Tienda::nintendo},  {"uplay", Tienda::ubisoft},   {"origin", Tienda::ea},
    {"amazon", Tienda::amazon},   {"battlenet", Tienda::battlenet}, {"riot", Tienda::riot},
    {"itch", Tienda::itch},       {"humble", Tienda::humble}};

using Marca = std::pair<std::int64_t, std::int64_t>;  // seconds, nanoseconds

// The mutex guards both other fields. The key is empty until the first reading, so the first call
// cannot match it.
struct Cache {
  std::mutex m;
  std::optional<std::pair<fs::path, Marca>> clave;
  LecturaGalaxy lectura;
};
Cache& cache() {
  static Cache c;
  return c;
}
// Atomic because it is read without the cache's mutex, and leer_galaxy_db can also be called
// outside the cache.
std::atomic<std::uint64_t> lecturas{0};

// Nothing when the file cannot be examined, a missing one included. Seconds come first in the
// pair, so comparing two marks compares times.
std::optional<Marca> marca(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0)
    return std::nullopt;
  return Marca{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// Folds only A to Z; other bytes must be identical, so "É" and "é" count as different.
bool igual_ascii(std::string_view a, std::string_view b) {
  const auto baja = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return baja(x) == baja(y);
         });
}

// The three pieces a release needs, in the order of `tipos_pieza`.
constexpr std::array<std::string_view, 3> tipos_pieza = {"title", "originalTitle", "originalImages"};

// The first row's value of each needed piece type of each wanted release, or nothing when that row's value
// is not text or is too long; nothing at all when the query does not read every row. One pass over the
// pieces of those types: a query per release and type would scan the whole table once per lookup when
// Galaxy's table has no index that serves it (10,000 pieces and 300 releases made the read take 90 % of a
// first listing).
using Piezas = std::unordered_map<std::string, std::array<std::optional<std::optional<std::string>>, 3>>;
std::optional<Piezas> leer_piezas(const sqlite::BaseLectura& b,
                                  const std::unordered_map<std::string, std::int64_t>& tipos,
                                  const std::vector<std::string>& claves) {
  Piezas r;
  // Every wanted key gets an entry up front, even one without pieces; leer_galaxy_db relies on
  // this when it calls at().
  for (const auto& k : claves)
    r.try_emplace(k);
  // Which needed type each row is, decided by SQLite's own comparison, as the lookup by release and type
  // would decide it. A type name missing from GamePieceTypes has no pieces.
  std::vector<std::size_t> cual;
  std::vector<sqlite::BaseLectura::Parametro> ids;
  std::string columnas, lista;
  for (std::size_t i = 0; i < tipos_pieza.size(); ++i) {
    const auto t = tipos.find(std::string(tipos_pieza[i]));
    if (t == tipos.end())
      continue;
    cual.push_back(i);
    ids.emplace_back(t->second);
    // With ids for "title" and "originalImages" only, cual is {0, 2}, the list is "?1, ?2" and the
    // two extra columns compare the type with ?1 and ?2.
    const auto n = "?" + std::to_string(ids.size());
    columnas += ", gamePieceTypeId = " + n;
    lista += (lista.empty() ? "" : ", ") + n;
  }
  if (ids.empty() || r.empty())
    return r;
  const auto fin = b.consultar(
      "SELECT releaseKey, value" + columnas + " FROM GamePieces WHERE gamePieceTypeId IN (" + lista + ")", ids,
      [&](const sqlite::Fila& f) {
        const auto k = f.texto(0);
        if (!k)
          return;
        const auto e = r.find(*k);
        if (e == r.end())
          return;
        // Columns 0 and 1 are the key and the value, so the comparison for cual[j] is column j +
        // 2, and 1 means the row is of that type.
        for (std::size_t j = 0; j < cual.size(); ++j) {
          auto& valor = e->second[cual[j]];
          if (valor || f.entero(static_cast<int>(j) + 2) != 1)
            continue;
          auto v = f.texto(1);
          // A value that cannot be used still fills the outer optional, with an empty inner one.
          // That marks the type as seen, so a later row cannot take the first row's place.
          valor.emplace(v && v->size() <= limite_pieza ? std::move(v) : std::nullopt);
        }
      });
  if (!fin)
    return std::nullopt;
  return r;
}

// The parsed value of one piece, or nothing.
std::optional<json::Valor> pieza(const Piezas::mapped_type& piezas, std::size_t tipo) {
  const auto& valor = piezas[tipo];
  if (!valor || !*valor)
    return std::nullopt;
  auto v = json::parsear(**valor);
  return v ? std::optional(std::move(*v)) : std::nullopt;
}

std::optional<std::string> texto_de(const std::optional<json::Valor>& v, std::string_view clave) {
  const auto* t = v ? ajeno::texto(*v, clave) : nullptr;
  return t ? std::optional(*t) : std::nullopt;
}

// Under the cache's lock: the reading for the current key, read again only when the key changed.
template <class F>
auto con_cache(F&& f) -> decltype(f(std::declval<const LecturaGalaxy&>())) {
  const auto ruta = ruta_galaxy_db();
  if (!ruta)
    return {};
  const auto base = marca(*ruta);
  if (!base)
    return {};
  // In WAL mode SQLite writes new data to this side file first, so the database's own time can
  // stay still while its content changes.
  auto wal = marca(fs::path(ruta->string() + "-wal"));
  const auto clave = std::pair(*ruta, wal && *wal > *base ? *wal : *base);
  auto& c = cache();
  // Held during the reading and during f, so simultaneous callers wait for one reading instead of
  // each doing their own. f must return a copy, since c.lectura may be replaced once the lock is
  // released.
  std::lock_guard candado(c.m);
  if (c.clave != clave) {
    auto r = leer_galaxy_db(*ruta);
    // A failed reading is kept as an empty one and is not tried again until the key changes.
    c.lectura = r ? std::move(*r) : LecturaGalaxy{};
    // Set after the reading: if that throws, the old key stays and the next call does not take the
    // new one as already read.
    c.clave = clave;
  }
  return f(c.lectura);
}

}  // namespace

std::optional<fs::path> ruta_galaxy_db() {
  const char* datos = std::getenv("ProgramData");
  if (!datos)
    return std::nullopt;
  return fs::path(datos) / "GOG.com\\Galaxy\\storage\\galaxy-2.0.db";
}

// "2024-01-31 10:20:30" has 19 characters and is read as UTC. "2024-01-31 10:20:30+02:00" has 25,
// so it goes straight to the RFC 3339 reader with a "T" in place of the space.
std::optional<std::uint64_t> leer_fecha_galaxy(std::string_view texto) {
  auto s = texto.size() == 19 ? fechas::leer_fecha_hora_utc(texto) : std::nullopt;
  if (!s) {
    std::string t(texto);
    std::replace(t.begin(), t.end(), ' ', 'T');
    s = fechas::leer_rfc3339(t);
  }
  if (!s)
    return std::nullopt;
  return *s < 0 ? 0 : static_cast<std::uint64_t>(*s);
}

// The order matters: "X - Prime Gaming - Amazon Prime" becomes "X", but "X - Amazon Prime - Prime
// Gaming" loses only its last suffix.
std::string sin_sufijos_prime(std::string nombre) {
  for (const std::string_view sufijo : {" - Amazon Prime", " - Amazon Luna", " - Prime Gaming"})
    if (nombre.ends_with(sufijo))
      nombre.resize(nombre.size() - sufijo.size());
  return nombre;
}

Resultado<LecturaGalaxy> leer_galaxy_db(const fs::path& ruta) {
  // Counted before opening, so failed attempts count too.
  ++lecturas;
  const auto b = sqlite::BaseLectura::abrir(ruta);
  if (!b)
    return fallo("no se pudo abrir la base de datos de GOG Galaxy");
  std::unordered_map<std::string, std::int64_t> tipos;
  std::map<std::string, std::uint64_t> minutos, fechas_;
  std::vector<std::string> claves;
  // The chain stops at the first query that fails, and then nothing is returned. For repeated
  // rows, a piece type keeps its first id, while minutes and dates keep the last usable row.
  const bool ok =
      b->consultar("SELECT type, id FROM GamePieceTypes",
                   [&](const sqlite::Fila& f) {
                     auto t = f.texto(0);
                     auto id = f.entero(1);
                     if (t && id)
                       tipos.emplace(std::move(*t), *id);
                   }) &&
      b->consultar("SELECT releaseKey, minutesInGame FROM GameTimes",
                   [&](const sqlite::Fila& f) {
                     auto k = f.texto(0);
                     auto m = f.entero(1);
                     if (k && m)
                       minutos[std::move(*k)] = *m < 0 ? 0 : static_cast<std::uint64_t>(*m);
                   }) &&
      b->consultar("SELECT gameReleaseKey, lastPlayedDate FROM LastPlayedDates",
                   [&](const sqlite::Fila& f) {
                     auto k = f.texto(0);
                     auto d = f.texto(1);
                     if (k && d)
                       if (auto s = leer_fecha_galaxy(*d))
                         fechas_[std::move(*k)] = *s;
                   }) &&
      b->consultar("SELECT releaseKey FROM LibraryReleases", [&](const sqlite::Fila& f) {
        // Steam and Epic releases are left out of the games only. Their times stay in the maps,
        // where Epic games look for them under "epic_<id>".
        auto k = f.texto(0);
        if (k && !k->starts_with("steam_") && !k->starts_with("epic_") && !k->starts_with("test_"))
          claves.push_back(std::move(*k));
      });
  if (!ok)
    return fallo("no se pudo leer la base de datos de GOG Galaxy");
  // Without its pieces no release has a name: a database whose pieces cannot be read gives nothing, times
  // included, like one whose other tables cannot.
  const auto piezas_de = leer_piezas(*b, tipos, claves);
  if (!piezas_de)
    return fallo("no se pudo leer la base de datos de GOG Galaxy");
  LecturaGalaxy r;
  for (const auto& k : claves) {
    const auto& piezas = piezas_de->at(k);
    auto titulo = pieza(piezas, 0);
    // The original title is a fallback for a missing title text only. A title that is present but
    // blank is not replaced, and the release is skipped below.
    if (!texto_de(titulo, "title"))
      titulo = pieza(piezas, 1);
    const auto nombre_pieza = texto_de(titulo, "title");
    const auto recortado = nombre_pieza ? texto::recortar(*nombre_pieza) : std::string_view();
    if (recortado.empty())
      continue;
    const auto imagenes = pieza(piezas, 2);
    auto nombre = sin_sufijos_prime(std::string(recortado));
    // Split at the first "_", so "psn_AB_01" gives platform "psn" and id "AB_01". A key without
    // one has no platform and is skipped.
    const auto guion = k.find('_');
    if (guion == std::string::npos)
      continue;
    JuegoGalaxy g;
    g.plataforma = k.substr(0, guion);
    g.id = k.substr(guion + 1);
    // Within a platform the first release of a name wins, ignoring ASCII case. This also removes a
    // key listed twice; the dropped release's times remain in r.tiempos.
    if (std::any_of(r.juegos.begin(), r.juegos.end(), [&](const JuegoGalaxy& o) {
          return o.plataforma == g.plataforma && igual_ascii(o.nombre, nombre);
        }))
      continue;
    g.clave = k;
    g.nombre = std::move(nombre);
    // Zero minutes are left unset, so they read as no known play time.
    if (const auto m = minutos.find(k); m != minutos.end() && m->second != 0)
      g.minutos = m->second;
    if (const auto d = fechas_.find(k); d != fechas_.end())
      g.ultima_vez = d->second;
    g.portada = texto_de(imagenes, "verticalCover");
    g.fondo = texto_de(imagenes, "background");
    r.juegos.push_back(std::move(g));
  }
  // Taken from the whole tables, not just from the kept games. A key found in only one of the two
  // maps has the other half of its pair empty.
  for (const auto& [k, m] : minutos)
    r.tiempos[k].first = m != 0 ? std::optional(m) : std::nullopt;
  for (const auto& [k, d] : fechas_)
    r.tiempos[k].second = d;
  return r;
}

std::optional<Juego> tienda_de_release_galaxy(const JuegoGalaxy& g) {
  const auto* p = std::find_if(std::begin(plataformas), std::end(plataformas),
                               [&](const auto& e) { return e.first == g.plataforma; });
  if (p == std::end(plataformas))
    return std::nullopt;
  const bool es_gog = p->second == Tienda::gog;
  Juego j;
  // "gog_123" gives the id "gog:123" and a link ending in "123"; "psn_45" gives "galaxy:psn_45"
  // and a link ending in the full key.
  j.id = es_gog ? "gog:" + g.id : "galaxy:" + g.clave;
  j.tienda = p->second;
  j.id_tienda = g.id;
  j.nombre = g.nombre;
  j.portada = g.portada;
  j.fondo = g.fondo;
  j.minutos_tienda = g.minutos;
  j.ultima_vez = g.ultima_vez;
  j.instalado = false;
  j.lanzador = Enlace{"goggalaxy://openGameView/" + (es_gog ? g.id : g.clave)};
  return j;
}

// Exceptions become an empty list here, which keeps the promise that a store reader does not fail;
// the cache's lock is released on the way out.
std::vector<Juego> juegos_gog_galaxy() {
  try {
    return con_cache([](const LecturaGalaxy& l) {
      std::vector<Juego> r;
      for (const auto& g : l.juegos)
        if (auto j = tienda_de_release_galaxy(g))
          r.push_back(std::move(*j));
      return r;
    });
  } catch (...) {
    return {};
  }
}

// Returns a copy of the map, so the caller can use it after the lock is gone.
TiemposGalaxy tiempos_galaxy() {
  try {
    return con_cache([](const LecturaGalaxy& l) { return l.tiempos; });
  } catch (...) {
    return {};
  }
}

std::uint64_t lecturas_galaxy() { return lecturas.load(); }

}  // namespace zidivur::tiendas
