/*
 * Converts games and launchers to JSON and back, maps store tags to their enum values, and decides
 * whether a folder can stand for a single game. Both JSON readers go through leer, which fetches
 * one member and turns a failure into a message naming it. A game and its launcher are converted
 * separately, so a caller that saves a game must also save its launcher.
 */
#include "tiendas/juego.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "nucleo/texto.h"

namespace zidivur::tiendas {
namespace {

// An absent value is written as null, so the key is there either way.
template <class T>
void poner_opcional(json::Valor& j, const char* clave, const std::optional<T>& v) {
  if (v)
    j[clave] = *v;
  else
    j[clave] = nullptr;
}

// Members 5–10, 12 and 13 may be missing or null; the others are required.
template <class T>
Resultado<void> leer(const json::Valor& o, const char* clave, T& destino, bool requerido) {
  const auto it = o.find(clave);
  // Null counts as absent only when the destination is optional; for any other type it goes on to
  // the conversion. An absent member that is not required leaves the destination at its default.
  if (it == o.end() || (it->is_null() && json::EsOpcional<T>::value)) {
    if (requerido)
      return fallo(std::string("missing field `") + clave + "`");
    return {};
  }
  try {
    // The conversion reports a wrong type by throwing; it is caught here so that callers see only
    // a Resultado.
    json::convertir(*it, destino);
  } catch (const std::exception& e) {
    return fallo(std::string(clave) + ": " + e.what());
  }
  return {};
}

}  // namespace

// A tag's position in tiendas_conocidas is its enum value: "gog" is at index 2 and so is
// Tienda::gog. The array and the enum must keep the same order, or saved tags would change store.
Tienda leer_tienda(std::string_view texto) {
  const auto it = std::find(tiendas_conocidas.begin(), tiendas_conocidas.end(), texto);
  return it == tiendas_conocidas.end() ? Tienda::sinlauncher : static_cast<Tienda>(it - tiendas_conocidas.begin());
}

std::string_view nombre_tienda(Tienda t) {
  return tiendas_conocidas[static_cast<std::size_t>(t)];
}

// The members are assigned in the order the array form uses in juego_de_json. The launcher and
// de_archivo are not written.
json::Valor a_json(const Juego& g) {
  json::Valor j = json::Valor::object();
  j["id"] = g.id;
  j["tienda"] = nombre_tienda(g.tienda);
  j["id_tienda"] = g.id_tienda;
  j["nombre"] = g.nombre;
  poner_opcional(j, "carpeta", g.carpeta);
  poner_opcional(j, "tamano", g.tamano);
  poner_opcional(j, "ultima_vez", g.ultima_vez);
  poner_opcional(j, "minutos_tienda", g.minutos_tienda);
  poner_opcional(j, "portada", g.portada);
  poner_opcional(j, "fondo", g.fondo);
  j["instalado"] = g.instalado;
  if (g.paquete)
    j["paquete"] = *g.paquete;
  if (g.cliente_gog)
    j["cliente_gog"] = *g.cliente_gog;
  return j;
}

Resultado<Juego> juego_de_json(const json::Valor& v) {
  // The array form is matched by position, so this order must follow a_json's. The last required
  // member, "instalado", is the eleventh, which is why 11 values are enough and 12 or 13 add the
  // package and GOG client.
  static constexpr const char* claves[] = {"id",         "tienda",         "id_tienda", "nombre",    "carpeta",
                                           "tamano",     "ultima_vez",     "minutos_tienda", "portada", "fondo",
                                           "instalado",  "paquete",        "cliente_gog"};
  json::Valor o = v;
  if (v.is_array()) {
    // The array form: the thirteen values in member order.
    if (v.size() < 11 || v.size() > 13)
      return fallo("invalid length " + std::to_string(v.size()) + ", expected 13 elements");
    o = json::Valor::object();
    for (std::size_t i = 0; i < v.size(); ++i)
      o[claves[i]] = v[i];
  } else if (!v.is_object()) {
    return fallo("expected struct Juego");
  }
  Juego g;
  std::string tienda;
  // All the members are read before the loop looks at the results, and the first failure in this
  // order is reported: with both "id" and "nombre" missing, the message names "id".
  for (auto r : {leer(o, "id", g.id, true), leer(o, "tienda", tienda, true), leer(o, "id_tienda", g.id_tienda, true),
                 leer(o, "nombre", g.nombre, true), leer(o, "carpeta", g.carpeta, false),
                 leer(o, "tamano", g.tamano, false), leer(o, "ultima_vez", g.ultima_vez, false),
                 leer(o, "minutos_tienda", g.minutos_tienda, false), leer(o, "portada", g.portada, false),
                 leer(o, "fondo", g.fondo, false), leer(o, "instalado", g.instalado, true),
                 leer(o, "paquete", g.paquete, false), leer(o, "cliente_gog", g.cliente_gog, false)})
    if (!r)
      return std::unexpected(r.error());
  // An unknown tag is not an error; the game is kept as sinlauncher.
  g.tienda = leer_tienda(tienda);
  return g;
}

Resultado<json::Valor> lanzador_a_json(const Lanzador& l) {
  if (const auto* e = std::get_if<Enlace>(&l))
    return json::Valor{{"Enlace", e->uri}};
  const auto& x = std::get<Ejecutable>(l);
  // A Linux path may hold any bytes, but JSON text must be UTF-8, so such a path is refused here
  // with a clear message.
  if (!texto::utf8_valido(x.ruta) || !texto::utf8_valido(x.carpeta))
    return fallo("path contains invalid UTF-8 characters");
  json::Valor cuerpo = json::Valor::object();
  cuerpo["ruta"] = x.ruta;
  cuerpo["carpeta"] = x.carpeta;
  cuerpo["argumentos"] = x.argumentos;
  return json::Valor{{"Ejecutable", std::move(cuerpo)}};
}

Resultado<Lanzador> lanzador_de_json(const json::Valor& v) {
  // The single key names the variant. Requiring exactly one member also makes reading the first
  // key below valid.
  if (!v.is_object() || v.size() != 1)
    return fallo("expected enum Lanzador");
  if (const auto it = v.find("Enlace"); it != v.end()) {
    if (!it->is_string())
      return fallo("Enlace: expected a string");
    return Enlace{it->get<std::string>()};
  }
  const auto it = v.find("Ejecutable");
  if (it == v.end())
    return fallo("unknown variant `" + v.begin().key() + "`, expected `Enlace` or `Ejecutable`");
  if (!it->is_object())
    return fallo("Ejecutable: expected struct Ejecutable");
  Ejecutable e;
  for (auto r : {leer(*it, "ruta", e.ruta, true), leer(*it, "carpeta", e.carpeta, true),
                 leer(*it, "argumentos", e.argumentos, true)})
    if (!r)
      return std::unexpected(r.error());
  return e;
}

bool carpeta_propia_de_un_juego(std::string_view carpeta) {
  if (!carpeta.starts_with('/'))
    return false;
  // Compared by components, "." and repeated slashes aside; ".." is taken as written.
  const auto limpia = std::filesystem::path(carpeta).lexically_normal();
  // Normalising keeps a trailing slash as an empty last component, so "/a/b/" and "/a/b" would
  // compare as different. The relative-path test stops the loop at the root.
  auto sin_barra = [](std::filesystem::path p) {
    while (p.has_relative_path() && p.filename().empty())
      p = p.parent_path();
    return p;
  };
  const auto c = sin_barra(limpia);
  if (c == c.root_path())
    return false;
  // Without an absolute HOME only the root is refused.
  if (const char* home = std::getenv("HOME"); home && *home == '/') {
    const auto h = sin_barra(std::filesystem::path(home).lexically_normal());
    // The home folder or a folder above it.
    auto ic = c.begin();
    auto ih = h.begin();
    // Advances while the components agree. If the folder runs out first, it is the home folder or
    // one above it. With home "/home/u", "/home" runs out and is refused, while "/home/u/juegos"
    // has a component left and "/home/u2" differs at the second name, so both are accepted.
    for (; ic != c.end() && ih != h.end() && *ic == *ih; ++ic, ++ih) {
    }
    if (ic == c.end())
      return false;
  }
  return true;
}

}  // namespace zidivur::tiendas
