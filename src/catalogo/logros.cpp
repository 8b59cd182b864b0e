#include "catalogo/logros.h"

#include <sys/stat.h>

#include <atomic>
#include <charconv>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

#include "nucleo/ajenos.h"
#include "nucleo/tr.h"
#include "tiendas/steam.h"
#include "tiendas/vdf_binario.h"

namespace zidivur::catalogo {
namespace {

using tiendas::hijo_vdf;
using tiendas::parsear_vdf_binario;

// Schema files of large games hold thousands of achievements in every language: a few MiB. Anything far
// beyond that is not Steam's file.
constexpr std::size_t limite_estadisticas = 64u << 20;

struct Tiempo {
  std::int64_t s = 0;
  std::int64_t ns = 0;
  bool operator==(const Tiempo&) const = default;
};

std::optional<Tiempo> tiempo_de(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0)
    return std::nullopt;
  return Tiempo{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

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

// A signed decimal as Steam writes unlock times: "+" or "-" then digits; anything else, an overflow or a
// negative value is 0.
std::uint64_t hora_desbloqueo(std::string_view t) {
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

const std::string* texto_hijo(const tiendas::ValorVdf& v, std::string_view clave) {
  const auto* h = hijo_vdf(v, clave);
  return h ? h->texto() : nullptr;
}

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

std::uint64_t lecturas_esquema_logros() { return lecturas.load(); }

void olvidar_logros() {
  std::lock_guard l(m_cache);
  cache_logros().clear();
}

std::optional<ResumenLogros> resumen_logros(std::string_view esquema, const std::optional<std::string>& usuario,
                                            std::string_view app, bool no_espanol) {
  const auto arbol = parsear_vdf_binario(esquema);
  const auto* raiz_app = hijo_vdf(arbol, app);
  const auto* stats = raiz_app ? hijo_vdf(*raiz_app, "stats") : nullptr;
  if (!stats || !stats->objeto())
    return std::nullopt;
  ResumenLogros r;
  std::map<std::pair<std::string, std::string>, std::string> nombres;
  for (const auto& [clave_stat, stat] : *stats->objeto()) {
    const auto* bits = hijo_vdf(stat, "bits");
    if (!bits || !bits->objeto())
      continue;
    for (const auto& [clave_logro, logro] : *bits->objeto()) {
      if (r.total < UINT32_MAX)
        ++r.total;
      const auto* display = hijo_vdf(logro, "display");
      const auto* nombre = display ? hijo_vdf(*display, "name") : nullptr;
      if (!nombre)
        continue;
      const std::string* elegido = no_espanol ? nullptr : texto_hijo(*nombre, "spanish");
      if (!elegido)
        elegido = texto_hijo(*nombre, "english");
      if (elegido)
        nombres.emplace(std::pair(clave_stat, clave_logro), *elegido);
    }
  }
  if (r.total == 0)
    return std::nullopt;
  if (!usuario)
    return r;
  const auto arbol_usuario = parsear_vdf_binario(*usuario);
  const auto* cache = hijo_vdf(arbol_usuario, "cache");
  if (!cache || !cache->objeto())
    return r;
  std::uint64_t desbloqueados = 0, ultima = 0;
  for (const auto& [clave_stat, stat] : *cache->objeto()) {
    const auto* tiempos = hijo_vdf(stat, "AchievementTimes");
    if (!tiempos || !tiempos->objeto())
      continue;
    for (const auto& [clave_logro, t] : *tiempos->objeto()) {
      const auto* texto = t.texto();
      if (!texto)
        continue;
      ++desbloqueados;
      const auto cuando = hora_desbloqueo(*texto);
      if (cuando > ultima) {
        ultima = cuando;
        r.ultimo_fecha = cuando;
        const auto it = nombres.find(std::pair(clave_stat, clave_logro));
        r.ultimo = it != nombres.end() ? std::optional(it->second) : std::nullopt;
      }
    }
  }
  r.conseguidos = static_cast<std::uint32_t>(std::min<std::uint64_t>(desbloqueados, r.total));
  return r;
}

std::optional<ResumenLogros> leer_estadisticas_steam(const std::filesystem::path& raiz, std::uint32_t cuenta,
                                                     std::string_view app) {
  if (!appid_valido(app))
    return std::nullopt;
  const auto carpeta = raiz / "appcache" / "stats";
  const auto ruta_esquema = carpeta / ("UserGameStatsSchema_" + std::string(app) + ".bin");
  const auto ruta_usuario = carpeta / ("UserGameStats_" + std::to_string(cuenta) + "_" + std::string(app) + ".bin");
  const auto t_esquema = tiempo_de(ruta_esquema);
  if (!t_esquema)
    return std::nullopt;
  const auto t_usuario = tiempo_de(ruta_usuario);
  const bool no_espanol = idioma_no_espanol();
  Clave clave{std::string(app), cuenta, no_espanol};
  {
    std::lock_guard l(m_cache);
    const auto& c = cache_logros();
    if (const auto it = c.find(clave); it != c.end() && it->second.esquema == *t_esquema && it->second.usuario == t_usuario)
      return it->second.resumen;
  }
  std::optional<ResumenLogros> r;
  if (const auto esquema = ajenos::leer_bytes(ruta_esquema, limite_estadisticas)) {
    ++lecturas;
    r = resumen_logros(*esquema, ajenos::leer_bytes(ruta_usuario, limite_estadisticas), app, no_espanol);
  }
  std::lock_guard l(m_cache);
  cache_logros().insert_or_assign(std::move(clave), Entrada{*t_esquema, t_usuario, r});
  return r;
}

std::map<std::string, double> logros_steam(const std::vector<std::pair<std::string, std::string>>& pares) {
  std::map<std::string, double> r;
  const auto raiz = tiendas::ruta_steam();
  const auto cuenta = raiz ? tiendas::usuarios_steam(*raiz) : std::nullopt;
  if (!cuenta)
    return r;
  for (const auto& [id, app] : pares)
    if (const auto l = leer_estadisticas_steam(*raiz, *cuenta, app); l && l->total != 0)
      r.insert_or_assign(id, static_cast<double>(l->conseguidos) / l->total);
  return r;
}

}  // namespace zidivur::catalogo
