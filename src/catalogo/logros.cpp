#include "catalogo/logros.h"

#include <atomic>
#include <charconv>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

#include <fmt/format.h>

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

std::mutex m_cache;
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
    // Most keys met are other keys, and most of those another length: that much is asked here, inline.
    if (vista_ || (ascii_ && e.clave.size() != clave_.size()) || !igual(e.clave))
      return false;
    vista_ = true;
    return true;
  }

 private:
  // A key written with other bytes than ASCII, valid or replaced, never equals an ASCII name, so the bytes
  // as written compare alike.
  bool igual(std::string_view cruda) const {
    return ascii_ ? tiendas::igual_clave_vdf(cruda, clave_) : tiendas::igual_clave_vdf(texto::reparar_utf8(cruda), clave_);
  }

  std::string_view clave_;
  bool ascii_;
  bool vista_ = false;
};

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
  Primera cache("cache");
  cada_hijo(l, [&](const Evento& e) {
    if (!cache.es(e) || e.tipo != Tipo::abre)
      return;
    cada_hijo(l, [&](const Evento& stat) {
      if (stat.tipo != Tipo::abre)
        return;
      Primera tiempos("AchievementTimes");
      cada_hijo(l, [&](const Evento& e2) {
        if (!tiempos.es(e2) || e2.tipo != Tipo::abre)
          return;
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

// The achievements of the schema (their count, and the names in the language) and the user's unlocks, as
// one summary; nothing when the schema has no statistics for the app or no achievement.
std::optional<ResumenLogros> resumen(std::string_view esquema, const Desbloqueos& d, std::string_view app,
                                     bool no_espanol) {
  ResumenLogros r;
  bool con_stats = false;
  std::vector<Nombrado> nombres;
  Lector l(esquema);
  Primera raiz_app(app);
  cada_hijo(l, [&](const Evento& e) {
    if (!raiz_app.es(e) || e.tipo != Tipo::abre)
      return;
    Primera stats("stats");
    cada_hijo(l, [&](const Evento& e2) {
      if (!stats.es(e2) || e2.tipo != Tipo::abre)
        return;
      con_stats = true;
      cada_hijo(l, [&](const Evento& stat) {
        if (stat.tipo != Tipo::abre)
          return;
        Primera bits("bits");
        cada_hijo(l, [&](const Evento& e3) {
          if (!bits.es(e3) || e3.tipo != Tipo::abre)
            return;
          cada_hijo(l, [&](const Evento& logro) {
            if (r.total < UINT32_MAX)
              ++r.total;
            if (logro.tipo != Tipo::abre)
              return;
            Primera display("display");
            cada_hijo(l, [&](const Evento& e4) {
              if (!display.es(e4) || e4.tipo != Tipo::abre)
                return;
              Primera nombre("name");
              cada_hijo(l, [&](const Evento& e5) {
                if (!nombre.es(e5) || e5.tipo != Tipo::abre)
                  return;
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
                  nombres.push_back({stat.clave, logro.clave, *es});
                else if (texto(en))
                  nombres.push_back({stat.clave, logro.clave, *en});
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
      std::lock_guard l(m_cache);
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
  Estadisticas estadisticas(*raiz, *cuenta);
  const bool no_espanol = idioma_no_espanol();
  for (const auto& [id, app] : pares) {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> cuenta_logros;
    estadisticas.con_resumen(app, no_espanol, [&](const std::optional<ResumenLogros>& x) {
      if (x && x->total != 0)
        cuenta_logros.emplace(x->conseguidos, x->total);
    });
    if (cuenta_logros)
      r.insert_or_assign(id, static_cast<double>(cuenta_logros->first) / cuenta_logros->second);
  }
  return r;
}

}  // namespace zidivur::catalogo
