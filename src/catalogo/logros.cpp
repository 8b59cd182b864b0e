#include "catalogo/logros.h"

#include <atomic>
#include <charconv>
#include <limits>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "nucleo/hilos.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "tiendas/carpeta_steam.h"
#include "tiendas/steam.h"
#include "tiendas/vdf_binario.h"

namespace zidivur::catalogo {
namespace {

using Lector = tiendas::LectorVdfBinario;
using Evento = Lector::Evento;
using Tipo = Lector::Tipo;

struct Tiempo {
  std::int64_t s = 0;
  std::int64_t ns = 0;
  bool operator==(const Tiempo&) const = default;
};

struct Entrada {
  Tiempo esquema;
  std::optional<Tiempo> usuario;
  std::optional<ResumenLogros> resumen;
};

using Clave = std::tuple<std::string, std::uint32_t, bool>;

// Lookups share the lock: the helpers of one call look up their games at once, and a cache whose files are
// unchanged is only looked up.
std::shared_mutex m_cache;
std::map<Clave, Entrada>& cache_logros() {
  static std::map<Clave, Entrada> c;
  return c;
}
std::atomic<std::uint64_t> lecturas{0};

// The files are walked as a stream, not as a tree: a schema holds every achievement's name and description
// in every language, of which one name is kept, and building the tree cost ten times the file's read. The
// walk answers what lookups in the tree (parsear_vdf_binario, hijo_vdf) would: the first entry of a key
// decides, keys compare with invalid sequences replaced.

// Calls f for each entry of the object the reader has just opened (the top level at first), up to its end.
// An object that f leaves unread, whole or in part, is passed over.
template <class F>
void cada_hijo(Lector& l, F&& f) {
  const int nivel = l.nivel();
  Evento e;
  while (l.siguiente(e) && l.nivel() >= nivel) {
    f(std::as_const(e));
    while (l.nivel() > nivel)
      l.saltar();
  }
}

// The first entry of one key in an object, the one a lookup in the tree finds.
class Primera {
 public:
  explicit Primera(std::string_view clave) : clave_(clave), ascii_(tiendas::solo_ascii(clave)) {}

  bool es(const Evento& e) {
    if (vista_ || !igual(e.clave))
      return false;
    vista_ = true;
    return true;
  }

 private:
  // Nearly every key met is another key, in an object walked for one or two: the comparison is made here,
  // inline, and gives up at the first byte that differs. A key written with other bytes than ASCII, valid or
  // replaced, never equals an ASCII name, so the bytes as written compare alike.
  bool igual(std::string_view cruda) const {
    if (!ascii_)
      return tiendas::igual_clave_vdf(texto::reparar_utf8(cruda), clave_);
    if (cruda.size() != clave_.size())
      return false;
    for (std::size_t k = 0; k < cruda.size(); ++k)
      if (minuscula(cruda[k]) != minuscula(clave_[k]))
        return false;
    return true;
  }
  static char minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

  std::string_view clave_;
  bool ascii_;
  bool vista_ = false;
};

// In the object just opened: when the first entry of `clave` is an object, runs f inside it, as a lookup in
// the tree finds it. Answers whether it did; every other entry is passed over.
template <class F>
bool en_objeto(Lector& l, std::string_view clave, F&& f) {
  Primera primera(clave);
  bool dentro = false;
  cada_hijo(l, [&](const Evento& e) {
    if (primera.es(e) && e.tipo == Tipo::abre) {
      dentro = true;
      f();
    }
  });
  return dentro;
}

// Calls f for each object of the object just opened, inside it; texts are passed over.
template <class F>
void cada_objeto(Lector& l, F&& f) {
  cada_hijo(l, [&](const Evento& e) {
    if (e.tipo == Tipo::abre)
      f(e);
  });
}

// Whether two keys as written are the same key once invalid sequences are replaced.
bool misma_clave(std::string_view a, std::string_view b) {
  if (a == b)
    return true;
  if (texto::utf8_valido(a) && texto::utf8_valido(b))
    return false;
  return texto::reparar_utf8(a) == texto::reparar_utf8(b);
}

// What the user's file says: how many achievements are unlocked and the keys of the latest.
struct Desbloqueos {
  std::uint64_t cuantos = 0;
  std::uint64_t ultima = 0;  // its unlock time; 0 while none is the latest
  std::string stat, logro;   // its statistic's and its own key, as written
};

Desbloqueos desbloqueos(std::string_view bytes) {
  Desbloqueos d;
  Lector l(bytes);
  en_objeto(l, "cache", [&] {
    cada_objeto(l, [&](const Evento& stat) {
      en_objeto(l, "AchievementTimes", [&] {
        cada_hijo(l, [&](const Evento& t) {
          if (t.tipo != Tipo::par)
            return;
          ++d.cuantos;
          // Ties keep the earlier one; a time of 0 never becomes the latest.
          if (const auto cuando = hora_desbloqueo_steam(tiendas::texto_vdf_binario(t)); cuando > d.ultima) {
            d.ultima = cuando;
            d.stat.assign(stat.clave);
            d.logro.assign(t.clave);
          }
        });
      });
    });
  });
  return d;
}

// One achievement of the schema that has a display name in the language, as the bytes hold them.
struct Nombrado {
  std::string_view stat, logro;
  Evento nombre;
};

// The display name of the achievement whose "name" object was just opened: for Spanish the first "spanish"
// entry when it is a text, else the first "english" one when it is a text.
std::optional<Evento> nombre_en(Lector& l, bool no_espanol) {
  Primera espanol("spanish"), ingles("english");
  std::optional<Evento> es, en;
  cada_hijo(l, [&](const Evento& n) {
    if (espanol.es(n))
      es = n;
    else if (ingles.es(n))
      en = n;
  });
  const auto texto = [](const std::optional<Evento>& x) { return x && x->tipo == Tipo::par; };
  if (!no_espanol && texto(es))
    return es;
  if (texto(en))
    return en;
  return std::nullopt;
}

// The achievements of the schema (their count, and the names in the language) and the user's unlocks, as
// one summary; nothing when the schema has no statistics for the app or no achievement.
std::optional<ResumenLogros> resumen(std::string_view esquema, const Desbloqueos& d, std::string_view app,
                                     bool no_espanol) {
  ResumenLogros r;
  bool con_stats = false;
  std::vector<Nombrado> nombres;
  Lector l(esquema);
  en_objeto(l, app, [&] {
    con_stats = en_objeto(l, "stats", [&] {
      cada_objeto(l, [&](const Evento& stat) {
        en_objeto(l, "bits", [&] {
          cada_hijo(l, [&](const Evento& logro) {
            if (r.total < UINT32_MAX)
              ++r.total;
            if (logro.tipo != Tipo::abre)
              return;
            en_objeto(l, "display", [&] {
              en_objeto(l, "name", [&] {
                if (const auto n = nombre_en(l, no_espanol))
                  nombres.push_back({stat.clave, logro.clave, *n});
              });
            });
          });
        });
      });
    });
  });
  if (!con_stats || r.total == 0)
    return std::nullopt;
  r.conseguidos = static_cast<std::uint32_t>(std::min<std::uint64_t>(d.cuantos, r.total));
  if (d.ultima > 0) {
    r.ultimo_fecha = d.ultima;
    // The first achievement named under those keys, as a map that keeps the first name of a pair answers.
    for (const auto& n : nombres)
      if (misma_clave(n.stat, d.stat) && misma_clave(n.logro, d.logro)) {
        r.ultimo = tiendas::texto_vdf_binario(n.nombre);
        break;
      }
  }
  return r;
}

std::optional<Tiempo> tiempo_de(const tiendas::CarpetaSteam& carpeta, const char* nombre) {
  const auto id = carpeta.identidad(nombre);
  if (!id)
    return std::nullopt;
  return Tiempo{id->mod_s, id->mod_ns};
}

// One account's statistics files in Steam's folder, named relative to the folder's descriptor: a lookup
// whose files are unchanged then costs two status calls of one path step each. One thread.
class Estadisticas {
 public:
  Estadisticas(const std::filesystem::path& raiz, std::uint32_t cuenta)
      : carpeta_(raiz / "appcache" / "stats"), cuenta_(cuenta) {}

  // Calls f with the app's summary (none too), under the cache's lock when it comes from there: f must only
  // copy out what it needs.
  template <class F>
  void con_resumen(std::string_view app, bool no_espanol, F&& f) {
    char esquema[64], usuario[64];
    if (!carpeta_ || !appid_valido(app))
      return f(std::optional<ResumenLogros>());
    *fmt::format_to_n(esquema, sizeof esquema - 1, "UserGameStatsSchema_{}.bin", app).out = '\0';
    *fmt::format_to_n(usuario, sizeof usuario - 1, "UserGameStats_{}_{}.bin", cuenta_, app).out = '\0';
    const auto t_esquema = tiempo_de(carpeta_, esquema);
    if (!t_esquema)
      return f(std::optional<ResumenLogros>());
    const auto t_usuario = tiempo_de(carpeta_, usuario);
    Clave clave{std::string(app), cuenta_, no_espanol};
    {
      std::shared_lock l(m_cache);
      const auto& c = cache_logros();
      if (const auto it = c.find(clave);
          it != c.end() && it->second.esquema == *t_esquema && it->second.usuario == t_usuario)
        return f(it->second.resumen);
    }
    // The user's file first: what it says is copied out (a count and two keys), so the schema can take the
    // same buffer.
    Desbloqueos d;
    if (const auto bytes = carpeta_.leer_bytes(usuario, tiendas::limite_vdf_binario))
      d = desbloqueos(*bytes);
    std::optional<ResumenLogros> r;
    if (const auto bytes = carpeta_.leer_bytes(esquema, tiendas::limite_vdf_binario)) {
      ++lecturas;
      r = resumen(*bytes, d, app, no_espanol);
    }
    f(r);
    std::lock_guard l(m_cache);
    cache_logros().insert_or_assign(std::move(clave), Entrada{*t_esquema, t_usuario, std::move(r)});
  }

 private:
  tiendas::CarpetaSteam carpeta_;
  std::uint32_t cuenta_;
};

}  // namespace

bool appid_valido(std::string_view appid) {
  if (appid.empty() || appid.size() > 10)
    return false;
  std::uint64_t v = 0;
  for (const char c : appid) {
    if (c < '0' || c > '9')
      return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v <= UINT32_MAX;
}

bool idioma_no_espanol() { return idioma::idioma_actual() != "es"; }

std::uint64_t hora_desbloqueo_steam(std::string_view t) {
  bool negativo = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negativo = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty())
    return 0;
  // Digits only from here: from_chars of an unsigned type takes no sign, so "+-5" is refused.
  std::uint64_t v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || negativo ||
      v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return 0;
  return v;
}

std::uint64_t lecturas_esquema_logros() { return lecturas.load(); }

void olvidar_logros() {
  std::lock_guard l(m_cache);
  cache_logros().clear();
}

std::optional<ResumenLogros> resumen_logros(std::string_view esquema, const std::optional<std::string>& usuario,
                                            std::string_view app, bool no_espanol) {
  return resumen(esquema, usuario ? desbloqueos(*usuario) : Desbloqueos{}, app, no_espanol);
}

std::optional<ResumenLogros> leer_estadisticas_steam(const std::filesystem::path& raiz, std::uint32_t cuenta,
                                                     std::string_view app) {
  std::optional<ResumenLogros> r;
  Estadisticas(raiz, cuenta).con_resumen(app, idioma_no_espanol(), [&](const std::optional<ResumenLogros>& x) { r = x; });
  return r;
}

std::map<std::string, double> logros_steam(const std::vector<std::pair<std::string, std::string>>& pares) {
  std::map<std::string, double> r;
  const auto raiz = tiendas::ruta_steam();
  const auto cuenta = raiz ? tiendas::usuarios_steam(*raiz) : std::nullopt;
  if (!cuenta)
    return r;
  const bool no_espanol = idioma_no_espanol();
  // Each game's counts, by its place in the list, so the map is made in the list's order whoever read them.
  std::vector<std::optional<std::pair<std::uint32_t, std::uint32_t>>> cuentas(pares.size());
  std::atomic<std::size_t> siguiente{0};
  // Games are taken 16 at a time: one taken at a time, the threads spent as long passing the counter and
  // the neighbouring counts between them as looking at the files of an unchanged game.
  constexpr std::size_t tanda = 16;
  const auto trabajar = [&] {
    Estadisticas estadisticas(*raiz, *cuenta);
    for (std::size_t desde; (desde = siguiente.fetch_add(tanda, std::memory_order_relaxed)) < pares.size();)
      for (std::size_t i = desde; i < std::min(desde + tanda, pares.size()); ++i)
        estadisticas.con_resumen(pares[i].second, no_espanol, [&](const std::optional<ResumenLogros>& x) {
          if (x && x->total != 0)
            cuentas[i].emplace(x->conseguidos, x->total);
        });
  };
  // Each status call and, the first time, each read waits on the kernel: a few threads keep several in
  // flight, as the library's manifests are looked at. Below this many games the threads cost more than they
  // save; a helper that cannot start leaves its share to the others.
  constexpr std::size_t por_hilo = 64;
  constexpr std::size_t ayudantes_max = 3;
  std::vector<hilos::Unible> ayudantes(std::min(ayudantes_max, pares.size() / por_hilo));
  for (auto& h : ayudantes)
    h.iniciar("logros", trabajar);
  trabajar();
  for (auto& h : ayudantes)
    h.unir();
  for (std::size_t i = 0; i < pares.size(); ++i)
    if (const auto& c = cuentas[i])
      r.insert_or_assign(pares[i].first, static_cast<double>(c->first) / c->second);
  return r;
}

}  // namespace zidivur::catalogo
