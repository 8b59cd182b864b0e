// The application's built-in configuration: identity, the page's security policy, the permission tables,
// the icons and the embedded page with its script hashes. Built once at start, read-only afterwards.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nucleo/resultado.h"

namespace zidivur::contexto {

struct Identidad {
  std::string_view nombre = "Corvalen ZidiVur";
  std::string_view identificador = "com.corvalen.zidivur";
  std::string_view version = ZIDIVUR_VERSION;
  std::string_view paquete = "corvalen-zidivur";
  std::string_view descripcion =
      "Corvalen ZidiVur: launcher para todas tus tiendas de juegos, con RozoVaz integrado";
};

struct Version {
  unsigned mayor = 0, menor = 0, parche = 0;
  std::string previa;  // "beta.6"
};

// One embedded file of the page.
struct Activo {
  std::string_view ruta;   // "/index.html", "/assets/api-BBMjZvOZ.js"
  std::string_view datos;  // lives for the whole process
};

// A grant of the shell's page operations to windows (labels as glob patterns).
struct Permiso {
  std::vector<std::string> ventanas;
  std::vector<std::string> operaciones;
};

// The self-update plugin's settings. The update check replaces the endpoints with the feeds of the
// release channel in use; the key always comes from here.
struct Actualizador {
  std::vector<std::string> endpoints;  // the maker's site first, then the release repository
  std::string_view clave_publica;      // minisign public key: base64 of the whole key file (152 characters)
  std::string_view modo_instalacion = "passive";  // read only by another platform's installer
};

struct Contexto {
  Identidad identidad;
  Actualizador actualizador;
  Version version;
  std::vector<std::pair<std::string, std::string>> politica;  // directive -> sources
  std::vector<std::string> hashes_scripts;  // "'sha256-…'" for each script, in text order
  std::vector<Permiso> permisos;
  std::string_view icono_png;      // 32 × 32, every window's default icon
  std::string_view icono_grande;   // 128 × 128, the tray
};

// Builds the context; fails only when the version does not parse.
Resultado<Contexto> construir();

// The updater's settings alone, as construir gives them, without building the rest (the update check
// reads them on every run).
Actualizador ajustes_actualizador();

Resultado<Version> leer_version(std::string_view texto);

std::span<const Activo> activos();
std::optional<Activo> buscar_activo(std::string_view ruta);
// The same over any table sorted by path.
std::optional<Activo> buscar_activo(std::span<const Activo> tabla, std::string_view ruta);

// The policy as a header value, with the page's script hashes added to script-src.
std::string politica_para_pagina(const Contexto& c);

struct PaginaServida {
  std::string ruta;  // the key finally served
  std::string tipo;
  std::vector<std::pair<std::string, std::string>> cabeceras;
  std::string_view cuerpo;
};

// Serves a request path of the page's scheme: the path as asked, then with ".html", then "/index.html"
// below it, and finally the page itself, so every path yields a file.
PaginaServida servir(const Contexto& c, std::string_view ruta);
// The same over a given table of files sorted by path instead of the embedded page.
PaginaServida servir(const Contexto& c, std::span<const Activo> tabla, std::string_view ruta);

}  // namespace zidivur::contexto
