#include "catalogo/fichas.h"

#include <mutex>
#include <set>

#include "nucleo/archivos.h"
#include "nucleo/direcciones.h"
#include "nucleo/http.h"
#include "tiendas/steam.h"

namespace zidivur::catalogo {
namespace {

// The store's answer for one app is a few KiB; its nesting is shallow.
constexpr std::uint64_t limite_respuesta = 4u << 20;
constexpr std::size_t anidamiento_maximo = 64;

std::mutex m_sin_ficha;
std::set<std::string>& claves_sin_ficha() {
  static std::set<std::string> s;
  return s;
}

// Held from re-reading "fichas.json" until it is written; never across a request.
std::mutex m_archivo;

std::map<std::string, DatosTienda> mapa_de_archivo(const std::filesystem::path& ruta) {
  const auto l = archivos::leer_texto_con_reintentos(ruta);
  if (l.estado != archivos::Estado::leido || json::anida_mas_de(l.texto, anidamiento_maximo))
    return {};
  const auto v = json::parsear_estricto(l.texto);
  if (!v || !v->is_object())
    return {};
  std::map<std::string, DatosTienda> mapa;
  for (const auto& [clave, j] : v->items()) {
    auto d = datos_tienda_de(j);
    if (!d)
      return {};
    mapa.insert_or_assign(clave, std::move(*d));
  }
  return mapa;
}

std::vector<std::string> textos_de(const json::Valor& data, const char* miembro) {
  std::vector<std::string> r;
  const auto it = data.find(miembro);
  if (it == data.end() || !it->is_array())
    return r;
  for (const auto& e : *it)
    if (e.is_string())
      r.push_back(e.get<std::string>());
  return r;
}

void reemplazar_todo(std::string& s, std::string_view de, std::string_view por) {
  std::string r;
  r.reserve(s.size());
  std::size_t i = 0;
  for (auto p = s.find(de); p != std::string::npos; p = s.find(de, i)) {
    r.append(s, i, p - i);
    r += por;
    i = p + de.size();
  }
  r.append(s, i);
  s = std::move(r);
}

}  // namespace

json::Valor a_json(const DatosTienda& d) {
  return json::Valor(d);
}

Resultado<DatosTienda> datos_tienda_de(const json::Valor& j) {
  if (!j.is_object())
    return fallo("una ficha no es un objeto");
  DatosTienda d;
  try {
    for (const char* requerido : {"descripcion", "desarrolladores", "editores", "generos", "fecha"})
      if (!j.contains(requerido))
        return fallo(std::string("falta ") + requerido);
    json::leer_campo(j, "descripcion", d.descripcion);
    json::leer_campo(j, "desarrolladores", d.desarrolladores);
    json::leer_campo(j, "editores", d.editores);
    json::leer_campo(j, "generos", d.generos);
    json::leer_campo(j, "fecha", d.fecha);
    json::leer_campo(j, "metacritic", d.metacritic);
  } catch (const std::exception& e) {
    return fallo(e.what());
  }
  return d;
}

std::string clave_ficha(std::string_view appid) {
  return idioma_no_espanol() ? "en:" + std::string(appid) : std::string(appid);
}

CacheFichas leer_fichas(const std::filesystem::path& datos) {
  CacheFichas c{datos / "fichas.json", {}};
  c.fichas = mapa_de_archivo(c.ruta);
  return c;
}

bool sin_ficha(const std::string& clave) {
  std::lock_guard l(m_sin_ficha);
  return claves_sin_ficha().contains(clave);
}

void recordar_sin_ficha(const std::string& clave) {
  std::lock_guard l(m_sin_ficha);
  claves_sin_ficha().insert(clave);
}

std::string descripcion_simple(std::string_view html) {
  std::string s;
  s.reserve(html.size());
  bool dentro = false;
  for (const char c : html) {
    if (c == '<')
      dentro = true;
    else if (c == '>')
      dentro = false;
    else if (!dentro)
      s += c;
  }
  // In this order: "&amp;quot;" is the text "&quot;", not a quote.
  reemplazar_todo(s, "&quot;", "\"");
  reemplazar_todo(s, "&amp;", "&");
  reemplazar_todo(s, "&#39;", "'");
  const auto blanco = " \t\n\r\f\v";
  const auto a = s.find_first_not_of(blanco);
  if (a == std::string::npos)
    return {};
  return s.substr(a, s.find_last_not_of(blanco) - a + 1);
}

DatosTienda ficha_de_datos(const json::Valor& data) {
  DatosTienda d;
  if (!data.is_object())
    return d;
  if (const auto it = data.find("short_description"); it != data.end() && it->is_string())
    d.descripcion = descripcion_simple(it->get_ref<const std::string&>());
  d.desarrolladores = textos_de(data, "developers");
  d.editores = textos_de(data, "publishers");
  if (const auto it = data.find("genres"); it != data.end() && it->is_array())
    for (const auto& g : *it)
      if (g.is_object())
        if (const auto t = g.find("description"); t != g.end() && t->is_string())
          d.generos.push_back(t->get<std::string>());
  if (const auto it = data.find("release_date"); it != data.end() && it->is_object())
    if (const auto t = it->find("date"); t != it->end() && t->is_string())
      d.fecha = t->get<std::string>();
  if (const auto it = data.find("metacritic"); it != data.end() && it->is_object())
    if (const auto t = it->find("score"); t != it->end() && t->is_number_unsigned())
      if (const auto v = t->get<std::uint64_t>(); v <= UINT32_MAX)
        d.metacritic = static_cast<std::uint32_t>(v);
  return d;
}

std::optional<DatosTienda> leer_ficha_steam(CacheFichas& cache, std::string_view appid) {
  const auto clave = clave_ficha(appid);
  if (const auto it = cache.fichas.find(clave); it != cache.fichas.end())
    return it->second;
  if (sin_ficha(clave))
    return std::nullopt;
  const bool espanol = !idioma_no_espanol();
  http::Peticion p;
  p.url = http::con_consulta(direcciones::direccion(direcciones::Servicio::tienda_steam) + "/api/appdetails",
                             {{"appids", std::string(appid)},
                              {"l", espanol ? "spanish" : "english"},
                              {"cc", espanol ? "ES" : "US"}});
  p.total = std::chrono::seconds(8);
  p.conexion = std::chrono::seconds(8);
  p.limite_cuerpo = limite_respuesta;
  const auto r = http::enviar(p);
  if (!r || !r->exito() || r->cortado || json::anida_mas_de(r->cuerpo, anidamiento_maximo))
    return std::nullopt;
  const auto v = json::parsear(r->cuerpo);
  if (!v)
    return std::nullopt;
  const json::Valor* data = nullptr;
  if (v->is_object())
    if (const auto app = v->find(std::string(appid)); app != v->end() && app->is_object())
      if (const auto d = app->find("data"); d != app->end())
        data = &*d;
  if (!data) {
    recordar_sin_ficha(clave);
    return std::nullopt;
  }
  auto ficha = ficha_de_datos(*data);
  {
    std::lock_guard l(m_archivo);
    auto mapa = mapa_de_archivo(cache.ruta);
    mapa.insert_or_assign(clave, ficha);
    json::Valor todo = json::Valor::object();
    for (const auto& [k, f] : mapa)
      todo[k] = a_json(f);
    archivos::escribir_atomico(cache.ruta, json::compacto(todo));
    cache.fichas = std::move(mapa);
  }
  return ficha;
}

std::optional<std::string> appid_de_juego(const tiendas::Juego& j) {
  std::string_view id;
  if (j.tienda == tiendas::Tienda::steam) {
    id = j.id_tienda;
  } else {
    if (!j.portada)
      return std::nullopt;
    const std::string_view url = *j.portada;
    const auto p = url.find("/apps/");
    if (p == std::string_view::npos)
      return std::nullopt;
    id = url.substr(p + 6);
    id = id.substr(0, id.find('/'));
  }
  if (!appid_valido(id))
    return std::nullopt;
  return std::string(id);
}

json::Valor ficha_juego_datos(std::optional<std::uint64_t> minutos, const std::filesystem::path& datos,
                              const std::optional<std::string>& appid, bool es_steam) {
  json::Valor r = json::Valor::object();
  r["minutos_steam"] = minutos ? json::Valor(*minutos) : json::Valor();
  r["logros"] = nullptr;
  r["tienda"] = nullptr;
  if (!appid)
    return r;
  if (es_steam)
    if (const auto raiz = tiendas::ruta_steam())
      if (const auto cuenta = tiendas::usuarios_steam(*raiz))
        if (const auto l = leer_estadisticas_steam(*raiz, *cuenta, *appid))
          r["logros"] = *l;
  auto cache = leer_fichas(datos);
  if (const auto f = leer_ficha_steam(cache, *appid))
    r["tienda"] = a_json(*f);
  return r;
}

}  // namespace zidivur::catalogo
