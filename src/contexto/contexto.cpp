/*
 * Builds the application's fixed configuration and answers page requests from files embedded in
 * the executable. construir parses the version, sets the policy and the window permissions, and
 * hashes the embedded scripts. servir takes that context, resolves a request path against a table
 * of files and attaches the policy to HTML answers. The embedded table is made once, on first use,
 * and lookups depend on its order by path. Bodies are handed out as views of the table's data, not
 * as copies.
 */
#include "contexto/contexto.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>

#include "nucleo/incrustado.h"

extern "C" const zidivur_incrustado zidivur_pagina[];
extern "C" const zidivur_incrustado zidivur_iconos[];

namespace zidivur::contexto {
namespace {

// The embedded array carries no count: an entry with a null nombre ends it, here and in icono.
std::vector<Activo> tabla_activos() {
  std::vector<Activo> v;
  for (const auto* a = zidivur_pagina; a->nombre; ++a)
    v.push_back({a->nombre, std::string_view(a->datos, a->tam)});
  // The build writes them sorted; sorting again keeps lookups right whatever the build's collation.
  std::sort(v.begin(), v.end(), [](const Activo& x, const Activo& y) { return x.ruta < y.ruta; });
  return v;
}

// An unknown name gives an empty view, not an error.
std::string_view icono(std::string_view nombre) {
  for (const auto* a = zidivur_iconos; a->nombre; ++a)
    if (nombre == a->nombre)
      return {a->datos, a->tam};
  return {};
}

// Gives a CSP source expression, whose single quotes are part of the syntax. The 32-byte digest
// takes 44 base64 characters; the length macro also counts the terminating zero, so b64 can be
// appended as a C string.
std::string hash_script(std::string_view datos) {
  unsigned char h[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(datos.data()), datos.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, h, sizeof h, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + b64 + "'";
}

// Decodes in one pass, so "%2520" gives "%20" and not a space. A '%' without two hex digits behind
// it stays as it is: "100%" and "a%2" come out unchanged.
std::string decodificar_porcentajes(std::string_view s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The bounds test must come first, since hex reads the two characters after the '%'. In "%41",
    // i = 0 and 2 < 3 holds, giving 4 * 16 + 1 = 65, 'A'.
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      r += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      r += s[i];
    }
  }
  return r;
}

// The suffix decides first; the leading bytes count only when no suffix matches.
std::string tipo_de(std::string_view ruta, std::string_view datos) {
  if (ruta.ends_with(".html")) return "text/html";
  if (ruta.ends_with(".js")) return "text/javascript";
  if (ruta.ends_with(".css")) return "text/css";
  if (ruta.ends_with(".svg")) return "image/svg+xml";
  if (datos.starts_with("wOF2")) return "application/font-woff";
  return "application/octet-stream";
}

// The shell's page operations every listed window may use.
const std::vector<std::string> operaciones_comunes = {
    "app_nombre", "app_version", "app_identificador", "eventos", "ventana_consultas",
    "ventana_cerrar", "ventana_minimizar", "ventana_alternar_maximizar", "ventana_arrastrar",
    "ventana_redimensionar_arrastrando", "ventana_esta_maximizada",
};

}  // namespace

// Accepts three numbers and an optional suffix, and the whole text must be used up. "1.4.0-beta.6"
// gives 1, 4, 0 and "beta.6"; "1.4", "1.4.0-" and "1.4.0 " fail. What follows the dash is kept
// without further checks.
Resultado<Version> leer_version(std::string_view texto) {
  Version v;
  const char* c = texto.data();
  const char* fin = c + texto.size();
  unsigned* partes[] = {&v.mayor, &v.menor, &v.parche};
  for (std::size_t i = 0; i < 3; ++i) {
    auto [p, ec] = std::from_chars(c, fin, *partes[i]);
    // c still points at the first digit here, so "0" passes and "04" fails. A number too large for
    // unsigned also ends here, through ec.
    if (ec != std::errc() || (p - c > 1 && *c == '0'))
      return fallo("versión no válida: " + std::string(texto));
    c = p;
    if (i < 2) {
      if (c == fin || *c != '.')
        return fallo("versión no válida: " + std::string(texto));
      ++c;
    }
  }
  if (c != fin) {
    if (*c != '-' || c + 1 == fin)
      return fallo("versión no válida: " + std::string(texto));
    v.previa.assign(c + 1, fin);
  }
  return v;
}

// The static vector is built on the first call, which C++ makes thread-safe, and is not changed
// afterwards, so the span stays valid.
std::span<const Activo> activos() {
  static const std::vector<Activo> t = tabla_activos();
  return t;
}

std::optional<Activo> buscar_activo(std::string_view ruta) {
  return buscar_activo(activos(), ruta);
}

std::optional<Activo> buscar_activo(std::span<const Activo> t, std::string_view ruta) {
  // Binary search: an absent path lands on the next greater entry or on the end, hence the
  // equality test below. An unsorted table would make it miss entries that exist.
  const auto it = std::lower_bound(t.begin(), t.end(), ruta, [](const Activo& a, std::string_view r) { return a.ruta < r; });
  if (it == t.end() || it->ruta != ruta)
    return std::nullopt;
  return *it;
}

Resultado<Contexto> construir() {
  // libsodium returns 1 when it was already started, so only a negative value is a failure. This
  // comes before the hashing further down.
  if (sodium_init() < 0)
    return fallo("no se pudo iniciar libsodium");
  Contexto c;
  auto version = leer_version(c.identidad.version);
  if (!version)
    return std::unexpected(version.error());
  c.version = std::move(*version);
  c.politica = {
      {"base-uri", "'self'"},
      {"connect-src", "'self' ipc: http://ipc.localhost"},
      {"default-src", "'self'"},
      {"font-src", "'self' data:"},
      {"form-action", "'none'"},
      {"frame-src", "'none'"},
      {"img-src", "'self' data: blob: https: http://steamcache.localhost steamcache: http://imagenes.localhost imagenes:"},
      {"media-src", "'self' data: blob: http://clips.localhost clips:"},
      {"object-src", "'none'"},
      {"script-src", "'self'"},
      {"style-src", "'self' 'unsafe-inline'"},
  };
  for (const auto& a : activos())
    if (a.ruta.ends_with(".js"))
      c.hashes_scripts.push_back(hash_script(a.datos));
  std::sort(c.hashes_scripts.begin(), c.hashes_scripts.end());
  auto principal = operaciones_comunes;
  for (const char* op : {"ventana_esta_pantalla_completa", "ventana_pantalla_completa", "ventana_enfocar",
                         "ventana_mostrar", "ventana_desminimizar"})
    principal.emplace_back(op);
  // The main window gets the common operations plus the five added above; the chat windows get the
  // common ones alone.
  c.permisos = {
      {{"chat-teamspeak", "chats-barra", "chats-fondo", "opciones-chat"}, operaciones_comunes},
      {{"main"}, principal},
  };
  c.actualizador = ajustes_actualizador();
  c.icono_png = icono("32x32.png");
  c.icono_grande = icono("128x128.png");
  return c;
}

Actualizador ajustes_actualizador() {
  Actualizador a;
  // The two parts are joined without adding a slash: the path brings its own, so the base should
  // not end in one.
  for (const auto& [base, ruta] : {std::pair<std::string_view, std::string_view>{ZIDIVUR_SITIO_WEB, "/descargas/latest.json"},
                                   {ZIDIVUR_REPOSITORIO_VERSIONES, "/releases/latest/download/latest.json"}}) {
    auto& e = a.endpoints.emplace_back(base);
    e += ruta;
  }
  a.clave_publica = ZIDIVUR_CLAVE_ACTUALIZACIONES;
  return a;
}

std::string politica_para_pagina(const Contexto& c) {
  std::string r;
  // Directives are joined as "base-uri 'self'; connect-src …". The hashes follow the sources of
  // script-src, as in "script-src 'self' 'sha256-…'"; without that directive they would not appear
  // at all.
  for (const auto& [directiva, fuentes] : c.politica) {
    if (!r.empty())
      r += "; ";
    r += directiva + " " + fuentes;
    if (directiva == "script-src")
      for (const auto& h : c.hashes_scripts)
        r += " " + h;
  }
  return r;
}

PaginaServida servir(const Contexto& c, std::string_view ruta_pedida) {
  return servir(c, activos(), ruta_pedida);
}

// Decoding comes before trimming, so a final "%2F" is dropped like a plain slash. "/assets/"
// becomes "/assets" and is then looked up as "/assets", "/assets.html", "/assets/index.html" and
// "/index.html", in that order.
PaginaServida servir(const Contexto& c, std::span<const Activo> tabla, std::string_view ruta_pedida) {
  std::string ruta = decodificar_porcentajes(ruta_pedida);
  while (!ruta.empty() && ruta.back() == '/')
    ruta.pop_back();
  if (ruta.empty())
    ruta = "index.html";
  // Table keys start with a slash, so a path asked without one gets it here; "/" was trimmed to
  // nothing and ends up as "/index.html".
  if (ruta.front() != '/')
    ruta.insert(ruta.begin(), '/');
  std::optional<Activo> a;
  for (const auto& candidata : {ruta, ruta + ".html", ruta + "/index.html", std::string("/index.html")}) {
    if ((a = buscar_activo(tabla, candidata)))
      break;
  }
  PaginaServida p;
  if (!a)
    return p;  // no page at all: the build carried nothing
  p.ruta = std::string(a->ruta);
  // The body points into the table's data: a caller that passes its own table must keep those
  // bytes alive while it uses the answer.
  p.cuerpo = a->datos;
  p.tipo = tipo_de(a->ruta, a->datos);
  if (a->ruta.ends_with(".html"))
    p.cabeceras.emplace_back("Content-Security-Policy", politica_para_pagina(c));
  return p;
}

}  // namespace zidivur::contexto
