/*
 * Turns the stored list of training results into the rows still to be sent, at most one for each
 * key of mode and duration. Each result is first scored or rejected; the best of each key is then
 * compared with the best already marked as sent, and only a missing or beaten mark yields a row.
 * The row builder copies the values field by field through small helpers that take a possibly null
 * pointer and answer null for what is absent or of the wrong type, so one bad field seldom costs
 * the whole row.
 */
#include "aimqor/filas.h"

#include <array>
#include <cmath>
#include <ctime>
#include <limits>
#include <map>

#include "aimqor/resultados.h"
#include "mirilla/ajustes/ajustes.h"
#include "nucleo/texto.h"

namespace zidivur::aimqor {
namespace {

// "orden" and "reaccion" have their own scoring branches in puntuar_resultado; the other four
// share the one by points.
constexpr std::array<std::string_view, 6> modos_rejilla = {"rejilla", "flick", "micro", "orden", "seguimiento", "reaccion"};

// The pointer aims into `o` and lasts as long as it does. A key holding JSON null gives a non-null
// pointer, so callers still check the type.
const json::Valor* miembro(const json::Valor& o, const char* k) {
  if (!o.is_object())
    return nullptr;
  const auto it = o.find(k);
  return it == o.end() ? nullptr : &*it;
}

bool entero_no_negativo(const json::Valor* v) {
  // Both integer kinds count, signed ones when not negative; a float such as 30.0 does not.
  return v && (v->is_number_unsigned() || (v->is_number_integer() && v->get<std::int64_t>() >= 0));
}

std::optional<std::uint64_t> natural(const json::Valor* v) {
  if (!entero_no_negativo(v))
    return std::nullopt;
  return v->get<std::uint64_t>();
}

json::Valor natural_o_nulo(const json::Valor* v) {
  const auto n = natural(v);
  return n ? json::Valor(*n) : json::Valor(nullptr);
}

// Halves away from zero, as std::round does.
json::Valor flotante(const json::Valor* v, int decimales) {
  if (!v || !v->is_number())
    return nullptr;
  const double escala = std::pow(10.0, decimales);
  const double x = std::round(v->get<double>() * escala) / escala;
  // A huge value can overflow to infinity when scaled, and JSON has no way to write that.
  return std::isfinite(x) ? json::Valor(x) : json::Valor(nullptr);
}

std::int64_t entero_saturado(double x) {
  if (std::isnan(x))
    return 0;
  // The bound is 2^63, since the largest int64 has no exact double. Casting a double outside the
  // range is undefined behaviour, so both ends are settled before the cast.
  if (x >= 9.2233720368547758e18)
    return std::numeric_limits<std::int64_t>::max();
  if (x <= -9.2233720368547758e18)
    return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

json::Valor enteros(const json::Valor* v, std::size_t maximo) {
  if (!v || !v->is_array())
    return nullptr;
  json::Valor r = json::Valor::array();
  for (const auto& e : *v) {
    // The limit counts the numbers kept, not the elements seen. Other elements are skipped without
    // a gap: [1.5, "x", 3] becomes [2, 3].
    if (r.size() == maximo)
      break;
    if (e.is_number())
      r.push_back(entero_saturado(std::round(e.get<double>())));
  }
  return r;
}

// A finite number in (0, maximo], rounded to three decimals.
std::optional<double> positivo(const json::Valor* v, double maximo) {
  if (!v || !v->is_number())
    return std::nullopt;
  const double x = v->get<double>();
  if (!std::isfinite(x) || x <= 0 || x > maximo)
    return std::nullopt;
  return std::round(x * 1000.0) / 1000.0;
}

json::Valor mirilla_normalizada(const json::Valor* v) {
  // An object or an array of at most 13 elements goes on to the conversion; anything else is null.
  if (!v || !(v->is_object() || v->is_array()) || (v->is_array() && v->size() > 13))
    return nullptr;
  // A conversion that throws costs only the crosshair: the configuration is still built, with null
  // in its place.
  try {
    const auto m = v->get<mirilla::Mirilla>();
    json::Valor j = json::Valor::object();
    j["forma"] = m.forma;
    j["color"] = m.color;
    j["opacidad"] = m.opacidad;
    j["grosor"] = m.grosor;
    j["largo"] = m.largo;
    j["separacion"] = m.separacion;
    j["radio"] = m.radio;
    j["punto"] = m.punto;
    j["punto_tam"] = m.punto_tam;
    j["contorno"] = m.contorno;
    j["color_contorno"] = m.color_contorno;
    j["dx"] = json::flotante(m.dx);
    j["dy"] = json::flotante(m.dy);
    return j;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// ASCII letters and digits only, 1 to 20 of them, compared by range so that the locale has no say.
bool juego_valido(const json::Valor* v) {
  if (!v || !v->is_string())
    return false;
  const auto& s = v->get_ref<const std::string&>();
  return !s.empty() && s.size() <= 20 && std::ranges::all_of(s, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// `c` must not be null. Without a valid "cm", "dpi" and "fov" the whole configuration is null; the
// other members fall back one by one.
json::Valor config_fila(const json::Valor* c) {
  const auto cm = positivo(miembro(*c, "cm"), 1000);
  const auto dpi = positivo(miembro(*c, "dpi"), 32000);
  const auto fov = positivo(miembro(*c, "fov"), 180);
  if (!cm || !dpi || !fov)
    return nullptr;
  json::Valor j = json::Valor::object();
  const bool hay_juego = juego_valido(miembro(*c, "juego"));
  j["game"] = hay_juego ? *miembro(*c, "juego") : json::Valor(nullptr);
  // A sensitivity is kept only beside a valid game name; otherwise it is null even if the number
  // is good.
  const auto sens = hay_juego ? positivo(miembro(*c, "sens"), 1000) : std::nullopt;
  j["sens"] = sens ? json::Valor(*sens) : json::Valor(nullptr);
  j["cm360"] = *cm;
  j["dpi"] = *dpi;
  j["vertical"] = positivo(miembro(*c, "vertical"), 4).value_or(1.0);
  j["fov"] = *fov;
  j["crosshair"] = mirilla_normalizada(miembro(*c, "mirilla"));
  const auto hz = positivo(miembro(*c, "hz"), 1000);
  // Rounded to a whole rate: 143.856 becomes 144.
  j["hz"] = hz ? json::Valor(std::round(*hz)) : json::Valor(nullptr);
  return j;
}

}  // namespace

// Gives the key under which results compete, the score, and whether a lower score wins. Nothing
// comes back unless the result is complete, has a string ticket and holds exactly one part of its
// own mode.
std::optional<Puntuada> puntuar_resultado(const json::Valor& r) {
  const auto* modo = miembro(r, "modo");
  if (!modo || !modo->is_string())
    return std::nullopt;
  const auto& m = modo->get_ref<const std::string&>();
  if (std::ranges::find(modos_rejilla, m) == modos_rejilla.end())
    return std::nullopt;
  const auto* partes = miembro(r, "partes");
  if (!partes || !partes->is_array() || partes->size() != 1)
    return std::nullopt;
  const auto& p = (*partes)[0];
  const auto* completa = miembro(r, "completa");
  if (!completa || *completa != true)
    return std::nullopt;
  // Looser than the check above: the part is refused only for an explicit false, while the result
  // itself needs an explicit true.
  if (const auto* pc = miembro(p, "completa"); pc && pc->is_boolean() && !pc->get<bool>())
    return std::nullopt;
  const auto* ticket = miembro(r, "ticket");
  const auto* pmodo = miembro(p, "modo");
  if (!ticket || !ticket->is_string() || !pmodo || !pmodo->is_string() || *pmodo != *modo)
    return std::nullopt;
  const auto duracion = natural(miembro(r, "duracion"));
  if (m == "orden") {
    const auto* t = miembro(p, "tiempo");
    // Here the score is a time, so lower wins, and each duration has its own key, such as
    // "orden:30".
    constexpr std::array<std::uint64_t, 6> validas = {10, 20, 30, 9, 16, 25};
    if (!duracion || std::ranges::find(validas, *duracion) == validas.end() || !t || !t->is_number())
      return std::nullopt;
    return Puntuada{m + ":" + std::to_string(*duracion), t->get<double>(), true};
  }
  if (m == "reaccion") {
    const auto* media = miembro(p, "media_ms");
    const auto* rondas = miembro(p, "rondas");
    // The average counts only over exactly 5 rounds, stored as an integer. The duration plays no
    // part, so there is a single key.
    if (!media || !media->is_number() || !rondas || !rondas->is_number_integer() || rondas->get<std::int64_t>() != 5)
      return std::nullopt;
    return Puntuada{"reaccion", media->get<double>(), true};
  }
  const auto* puntos = miembro(p, "puntos");
  // The remaining modes score by points, higher wins, and they compete separately at 30, 60 and
  // 90, as in "flick:60".
  if (!duracion || (*duracion != 30 && *duracion != 60 && *duracion != 90) || !puntos || !puntos->is_number())
    return std::nullopt;
  return Puntuada{m + ":" + std::to_string(*duracion), puntos->get<double>(), false};
}

// A tie is not pending. With 12.4 sent for a key where lower wins, 12.1 is pending and 12.4 is
// not; a key with nothing sent is always pending unless this result is itself marked.
bool es_pendiente_envio(const std::map<std::string, double>& enviadas, const json::Valor& r, const Puntuada& p) {
  if (const auto* e = miembro(r, "enviada"); e && *e == true)
    return false;
  const auto it = enviadas.find(p.clave);
  if (it == enviadas.end())
    return true;
  return p.menor_mejor ? p.puntos < it->second : p.puntos > it->second;
}

// Only an unusable "fecha" prevents the row; other absent members become null. It does not check
// the score, which filas_rejilla has done through puntuar_resultado before calling.
std::optional<json::Valor> construir_fila_aim(const json::Valor& r, std::string_view apodo, bool compartir) {
  const auto* f = miembro(r, "fecha");
  if (!entero_no_negativo(f) || f->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  const std::uint64_t fecha = f->get<std::uint64_t>();
  // "fecha" is in milliseconds: 90500 becomes second 90, so "run_at" loses the half second that
  // "key" keeps.
  const std::time_t segundos = static_cast<std::time_t>(fecha / 1000);
  std::tm tm{};
  char texto[64] = {};
  if (!::gmtime_r(&segundos, &tm) || std::strftime(texto, sizeof texto, "%Y-%m-%dT%H:%M:%SZ", &tm) == 0)
    return std::nullopt;
  // `p` is a reference that may bind to this empty object, so it must live until the row is
  // finished. Every lookup in it then gives null.
  const json::Valor vacio = json::Valor::object();
  const auto* partes = miembro(r, "partes");
  const json::Valor& p = partes && partes->is_array() && !partes->empty() ? (*partes)[0] : vacio;
  const auto* modo = miembro(r, "modo");
  json::Valor j = json::Valor::object();
  j["key"] = std::to_string(fecha);
  j["run_at"] = std::string(texto);
  j["mode"] = modo ? *modo : json::Valor(nullptr);
  j["duration"] = natural_o_nulo(miembro(r, "duracion"));
  const auto* ticket = miembro(r, "ticket");
  j["ticket"] = ticket ? *ticket : json::Valor(nullptr);
  const auto apodo_limpio = texto::recortar(apodo);
  j["nickname"] = apodo_limpio.empty() ? json::Valor(nullptr) : json::Valor(std::string(apodo_limpio));
  const auto* crudo = miembro(r, "crudo");
  j["raw_input"] = crudo && crudo->is_boolean() ? *crudo : json::Valor(nullptr);
  j["seconds"] = flotante(miembro(p, "segundos"), 2);
  if (modo && *modo == "orden") {
    j["score"] = flotante(miembro(p, "tiempo"), 2);
  } else {
    const auto* puntos = miembro(p, "puntos");
    if (!puntos || !puntos->is_number())
      j["score"] = nullptr;
    else if (puntos->is_number_float())
      j["score"] = flotante(puntos, 0);
    else
      j["score"] = puntos->get<double>();
  }
  j["hits"] = natural_o_nulo(miembro(p, "aciertos"));
  j["shots"] = natural_o_nulo(miembro(p, "disparos"));
  j["accuracy_pct"] = flotante(miembro(p, "precision"), 2);
  j["ms_per_target"] = flotante(miembro(p, "ms_diana"), 1);
  j["on_target_pct"] = flotante(miembro(p, "en_diana"), 2);
  j["seconds_on"] = flotante(miembro(p, "segundos_en"), 2);
  j["rounds"] = natural_o_nulo(miembro(p, "rondas"));
  j["early"] = natural_o_nulo(miembro(p, "pronto"));
  j["avg_ms"] = flotante(miembro(p, "media_ms"), 1);
  j["best_ms"] = flotante(miembro(p, "mejor_ms"), 1);
  j["times_ms"] = enteros(miembro(p, "tiempos"), 600);
  j["per_second_pct"] = enteros(miembro(p, "por_segundo"), 100);
  const auto* config = miembro(r, "config");
  // The configuration leaves only with the permission to share it; otherwise the member is present
  // but null.
  j["config"] = compartir && config && config->is_object() ? config_fila(config) : json::Valor(nullptr);
  return j;
}

// One pass collects two bests per key, among the sent results and among all of them; the second
// loop compares the two. Rows come out in key order, each paired with its "fecha".
std::vector<std::pair<std::uint64_t, json::Valor>> filas_rejilla(const json::Valor& lista,
                                                                 const PermisosCompartir& permisos) {
  std::map<std::string, double> enviadas;
  // The pointers aim into `lista`, which must stay unchanged until the rows are built.
  std::map<std::string, std::pair<const json::Valor*, Puntuada>> mejores;
  // Strict, so of two equal scores the earlier in the list stays.
  const auto mejor = [](const Puntuada& a, double b) { return a.menor_mejor ? a.puntos < b : a.puntos > b; };
  if (lista.is_array())
    for (const auto& r : lista) {
      const auto p = puntuar_resultado(r);
      if (!p)
        continue;
      if (const auto* e = miembro(r, "enviada"); e && *e == true) {
        const auto it = enviadas.find(p->clave);
        if (it == enviadas.end() || mejor(*p, it->second))
          enviadas[p->clave] = p->puntos;
      }
      // Sent results compete here too. With 900 points sent and 850 not, the best is the sent one
      // and the key gives no row; an unsent 950 would replace it and be pending.
      const auto it = mejores.find(p->clave);
      if (it == mejores.end())
        mejores.emplace(p->clave, std::pair{&r, *p});
      else if (mejor(*p, it->second.second.puntos))
        it->second = {&r, *p};
    }
  std::vector<std::pair<std::uint64_t, json::Valor>> filas;
  for (const auto& [clave, par] : mejores) {
    if (!es_pendiente_envio(enviadas, *par.first, par.second))
      continue;
    if (auto fila = construir_fila_aim(*par.first, permisos.apodo, permisos.compartir))
      filas.emplace_back(par.first->at("fecha").get<std::uint64_t>(), std::move(*fila));
  }
  return filas;
}

std::vector<std::pair<std::uint64_t, json::Valor>> filas_rejilla_aim() {
  const auto permisos = compartir_permisos();
  return filas_rejilla(leer_resultados_aim(), permisos);
}

}  // namespace zidivur::aimqor
