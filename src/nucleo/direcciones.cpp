/*
 * Holds the table of base addresses and answers which one is in force for a service. The
 * environment is consulted on each call, so nothing is cached and a variable set later takes
 * effect at the next call. The list of hosts for update redirects is built on top of that: it
 * starts from the address in force for the release page and adds the hosts fixed at build time.
 */
#include "nucleo/direcciones.h"

#include <algorithm>
#include <cstdlib>

namespace zidivur::direcciones {
namespace {

// The maker's own services have no public address yet: they stay unreachable until set.
constexpr Definicion tabla[] = {
    {Servicio::tienda_steam, "ZIDIVUR_DIR_TIENDA_STEAM", "https://store.steampowered.com"},
    {Servicio::api_steam, "ZIDIVUR_DIR_API_STEAM", "https://api.steampowered.com"},
    {Servicio::activos_steam, "ZIDIVUR_DIR_ACTIVOS_STEAM", "https://shared.akamai.steamstatic.com"},
    {Servicio::aplicaciones_steam, "ZIDIVUR_DIR_APLICACIONES_STEAM", "https://cdn.akamai.steamstatic.com"},
    {Servicio::contenido_epic, "ZIDIVUR_DIR_CONTENIDO_EPIC", "https://store-content.ak.epicgames.com"},
    {Servicio::imagenes_epic, "ZIDIVUR_DIR_IMAGENES_EPIC", "https://cdn1.epicgames.com"},
    {Servicio::api_github, "ZIDIVUR_DIR_API_GITHUB", "https://api.github.com"},
    {Servicio::graph_microsoft, "ZIDIVUR_DIR_GRAPH_MICROSOFT", "https://graph.microsoft.com"},
    {Servicio::login_microsoft, "ZIDIVUR_DIR_LOGIN_MICROSOFT", "https://login.microsoftonline.com"},
    {Servicio::api_dropbox, "ZIDIVUR_DIR_API_DROPBOX", "https://api.dropboxapi.com"},
    {Servicio::contenido_dropbox, "ZIDIVUR_DIR_CONTENIDO_DROPBOX", "https://content.dropboxapi.com"},
    {Servicio::web_dropbox, "ZIDIVUR_DIR_WEB_DROPBOX", "https://www.dropbox.com"},
    {Servicio::oauth_google, "ZIDIVUR_DIR_OAUTH_GOOGLE", "https://oauth2.googleapis.com"},
    {Servicio::cuentas_google, "ZIDIVUR_DIR_CUENTAS_GOOGLE", "https://accounts.google.com"},
    {Servicio::api_google, "ZIDIVUR_DIR_API_GOOGLE", "https://www.googleapis.com"},
    {Servicio::velocidad_cloudflare, "ZIDIVUR_DIR_VELOCIDAD", "https://speed.cloudflare.com"},
    {Servicio::configuracion_gog, "ZIDIVUR_DIR_CONFIGURACION_GOG", "https://remote-config.gog.com"},
    {Servicio::backend, "ZIDIVUR_DIR_BACKEND", "https://backend.zidivur.invalid/rest/v1"},
    {Servicio::descargas, "ZIDIVUR_DIR_DESCARGAS", "https://descargas.zidivur.invalid"},
    {Servicio::versiones, "ZIDIVUR_DIR_VERSIONES", ZIDIVUR_REPOSITORIO_VERSIONES},
    {Servicio::repositorio, "ZIDIVUR_DIR_REPOSITORIO", "https://raw.codigo.zidivur.invalid/corvalen/zidivur/main"},
    {Servicio::web, "ZIDIVUR_DIR_WEB", "https://zidivur.invalid"},
    {Servicio::donar, "ZIDIVUR_DIR_DONAR", "https://zidivur.invalid/donar"},
    {Servicio::patrocinio, "ZIDIVUR_DIR_PATROCINIO", "https://patrocinio.zidivur.invalid/corvalen"},
    {Servicio::comunidad, "ZIDIVUR_DIR_COMUNIDAD", "https://comunidad.zidivur.invalid/invitacion"},
    {Servicio::web_discord, "ZIDIVUR_DIR_WEB_DISCORD", "https://discord.com"},
    {Servicio::comunidad_steam, "ZIDIVUR_DIR_COMUNIDAD_STEAM", "https://steamcommunity.com"},
};

}  // namespace

// A linear search of the table; a service without an entry gives an empty string.
std::string direccion(Servicio s) {
  for (const auto& d : tabla) {
    if (d.servicio != s)
      continue;
    // The name is copied into a string because getenv needs a terminated text, which a string_view
    // does not promise. A variable set to nothing counts as not set.
    if (const char* v = std::getenv(std::string(d.variable).c_str()); v && *v) {
      std::string r(v);
      // Callers can then append a path that begins with "/": a value ending in "//" loses both
      // slashes, as the defaults have none.
      while (!r.empty() && r.back() == '/')
        r.pop_back();
      return r;
    }
    return std::string(d.por_defecto);
  }
  return {};
}

// A view of the static table, valid for the whole run. It shows the built-in defaults, not the
// values that variables put in their place.
std::span<const Definicion> todas() {
  return {tabla, std::size(tabla)};
}

std::string_view nombre_repositorio_versiones() {
  return ZIDIVUR_NOMBRE_REPOSITORIO_VERSIONES;
}

std::vector<std::string> anfitriones_versiones() {
  std::vector<std::string> r;
  // Skips empty names and repeats, so the result keeps the order in which hosts were first seen.
  const auto agregar = [&r](std::string a) {
    if (!a.empty() && std::find(r.begin(), r.end(), a) == r.end())
      r.push_back(std::move(a));
  };
  // The page's host, from the address in force (between "https://" and the next "/").
  const auto pagina = direccion(Servicio::versiones);
  // An address with another scheme, such as a plain http test server, adds no host here; the
  // build's list is still added.
  if (pagina.starts_with("https://")) {
    const auto resto = std::string_view(pagina).substr(8);
    agregar(std::string(resto.substr(0, resto.find('/'))));
  }
  std::string_view lista = ZIDIVUR_ANFITRIONES_VERSIONES;
  while (!lista.empty()) {
    const auto coma = lista.find(',');
    // Without a comma the whole remainder is the last name. "a,,b" gives "a" and "b", the empty
    // piece being dropped by agregar.
    agregar(std::string(lista.substr(0, coma)));
    lista = coma == std::string_view::npos ? std::string_view{} : lista.substr(coma + 1);
  }
  return r;
}

}  // namespace zidivur::direcciones
