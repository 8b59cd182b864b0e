#include "catalogo/contribucion.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "bd_publica/sqlite.h"
#include "contribuir/ajustes.h"
#include "nucleo/archivos.h"
#include "nucleo/fechas.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "tiendas/appinfo.h"
#include "tiendas/ejecutable.h"
#include "tiendas/epic.h"
#include "tiendas/steam.h"
#include "ubicaciones/reglas_nube.h"
#include "ubicaciones/steam_reglas.h"

namespace zidivur::catalogo {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t formato_actual = 2;
constexpr std::int64_t espera_entre_pasadas = 432000;  // five days
constexpr std::int64_t retroceso_tras_fallo = 428400;  // five days less one hour
constexpr std::size_t por_lote = 250;
constexpr std::size_t lotes_por_pasada = 8;
constexpr std::size_t max_plantillas = 10;
constexpr std::size_t max_id_tienda = 120;
constexpr std::string_view palabras_excluidas[] = {
    "steamworks", "redistributable", "battleye", "easyanticheat", "steamvr", "wallpaper engine",
    "soundtrack", "dedicated server", "sdk",     "benchmark"};

std::mutex cerrojo_entorno;
EntornoContribucion& entorno() {
  static EntornoContribucion e;
  return e;
}
EntornoContribucion copia_entorno() {
  std::lock_guard l(cerrojo_entorno);
  auto e = entorno();
  if (!e.activado)
    e.activado = [] { return contribuir::activado(); };
  if (!e.jugando)
    e.jugando = [] { return false; };
  if (!e.destinos)
    e.destinos = [] { return contribuir::destinos_contribucion(); };
  if (!e.enviar)
    e.enviar = [](const contribuir::Destino& d, const json::Valor& r) { return contribuir::enviar_registro(d, r); };
  return e;
}

// Held for a whole pass; a second caller gives up at once.
std::mutex cerrojo_pasada;

std::string minusculas(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool empieza_sin_caso(std::string_view s, std::string_view prefijo) {
  return s.size() >= prefijo.size() && minusculas(std::string(s.substr(0, prefijo.size()))) == minusculas(std::string(prefijo));
}

std::optional<std::filesystem::path> ruta_estado() {
  return archivos::ruta_datos("catalogo.json");
}

EstadoCatalogo leer_estado() {
  const auto ruta = ruta_estado();
  if (!ruta)
    return {};
  auto e = archivos::leer_con_regla<EstadoCatalogo>(*ruta, leer_estado_catalogo, EstadoCatalogo{});
  return e ? std::move(*e) : EstadoCatalogo{};
}

std::string ultimo_componente(std::string_view ruta) {
  while (ruta.size() > 1 && ruta.back() == '/')
    ruta.remove_suffix(1);
  const auto barra = ruta.rfind('/');
  return std::string(barra == std::string_view::npos ? ruta : ruta.substr(barra + 1));
}

std::optional<std::uint32_t> appid_de(std::string_view id) {
  if (!id.empty() && id.front() == '+')
    id.remove_prefix(1);
  if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint32_t v = 0;
  const auto [p, ec] = std::from_chars(id.data(), id.data() + id.size(), v);
  if (ec != std::errc() || p != id.data() + id.size())
    return std::nullopt;
  return v;
}

struct SteamApp {
  std::string carpeta;
  std::vector<std::string> exes;
};

// Game ids are texts in the database; a row whose id is not one is skipped.
struct Conocido {
  std::unordered_map<std::string, std::string> claves;  // game key -> game id
  std::unordered_set<std::string> con_exe, con_rutas;
};

Conocido lo_que_sabe_la_bd() {
  Conocido c;
  const auto datos = archivos::carpeta_datos();
  if (!datos)
    return c;
  const auto bd = bd_publica::abrir_bd_publica(*datos);
  if (!bd)
    return c;
  if (auto q = bd->preparar("SELECT store || ':' || store_game_id, game_id FROM game_store_ids"))
    while (q->paso() == bd_publica::Paso::fila)
      if (const auto clave = q->texto(0); clave)
        if (const auto id = q->texto(1))
          c.claves.emplace(std::string(*clave), std::string(*id));
  const auto ids = [&](std::string_view sql, std::unordered_set<std::string>& destino) {
    if (auto q = bd->preparar(sql))
      while (q->paso() == bd_publica::Paso::fila)
        if (const auto id = q->texto(0))
          destino.emplace(*id);
  };
  ids("SELECT DISTINCT game_id FROM game_hints WHERE kind = 'main_exe'", c.con_exe);
  ids("SELECT DISTINCT game_id FROM save_paths", c.con_rutas);
  return c;
}

std::unordered_map<std::string, SteamApp> datos_steam(const std::optional<std::filesystem::path>& raiz) {
  std::unordered_map<std::string, SteamApp> r;
  if (!raiz)
    return r;
  const auto listadas = tiendas::leer_appinfo_vdf(*raiz);
  (void)tiendas::consultar_appinfo(*raiz, [&](const tiendas::MapaAppinfo& mapa) {
    for (const auto& [app, nombre] : listadas)
      if (const auto it = mapa.find(app); it != mapa.end())
        r[std::to_string(app)] = SteamApp{it->second.carpeta, it->second.exes};
  });
  return r;
}

std::unordered_map<std::string, std::string> datos_epic() {
  std::unordered_map<std::string, std::string> r;
  const auto catalogo = tiendas::catalogo_epic();
  if (!catalogo)
    return r;
  for (const auto& e : catalogo->entradas)
    if (e.carpeta_nube)
      if (auto t = ubicaciones::token_de_variable_epic(*e.carpeta_nube))
        r.emplace(e.app_name, std::move(*t));
  return r;
}

struct Registro {
  std::string clave;
  json::Valor valor;
  std::string main_exe;
  bool con_rutas = false;
};

bool excluido(const tiendas::Juego& j) {
  if (j.tienda == tiendas::Tienda::sinlauncher || j.id.starts_with("sinlauncher:"))
    return true;
  if (j.id_tienda.empty() || j.id_tienda.size() > max_id_tienda)
    return true;
  const auto nombre = minusculas(j.nombre);
  if (nombre.empty())
    return true;
  for (const auto p : palabras_excluidas)
    if (nombre.find(p) != std::string::npos)
      return true;
  return false;
}

Registro registro_de(const tiendas::Juego& j, std::string clave, const std::optional<std::filesystem::path>& raiz,
                     const std::unordered_map<std::string, SteamApp>& steam,
                     const std::unordered_map<std::string, std::string>& epic) {
  std::string carpeta, exe;
  if (j.carpeta && j.instalado) {
    carpeta = texto::reparar_utf8(ultimo_componente(*j.carpeta));
    if (const auto p = tiendas::exe_principal(*j.carpeta))
      exe = minusculas(texto::reparar_utf8(p->filename().string()));
  }
  if (j.tienda == tiendas::Tienda::steam)
    if (const auto it = steam.find(j.id_tienda); it != steam.end()) {
      if (carpeta.empty())
        carpeta = it->second.carpeta;
      if (exe.empty())
        for (const auto& e : it->second.exes)
          if (!tiendas::es_game_exe(e)) {
            exe = e;
            break;
          }
    }
  // A generic name (a launcher, "game.exe") says nothing about which game this is.
  if (!exe.empty() && tiendas::es_game_exe(exe))
    exe.clear();
  std::vector<std::pair<std::string, std::string>> rutas;
  if (j.tienda == tiendas::Tienda::epic) {
    if (const auto it = epic.find(j.id_tienda); it != epic.end())
      if (auto t = normalizar_plantilla(it->second))
        rutas.emplace_back(std::move(*t), "epic_cloud");
  } else if (j.tienda == tiendas::Tienda::steam && raiz) {
    if (const auto app = appid_de(j.id_tienda)) {
      for (const auto& regla : ubicaciones::leer_appinfo(*raiz, *app)) {
        if (!regla.windows)
          continue;
        const auto t = ubicaciones::token_de_raiz_steam(regla, std::nullopt);
        if (!t)
          continue;
        auto n = normalizar_plantilla(*t);
        if (!n)
          continue;
        if (!rutas.empty() && rutas.back().first == *n)
          continue;
        rutas.emplace_back(std::move(*n), "steam_cloud");
      }
      if (rutas.size() > max_plantillas)
        rutas.resize(max_plantillas);
    }
  }
  json::Valor v = json::Valor::object();
  v["name"] = j.nombre;
  v["store"] = std::string(tiendas::nombre_tienda(j.tienda));
  v["store_id"] = j.id_tienda;
  v["install_dir"] = carpeta;
  v["main_exe"] = exe;
  if (!rutas.empty()) {
    json::Valor lista = json::Valor::array();
    for (const auto& [plantilla, origen] : rutas)
      lista.push_back(json::Valor{{"template", plantilla}, {"origin", origen}});
    v["save_paths"] = std::move(lista);
  }
  return Registro{std::move(clave), std::move(v), std::move(exe), !rutas.empty()};
}


json::Valor envio_de(std::span<const Registro> lote) {
  const std::string version = ZIDIVUR_VERSION;
  json::Valor juegos = json::Valor::array();
  for (const auto& r : lote)
    juegos.push_back(r.valor);
  json::Valor v = json::Valor::object();
  v["format"] = "corvalen.contribution";
  v["v"] = 2;
  v["id"] = contribuir::nuevo_uuid();
  v["created_at"] = fechas::escribir_utc(reloj::unix_segundos());
  // A fresh id per batch: the catalogue carries nothing that ties it to this installation.
  v["installation"] = contribuir::hex_aleatorio();
  v["machine"] = nullptr;
  v["catalog"] = true;
  v["app"] = json::Valor{{"version", version},
                         {"channel", version.find("beta") != std::string::npos ? "beta" : "stable"},
                         {"os", "linux"}};
  v["games"] = std::move(juegos);
  return v;
}

std::uint64_t ahora_unix() {
  const auto s = reloj::unix_segundos();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

}  // namespace

Resultado<EstadoCatalogo> leer_estado_catalogo(std::string_view texto) {
  if (json::anida_mas_de(texto, 64))
    return fallo("anidado demasiado profundo");
  auto v = json::parsear_estricto(texto);
  if (!v)
    return std::unexpected(v.error());
  if (!v->is_object())
    return fallo("se esperaba un objeto");
  EstadoCatalogo e;
  if (const auto it = v->find("enviados"); it != v->end()) {
    if (!it->is_array())
      return fallo("enviados: se esperaba una lista");
    for (const auto& k : *it) {
      if (!k.is_string())
        return fallo("enviados: se esperaba un texto");
      e.enviados.push_back(k.get<std::string>());
    }
  }
  if (const auto it = v->find("ultimo"); it != v->end()) {
    if (!it->is_number_unsigned())
      return fallo("ultimo: se esperaba un entero sin signo");
    e.ultimo = it->get<std::uint64_t>();
  }
  if (const auto it = v->find("formato"); it != v->end()) {
    if (!it->is_number_unsigned() || it->get<std::uint64_t>() > UINT32_MAX)
      return fallo("formato: se esperaba un entero sin signo de 32 bits");
    e.formato = static_cast<std::uint32_t>(it->get<std::uint64_t>());
  }
  return e;
}

std::string escribir_estado_catalogo(const EstadoCatalogo& e) {
  json::Valor v = json::Valor::object();
  v["enviados"] = e.enviados;
  v["ultimo"] = e.ultimo;
  v["formato"] = e.formato;
  return json::compacto(v);
}

void guardar_estado_catalogo(const EstadoCatalogo& e) {
  if (const auto ruta = ruta_estado())
    (void)archivos::escribir_atomico(*ruta, escribir_estado_catalogo(e));
}

void fijar_entorno_contribucion(EntornoContribucion e) {
  std::lock_guard l(cerrojo_entorno);
  entorno() = std::move(e);
}

std::optional<std::string> normalizar_plantilla(std::string_view plantilla) {
  std::string t(plantilla);
  std::replace(t.begin(), t.end(), '\\', '/');
  for (const std::string_view prefijo : {"<winLocalAppData>/../", "<winAppData>/../"})
    if (empieza_sin_caso(t, prefijo)) {
      t = "<home>/AppData/" + t.substr(prefijo.size());
      break;
    }
  std::string r;
  std::size_t partes = 0;
  std::size_t i = 0;
  while (i <= t.size()) {
    const auto fin = std::min(t.find('/', i), t.size());
    const std::string_view parte(t.data() + i, fin - i);
    i = fin + 1;
    if (parte.empty() || parte == ".")
      continue;
    if (parte == "..")
      return std::nullopt;
    r += (partes++ ? "/" : "") + std::string(parte);
  }
  const auto bajo = minusculas(r);
  if (r.empty() || bajo == "<base>" || bajo == "<base>/*" || !r.starts_with('<') || r.find('/') == std::string::npos)
    return std::nullopt;
  return r;
}

Resultado<int> contribuir_catalogo(const std::vector<json::Valor>& juegos, bool forzado) {
  std::vector<tiendas::Juego> lista;
  lista.reserve(juegos.size());
  for (const auto& v : juegos)
    if (auto j = tiendas::juego_de_json(v))
      lista.push_back(std::move(*j));
  return contribuir_catalogo(lista, forzado);
}

Resultado<int> contribuir_catalogo(const std::vector<tiendas::Juego>& juegos, bool forzado) {
  std::unique_lock pasada(cerrojo_pasada, std::try_to_lock);
  if (!pasada.owns_lock())
    return fallo("en curso");
  const auto e = copia_entorno();
  if (!e.activado())
    return fallo("desactivado");
  if (e.jugando())
    return fallo("jugando");
  auto estado = leer_estado();
  if (estado.formato < formato_actual) {
    estado.enviados.clear();
    estado.formato = formato_actual;
  } else if (!forzado) {
    const auto ahora = ahora_unix();
    const auto pasado = ahora > estado.ultimo ? ahora - estado.ultimo : 0;
    if (pasado < static_cast<std::uint64_t>(espera_entre_pasadas))
      return fallo("espera");
  }
  const auto bd = lo_que_sabe_la_bd();
  const std::unordered_set<std::string> enviados(estado.enviados.begin(), estado.enviados.end());
  const auto raiz = tiendas::ruta_steam();
  const auto steam = datos_steam(raiz);
  const auto epic = datos_epic();

  std::vector<Registro> registros;
  std::unordered_set<std::string> vistas;
  for (const auto& j : juegos) {
    if (excluido(j))
      continue;
    auto clave = std::string(tiendas::nombre_tienda(j.tienda)) + ":" + j.id_tienda;
    if (!vistas.insert(clave).second)
      continue;
    registros.push_back(registro_de(j, std::move(clave), raiz, steam, epic));
  }
  std::erase_if(registros, [&](const Registro& r) {
    if (enviados.contains(r.clave))
      return true;
    const auto it = bd.claves.find(r.clave);
    if (it == bd.claves.end())
      return false;
    const bool trae_exe = !r.main_exe.empty() && !bd.con_exe.contains(it->second);
    const bool trae_rutas = r.con_rutas && !bd.con_rutas.contains(it->second);
    return !(trae_exe || trae_rutas);
  });
  estado.ultimo = ahora_unix();
  if (registros.empty()) {
    guardar_estado_catalogo(estado);
    return 0;
  }
  const auto destino = e.destinos();
  if (!destino)
    return fallo("sin servidor");
  int enviados_ahora = 0;
  const std::span<const Registro> todos(registros);
  for (std::size_t lote = 0; lote < lotes_por_pasada && lote * por_lote < todos.size(); ++lote) {
    const auto parte = todos.subspan(lote * por_lote, std::min(por_lote, todos.size() - lote * por_lote));
    if (auto r = e.enviar(*destino, envio_de(parte)); !r) {
      std::cerr << "[catalogo] " << r.error() << '\n';
      const auto ahora = ahora_unix();
      estado.ultimo = ahora > static_cast<std::uint64_t>(retroceso_tras_fallo) ? ahora - retroceso_tras_fallo : 0;
      guardar_estado_catalogo(estado);
      return enviados_ahora;
    }
    for (const auto& r : parte)
      estado.enviados.push_back(r.clave);
    enviados_ahora += static_cast<int>(parte.size());
    guardar_estado_catalogo(estado);
    reloj::dormir(2s);
  }
  guardar_estado_catalogo(estado);
  return enviados_ahora;
}

}  // namespace zidivur::catalogo
