/*
 * Decides whether an offer's game is already in the user's library for that store and records a
 * positive answer as a mark. The matching is a plain test over a list of library games; the check
 * around it adds the appid from the offer's sheet and updates the marks under their lock. One
 * offer can be checked by its key, or a task refreshes the offers and then goes store by store, so
 * that each library is loaded at most once and only if some visible offer needs it.
 */
#include "lootqor/obtenido.h"

#include <charconv>

#include "lootqor/refresco.h"
#include "nucleo/reloj.h"
#include "plataforma/puente.h"
#include "tiendas/epic.h"
#include "tiendas/galaxia.h"
#include "tiendas/steam.h"

namespace zidivur::lootqor {
namespace fs = std::filesystem;

bool tienda_vigilable(std::string_view t) {
  return t == "steam" || t == "epic" || t == "gog" || t == "ubisoft";
}

// "steam:+12" gives 12. The first character is tested after one "+" is dropped, so "steam:++12" is
// refused; trailing text and numbers beyond 64 bits are refused too.
std::optional<std::uint64_t> appid_de_id(std::string_view id) {
  if (!id.starts_with("steam:"))
    return std::nullopt;
  id.remove_prefix(6);
  if (id.starts_with('+'))
    id.remove_prefix(1);
  if (id.empty() || id.front() < '0' || id.front() > '9')
    return std::nullopt;
  std::uint64_t n = 0;
  const auto [p, ec] = std::from_chars(id.data(), id.data() + id.size(), n);
  if (ec != std::errc() || p != id.data() + id.size())
    return std::nullopt;
  return n;
}

bool en_biblioteca_tienda(const Oferta& o, std::optional<std::uint64_t> appid_ficha,
                          const std::vector<tiendas::Juego>& juegos) {
  const auto tienda = id_tienda_oferta(o.tienda);
  if (tienda == "otra")
    return false;
  const auto nombre = nombre_normalizado(o.nombre);
  std::optional<std::string> appid;
  // An appid in the offer's own id wins over the one from its sheet. Other stores leave it empty
  // and match by title alone.
  if (tienda == "steam") {
    if (const auto a = appid_de_id(o.id))
      appid = std::to_string(*a);
    else if (appid_ficha)
      appid = std::to_string(*appid_ficha);
  }
  for (const auto& j : juegos) {
    if (tiendas::nombre_tienda(j.tienda) != tienda)
      continue;
    if (appid && j.id_tienda == *appid)
      return true;
    // A title made only of symbols normalizes to nothing, and two such titles must not count as
    // the same game.
    if (!nombre.empty() && nombre_normalizado(j.nombre) == nombre)
      return true;
  }
  return false;
}

bool comprobar_obtenida(const fs::path& carpeta, const Oferta& o, const std::vector<tiendas::Juego>& juegos) {
  const auto ficha = leer_ficha_oferta(carpeta / clave_oferta(o));
  if (!en_biblioteca_tienda(o, ficha ? ficha->appid : std::nullopt, juegos))
    return false;
  const auto clave = clave_marca_oferta(o);
  std::lock_guard l(cerrojo_marcas());
  auto marcas = leer_marcas_ofertas(carpeta);
  // An existing mark decides either way and nothing is written.
  if (const auto it = marcas.find(clave); it != marcas.end())
    return it->second;
  poner_marca_oferta(marcas, clave, true, false);
  guardar_marcas_ofertas(carpeta, marcas);
  return true;
}

std::vector<tiendas::Juego> juegos_de_tienda(std::string_view t) {
  std::vector<tiendas::Juego> r;
  const auto anadir = [&r](std::vector<tiendas::Juego> v) { r.insert(r.end(), v.begin(), v.end()); };
  if (t == "steam") {
    anadir(tiendas::leer_appmanifests_steam());
    anadir(tiendas::juegos_steam());
  } else if (t == "epic") {
    anadir(tiendas::leer_manifiestos_epic());
    anadir(tiendas::juegos_epic());
  } else if (t == "gog") {
    for (auto& j : tiendas::juegos_gog_galaxy())
      if (j.tienda == tiendas::Tienda::gog)
        r.push_back(std::move(j));
  }
  // Ubisoft's library has no reader here: its offers are never found obtained.
  return r;
}

bool comprobar_ofertas(const fs::path& carpeta, std::string_view clave,
                       const std::function<std::vector<tiendas::Juego>(std::string_view)>& juegos) {
  for (const auto& o : leer_ofertas(carpeta)) {
    if (clave_oferta(o) != clave)
      continue;
    const auto tienda = id_tienda_oferta(o.tienda);
    if (!tienda_vigilable(tienda))
      return false;
    // The library is loaded only here, once the offer is found and its store can be checked.
    return comprobar_obtenida(carpeta, o, juegos(tienda));
  }
  return false;
}

void tarea_actualizar_comprobar() {
  using namespace std::chrono_literals;
  // Waits up to 120 × 500 ms, one minute, for a running refresh. If it is still running,
  // actualizar_ofertas returns at once and the check uses what is on disk.
  for (int i = 0; i < 120 && ofertas_actualizando().load(); ++i)
    reloj::dormir(500ms);
  actualizar_ofertas();
  const auto carpeta = carpeta_ofertas();
  if (!carpeta)
    return;
  const auto visibles = ofertas_con_ajustes(*carpeta);
  for (const std::string_view tienda : {"steam", "epic", "gog", "ubisoft"}) {
    // Empty means not loaded yet; a library without games still counts as loaded.
    std::optional<std::vector<tiendas::Juego>> juegos;
    for (const auto& o : visibles) {
      if (id_tienda_oferta(o.tienda) != tienda)
        continue;
      if (!juegos)
        juegos = juegos_de_tienda(tienda);
      comprobar_obtenida(*carpeta, o, *juegos);
    }
  }
  plataforma::emitir("lootqor", json::Valor(nullptr));
}

}  // namespace zidivur::lootqor
