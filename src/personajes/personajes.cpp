/*
 * Holds the process's characters and sessions and moves them between memory and two JSON files.
 * Helpers that read records throw, and the public functions turn the exception into a Resultado.
 * Callers take bloqueo_personajes, call refrescar_personajes, change the state and call
 * guardar_personajes, all under the same lock. sumar_personaje and asignar_personaje hold the
 * rules for merging play time.
 */
#include "personajes/personajes.h"

#include <sys/stat.h>

#include <utility>

#include "nucleo/archivos.h"

namespace zidivur::personajes {
namespace {
namespace fs = std::filesystem;

// Our own files, yet anyone can edit them: nesting past this is refused before the parser builds anything.
constexpr std::size_t profundidad_maxima = 32;

// The check gives a missing required key an error that names it; an optional key goes straight to
// json::leer_campo, present or not.
template <class T>
void campo(const json::Valor& v, const char* clave, T& destino, bool requerido) {
  if (requerido && !v.contains(clave))
    throw json::ErrorRegistro(std::string("falta ") + clave);
  json::leer_campo(v, clave, destino);
}

Personaje personaje_de(const json::Valor& v) {
  json::exigir_objeto(v);
  Personaje p;
  campo(v, "nombre", p.nombre, true);
  campo(v, "clase", p.clase, true);
  campo(v, "servidor", p.servidor, false);
  campo(v, "segundos", p.segundos, true);
  campo(v, "ultima_vez", p.ultima_vez, true);
  campo(v, "sesiones", p.sesiones, true);
  campo(v, "dias", p.dias, false);
  return p;
}

std::vector<Personaje> lista_de(const json::Valor& v) {
  if (!v.is_array())
    throw json::ErrorRegistro("se esperaba una lista");
  std::vector<Personaje> lista;
  lista.reserve(v.size());
  for (const auto& e : v)
    lista.push_back(personaje_de(e));
  return lista;
}

Sesion sesion_de(const json::Valor& v) {
  json::exigir_objeto(v);
  Sesion s;
  campo(v, "id", s.id, true);
  campo(v, "juego", s.juego, true);
  if (!v.contains("personajes"))
    throw json::ErrorRegistro("falta personajes");
  // Puts the field's name in front of the message. With the index added by sesiones_de_texto, an
  // error reads like "sesión 2: personajes: falta clase".
  try {
    s.personajes = lista_de(v.at("personajes"));
  } catch (const std::exception& e) {
    throw json::ErrorRegistro(std::string("personajes: ") + e.what());
  }
  campo(v, "cerrada", s.cerrada, false);
  campo(v, "opciones", s.opciones, false);
  campo(v, "propuesto", s.propuesto, false);
  return s;
}

Resultado<json::Valor> parsear(std::string_view texto) {
  if (json::anida_mas_de(texto, profundidad_maxima))
    return fallo("demasiado anidado");
  return json::parsear_estricto(texto);
}

struct Global {
  std::mutex m;
  EstadoPersonajes estado;
};

Global& global() {
  // Never destroyed: the detection thread may still hold it while the process ends.
  static auto* g = new Global;
  return *g;
}

}  // namespace

// The returned object keeps the mutex locked while it lives. std::mutex is not recursive, so a
// thread that already holds it must not call this again.
Bloqueo bloqueo_personajes() {
  auto& g = global();
  return Bloqueo(std::unique_lock(g.m), &g.estado);
}

std::optional<fs::path> ruta_personajes() {
  return archivos::ruta_datos("personajes.json");
}

std::optional<fs::path> ruta_personajes_sesiones() {
  return archivos::ruta_datos("personajes_sesiones.json");
}

// refrescar_personajes compares this value with the one it kept to notice an edit from outside.
// The nanoseconds tell apart two writes within the same second where the file system records them.
std::optional<Fecha> fecha_personajes() {
  const auto ruta = ruta_personajes();
  if (!ruta)
    return std::nullopt;
  struct stat st {};
  if (::stat(ruta->c_str(), &st) != 0)
    return std::nullopt;
  if (st.st_mtim.tv_nsec < 0 || st.st_mtim.tv_nsec >= 1'000'000'000)
    return std::nullopt;
  return Fecha{static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

Resultado<Personaje> personaje_de_json(const json::Valor& v) {
  try {
    return personaje_de(v);
  } catch (const std::exception& e) {
    return fallo(e.what());
  }
}

// One bad record refuses the whole text, with its game's id in front of the message; a partial
// result is not returned.
Resultado<Listas> personajes_de_texto(std::string_view texto) {
  auto v = parsear(texto);
  if (!v)
    return std::unexpected(v.error());
  if (!v->is_object())
    return fallo("se esperaba un objeto");
  Listas listas;
  for (const auto& [juego, lista] : v->items()) {
    try {
      listas.emplace(juego, lista_de(lista));
    } catch (const std::exception& e) {
      return fallo(juego + ": " + e.what());
    }
  }
  return listas;
}

Resultado<std::vector<Sesion>> sesiones_de_texto(std::string_view texto) {
  auto v = parsear(texto);
  if (!v)
    return std::unexpected(v.error());
  if (!v->is_array())
    return fallo("se esperaba una lista");
  std::vector<Sesion> sesiones;
  sesiones.reserve(v->size());
  for (std::size_t i = 0; i < v->size(); ++i) {
    try {
      sesiones.push_back(sesion_de((*v)[i]));
    } catch (const std::exception& e) {
      return fallo("sesión " + std::to_string(i) + ": " + e.what());
    }
  }
  return sesiones;
}

// A repeated key collapses in the set, while one element that is not text refuses the whole list.
Resultado<std::set<std::string>> servidores_enviados_de_texto(std::string_view texto) {
  if (json::anida_mas_de(texto, 4))
    return fallo("demasiado anidado");
  auto v = json::parsear_estricto(texto);
  if (!v)
    return std::unexpected(v.error());
  if (!v->is_array())
    return fallo("se esperaba una lista");
  std::set<std::string> claves;
  for (const auto& e : *v) {
    if (!e.is_string())
      return fallo("se esperaba un texto");
    claves.insert(e.get<std::string>());
  }
  return claves;
}

Listas leer_personajes(const fs::path& ruta) {
  auto r = archivos::leer_con_regla<Listas>(ruta, personajes_de_texto, Listas{});
  return r ? std::move(*r) : Listas{};
}

std::vector<Sesion> leer_sesiones_personajes(const fs::path& ruta) {
  auto r = archivos::leer_con_regla<std::vector<Sesion>>(ruta, sesiones_de_texto, std::vector<Sesion>{});
  return r ? std::move(*r) : std::vector<Sesion>{};
}

json::Valor a_json(const Personaje& p) {
  json::Valor o = json::Valor::object();
  o["nombre"] = p.nombre;
  o["clase"] = p.clase;
  // An empty server is left out, as is an empty day map below; personaje_de reads both as
  // optional, so a written character can be read back.
  if (!p.servidor.empty())
    o["servidor"] = p.servidor;
  o["segundos"] = p.segundos;
  o["ultima_vez"] = p.ultima_vez;
  o["sesiones"] = p.sesiones;
  if (!p.dias.empty())
    o["dias"] = p.dias;
  return o;
}

json::Valor a_json(const Sesion& s) {
  json::Valor personajes = json::Valor::array();
  for (const auto& p : s.personajes)
    personajes.push_back(a_json(p));
  json::Valor o = json::Valor::object();
  o["id"] = s.id;
  o["juego"] = s.juego;
  o["personajes"] = std::move(personajes);
  o["cerrada"] = s.cerrada;
  o["opciones"] = s.opciones;
  o["propuesto"] = s.propuesto ? json::Valor(*s.propuesto) : json::Valor(nullptr);
  return o;
}

json::Valor a_json(const Listas& l) {
  json::Valor o = json::Valor::object();
  for (const auto& [juego, lista] : l) {
    json::Valor a = json::Valor::array();
    for (const auto& p : lista)
      a.push_back(a_json(p));
    o[juego] = std::move(a);
  }
  return o;
}

json::Valor a_json(const std::vector<Sesion>& l) {
  json::Valor a = json::Valor::array();
  for (const auto& s : l)
    a.push_back(a_json(s));
  return a;
}

void refrescar_personajes(EstadoPersonajes& e) {
  // Taken before the files are read: a change made during the reading leaves an older date here,
  // so the next refresh reads again.
  const auto fecha = fecha_personajes();
  // The sessions are read only this first time. Later the copy in memory rules, since it may hold
  // play time not yet saved, and an outside edit of their file is not picked up.
  if (!e.sesiones) {
    const auto rp = ruta_personajes();
    const auto rs = ruta_personajes_sesiones();
    e.listas = rp ? leer_personajes(*rp) : Listas{};
    e.sesiones = rs ? leer_sesiones_personajes(*rs) : std::vector<Sesion>{};
    e.fecha = fecha;
    return;
  }
  if (fecha == e.fecha)
    return;
  const auto rp = ruta_personajes();
  e.listas = rp ? leer_personajes(*rp) : Listas{};
  e.fecha = fecha;
}

bool guardar_personajes(EstadoPersonajes& e) {
  // In both steps the write stands on the left of the &&, so the sessions file is tried even when
  // the characters file failed. False means that at least one was not written.
  bool escritos = true;
  if (const auto rp = ruta_personajes())
    escritos = archivos::escribir_atomico(*rp, json::bonito(a_json(e.listas))) && escritos;
  else
    escritos = false;
  if (const auto rs = ruta_personajes_sesiones())
    escritos =
        archivos::escribir_atomico(*rs, json::bonito(a_json(e.sesiones ? *e.sesiones : std::vector<Sesion>{}))) &&
        escritos;
  else
    escritos = false;
  // Recorded after the write, so the next refresh does not take this save for an outside change.
  e.fecha = fecha_personajes();
  return escritos;
}

// Days are added key by key, and the later of the two last-seen times wins; the name, class and
// server of `destino` stay as they are.
void sumar_personaje(Personaje& destino, const Personaje& origen) {
  destino.segundos += origen.segundos;
  destino.sesiones += origen.sesiones;
  destino.ultima_vez = std::max(destino.ultima_vez, origen.ultima_vez);
  for (const auto& [dia, s] : origen.dias)
    destino.dias[dia] += s;
}

// An entry already on this server takes the added time. Failing that, an entry without a server
// adopts this one, provided the character has no entry on another: 3600 s stored without a server
// plus 600 s on X become 4200 s on X. In the remaining cases a new entry is appended.
void asignar_personaje(std::vector<Personaje>& lista, const Personaje& p, const std::string& servidor) {
  const auto mismo = [&](const Personaje& x) { return x.nombre == p.nombre && x.clase == p.clase; };
  for (auto& x : lista)
    if (mismo(x) && x.servidor == servidor) {
      sumar_personaje(x, p);
      return;
    }
  bool con_servidor = false;
  Personaje* sin_servidor = nullptr;
  // The whole list is read before deciding, as an entry with a server may come after the one
  // without.
  for (auto& x : lista) {
    if (!mismo(x))
      continue;
    if (x.servidor.empty()) {
      if (!sin_servidor)
        sin_servidor = &x;
    } else {
      con_servidor = true;
    }
  }
  if (sin_servidor && !con_servidor) {
    sin_servidor->servidor = servidor;
    sumar_personaje(*sin_servidor, p);
    return;
  }
  Personaje nuevo = p;
  nuevo.servidor = servidor;
  lista.push_back(std::move(nuevo));
}

}  // namespace zidivur::personajes
