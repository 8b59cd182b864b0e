/*
 * Carries contribution records and small backend calls over HTTP and turns each reply into a value
 * or a short error text. A record's destination comes from a descriptor looked up at several
 * addresses and accepted only for permitted https hosts; enviar_registro then sends the record to
 * the backend, the script endpoint or both, as the remote switches say. Those remote settings are
 * the only state shared between calls, and they are copied under a lock before use. Error prefixes
 * such as "red: " and "respuesta 409" are read again by other functions here, so their wording is
 * part of the contract.
 */
#include "contribuir/transporte.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <utility>

#include "nucleo/direcciones.h"
#include "nucleo/http.h"

namespace zidivur::contribuir {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view ruta_descriptor = "/contribuciones/servidor.json";
// The script endpoint of the built-in descriptor. This build knows no public address for it (see README), so
// the built-in descriptor fails its own check and a failed lookup means "no destination".
constexpr std::string_view script_integrado = "";
// The spreadsheet-script service and the serverless-worker platform; the maker's domain is added from the
// web address in force.
constexpr std::string_view anfitriones_fijos[] = {"script.google.com", "workers.dev"};
// The backend's publishable key comes from the environment, as for the remote settings; it is a header only,
// never written to a log or an error text.
constexpr const char* variable_clave = "ZIDIVUR_CLAVE_BACKEND";

constexpr std::uint64_t limite_descriptor = 1 << 20;
constexpr std::uint64_t limite_respuesta = 1 << 20;
constexpr std::uint64_t limite_consulta = 4 << 20;
constexpr std::size_t profundidad_maxima = 64;

std::mutex cerrojo_remotos;
AjustesRemotos& remotos() {
  static AjustesRemotos r;
  return r;
}
// Callers invoke the callbacks on their own copy, so the lock is not held while a callback runs,
// and one that reads the remote settings again cannot deadlock.
AjustesRemotos copia_remotos() {
  std::lock_guard l(cerrojo_remotos);
  return remotos();
}

// The host of an absolute address without user, port or brackets, in lower case; empty when there is none.
std::string host_de(std::string_view url) {
  std::string h = http::anfitrion(url);
  if (const auto arroba = h.rfind('@'); arroba != std::string::npos)
    h.erase(0, arroba + 1);
  if (!h.empty() && h.front() == '[')
    return {};  // an address literal is never an allowed name
  if (const auto dos = h.find(':'); dos != std::string::npos)
    h.erase(dos);
  for (auto& c : h)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return h;
}

bool anfitrion_permitido(std::string_view host) {
  if (host.empty())
    return false;
  const auto encaja = [&](std::string_view entrada) {
    if (entrada.empty())
      return false;
    if (host == entrada)
      return true;
    // A subdomain counts only at a dot. "a.workers.dev" has 13 characters against 11, and its
    // character at index 1 is the dot, so it matches; "notworkers.dev" has a "t" in that place and
    // is refused.
    return host.size() > entrada.size() + 1 && host.ends_with(entrada) &&
           host[host.size() - entrada.size() - 1] == '.';
  };
  for (const auto e : anfitriones_fijos)
    if (encaja(e))
      return true;
  return encaja(host_de(direcciones::direccion(direcciones::Servicio::web)));
}

// An address that parses: the scheme, "://", a host of name characters only, then a path, query or nothing.
bool direccion_valida(std::string_view url) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0)
    return false;
  const auto host = host_de(url);
  if (host.empty())
    return false;
  // host_de has already lowered the letters, so capitals need no case here; an underscore or a
  // non-ASCII byte in the host makes the address invalid.
  for (const char c : host)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
      return false;
  // Spaces and control characters are refused in the whole address, so a line break cannot slip
  // into the request through the path or query.
  for (const char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
      return false;
  return true;
}

Resultado<json::Valor> cuerpo_json(const std::string& cuerpo) {
  // The depth is checked on the raw text before parsing, so a small but deeply nested reply never
  // reaches the parser.
  if (json::anida_mas_de(cuerpo, profundidad_maxima))
    return fallo("anidado demasiado profundo");
  return json::parsear(cuerpo);
}

// The first `n` characters (code points) of a text; a cut sequence at the end is left out.
std::string primeros_caracteres(std::string_view s, std::size_t n) {
  std::size_t i = 0, vistos = 0;
  while (i < s.size() && vistos < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xC3 shifted right by 5 is 6, so "ñ" takes two bytes, and
    // the first 2 characters of "añb" are 3 bytes. A stray continuation byte counts as one
    // character, so the loop always advances.
    std::size_t largo = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 1;
    if (i + largo > s.size())
      break;
    i += largo;
    ++vistos;
  }
  return std::string(s.substr(0, i));
}

// The reading of the script endpoint's reply body.
Resultado<void> leer_respuesta_script(const std::string& cuerpo) {
  auto v = cuerpo_json(cuerpo);
  if (!v)
    return fallo("respuesta no válida: " + v.error());
  if (v->is_object()) {
    // Only a boolean true is success, and it wins over an "error" member beside it. Otherwise the
    // server's own text is passed on unchanged, which lets texto_respuesta_servidor recognise
    // "demasiado grande" and the like.
    if (const auto ok = v->find("ok"); ok != v->end() && ok->is_boolean() && ok->get<bool>())
      return {};
    if (const auto e = v->find("error"); e != v->end() && e->is_string())
      return fallo(e->get<std::string>());
  }
  return fallo("respuesta no válida");
}

Resultado<void> paso_script(const Destino& d, const json::Valor& registro) {
  http::Peticion p;
  p.metodo = "POST";
  p.url = d.direccion;
  p.cabeceras = {{"Content-Type", "application/json"}};
  p.cuerpo = json::compacto(registro);
  p.total = 20s;
  p.conexion = 20s;
  p.limite_cuerpo = limite_respuesta;
  p.solo_https = true;
  auto r = http::enviar(p);
  if (!r)
    return fallo("red: " + r.error());
  // The redirect is handled by hand so that its target can be checked. The second request carries
  // neither the record nor the first one's headers, and it has its own 20 s, so the whole step can
  // take about 40 s.
  if (r->estado == 301 || r->estado == 302 || r->estado == 303) {
    auto destino = r->cabecera("location");
    if (!destino || destino->empty())
      return fallo("redirección sin destino");
    // The script service answers on another host after its redirect; an answer over plain http could be
    // written by anyone on the path, so only https is followed.
    if (!destino->starts_with("https://"))
      return fallo("redirección no segura");
    http::Peticion g;
    g.url = *destino;
    g.total = 20s;
    g.conexion = 20s;
    g.limite_cuerpo = limite_respuesta;
    g.solo_https = true;
    r = http::enviar(g);
    if (!r)
      return fallo("red: " + r.error());
    if (r->estado == 404)
      return {};
    if (!r->exito())
      return fallo("respuesta " + std::to_string(r->estado));
  }
  return leer_respuesta_script(r->cuerpo);
}

}  // namespace

void fijar_ajustes_remotos(AjustesRemotos a) {
  std::lock_guard l(cerrojo_remotos);
  remotos() = std::move(a);
}

AjustesRemotos ajustes_remotos() {
  return copia_remotos();
}

std::string codificar_componente(std::string_view s) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string r;
  for (const char c : s) {
    // The byte is made unsigned before it is split, since a negative char would index outside the
    // digit table. "ñ" is the bytes C3 B1 and becomes "%C3%B1".
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
        b == '_' || b == '~') {
      r += c;
    } else {
      r += '%';
      r += hex[b >> 4];
      r += hex[b & 15];
    }
  }
  return r;
}

Resultado<json::Valor> llamar_procedimiento(std::string_view nombre, const json::Valor& cuerpo) {
  http::Peticion p;
  p.metodo = "POST";
  p.url = direcciones::direccion(direcciones::Servicio::backend) + "/rpc/" + std::string(nombre);
  if (const char* k = std::getenv(variable_clave); k && *k)
    p.cabeceras.emplace_back("apikey", k);
  p.cabeceras.emplace_back("Content-Type", "application/json");
  p.cuerpo = json::compacto(cuerpo);
  p.conexion = 8s;
  p.total = 8s;
  p.limite_cuerpo = limite_respuesta;
  // A redirect is not followed, so it arrives as a status of 300 or more and ends as an error
  // below.
  p.seguir_redirecciones = false;
  auto r = http::enviar(p);
  if (!r)
    return fallo("red: " + r.error());
  if (r->estado >= 300)
    return fallo("respuesta " + std::to_string(r->estado));
  auto v = cuerpo_json(r->cuerpo);
  // A reply cut at the size limit is refused even if what arrived happens to parse. The value may
  // be of any JSON type, so the caller checks it, as pedir_ticket_rejilla does for a string.
  if (!v || r->cortado)
    return fallo("respuesta no válida");
  return std::move(*v);
}

Resultado<std::optional<json::Valor>> consultar_backend(std::string_view clave, std::string_view columnas) {
  http::Peticion p;
  // Both parts are encoded, so a "&" in the key becomes "%26" and cannot add a parameter of its
  // own to the query.
  p.url = direcciones::direccion(direcciones::Servicio::backend) + "/publico?select=" + codificar_componente(columnas) +
          "&clave=eq." + codificar_componente(clave);
  if (const char* k = std::getenv(variable_clave); k && *k)
    p.cabeceras.emplace_back("apikey", k);
  p.conexion = 8s;
  p.total = 8s;
  p.limite_cuerpo = limite_consulta;
  // Not followed: a redirect to plain http would let anyone on the path answer for the backend.
  p.seguir_redirecciones = false;
  auto r = http::enviar(p);
  if (!r)
    return std::unexpected(r.error());
  if (r->estado >= 300)
    return fallo("respuesta " + std::to_string(r->estado));
  if (r->cortado)
    return fallo("respuesta demasiado grande");
  auto filas = cuerpo_json(r->cuerpo);
  if (!filas)
    return std::unexpected(filas.error());
  if (!filas->is_array())
    return fallo("se esperaba una lista de filas");
  // No row is a success with an empty optional, which callers can tell apart from a failed
  // request. When there are several rows, only the first is returned.
  if (filas->empty())
    return std::optional<json::Valor>{};
  return std::optional<json::Valor>{std::move((*filas)[0])};
}

std::optional<json::Valor> pedir_json(const std::string& direccion) {
  http::Peticion p;
  p.url = direccion;
  p.conexion = 10s;
  p.total = 10s;
  p.limite_cuerpo = limite_descriptor;
  p.solo_https = true;
  const auto r = http::enviar(p);
  // Every failure becomes the same empty result, because destinos_contribucion only needs to know
  // whether to try the next address.
  if (!r || !r->exito() || r->cortado)
    return std::nullopt;
  auto v = cuerpo_json(r->cuerpo);
  if (!v)
    return std::nullopt;
  return std::move(*v);
}

std::optional<Destino> comprobar_descriptor(const json::Valor& v) {
  if (!v.is_object())
    return std::nullopt;
  const auto url = v.find("url");
  if (url == v.end() || !url->is_string())
    return std::nullopt;
  const auto texto = url->get<std::string>();
  // The cheap prefix test also fixes the scheme, which direccion_valida leaves open; the host is
  // compared last, once the address is known to be well formed.
  if (!texto.starts_with("https://") || !direccion_valida(texto) || !anfitrion_permitido(host_de(texto)))
    return std::nullopt;
  const auto verdad = [&](const char* clave) {
    const auto it = v.find(clave);
    return it != v.end() && it->is_boolean() && it->get<bool>();
  };
  const auto bench = v.find("bench");
  // The defaults differ: `hardware` and `partidas` need an explicit true, while `bench` stays on
  // unless it is an explicit false. A descriptor with only "url" gives false, false and true.
  return Destino{.direccion = texto,
                 .hardware = verdad("hardware"),
                 .partidas = verdad("partidas"),
                 .bench = !(bench != v.end() && bench->is_boolean() && !bench->get<bool>())};
}

std::optional<Destino> destinos_contribucion() {
  std::vector<std::string> candidatas = {
      direcciones::direccion(direcciones::Servicio::web) + std::string(ruta_descriptor),
      direcciones::direccion(direcciones::Servicio::repositorio) + std::string(ruta_descriptor),
  };
  if (const auto r = copia_remotos(); r.direccion_contribuciones)
    if (auto base = r.direccion_contribuciones(); base && base->starts_with("https://"))
      candidatas.push_back(*base + "servidor.json");
  // The first address that yields JSON decides. If its descriptor is refused the result is empty
  // and later addresses are not asked. Each attempt may take 10 s, so three silent addresses cost
  // about 30 s.
  for (const auto& c : candidatas)
    if (auto v = pedir_json(c))
      return comprobar_descriptor(*v);
  json::Valor integrado = {{"url", std::string(script_integrado)}, {"hardware", true}, {"partidas", true}};
  return comprobar_descriptor(integrado);
}

bool envio_activo(std::string_view clave) {
  const auto r = copia_remotos();
  if (!r.envio)
    return true;
  const auto v = r.envio(clave);
  // Only an explicit false switches a path off; no callback, no value or a value of another type
  // leaves it on.
  return !(v && v->is_boolean() && !v->get<bool>());
}

Resultado<void> insertar_envio(std::string_view tabla, const json::Valor& fila) {
  http::Peticion p;
  p.metodo = "POST";
  p.url = direcciones::direccion(direcciones::Servicio::backend) + "/" + std::string(tabla);
  if (const char* clave = std::getenv(variable_clave); clave && *clave)
    p.cabeceras.emplace_back("apikey", clave);
  p.cabeceras.emplace_back("Prefer", "return=minimal");
  p.cabeceras.emplace_back("Content-Type", "application/json");
  p.cuerpo = json::compacto(fila);
  p.conexion = 15s;
  p.total = 15s;
  p.limite_cuerpo = 64 * 1024;
  p.solo_https = true;
  const auto r = http::enviar(p);
  if (!r)
    return fallo("red: " + r.error());
  if (r->exito())
    return {};
  // The rate-limit message may be wrapped in a longer body, so it is searched for and reduced to
  // the exact text that texto_respuesta_servidor compares with.
  if (r->cuerpo.find("demasiados envíos") != std::string::npos)
    return fallo("demasiados envíos");
  // The status comes first because enviar_registro looks for "respuesta 409" at the start; the
  // body is cut at 200 whole characters to keep the stored error short.
  return fallo("respuesta " + std::to_string(r->estado) + ": " + primeros_caracteres(r->cuerpo, 200));
}

Resultado<void> enviar_registro(const Destino& d, const json::Valor& registro) {
  const bool rest = envio_activo("supabase");
  const bool script = envio_activo("apps_script");
  // "apagado" marks a path that was not tried, and the choice of the final error depends on it.
  Resultado<void> r_rest = fallo("apagado");
  if (rest) {
    const auto texto = [&](const char* clave) {
      if (registro.is_object())
        if (const auto it = registro.find(clave); it != registro.end() && it->is_string())
          return it->get<std::string>();
      return std::string();
    };
    json::Valor fila = json::Valor::object();
    fila["id"] = texto("id");
    fila["instalacion"] = texto("installation");
    // The whole record travels as JSON text inside one column, with its id and installation
    // repeated beside it; a missing or mistyped one becomes an empty text.
    fila["contenido"] = json::compacto(registro);
    r_rest = insertar_envio("envios", fila);
    // The backend already holds a record with this id: it arrived on an earlier attempt.
    if (!r_rest && r_rest.error().starts_with("respuesta 409"))
      r_rest = {};
  }
  Resultado<void> r_script = fallo("apagado");
  // With the backend switched off the script is used whatever its own switch says, so at least one
  // path is tried. With both on the record goes to both, and one success is enough.
  if (!rest || script)
    r_script = paso_script(d, registro);
  if (r_rest || r_script)
    return {};
  std::cerr << "[contribuir] supabase: " << r_rest.error() << '\n';
  // The script's error is preferred when that path ran; otherwise the backend's is returned, so
  // "apagado" from an untried script does not hide the real cause.
  return fallo(r_script.error() == "apagado" ? r_rest.error() : r_script.error());
}

std::string texto_respuesta_servidor(std::string_view e) {
  // None of the texts compared below is this short, so an empty or tiny error goes straight to the
  // general category.
  if (e.size() <= 4)
    return "servidor";
  if (e == "id no válido")
    return "rechazado";
  if (e == "demasiado grande")
    return "grande";
  if (e == "demasiados envíos")
    return "limite";
  if (e == "versión no admitida" || e == "petición no válida")
    return "rechazado";
  if (e == "servidor no disponible")
    return "red";
  if (e == "instalación no válida")
    return "rechazado";
  // Only this test looks at a prefix, since the transport's own text follows it: "red: timeout"
  // gives "red", while "respuesta 500: ..." falls through to "servidor".
  if (e.starts_with("red: "))
    return "red";
  return "servidor";
}

}  // namespace zidivur::contribuir
