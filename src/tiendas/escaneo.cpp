#include "tiendas/escaneo.h"

#include <algorithm>
#include <array>
#include <memory>
#include <memory_resource>
#include <span>
#include <unordered_set>

#include "nucleo/texto.h"
#include "tiendas/amazon.h"
#include "tiendas/ankama.h"
#include "tiendas/biblioteca.h"
#include "tiendas/epic.h"
#include "tiendas/heroic.h"
#include "tiendas/itch.h"
#include "tiendas/lutris.h"
#include "tiendas/memoria_contenido.h"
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
  steam->adelantar_appinfo();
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

namespace {

// The folder key of normalizar_carpeta written into `salida` after what it holds: for ASCII folders, the
// common case, without a copy per step; the Unicode rule for the rest.
void anadir_clave_carpeta(std::string_view carpeta, std::string& salida) {
  std::size_t fin = carpeta.size();
  while (fin > 0 && (carpeta[fin - 1] == '/' || carpeta[fin - 1] == '\\'))
    --fin;
  const auto recortada = carpeta.substr(0, fin);
  if (!std::all_of(recortada.begin(), recortada.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    salida += normalizar_carpeta(carpeta);
    return;
  }
  const auto inicio = salida.size();
  salida.resize(inicio + recortada.size());
  auto* d = salida.data() + inicio;
  for (char c : recortada)
    *d++ = c == '/' ? '\\' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

namespace {

bool es_relativa(std::string_view carpeta) {
  if (carpeta.starts_with('/') || carpeta.starts_with('\\'))
    return false;
  const bool unidad = carpeta.size() >= 2 && carpeta[1] == ':' &&
                      ((carpeta[0] >= 'a' && carpeta[0] <= 'z') || (carpeta[0] >= 'A' && carpeta[0] <= 'Z'));
  return !unidad;
}

}  // namespace

std::vector<Juego> fusionar(std::vector<std::vector<Juego>> por_lector) {
  std::size_t total = 0;
  for (const auto& lista : por_lector)
    total += lista.size();
  std::vector<Juego*> orden;
  orden.reserve(total);
  for (auto& lista : por_lector)
    for (auto& j : lista) {
      // A store file's relative install folder would resolve against our own working folder: none. Windows
      // forms ("\Games\X", "C:\Games\X") are kept: they only ever compare as keys.
      if (j.carpeta && es_relativa(*j.carpeta))
        j.carpeta.reset();
      orden.push_back(&j);
    }
  std::stable_partition(orden.begin(), orden.end(), [](const Juego* j) { return j->instalado; });
  // Hash sets of "<tag>\0<key>": a tag never holds a 0 byte, so two pairs never share a text. The games stay
  // where the readers left them until every rule has spoken, so the ids are looked at in place. The sets'
  // nodes and the keys' bytes live in one arena freed at once: thousands of games per scan made their
  // allocations and frees a large part of the merge.
  std::pmr::monotonic_buffer_resource arena(total * 256 + 1024);
  std::pmr::unordered_set<std::string_view> ids(&arena), carpetas(&arena), nombres(&arena);
  ids.reserve(total);
  carpetas.reserve(total);
  nombres.reserve(total);
  std::string clave;
  const auto par = [&](const Juego& j) -> std::string& {
    clave.assign(nombre_tienda(j.tienda));
    clave += '\0';
    return clave;
  };
  // The key's bytes copied into the arena, where they stay as long as the sets.
  const auto guardada = [&](const std::string& k) {
    auto* p = static_cast<char*>(arena.allocate(k.size(), 1));
    std::copy(k.begin(), k.end(), p);
    return std::string_view(p, k.size());
  };
  // The three rules in one walk: each rule sees, in order, the games that the rules before it kept, and its
  // set holds the keys of those alone, as three walks one after the other would have it.
  const auto se_queda = [&](const Juego& j) {
    if (!ids.insert(j.id).second)
      return false;
    if (j.instalado && j.carpeta) {
      anadir_clave_carpeta(*j.carpeta, par(j));
      if (carpetas.contains(clave) || !carpetas.insert(guardada(clave)).second)
        return false;
    }
    par(j) += nombre_reducido(j.nombre);
    const bool nueva = !nombres.contains(clave) && nombres.insert(guardada(clave)).second;
    return nueva || j.instalado;
  };
  // The kept games with their sort keys, sorted as ordenar_por_nombre sorts: each game is moved once, into
  // its place in the result.
  // The sort moves indexes only, not the keys.
  std::vector<Juego*> quedan;
  std::vector<std::string> nombres_min;
  quedan.reserve(orden.size());
  nombres_min.reserve(orden.size());
  for (auto* j : orden)
    if (se_queda(*j)) {
      quedan.push_back(j);
      nombres_min.push_back(texto::minusculas(j->nombre));
    }
  std::vector<std::uint32_t> posiciones(quedan.size());
  for (std::uint32_t i = 0; i < posiciones.size(); ++i)
    posiciones[i] = i;
  std::stable_sort(posiciones.begin(), posiciones.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return nombres_min[a] < nombres_min[b]; });
  std::vector<Juego> salida;
  salida.reserve(quedan.size());
  for (const auto i : posiciones)
    salida.push_back(std::move(*quedan[i]));
  return salida;
}

namespace {

// Galaxy's releases that agregar_galaxia appends, in their order, for the games of `listas`.
std::vector<Juego> de_galaxia(const std::vector<std::vector<Juego>>& listas, std::vector<Juego> galaxia) {
  // A key holds its store's tag, so only games of the stores of Galaxy's other releases can share one: the
  // keys of the rest (every Steam game, most of a library) are never formed.
  std::array<bool, tiendas_conocidas.size()> buscadas{};
  bool alguna = false;
  for (const auto& g : galaxia)
    if (g.tienda != Tienda::gog)
      alguna = buscadas[static_cast<std::size_t>(g.tienda)] = true;
  std::unordered_set<std::string> claves;
  const auto con_rival = alguna ? std::span(listas) : std::span<const std::vector<Juego>>();
  for (const auto& lista : con_rival)
    for (const auto& j : lista) {
      if (!buscadas[static_cast<std::size_t>(j.tienda)])
        continue;
      auto [tienda, nombre] = clave_duplicado(j);
      claves.insert(tienda + '\0' + nombre);
    }
  std::vector<Juego> r;
  for (auto& g : galaxia) {
    if (g.tienda != Tienda::gog) {
      auto [tienda, nombre] = clave_duplicado(g);
      if (claves.contains(tienda + '\0' + nombre))
        continue;
    }
    r.push_back(std::move(g));
  }
  return r;
}

}  // namespace

void agregar_galaxia(std::vector<Juego>& r, std::vector<Juego> galaxia) {
  std::vector<std::vector<Juego>> listas;
  listas.push_back(std::move(r));
  auto nuevos = de_galaxia(listas, std::move(galaxia));
  r = std::move(listas.front());
  for (auto& g : nuevos)
    r.push_back(std::move(g));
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
  // Each reader's list is kept as it came: the merge takes the games from there, so none is moved before.
  std::vector<std::vector<Juego>> r;
  for (const auto& lector : lectores_de_tiendas())
    r.push_back(lector());
  r.push_back(de_galaxia(r, juegos_gog_galaxy()));
  const auto tiempos = tiempos_galaxy();
  for (auto& lista : r)
    completar_tiempos_epic(lista, tiempos);
  return fusionar(std::move(r));
}

void olvidar_lecturas_anteriores() {
  olvidar_manifiestos_steam();
  olvidar_manifiestos_epic();
  olvidar_librarycache();
  MemoriaOlvidable::olvidar_todas();
}

std::vector<Juego> escanear_biblioteca(const VecinosEscaneo& v) {
  auto tiendas = detectar_juegos_instalados();
  auto sueltos = v.sin_lanzador ? v.sin_lanzador() : std::vector<Juego>{};
  // The store games' folders matter only to loose games that have a folder.
  const bool con_carpeta = std::any_of(sueltos.begin(), sueltos.end(), [](const Juego& j) { return j.carpeta.has_value(); });
  const auto conocidas = con_carpeta ? carpetas_conocidas(tiendas) : std::vector<std::string>{};
  std::vector<Juego> dentro, fuera;
  for (auto& j : sueltos) {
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
