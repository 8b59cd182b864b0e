#include "ubicaciones/bd_carga.h"

#include <algorithm>

#include "nucleo/texto.h"
#include "ubicaciones/seguro.h"

namespace zidivur::ubicaciones {
namespace {

using Filas = std::vector<std::pair<std::string, std::string>>;
template <class V>
using PorJuego = std::unordered_map<std::string, V>;

// All rows of a query of two text columns, or none at all: a query that does not prepare, a row with a
// NULL or a number in either column, or an error while stepping drops the whole contribution.
Filas filas_de_texto(const bd_publica::ConexionBd& bd, std::string_view sql) {
  auto q = bd.preparar(sql);
  if (!q)
    return {};
  Filas filas;
  while (true) {
    switch (q->paso()) {
      case bd_publica::Paso::fila: {
        const auto a = q->texto(0);
        const auto b = q->texto(1);
        if (!a || !b)
          return {};
        filas.emplace_back(*a, *b);
        break;
      }
      case bd_publica::Paso::fin:
        return filas;
      case bd_publica::Paso::error:
        return {};
    }
  }
}

// Splits "kind|rest" at its first "|"; nothing without one.
std::optional<std::pair<std::string_view, std::string_view>> partir(std::string_view s, char sep) {
  const auto p = s.find(sep);
  if (p == std::string_view::npos)
    return std::nullopt;
  return std::pair{s.substr(0, p), s.substr(p + 1)};
}

// (game, key) rows gathered by game.
PorJuego<std::vector<std::string>> indice(const Filas& filas) {
  PorJuego<std::vector<std::string>> r;
  for (const auto& [juego, clave] : filas)
    r[juego].push_back(clave);
  return r;
}

// For every (game, key) row whose game has data, adds that data under the key.
template <class V, class F>
void unir(const Filas& claves, const PorJuego<V>& datos, std::unordered_map<std::string, V>& destino, F anadir) {
  for (const auto& [juego, clave] : claves)
    if (const auto it = datos.find(juego); it != datos.end())
      anadir(destino[clave], it->second);
}

void anadir_lista(auto& destino, const auto& origen) {
  destino.insert(destino.end(), origen.begin(), origen.end());
}

void anadir_conjunto(bd_publica::ConjuntoTextos& destino, const bd_publica::ConjuntoTextos& origen) {
  destino.insert(origen.begin(), origen.end());
}

void ordenar_sin_repetidos(std::unordered_map<std::string, bd_publica::Plantillas>& m) {
  for (auto& [clave, lista] : m) {
    std::ranges::sort(lista);
    lista.erase(std::unique(lista.begin(), lista.end()), lista.end());
  }
}

Filas filas_de_nombres(const bd_publica::ConexionBd& bd) {
  Filas nombres;
  for (auto& [juego, titulo] :
       filas_de_texto(bd, "SELECT id, name FROM games UNION SELECT game_id, value FROM game_hints WHERE kind = 'name'"))
    if (auto clave = bd_publica::clave_de_nombre(titulo); !clave.empty())
      nombres.emplace_back(std::move(juego), std::move(clave));
  return nombres;
}

// Step 10: the hints of every game, its folder-and-executable keys and its hint sets.
void unir_pistas(const bd_publica::ConexionBd& bd, const PorJuego<bd_publica::Plantillas>& plantillas,
                 const Filas& tiendas, const Filas& nombres, bd_publica::ReglasBd& r) {
  PorJuego<bd_publica::ConjuntoTextos> pistas;
  for (auto& [juego, pista] :
       filas_de_texto(bd, "SELECT game_id, kind || ':' || normalized FROM game_hints WHERE kind != 'name'"))
    pistas[juego].insert(std::move(pista));
  const auto tiendas_de = indice(tiendas);
  const auto nombres_de = indice(nombres);
  constexpr std::string_view carpeta = "install_dir:", exe = "main_exe:";
  for (const auto& [juego, conjunto] : pistas) {
    if (const auto p = plantillas.find(juego); p != plantillas.end()) {
      std::vector<std::string_view> carpetas, exes;
      for (const auto& h : conjunto) {
        if (h.starts_with(carpeta))
          carpetas.push_back(std::string_view(h).substr(carpeta.size()));
        else if (h.starts_with(exe))
          exes.push_back(std::string_view(h).substr(exe.size()));
      }
      for (const auto c : carpetas)
        for (const auto e : exes)
          anadir_lista(r.rutas_por_carpeta_exe[std::string(c) + "|" + std::string(e)], p->second);
    }
    if (const auto t = tiendas_de.find(juego); t != tiendas_de.end())
      for (const auto& clave : t->second)
        anadir_conjunto(r.pistas_por_tienda[clave], conjunto);
    if (const auto n = nombres_de.find(juego); n != nombres_de.end())
      for (const auto& clave : n->second)
        anadir_conjunto(r.pistas_por_nombre[clave], conjunto);
  }
}

void reemplazar_todo(std::string& s, std::string_view de, std::string_view a) {
  for (auto p = s.find(de); p != std::string::npos; p = s.find(de, p + a.size()))
    s.replace(p, de.size(), a);
}

std::u32string caracteres(std::string_view s) {
  std::u32string r;
  r.reserve(s.size());
  for (std::size_t p = 0; p < s.size();)
    r.push_back(texto::siguiente_caracter(s, p));
  return r;
}

std::optional<bd_publica::SoloExtensiones> extensiones_de(std::string_view valor) {
  bd_publica::SoloExtensiones r;
  std::size_t inicio = 0;
  while (inicio <= valor.size()) {
    auto fin = valor.find_first_of(",; ", inicio);
    if (fin == std::string_view::npos)
      fin = valor.size();
    auto trozo = texto::recortar(valor.substr(inicio, fin - inicio));
    while (!trozo.empty() && trozo.front() == '.')
      trozo.remove_prefix(1);
    if (!trozo.empty())
      r.extensiones.push_back(texto::minusculas(trozo));
    inicio = fin + 1;
  }
  if (r.extensiones.empty())
    return std::nullopt;
  return r;
}

}  // namespace

std::optional<bd_publica::Exclusion> exclusion_de_fila(
    std::string_view plantilla, std::string_view tipo, std::string_view valor,
    const std::vector<std::pair<std::string, std::string>>& variables) {
  bd_publica::Exclusion e;
  if (tipo == "skip") {
    const auto v = texto::recortar(valor);
    if (v.empty() || v == "*")
      return std::nullopt;
    e.regla = bd_publica::Omitir{texto::minusculas(v)};
  } else if (tipo == "only_ext") {
    auto ext = extensiones_de(valor);
    if (!ext)
      return std::nullopt;
    e.regla = std::move(*ext);
  } else {
    return std::nullopt;
  }
  std::string patron(plantilla);
  for (const auto& [token, v] : variables) {
    if (patron.find(token) == std::string::npos)
      continue;
    if (v.empty())
      return std::nullopt;
    reemplazar_todo(patron, token, v);
  }
  for (const std::string_view t : {"<base>", "<root>", "<storeUserId>", "<game>"})
    reemplazar_todo(patron, t, "*");
  if (patron.find('<') != std::string::npos)
    return std::nullopt;
  std::ranges::replace(patron, '\\', '/');
  while (!patron.empty() && patron.back() == '/')
    patron.pop_back();
  e.patron = caracteres(texto::minusculas(patron));
  return e;
}

bd_publica::ReglasBd leer_reglas(const bd_publica::ConexionBd& bd) {
  // The file comes from the network: a template that could name the user's keys, the whole home or a folder
  // relative to wherever we were started never reaches the rules, so no reader has to ask again.
  const auto limites = limites_de_plantillas();
  const auto aceptable = [&](std::string_view plantilla) { return plantilla_aceptable(plantilla, limites); };
  bd_publica::ReglasBd r;
  for (auto& [plantilla, vacio] : filas_de_texto(bd, "SELECT DISTINCT template, '' FROM save_paths WHERE shared = 1"))
    if (aceptable(plantilla))
      r.rutas_comunes.push_back(std::move(plantilla));
  PorJuego<bd_publica::Plantillas> plantillas;
  for (auto& [juego, plantilla] : filas_de_texto(bd, "SELECT game_id, template FROM save_paths"))
    if (aceptable(plantilla))
      plantillas[juego].push_back(std::move(plantilla));
  r.juegos_con_rutas = plantillas.size();
  const auto tiendas = filas_de_texto(bd, "SELECT game_id, store || ':' || store_game_id FROM game_store_ids");
  const auto nombres = filas_de_nombres(bd);
  unir(tiendas, plantillas, r.rutas_por_tienda, anadir_lista<bd_publica::Plantillas, bd_publica::Plantillas>);
  unir(nombres, plantillas, r.rutas_por_nombre, anadir_lista<bd_publica::Plantillas, bd_publica::Plantillas>);

  PorJuego<bd_publica::ReglasConfig> config;
  for (const auto& [juego, texto] : filas_de_texto(bd, "SELECT game_id, kind || '|' || template FROM config_paths"))
    if (const auto partes = partir(texto, '|'); partes && (partes->first != "config" || aceptable(partes->second)))
      config[juego].emplace_back(partes->first, partes->second);
  unir(tiendas, config, r.config_por_tienda, anadir_lista<bd_publica::ReglasConfig, bd_publica::ReglasConfig>);
  unir(nombres, config, r.config_por_nombre, anadir_lista<bd_publica::ReglasConfig, bd_publica::ReglasConfig>);

  PorJuego<bd_publica::ConjuntoTextos> rechazadas;
  for (auto& [juego, hash] : filas_de_texto(bd, "SELECT game_id, hash FROM rejected_save_paths"))
    rechazadas[juego].insert(std::move(hash));
  unir(tiendas, rechazadas, r.rechazadas_por_tienda, anadir_conjunto);
  unir(nombres, rechazadas, r.rechazadas_por_nombre, anadir_conjunto);

  unir_pistas(bd, plantillas, tiendas, nombres, r);
  ordenar_sin_repetidos(r.rutas_por_tienda);
  ordenar_sin_repetidos(r.rutas_por_nombre);
  ordenar_sin_repetidos(r.rutas_por_carpeta_exe);
  return r;
}

std::vector<bd_publica::Exclusion> leer_exclusiones(const bd_publica::ConexionBd& bd) {
  // The user's path variables as the exclusions see them: the Windows folders have no value on the host.
  const auto variables = variables_del_host();
  std::vector<bd_publica::Exclusion> lista;
  for (const auto& [plantilla, texto] : filas_de_texto(bd, "SELECT template, kind || '|' || value FROM save_exclusions"))
    if (const auto partes = partir(texto, '|'))
      if (auto e = exclusion_de_fila(plantilla, partes->first, partes->second, variables))
        lista.push_back(std::move(*e));
  return lista;
}

void cargar_bd_publica(const std::filesystem::path& datos) {
  if (auto bd = bd_publica::abrir_bd_publica(datos)) {
    bd_publica::exclusiones_bd().cambiar(leer_exclusiones(*bd));
    bd_publica::reglas_bd().cambiar(leer_reglas(*bd));
  }
  // The community figures come from a second connection, opened afresh.
  if (auto bd = bd_publica::abrir_bd_publica(datos))
    bd_publica::comunidad_bd().cambiar(bd_publica::leer_comunidad(*bd));
  else
    bd_publica::comunidad_bd().cambiar(std::nullopt);
  bd_publica::vaciar_cache_no_juegos();
}

}  // namespace zidivur::ubicaciones
