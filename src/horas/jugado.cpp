#include "horas/jugado.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "horas/horas.h"

namespace zidivur::horas {
namespace {

using json::Valor;

const Valor& nulo() {
  static const Valor v;
  return v;
}

// A member of an object; a missing member, or any member of a value that is not an object, reads as null.
const Valor& miembro(const Valor& v, std::string_view clave) {
  if (!v.is_object())
    return nulo();
  const auto it = v.find(clave);
  return it == v.end() ? nulo() : *it;
}

bool es_cuenta(const Valor& v) {
  return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

// What a count holds: a non-negative integer, anything else (missing, negative, fractional, another kind) 0.
std::uint64_t cuenta(const Valor& v) {
  return es_cuenta(v) ? v.get<std::uint64_t>() : 0;
}

const std::string& texto_de(const Valor& v) {
  static const std::string vacio;
  return v.is_string() ? v.get_ref<const std::string&>() : vacio;
}

const std::string& servidor_de(const Valor& personaje) {
  return texto_de(miembro(personaje, "servidor"));
}

// `destino[clave]` becomes the larger of the two counts, always written as a non-negative integer (a member
// missing in `destino` is added at the end).
void al_mayor(Valor& destino, std::string_view clave, std::uint64_t otro) {
  Valor& v = destino[std::string(clave)];
  v = std::max(cuenta(v), otro);
}

// Each member of `fuente` (an object of counts: months, days) raises the same member of `destino[clave]`;
// `destino[clave]` becomes an object first when it is not one.
void unir_maximos(Valor& destino, std::string_view clave, const Valor& fuente) {
  if (!fuente.is_object())
    return;
  Valor& objeto = destino[std::string(clave)];
  if (!objeto.is_object())
    objeto = Valor::object();
  for (auto it = fuente.begin(); it != fuente.end(); ++it)
    al_mayor(objeto, it.key(), cuenta(it.value()));
}

// --- "horas.json" ------------------------------------------------------------------------------------

// The loser's numbers into the winner: maxima of the counts and months, its executables after the
// winner's own while there is room.
void juntar_registro(Valor& ganador, const Valor& perdedor) {
  al_mayor(ganador, "ultima_vez", cuenta(miembro(perdedor, "ultima_vez")));
  al_mayor(ganador, "sesiones", cuenta(miembro(perdedor, "sesiones")));
  unir_maximos(ganador, "meses", miembro(perdedor, "meses"));
  const Valor& suyos = miembro(perdedor, "exes");
  if (!suyos.is_array())
    return;
  Valor& exes = ganador["exes"];
  if (!exes.is_array())
    exes = Valor::array();
  for (const auto& e : suyos) {
    if (exes.size() >= max_exes)
      break;
    const bool ya = std::any_of(exes.begin(), exes.end(), [&](const Valor& x) { return json::iguales(x, e); });
    if (!ya)
      exes.push_back(e);
  }
}

Valor juntar_horas(Valor base, Valor anadido) {
  Valor res = base.is_object() ? std::move(base) : Valor::object();
  for (auto it = anadido.begin(); it != anadido.end(); ++it) {
    Valor& suyo = it.value();
    if (!suyo.is_object())
      continue;
    const auto donde = res.find(it.key());
    if (donde == res.end()) {
      res[it.key()] = std::move(suyo);
      continue;
    }
    Valor& nuestro = *donde;
    if (!nuestro.is_object()) {
      nuestro = std::move(suyo);
      continue;
    }
    // Ties favour the record already there.
    const Valor& segundos = miembro(suyo, "segundos");
    if (es_cuenta(segundos) && segundos.get<std::uint64_t>() > cuenta(miembro(nuestro, "segundos"))) {
      Valor perdedor = std::move(nuestro);
      nuestro = std::move(suyo);
      juntar_registro(nuestro, perdedor);
    } else {
      juntar_registro(nuestro, suyo);
    }
  }
  return res;
}

// --- "personajes.json" -------------------------------------------------------------------------------

bool mismo_nombre_y_clase(const Valor& a, const Valor& b) {
  return json::iguales(miembro(a, "nombre"), miembro(b, "nombre")) &&
         json::iguales(miembro(a, "clase"), miembro(b, "clase"));
}

// A character without a server (recorded before its server was known) is the same character as its twin
// with one: its numbers go into the twin that played most, and it leaves the list.
void plegar_sin_servidor(Valor& lista) {
  std::vector<Valor> sin_servidor;
  for (const auto& p : lista)
    if (p.is_object() && servidor_de(p).empty())
      sin_servidor.push_back(p);
  for (const auto& c : sin_servidor) {
    Valor* elegido = nullptr;
    std::uint64_t mas = 0;
    for (auto& p : lista) {
      if (!mismo_personaje_con_servidor(c, p))
        continue;
      const auto s = cuenta(miembro(p, "segundos"));
      if (elegido == nullptr || s >= mas) {
        elegido = &p;
        mas = s;
      }
    }
    if (elegido == nullptr)
      continue;
    const std::string servidor = servidor_de(*elegido);
    juntar_personaje(*elegido, c);
    (*elegido)["servidor"] = servidor;
    for (auto it = lista.begin(); it != lista.end(); ++it) {
      if (json::iguales(*it, c)) {
        lista.erase(it);
        break;
      }
    }
  }
}

Valor juntar_personajes(Valor base, Valor anadido) {
  Valor res = base.is_object() ? std::move(base) : Valor::object();
  for (auto it = anadido.begin(); it != anadido.end(); ++it) {
    Valor& suyos = it.value();
    if (!suyos.is_array())
      continue;
    auto donde = res.find(it.key());
    if (donde == res.end()) {
      res[it.key()] = Valor::array();
      donde = res.find(it.key());
    }
    Valor& lista = *donde;
    if (!lista.is_array())
      continue;
    for (auto& c : suyos) {
      // A value that is not a record is no character: there is nothing to keep of it.
      if (!c.is_object())
        continue;
      const auto igual = std::find_if(lista.begin(), lista.end(), [&](const Valor& p) {
        return p.is_object() && mismo_nombre_y_clase(p, c) && servidor_de(p) == servidor_de(c);
      });
      if (igual != lista.end())
        juntar_personaje(*igual, c);
      else
        lista.push_back(std::move(c));
    }
  }
  for (auto& lista : res)
    if (lista.is_array())
      plegar_sin_servidor(lista);
  return res;
}

// --- "aimqor.json", "bench.json", "benchlab.json" ----------------------------------------------------

enum class Orden { antiguos_primero, recientes_primero };

Valor juntar_resultados(Valor base, Valor anadido, Orden orden, std::size_t maximo) {
  std::vector<Valor> lista;
  if (base.is_array()) {
    lista.reserve(base.size() + anadido.size());
    for (auto& r : base)
      lista.push_back(std::move(r));
  }
  // A result is known by its date: a set of the dates already in the list keeps the join linear in the
  // number of results (the aim file holds thousands). Only integer dates can equal the added side's
  // non-negative integer dates.
  std::unordered_set<std::uint64_t> fechas;
  fechas.reserve(lista.size() + anadido.size());
  for (const auto& r : lista) {
    const Valor& f = miembro(r, "fecha");
    if (es_cuenta(f))
      fechas.insert(f.get<std::uint64_t>());
  }
  for (auto& r : anadido) {
    const Valor& f = miembro(r, "fecha");
    if (!es_cuenta(f) || !fechas.insert(f.get<std::uint64_t>()).second)
      continue;
    r["enviada"] = true;
    lista.push_back(std::move(r));
  }

  // Sorted on the dates read once; the sort is stable so results of equal date keep the order they had.
  // The newest-first files are sorted newest first directly: sorting oldest first and reversing would swap
  // equal-dated results on every join, and a file that changes each time it is joined with nothing new is
  // uploaded and rewritten forever.
  std::vector<std::pair<std::uint64_t, std::size_t>> claves;
  claves.reserve(lista.size());
  for (std::size_t i = 0; i < lista.size(); ++i)
    claves.emplace_back(cuenta(miembro(lista[i], "fecha")), i);
  if (orden == Orden::antiguos_primero)
    std::stable_sort(claves.begin(), claves.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  else
    std::stable_sort(claves.begin(), claves.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

  // Only the newest `maximo` stay: the first ones newest first, the last ones oldest first.
  std::size_t desde = 0;
  std::size_t hasta = claves.size();
  if (claves.size() > maximo) {
    if (orden == Orden::antiguos_primero)
      desde = claves.size() - maximo;
    else
      hasta = maximo;
  }
  Valor res = Valor::array();
  res.get_ref<Valor::array_t&>().reserve(hasta - desde);
  for (std::size_t i = desde; i < hasta; ++i)
    res.push_back(std::move(lista[claves[i].second]));
  return res;
}

}  // namespace

std::optional<Valor> juntar_lo_jugado(std::string_view archivo, Valor base, Valor anadido) {
  if (archivo == "horas.json" || archivo == "personajes.json") {
    if (!anadido.is_object())
      return std::nullopt;
    if (archivo == "horas.json")
      return juntar_horas(std::move(base), std::move(anadido));
    return juntar_personajes(std::move(base), std::move(anadido));
  }
  if (archivo == "aimqor.json" || archivo == "bench.json" || archivo == "benchlab.json") {
    if (!anadido.is_array())
      return std::nullopt;
    if (archivo == "aimqor.json")
      return juntar_resultados(std::move(base), std::move(anadido), Orden::antiguos_primero, max_resultados_aim);
    return juntar_resultados(std::move(base), std::move(anadido), Orden::recientes_primero, max_resultados_bench);
  }
  return std::nullopt;
}

void juntar_personaje(Valor& guardado, const Valor& otro) {
  const Valor& segundos = miembro(otro, "segundos");
  if (es_cuenta(segundos) && segundos.get<std::uint64_t>() > cuenta(miembro(guardado, "segundos"))) {
    Valor antes = std::move(guardado);
    guardado = otro;
    al_mayor(guardado, "ultima_vez", cuenta(miembro(antes, "ultima_vez")));
    al_mayor(guardado, "sesiones", cuenta(miembro(antes, "sesiones")));
    unir_maximos(guardado, "dias", miembro(antes, "dias"));
    unir_maximos(guardado, "dias", miembro(otro, "dias"));
    return;
  }
  // A kept value that is not a record has no members to raise; it stays as it is.
  if (!guardado.is_object())
    return;
  al_mayor(guardado, "ultima_vez", cuenta(miembro(otro, "ultima_vez")));
  al_mayor(guardado, "sesiones", cuenta(miembro(otro, "sesiones")));
  // The kept record's own days count too: each is written as a count like the others.
  if (auto dias = guardado.find("dias"); dias != guardado.end() && dias->is_object())
    for (auto& dia : *dias)
      dia = cuenta(dia);
  unir_maximos(guardado, "dias", miembro(otro, "dias"));
}

bool mismo_personaje_con_servidor(const Valor& personaje, const Valor& candidato) {
  return mismo_nombre_y_clase(personaje, candidato) && !servidor_de(candidato).empty();
}

}  // namespace zidivur::horas
