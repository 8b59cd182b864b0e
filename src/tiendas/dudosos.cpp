#include "tiendas/dudosos.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "nucleo/archivos.h"
#include "nucleo/http.h"
#include "nucleo/reloj.h"
#include "tiendas/steam.h"

namespace zidivur::tiendas {
namespace {
namespace fs = std::filesystem;

constexpr std::uint64_t vigencia_con_error = 21'600;
constexpr std::uint64_t vigencia_sin_error = 86'400;
constexpr std::uint64_t base_steamid = 76561197960265728ull;
// An answer lists app ids; a few megabytes hold every game Steam ever sold.
constexpr std::uint64_t limite_respuesta = 8u << 20;

RespuestaPropios preguntar(const std::optional<std::string>& endpoint, std::uint32_t cuenta) {
  if (!endpoint || endpoint->empty())
    return {false, {}, "sin servidor"};
  http::Peticion p;
  p.url = *endpoint + (endpoint->find('?') == std::string::npos ? "?" : "&") +
          "accion=steam_propios&steamid=" + steamid64(cuenta);
  p.total = std::chrono::seconds(20);
  p.limite_cuerpo = limite_respuesta;
  auto r = http::enviar(p);
  if (!r)
    return {false, {}, r.error()};
  if (r->cortado)
    return {false, {}, "respuesta demasiado grande"};
  return leer_respuesta_propios(r->cuerpo);
}

void guardar(const PropiosSteam& c) {
  // A failed write only means the endpoint is asked again next time.
  if (const auto ruta = ruta_steam_propios())
    (void)archivos::escribir_atomico(*ruta, json::compacto(json::Valor(c)));
}

}  // namespace

RespuestaPropios leer_respuesta_propios(std::string_view cuerpo) {
  auto v = json::parsear(cuerpo);
  if (!v)
    return {false, {}, v.error()};
  if (v->is_object()) {
    const auto ok = v->find("ok");
    if (ok != v->end() && ok->is_boolean() && ok->get<bool>()) {
      RespuestaPropios bien{true, {}, {}};
      const auto apps = v->find("apps");
      if (apps != v->end() && apps->is_array())
        for (const auto& a : *apps)
          if (a.is_number_unsigned() || (a.is_number_integer() && a.get<std::int64_t>() >= 0))
            bien.apps.push_back(static_cast<std::uint32_t>(a.get<std::uint64_t>() & 0xFFFF'FFFFu));
      return bien;
    }
    // An empty text is what a stored success carries: a failure never records one.
    const auto e = v->find("error");
    if (e != v->end() && e->is_string() && !e->get_ref<const std::string&>().empty())
      return {false, {}, e->get<std::string>()};
  }
  return {false, {}, "error"};
}

std::optional<fs::path> ruta_steam_propios() {
  return archivos::ruta_datos("steam_propios.json");
}

std::string steamid64(std::uint32_t cuenta) {
  return std::to_string(base_steamid + cuenta);
}

Dudosos steam_dudosos(Biblioteca& b, const std::optional<std::string>& endpoint) {
  std::vector<Juego> juegos;
  if (auto g = b.bloquear())
    for (const auto& [id, j] : **g)
      juegos.push_back(j);
  const auto raiz = ruta_steam();
  const auto cuenta = raiz ? usuarios_steam(*raiz) : std::nullopt;
  if (!cuenta)
    return {};

  std::unordered_set<std::string> jugados;
  for (const auto& [app, minutos] : leer_localconfig_steam(*raiz, *cuenta))
    if (minutos > 0)
      jugados.insert(app);

  const auto ruta = ruta_steam_propios();
  PropiosSteam guardado = ruta ? archivos::leer_registro<PropiosSteam>(*ruta) : PropiosSteam{};
  const auto ahora = static_cast<std::uint64_t>(std::max<std::int64_t>(reloj::unix_segundos(), 0));
  const std::uint64_t edad = guardado.fecha > ahora ? 0 : ahora - guardado.fecha;
  const bool fresco = guardado.cuenta == *cuenta &&
                      edad < (guardado.error.empty() ? vigencia_sin_error : vigencia_con_error);

  std::vector<std::uint32_t> apps = guardado.apps;
  std::string error = guardado.error;
  if (!fresco) {
    auto r = preguntar(endpoint, *cuenta);
    if (r.exito) {
      apps = std::move(r.apps);
      error.clear();
      guardar({*cuenta, ahora, apps, {}});
    } else if (guardado.cuenta != *cuenta || guardado.apps.empty() || r.error == "privado") {
      apps.clear();
      error = r.error;
      guardar({*cuenta, ahora, {}, error});
    }
    // Otherwise the good list of this account stays in use, and its date too: the next call asks again.
  }

  std::unordered_set<std::string> propios;
  for (const auto a : apps)
    propios.insert(std::to_string(a));
  Dudosos d;
  for (const auto& j : juegos)
    if (j.tienda == Tienda::steam && !j.instalado && !jugados.contains(j.id_tienda) && !propios.contains(j.id_tienda))
      d.ids.push_back(j.id);
  d.con_steam = !apps.empty();
  d.privado = error == "privado";
  return d;
}

}  // namespace zidivur::tiendas
