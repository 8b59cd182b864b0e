#include "tiendas/escaneo.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "nucleo/texto.h"
#include "tiendas/amazon.h"
#include "tiendas/ankama.h"
#include "tiendas/biblioteca.h"
#include "tiendas/epic.h"
#include "tiendas/heroic.h"
#include "tiendas/itch.h"
#include "tiendas/lutris.h"
#include "tiendas/riot.h"
#include "tiendas/steam.h"
#include "tiendas/wargaming.h"
#include "tiendas/xbox_biblioteca.h"

namespace zidivur::tiendas {

std::string normalizar_carpeta(std::string_view carpeta) {
  std::string s(carpeta);
  std::replace(s.begin(), s.end(), '/', '\\');
  while (!s.empty() && s.back() == '\\')
    s.pop_back();
  return texto::minusculas(s);
}

std::vector<std::string> carpetas_conocidas(const std::vector<Juego>& juegos) {
  std::vector<std::string> r;
  for (const auto& j : juegos)
    if (j.instalado && j.carpeta)
      r.push_back(normalizar_carpeta(*j.carpeta));
  return r;
}

bool dentro_de_carpetas(std::string_view carpeta, const std::vector<std::string>& claves) {
  const auto c = normalizar_carpeta(carpeta);
  for (const auto& k : claves)
    if (c == k || (c.size() > k.size() && c.starts_with(k) && c[k.size()] == '\\'))
      return true;
  return false;
}

std::vector<Lector> lectores_de_tiendas() {
  // In the order the merge relies on: among games in the same state, the earlier reader wins.
  // Installed games first (Steam, then the other stores as they are read), then what is owned but not
  // installed.
  // The numbers are the steps of the scan.
  auto steam = std::make_shared<LecturaSteam>();
  auto heroic = std::make_shared<LecturaHeroic>();
  return {
      [steam] { return steam->instalados(); },      // 1
      [] { return leer_manifiestos_epic(); },        // 2
      [] { return juegos_riot(); },                  // 3
      [] { return juegos_wargaming(); },             // 4
      [] { return juegos_ankama(); },                // 5
      [] { return juegos_amazon(); },                // 6
      [] { return juegos_itch(); },                  // 7
      [heroic] { return heroic->instalados(); },     // 8
      [] { return juegos_lutris(); },                // 9
      [heroic] { return heroic->no_instalados(); },  // 10
      [steam] { return steam->no_instalados(); },    // 11
      [] { return juegos_epic(); },                  // 12
  };
}

std::vector<Juego> fusionar(std::vector<std::vector<Juego>> por_lector) {
  // The games are moved once, into the result: the rules below look at them in place.
  std::vector<Juego*> orden;
  for (auto& lista : por_lector)
    for (auto& j : lista)
      orden.push_back(&j);
  std::stable_partition(orden.begin(), orden.end(), [](const Juego* j) { return j->instalado; });
  // Hash sets of "<tag>\0<key>": a tag never holds a 0 byte, so two pairs never share a text.
  std::unordered_set<std::string> ids, carpetas, nombres;
  ids.reserve(orden.size());
  carpetas.reserve(orden.size());
  nombres.reserve(orden.size());
  const auto par = [](const Juego& j, std::string clave) {
    auto r = std::string(nombre_tienda(j.tienda));
    r += '\0';
    r += clave;
    return r;
  };
  // The three rules in one walk: each rule sees, in order, the games that the rules before it kept, and its
  // set holds the keys of those alone, as three walks one after the other would have it.
  const auto se_queda = [&](const Juego& j) {
    if (!ids.insert(j.id).second)
      return false;
    if (j.instalado && j.carpeta && !carpetas.insert(par(j, normalizar_carpeta(*j.carpeta))).second)
      return false;
    const bool nueva = nombres.insert(par(j, nombre_reducido(j.nombre))).second;
    return nueva || j.instalado;
  };
  std::vector<Juego> salida;
  salida.reserve(orden.size());
  for (auto* j : orden)
    if (se_queda(*j))
      salida.push_back(std::move(*j));
  ordenar_por_nombre(salida);
  return salida;
}

void agregar_galaxia(std::vector<Juego>& r, std::vector<Juego> galaxia) {
  std::unordered_set<std::string> claves;
  for (const auto& j : r) {
    auto [tienda, nombre] = clave_duplicado(j);
    claves.insert(tienda + '\0' + nombre);
  }
  for (auto& g : galaxia) {
    auto [tienda, nombre] = clave_duplicado(g);
    if (g.tienda == Tienda::gog || !claves.contains(tienda + '\0' + nombre))
      r.push_back(std::move(g));
  }
}

void completar_tiempos_epic(std::vector<Juego>& r, const TiemposGalaxy& tiempos) {
  for (auto& j : r) {
    if (j.tienda != Tienda::epic)
      continue;
    const auto t = tiempos.find("epic_" + j.id_tienda);
    if (t == tiempos.end())
      continue;
    if (!j.minutos_tienda)
      j.minutos_tienda = t->second.first;
    if (!j.ultima_vez)
      j.ultima_vez = t->second.second;
  }
}

std::vector<Juego> detectar_juegos_instalados() {
  std::vector<Juego> r;
  for (const auto& lector : lectores_de_tiendas())
    for (auto& j : lector())
      r.push_back(std::move(j));
  agregar_galaxia(r, juegos_gog_galaxy());
  completar_tiempos_epic(r, tiempos_galaxy());
  // Moved in: a braced list would copy every game, since the elements of an initializer list are const.
  std::vector<std::vector<Juego>> todos;
  todos.push_back(std::move(r));
  return fusionar(std::move(todos));
}

void olvidar_lecturas_anteriores() {
  olvidar_manifiestos_steam();
  olvidar_manifiestos_epic();
  olvidar_librarycache();
}

std::vector<Juego> escanear_biblioteca(const VecinosEscaneo& v) {
  auto tiendas = detectar_juegos_instalados();
  const auto conocidas = carpetas_conocidas(tiendas);
  std::vector<Juego> dentro, fuera;
  for (auto& j : v.sin_lanzador ? v.sin_lanzador() : std::vector<Juego>{}) {
    if (j.carpeta && dentro_de_carpetas(*j.carpeta, conocidas))
      dentro.push_back(std::move(j));
    else
      fuera.push_back(std::move(j));
  }
  // A loose game inside a store game's folder is that store game: its play time moves there.
  std::vector<std::pair<std::string, std::string>> movimientos;
  for (const auto& g : dentro) {
    for (const auto& s : tiendas) {
      if (!s.instalado || !s.carpeta)
        continue;
      if (dentro_de_carpetas(*g.carpeta, {normalizar_carpeta(*s.carpeta)})) {
        if (g.id != s.id)
          movimientos.emplace_back(g.id, s.id);
        break;
      }
    }
  }
  if (v.mover_horas && !movimientos.empty())
    v.mover_horas(movimientos);
  const bool en_orden = fuera.empty();
  for (auto& j : fuera)
    tiendas.push_back(std::move(j));
  const auto no_juegos = v.ids_no_juegos ? v.ids_no_juegos() : std::unordered_set<std::string>{};
  const auto marcados = v.marcados ? v.marcados() : std::unordered_set<std::string>{};
  std::erase_if(tiendas, [&](const Juego& j) { return no_juegos.contains(j.id) || marcados.contains(j.id); });
  // The merge sorted the store games already, and dropping games keeps that order.
  if (!en_orden)
    ordenar_por_nombre(tiendas);
  return tiendas;
}

}  // namespace zidivur::tiendas
