// Every outside service's base address, defined once. Each can be pointed elsewhere by an environment
// variable (tests point them at a server on 127.0.0.1).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zidivur::direcciones {

enum class Servicio {
  tienda_steam,          // Steam store pages and its app-details API
  api_steam,             // Steam Web API
  activos_steam,         // Steam's store-asset servers (library covers named by app info)
  aplicaciones_steam,    // Steam's application CDN (covers by app id)
  contenido_epic,        // Epic store content API
  imagenes_epic,         // Epic's image CDN (catalogue covers, sized by query parameters)
  api_github,            // code host releases API
  graph_microsoft,       // OneDrive (Microsoft Graph; paths begin with their version, "/v1.0/...")
  login_microsoft,       // Microsoft identity platform: OneDrive sign-in and tokens
  api_dropbox,           // Dropbox API calls
  contenido_dropbox,     // Dropbox file transfers
  web_dropbox,           // Dropbox's web site: the sign-in page
  oauth_google,          // Google sign-in tokens
  cuentas_google,        // Google accounts: the sign-in page
  api_google,            // Google Drive
  velocidad_cloudflare,  // network speed test
  configuracion_gog,     // GOG remote configuration (cloud-save locations)
  backend,               // the maker's hosted REST backend
  descargas,             // the maker's download site: update feed and public database
  versiones,             // the page of the maker's release repository on the code host (update feeds)
  repositorio,           // raw files of the main branch of the maker's public code repository
  web,                   // the maker's web site (links the page may open)
  donar,                 // its donations page
  patrocinio,            // its sponsorship page on the code host
  comunidad,             // the invitation to its community chat server
  web_discord,           // Discord's web application (the chat service, under "/app")
  comunidad_steam,       // Steam's community site (its web chat, under "/chat")
};

struct Definicion {
  Servicio servicio;
  std::string_view variable;     // environment variable that replaces the address
  std::string_view por_defecto;  // without a trailing slash
};

// Any thread. The base address in force (the variable's value when set and not empty).
std::string direccion(Servicio s);

// The whole table, for tests and diagnostics.
std::span<const Definicion> todas();

// "owner/name" of the release repository, as the code host's releases interface addresses it (a build
// setting, like the repository's page).
std::string_view nombre_repositorio_versiones();

// The hosts that the update requests may be redirected to, https only: the release page's host at run time
// and the build's list (the release page's host and the host serving its attached files).
std::vector<std::string> anfitriones_versiones();

}  // namespace zidivur::direcciones
