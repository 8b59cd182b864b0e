/*
 * Fetches game requirements from two stores, reduces both answers to Req levels and stores them in
 * the shared cache. Steam is asked by app id and Epic by slugs made from the title; both go
 * through pedir_json, and both end in limpiar_html_requisitos. requisitos_precargar drives the
 * work: necesita_busqueda picks the games that are due, then each is fetched without the cache
 * lock and inserted under it. fijar_entorno_precarga has to run before the prefetch, which copies
 * those callbacks once at its start.
 */
#include "requisitos/tiendas.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <mutex>

#include "nucleo/direcciones.h"
#include "nucleo/http.h"
#include "nucleo/json.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "requisitos/analisis.h"

namespace zidivur::requisitos {
namespace {

using namespace std::chrono_literals;

// A store's product page is some hundred kilobytes; a larger answer is not one, and nests no deeper than this.
constexpr std::uint64_t limite_respuesta = 8u << 20;
constexpr std::size_t profundidad_respuesta = 64;

// `hubo_respuesta` is set and never cleared, so a caller that passes the same flag to several
// requests learns whether at least one was answered. It is set before the status check: a 404
// counts as an answer.
Resultado<json::Valor> pedir_json(const std::string& url, bool& hubo_respuesta) {
  http::Peticion p;
  p.url = url;
  p.total = 10s;
  p.limite_cuerpo = limite_respuesta;
  auto r = http::enviar(p);
  if (!r)
    return std::unexpected(r.error());
  hubo_respuesta = true;
  if (!r->exito())
    return fallo("HTTP " + std::to_string(r->estado));
  if (r->cortado)
    return fallo("la respuesta es demasiado grande");
  // Depth is measured on the raw text, before parsing, so a deeply nested body reaches neither the
  // parser nor the recursion in buscar_detalles_windows.
  if (json::anida_mas_de(r->cuerpo, profundidad_respuesta))
    return fallo("la respuesta anida demasiado");
  return json::parsear(r->cuerpo);
}

std::optional<Req> nivel_steam(const json::Valor& requisitos, const char* clave) {
  const auto it = requisitos.find(clave);
  if (it == requisitos.end() || !it->is_string())
    return std::nullopt;
  return limpiar_html_requisitos(it->get_ref<const std::string&>());
}

// The first "details" list of a "systems" entry for Windows, depth first.
const json::Valor* buscar_detalles_windows(const json::Valor& v) {
  if (v.is_object()) {
    if (const auto sistemas = v.find("systems"); sistemas != v.end() && sistemas->is_array()) {
      for (const auto& s : *sistemas) {
        if (!s.is_object())
          continue;
        const auto tipo = s.find("systemType");
        if (tipo == s.end() || !tipo->is_string() || tipo->get_ref<const std::string&>() != "Windows")
          continue;
        if (const auto detalles = s.find("details"); detalles != s.end() && detalles->is_array())
          return &*detalles;
        // Only the first Windows entry of a list is considered. If it has no details array, the
        // search goes on into the nested values.
        break;
      }
    }
    for (const auto& [clave, miembro] : v.items())
      if (const auto* d = buscar_detalles_windows(miembro))
        return d;
  } else if (v.is_array()) {
    for (const auto& e : v)
      if (const auto* d = buscar_detalles_windows(e))
        return d;
  }
  return nullptr;
}

bool contiene(std::string_view s, std::string_view parte) {
  return s.find(parte) != std::string_view::npos;
}

// Rebuilds Epic's title and value pairs as labelled lines joined with "<br>", so the parser used
// for Steam's HTML can read them. A title "System RAM Memory" with the value "8 GB" becomes
// "Memory: 8 GB". Rows with other titles or blank values are dropped.
std::optional<Req> nivel_epic(const json::Valor& detalles, const char* clave) {
  std::string lineas;
  for (const auto& d : detalles) {
    if (!d.is_object())
      continue;
    const auto titulo = d.find("title");
    const auto valor = d.find(clave);
    if (titulo == d.end() || valor == d.end() || !titulo->is_string() || !valor->is_string())
      continue;
    const auto t = texto::minusculas(texto::recortar(titulo->get_ref<const std::string&>()));
    const auto v = texto::recortar(valor->get_ref<const std::string&>());
    if (v.empty())
      continue;
    std::string_view etiqueta;
    // This test must come first: "video memory" also contains "video" and "memory", and would
    // otherwise be labelled Graphics.
    if (contiene(t, "video memory") || t == "vram")
      etiqueta = "Video Memory";
    else if (contiene(t, "graphic") || contiene(t, "video") || contiene(t, "gpu"))
      etiqueta = "Graphics";
    else if (contiene(t, "processor") || contiene(t, "cpu"))
      etiqueta = "Processor";
    else if (contiene(t, "memory") || t == "ram")
      etiqueta = "Memory";
    else
      continue;
    if (!lineas.empty())
      lineas += "<br>";
    lineas.append(etiqueta).append(": ").append(v);
  }
  return limpiar_html_requisitos(lineas);
}

std::optional<std::int64_t> entero_con_signo(std::string_view p) {
  // std::from_chars accepts a minus sign but no plus, so the plus is removed here. The digit check
  // then rejects "+-5", which would otherwise pass as -5.
  if (p.starts_with('+')) {
    p.remove_prefix(1);
    if (p.empty() || p[0] < '0' || p[0] > '9')
      return std::nullopt;
  }
  std::int64_t v = 0;
  const auto [fin, err] = std::from_chars(p.data(), p.data() + p.size(), v);
  // The whole word has to be consumed, so "2015a" is not a number.
  if (err != std::errc() || fin != p.data() + p.size())
    return std::nullopt;
  return v;
}

std::optional<std::uint64_t> sin_signo(std::string_view p) {
  if (p.starts_with('+'))
    p.remove_prefix(1);
  if (p.empty() || p[0] < '0' || p[0] > '9')
    return std::nullopt;
  std::uint64_t v = 0;
  const auto [fin, err] = std::from_chars(p.data(), p.data() + p.size(), v);
  if (err != std::errc() || fin != p.data() + p.size())
    return std::nullopt;
  return v;
}

std::mutex m_entorno;
EntornoPrecarga entorno_instalado;

// Returns a copy, so the lock is not held while the callbacks run and a later replacement does not
// touch a run in progress.
EntornoPrecarga entorno() {
  std::lock_guard l(m_entorno);
  return entorno_instalado;
}

}  // namespace

Resultado<NivelesSteam> requisitos_steam(std::uint64_t appid) {
  const auto id = std::to_string(appid);
  const auto url = http::con_consulta(direcciones::direccion(direcciones::Servicio::tienda_steam) + "/api/appdetails",
                                      {{"appids", id}, {"l", "english"}, {"cc", "US"}});
  bool hubo = false;
  auto j = pedir_json(url, hubo);
  if (!j)
    return std::unexpected(j.error());
  NivelesSteam r;
  const auto juego = j->is_object() ? j->find(id) : j->end();
  if (juego == j->end() || !juego->is_object())
    return r;
  const auto datos = juego->find("data");
  if (datos == juego->end() || !datos->is_object())
    return r;
  if (const auto salida = datos->find("release_date"); salida != datos->end() && salida->is_object())
    if (const auto fecha = salida->find("date"); fecha != salida->end() && fecha->is_string())
      r.salida = fecha_salida_texto(fecha->get_ref<const std::string&>());
  if (const auto req = datos->find("pc_requirements"); req != datos->end() && req->is_object()) {
    r.minimo = nivel_steam(*req, "minimum");
    r.recomendado = nivel_steam(*req, "recommended");
  }
  return r;
}

NivelesEpic requisitos_epic(std::string_view titulo, std::string_view titulo_normalizado) {
  std::vector<std::string> slugs;
  for (const auto t : {titulo, titulo_normalizado}) {
    auto s = slug_epic(t);
    // Equal slugs are kept once, so the same page is not requested twice. Titles that leave no
    // slug add nothing.
    if (!s.empty() && std::find(slugs.begin(), slugs.end(), s) == slugs.end())
      slugs.push_back(std::move(s));
  }
  bool hubo_respuesta = false;
  const auto base = direcciones::direccion(direcciones::Servicio::contenido_epic) + "/api/en-US/content/products/";
  for (const auto& slug : slugs) {
    auto j = pedir_json(base + slug, hubo_respuesta);
    if (!j)
      continue;
    const auto* detalles = buscar_detalles_windows(*j);
    if (!detalles)
      continue;
    NivelesEpic r;
    r.minimo = nivel_epic(*detalles, "minimum");
    r.recomendado = nivel_epic(*detalles, "recommended");
    // A page whose Windows details yield no level does not end the search; the next slug is still
    // tried.
    if (r.minimo || r.recomendado) {
      r.estado = NivelesEpic::Estado::encontrado;
      return r;
    }
  }
  NivelesEpic r;
  // With no slugs no request was made, and that counts as `nada`, not as a lost connection. The
  // prefetch relies on the difference: it stores an entry for `nada` and skips the game for
  // `sin_conexion`.
  r.estado = !slugs.empty() && !hubo_respuesta ? NivelesEpic::Estado::sin_conexion : NivelesEpic::Estado::nada;
  return r;
}

std::optional<std::uint64_t> fecha_salida_texto(std::string_view entrada) {
  auto bajo = texto::minusculas(entrada);
  // Commas become spaces so that "Mar 15,2015" still splits into three words.
  std::replace(bajo.begin(), bajo.end(), ',', ' ');
  const auto simple = texto::espacios_simples(bajo);
  std::vector<std::string_view> palabras;
  for (std::size_t desde = 0; desde < simple.size();) {
    auto fin = simple.find(' ', desde);
    if (fin == std::string::npos)
      fin = simple.size();
    palabras.emplace_back(simple.data() + desde, fin - desde);
    desde = fin + 1;
  }
  std::optional<int> anio;
  unsigned mes = 0, dia = 0;
  static constexpr std::array<std::string_view, 12> meses = {"jan", "feb", "mar", "apr", "may", "jun",
                                                              "jul", "aug", "sep", "oct", "nov", "dec"};
  // Each word is tried as year, month and day, and the first match for each wins. The ranges
  // 1970-2099 and 1-31 do not overlap, so word order is free: in "15 mar 2015", 15 can only be the
  // day. Months match by prefix, so "march" works as well as "mar". "Q3 2024" yields just the year
  // and becomes 1 January 2024.
  for (const auto p : palabras) {
    if (!anio)
      if (const auto v = entero_con_signo(p); v && *v >= 1970 && *v <= 2099)
        anio = static_cast<int>(*v);
    if (!mes)
      for (std::size_t i = 0; i < meses.size(); ++i)
        if (p.starts_with(meses[i])) {
          mes = static_cast<unsigned>(i + 1);
          break;
        }
    if (!dia)
      if (const auto v = sin_signo(p); v && *v >= 1 && *v <= 31)
        dia = static_cast<unsigned>(*v);
  }
  if (!anio)
    return std::nullopt;
  std::chrono::year_month_day ymd{std::chrono::year(*anio), std::chrono::month(mes ? mes : 1),
                                  std::chrono::day(dia ? dia : 1)};
  // A day the month does not have falls back to the first: 30 February 2015 becomes 1 February
  // 2015.
  if (!ymd.ok())
    ymd = std::chrono::year_month_day{ymd.year(), ymd.month(), std::chrono::day(1)};
  if (!ymd.ok())
    return std::nullopt;
  const auto dias = std::chrono::sys_days(ymd).time_since_epoch().count();
  // Years start at 1970, so the day count is not negative and the cast cannot wrap. 2 January 1970
  // gives 1 * 86400 + 43200 = 129600.
  return static_cast<std::uint64_t>(dias) * 86400 + 43200;
}

std::string slug_epic(std::string_view titulo) {
  auto s = texto::minusculas(titulo);
  std::string r;
  std::size_t pos = 0;
  // Listed punctuation vanishes without a gap, "&" becomes "and", and any other character outside
  // a-z and 0-9 becomes a hyphen. "Rock & Roll: Part 2" gives "rock-and-roll-part-2".
  while (pos < s.size()) {
    const char32_t c = texto::siguiente_caracter(s, pos);
    if (c == U'&')
      r += "and";
    else if (c == U'®' || c == U'™' || c == U'\'' || c == U'’' || c == U'.' || c == U',' || c == U'!' ||
             c == U'?' || c == U':')
      continue;
    else if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9'))
      r += static_cast<char>(c);
    else
      r += '-';
  }
  std::string unido;
  // Joins the non-empty pieces with single hyphens, which collapses runs and trims both ends:
  // "a---b-" becomes "a-b".
  for (std::size_t desde = 0; desde <= r.size();) {
    auto fin = r.find('-', desde);
    if (fin == std::string::npos)
      fin = r.size();
    if (fin > desde)
      unido.append(unido.empty() ? "" : "-").append(r, desde, fin - desde);
    desde = fin + 1;
  }
  return unido;
}

bool necesita_busqueda(const Entrada* e, std::uint64_t ahora) {
  if (!e || e->fecha == 0)
    return true;
  // Tested before the levels, so an entry with an app id is fetched again for its date even if it
  // already has requirements.
  if (e->appid && !e->con_salida)
    return true;
  // An entry with at least one level does not expire; the age rules below are for entries without
  // levels.
  if (e->minimo || e->recomendado)
    return false;
  constexpr std::uint64_t antes_de_preguntar_bien = 1'792'360'000;
  constexpr std::uint64_t treinta_dias = 2'592'000;
  if (e->fecha < antes_de_preguntar_bien)
    return true;
  // A clock set back behind `fecha` counts as age 0, because the unsigned subtraction would wrap
  // to a huge age. Exactly 2592000 seconds is not yet due.
  return (ahora > e->fecha ? ahora - e->fecha : 0) > treinta_dias;
}

void fijar_entorno_precarga(EntornoPrecarga e) {
  std::lock_guard l(m_entorno);
  entorno_instalado = std::move(e);
}

void requisitos_precargar(const std::vector<JuegoRequisitos>& juegos) {
  const auto env = entorno();
  // The path is found once, before the cache is first used here, and every save of the run goes to
  // it.
  const auto ruta = ruta_requisitos();
  const auto avisar = [&] {
    guardar_cache_requisitos(ruta);
    if (env.avisar)
      env.avisar();
  };
  // These pointers refer to elements of `juegos`, so the caller's vector must stay alive and
  // unchanged for the whole run.
  std::vector<const JuegoRequisitos*> pendientes;
  {
    const auto ahora = static_cast<std::uint64_t>(std::max<std::int64_t>(reloj::unix_segundos(), 0));
    // The choice is made in one pass under the lock; the slow requests come after it is released,
    // so other threads can use the cache meanwhile.
    con_cache_requisitos([&](const MapaRequisitos& cache) {
      for (const auto& j : juegos) {
        const auto it = cache.find(j.id);
        if (necesita_busqueda(it == cache.end() ? nullptr : &it->second, ahora))
          pendientes.push_back(&j);
      }
    });
  }
  int fallos = 0;
  std::uint64_t guardadas = 0;
  for (const auto* j : pendientes) {
    // Asked before each game. Leaving the loop this way still reaches the final save and notice.
    if (env.plus && env.plus())
      break;
    std::optional<std::uint64_t> appid;
    if (j->tienda == "steam") {
      // A Steam id that is not a plain number gives no appid; the game then skips both stores and
      // is stored without levels.
      appid = sin_signo(j->id_tienda);
    } else if (env.appid_steam) {
      appid = env.appid_steam(j->nombre);
    }
    Entrada e;
    if (appid) {
      auto r = requisitos_steam(*appid);
      if (!r) {
        // The first two failures in a row each wait a minute and move on to the next game; the
        // third ends the run. A failed game is not retried here and keeps its old entry. Only a
        // Steam success resets the count, so Epic lookups in between do not.
        if (fallos == 2)
          break;
        ++fallos;
        reloj::dormir(60s);
        continue;
      }
      fallos = 0;
      e.appid = appid;
      e.salida = r->salida;
      e.minimo = std::move(r->minimo);
      e.recomendado = std::move(r->recomendado);
    } else if (j->tienda == "epic") {
      const auto normalizado = env.normalizar_titulo ? env.normalizar_titulo(j->nombre) : j->nombre;
      auto r = requisitos_epic(j->nombre, normalizado);
      // Nothing is stored, so the game stays due for a later run.
      if (r.estado == NivelesEpic::Estado::sin_conexion)
        continue;
      e.minimo = std::move(r.minimo);
      e.recomendado = std::move(r.recomendado);
    }
    e.fecha = static_cast<std::uint64_t>(std::max<std::int64_t>(reloj::unix_segundos(), 0));
    // Set even when no date was found; it records that the date was asked for. Without it,
    // necesita_busqueda would report every entry with an app id as due on each run.
    e.con_salida = true;
    // Replaces the entire old entry, so a level the store no longer gives disappears from the
    // cache.
    cambiar_cache_requisitos([&](MapaRequisitos& cache) { cache.insert_or_assign(j->id, std::move(e)); });
    if ((guardadas + 1) % 10 == 0)
      avisar();
    ++guardadas;
    reloj::dormir(1'600ms);
  }
  // Covers the entries added since the last multiple of ten, and runs even when nothing was
  // pending.
  avisar();
}

}  // namespace zidivur::requisitos
