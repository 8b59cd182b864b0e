/*
 * Keeps play time per game id in a map behind a lock and mirrors it to a JSON file. Loading parses
 * the text strictly and turns each member into a record; saving rebuilds the whole document and
 * replaces the file atomically. The functions that change the map take the lock, edit it and save
 * before letting go, and they do nothing when the lock cannot be had. Sessions are also split over
 * local calendar months, which is what the time helpers at the top serve.
 */
#include "horas/horas.h"

#include <algorithm>
#include <ctime>

#include "nucleo/archivos.h"

namespace zidivur::horas {
namespace {

Resultado<Registro> registro_de(const json::Valor& v) {
  if (!v.is_object())
    return fallo("se esperaba un objeto");
  // Only these three are demanded: "exes" and "meses" may be missing, and a_json itself leaves out
  // an empty "meses".
  for (const char* requerido : {"segundos", "ultima_vez", "sesiones"})
    if (!v.contains(requerido))
      return fallo(std::string("falta ") + requerido);
  Registro r;
  try {
    json::leer_campo(v, "segundos", r.segundos);
    json::leer_campo(v, "ultima_vez", r.ultima_vez);
    json::leer_campo(v, "sesiones", r.sesiones);
    json::leer_campo(v, "exes", r.exes);
    json::leer_campo(v, "meses", r.meses);
  } catch (const std::exception& e) {
    return fallo(e.what());
  }
  return r;
}

std::optional<std::tm> local(std::uint64_t s) {
  const auto t = static_cast<std::time_t>(s);
  std::tm tm{};
  if (!localtime_r(&t, &tm))
    return std::nullopt;
  return tm;
}

// Local midnight of day 1 of the month that holds `fin`, when that moment exists exactly once.
std::optional<std::int64_t> inicio_de_mes(std::uint64_t fin) {
  const auto tm = local(fin);
  if (!tm)
    return std::nullopt;
  std::optional<std::int64_t> hallado;
  int validos = 0;
  // Both daylight-saving readings are tried because a clock change at midnight can make that time
  // happen twice or not at all. Two different instants, or none, give no answer.
  for (const int dst : {0, 1}) {
    std::tm c{};
    c.tm_year = tm->tm_year;
    c.tm_mon = tm->tm_mon;
    c.tm_mday = 1;
    c.tm_isdst = dst;
    const std::time_t t = std::mktime(&c);
    if (t == static_cast<std::time_t>(-1))
      continue;
    std::tm vuelta{};
    if (!localtime_r(&t, &vuelta))
      continue;
    // mktime normalises a time that does not exist; only an exact round trip is that midnight.
    if (vuelta.tm_mday == 1 && vuelta.tm_hour == 0 && vuelta.tm_min == 0 && vuelta.tm_sec == 0 &&
        vuelta.tm_mon == tm->tm_mon && vuelta.tm_isdst == dst) {
      if (!hallado || *hallado != t)
        ++validos;
      hallado = t;
    }
  }
  if (validos != 1)
    return std::nullopt;
  return hallado;
}

}  // namespace

Resultado<std::unordered_map<std::string, Registro>> horas_de_texto(std::string_view texto) {
  auto valor = json::parsear_estricto(texto);
  if (!valor)
    return std::unexpected(valor.error());
  if (!valor->is_object())
    return fallo("se esperaba un objeto");
  std::unordered_map<std::string, Registro> mapa;
  for (const auto& [id, v] : valor->items()) {
    auto r = registro_de(v);
    // One bad record rejects the whole text, with its id in front of the message; cargar_horas
    // then sets the file aside instead of keeping part of it.
    if (!r)
      return fallo(id + ": " + r.error());
    mapa.emplace(id, std::move(*r));
  }
  return mapa;
}

std::unordered_map<std::string, Registro> cargar_horas(const std::filesystem::path& archivo) {
  auto l = archivos::leer_texto_con_reintentos(archivo);
  if (l.estado == archivos::Estado::falta)
    return {};
  // Unreadable or damaged: moved aside, or else never written over in this run, so the hours in it
  // are not lost to an empty map.
  if (l.estado != archivos::Estado::leido) {
    archivos::apartar_danado(archivo, l.motivo);
    return {};
  }
  auto mapa = horas_de_texto(l.texto);
  if (!mapa) {
    archivos::apartar_danado(archivo, mapa.error());
    return {};
  }
  return std::move(*mapa);
}

json::Valor a_json(const std::unordered_map<std::string, Registro>& juegos) {
  json::Valor o = json::Valor::object();
  for (const auto& [id, r] : juegos) {
    json::Valor x = json::Valor::object();
    x["segundos"] = r.segundos;
    x["ultima_vez"] = r.ultima_vez;
    x["sesiones"] = r.sesiones;
    x["exes"] = r.exes;
    if (!r.meses.empty())
      x["meses"] = r.meses;
    o[id] = std::move(x);
  }
  return o;
}

bool guardar_horas(const DatosHoras& d) {
  if (d.archivo.empty())
    return true;
  return archivos::escribir_atomico(d.archivo, json::bonito(a_json(d.juegos)));
}

std::string mes_de(std::uint64_t s) {
  const auto tm = local(s);
  if (!tm)
    return {};
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m", &*tm);
  return buf;
}

void registrar_sesion_horas(Horas& h, const std::string& id, std::uint64_t duracion, std::uint64_t fin) {
  auto g = h.bloquear();
  if (!g)
    return;
  auto& r = (*g)->juegos[id];
  r.segundos += duracion;
  r.ultima_vez = fin;
  r.sesiones += 1;
  // A duration longer than the time since the epoch would wrap around in unsigned arithmetic, so
  // the start stops at 0.
  const std::uint64_t inicio = duracion > fin ? 0 : fin - duracion;
  const auto a = mes_de(inicio);
  const auto b = mes_de(fin);
  if (a == b || a.empty()) {
    if (!b.empty())
      r.meses[b] += duracion;
  } else {
    // Without a unique midnight the boundary stays at the end, which puts the whole session in the
    // month where it began.
    std::int64_t frontera = static_cast<std::int64_t>(fin);
    if (const auto m = inicio_de_mes(fin))
      frontera = *m;
    frontera = std::max<std::int64_t>(frontera, 0);
    // The clamp keeps both subtractions from wrapping. A session of 1800 s ending ten minutes
    // after midnight on 1 March gives 1200 s to February and 600 s to March.
    const auto f = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(frontera), inicio, fin);
    r.meses[a] += f - inicio;
    if (!b.empty())
      r.meses[b] += fin - f;
  }
  guardar_horas(**g);
}

void anotar_exe(Horas& h, const std::string& id, const std::string& exe) {
  auto g = h.bloquear();
  if (!g)
    return;
  // An unknown id gets a zeroed record here; its list is empty, so the check below lets the first
  // executable in and the record is saved.
  auto& r = (*g)->juegos[id];
  if (r.exes.size() >= max_exes || std::find(r.exes.begin(), r.exes.end(), exe) != r.exes.end())
    return;
  r.exes.push_back(exe);
  guardar_horas(**g);
}

void mover_registros(Horas& h, const std::vector<std::pair<std::string, std::string>>& movimientos) {
  auto g = h.bloquear();
  if (!g)
    return;
  auto& juegos = (*g)->juegos;
  bool cambio = false;
  for (const auto& [desde, hacia] : movimientos) {
    // An existing record at the target is never overwritten. Pairs run in order, so a record moved
    // by one pair can be moved again by a later one.
    if (desde == hacia || juegos.contains(hacia))
      continue;
    auto it = juegos.find(desde);
    if (it == juegos.end())
      continue;
    // The record is taken out before erase destroys its element.
    auto r = std::move(it->second);
    juegos.erase(it);
    juegos.emplace(hacia, std::move(r));
    cambio = true;
  }
  if (cambio)
    guardar_horas(**g);
}

Resultado<json::Valor> horas_jugadas(Horas& h) {
  // Returns a copy by value, so the JSON is built from it and not from the shared map.
  auto copia = h.con([](DatosHoras& d) { return d.juegos; });
  if (!copia)
    return std::unexpected(copia.error());
  return a_json(*copia);
}

}  // namespace zidivur::horas
