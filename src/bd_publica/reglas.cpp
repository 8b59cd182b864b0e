#include "bd_publica/reglas.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "nucleo/protegido.h"
#include "nucleo/texto.h"
#include "bd_publica/sqlite.h"

namespace zidivur::bd_publica {
namespace {

template <class Mapa>
auto buscar(const Mapa& m, std::string_view clave) -> const typename Mapa::mapped_type* {
  if (clave.empty())
    return nullptr;
  const auto it = m.find(std::string(clave));
  return it == m.end() ? nullptr : &it->second;
}

// Store key first; the name key only when the store key is unknown.
template <class Mapa>
auto por_tienda_o_nombre(const Mapa& tienda, const Mapa& nombre, std::string_view id, std::string_view clave)
    -> typename Mapa::mapped_type {
  if (const auto* v = buscar(tienda, id))
    return *v;
  if (const auto* v = buscar(nombre, clave))
    return *v;
  return {};
}

Protegido<std::optional<std::unordered_set<std::string>>>& cache_no_juegos() {
  static auto* c = new Protegido<std::optional<std::unordered_set<std::string>>>();
  return *c;
}

std::optional<std::unordered_set<std::string>> leer_no_juegos(const std::filesystem::path& datos) {
  auto bd = abrir_bd_publica(datos);
  if (!bd)
    return std::nullopt;
  auto q = bd->preparar(
      "SELECT s.store || ':' || s.store_game_id FROM game_store_ids s JOIN games g ON g.id = s.game_id "
      "WHERE g.kind = 'not_game'");
  std::unordered_set<std::string> ids;
  if (!q)
    return ids;
  while (q->paso() == Paso::fila)
    if (auto t = q->texto(0))
      ids.emplace(*t);
  return ids;
}

}  // namespace

// The slots live as long as the process (readers on detached threads may outlive static destruction).
Ranura<std::optional<ReglasBd>>& reglas_bd() {
  static auto* r = new Ranura<std::optional<ReglasBd>>();
  return *r;
}

Ranura<std::vector<Exclusion>>& exclusiones_bd() {
  static auto* r = new Ranura<std::vector<Exclusion>>();
  return *r;
}

Ranura<std::optional<std::vector<JuegoComunidad>>>& comunidad_bd() {
  static auto* r = new Ranura<std::optional<std::vector<JuegoComunidad>>>();
  return *r;
}

std::string clave_de_nombre(std::string_view titulo) {
  std::string clave;
  clave.reserve(titulo.size());
  std::size_t pos = 0;
  while (pos < titulo.size()) {
    const unsigned char b = static_cast<unsigned char>(titulo[pos]);
    if (b < 0x80) {
      ++pos;
      if (b >= 'A' && b <= 'Z')
        clave += static_cast<char>(b - 'A' + 'a');
      else if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9'))
        clave += static_cast<char>(b);
      continue;
    }
    const char32_t c = texto::siguiente_caracter(titulo, pos);
    if (c == U'\uFFFD' || !texto::es_alfanumerico(c))
      continue;
    // Each character on its own, without the context rules of a word. Of the full lower-case mappings only
    // U+0130 gives more than one character; every other one is the simple mapping.
    if (c == U'\u0130')
      clave += "i\u0307";
    else
      texto::anadir_utf8(clave, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
  }
  return clave;
}

Plantillas plantillas_de_juego(std::string_view id, std::string_view clave_nombre) {
  return reglas_bd().leer([&](const std::optional<ReglasBd>& r) -> Plantillas {
    return r ? por_tienda_o_nombre(r->rutas_por_tienda, r->rutas_por_nombre, id, clave_nombre) : Plantillas{};
  });
}

Plantillas plantillas_por_carpeta_exe(std::string_view carpeta, std::string_view exe) {
  const std::string clave = std::string(carpeta) + "|" + std::string(exe);
  return reglas_bd().leer([&](const std::optional<ReglasBd>& r) -> Plantillas {
    const auto* v = r ? buscar(r->rutas_por_carpeta_exe, clave) : nullptr;
    return v ? *v : Plantillas{};
  });
}

ReglasConfig config_de_juego(std::string_view id, std::string_view clave_nombre) {
  return reglas_bd().leer([&](const std::optional<ReglasBd>& r) -> ReglasConfig {
    return r ? por_tienda_o_nombre(r->config_por_tienda, r->config_por_nombre, id, clave_nombre) : ReglasConfig{};
  });
}

ConjuntoTextos rechazadas_de_juego(std::string_view id, std::string_view clave_nombre) {
  return reglas_bd().leer([&](const std::optional<ReglasBd>& r) -> ConjuntoTextos {
    return r ? por_tienda_o_nombre(r->rechazadas_por_tienda, r->rechazadas_por_nombre, id, clave_nombre)
             : ConjuntoTextos{};
  });
}

ConjuntoTextos pistas_de_juego(std::string_view id, std::string_view clave_nombre) {
  return reglas_bd().leer([&](const std::optional<ReglasBd>& r) {
    ConjuntoTextos pistas;
    if (!r)
      return pistas;
    if (const auto* v = buscar(r->pistas_por_tienda, id))
      pistas.insert(v->begin(), v->end());
    if (const auto* v = buscar(r->pistas_por_nombre, clave_nombre))
      pistas.insert(v->begin(), v->end());
    return pistas;
  });
}

Plantillas rutas_comunes() {
  return reglas_bd().leer([](const std::optional<ReglasBd>& r) { return r ? r->rutas_comunes : Plantillas{}; });
}

std::size_t juegos_con_rutas() {
  return reglas_bd().leer([](const std::optional<ReglasBd>& r) { return r ? r->juegos_con_rutas : 0; });
}

bool hay_reglas_bd() {
  return reglas_bd().leer([](const std::optional<ReglasBd>& r) { return r.has_value(); });
}

std::vector<Exclusion> exclusiones() {
  return exclusiones_bd().leer([](const std::vector<Exclusion>& e) { return e; });
}

std::optional<JuegoComunidad> comunidad_de_juego(std::string_view id, std::string_view clave_nombre) {
  const std::string por_nombre = "nombre:" + std::string(clave_nombre);
  return comunidad_bd().leer([&](const std::optional<std::vector<JuegoComunidad>>& lista)
                                 -> std::optional<JuegoComunidad> {
    if (!lista)
      return std::nullopt;
    for (const auto& j : *lista)
      if (std::ranges::any_of(j.ids, [&](const std::string& i) { return i == id || i == por_nombre; }))
        return j;
    return std::nullopt;
  });
}

std::unordered_set<std::string> ids_no_juegos(const std::filesystem::path& datos) {
  auto g = cache_no_juegos().bloquear();
  if (!g)
    return {};
  if (!**g)
    **g = leer_no_juegos(datos);
  return **g ? ***g : std::unordered_set<std::string>{};
}

void vaciar_cache_no_juegos() {
  if (auto g = cache_no_juegos().bloquear())
    (*g)->reset();
}

}  // namespace zidivur::bd_publica
