// The record of "nube.json" and its text form: types, the reader and the writer, with no file or lock, so a
// fuzz target can build this file alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/resultado.h"

namespace zidivur::nube {

enum class Proveedor { google, onedrive, dropbox };

// "google", "onedrive", "dropbox": the text written in "nube.json" and answered to the page.
std::string_view nombre_de_proveedor(Proveedor p);
// "Google Drive", "OneDrive", "Dropbox": the {nombre} of messages.
std::string_view nombre_visible(Proveedor p);
// Exact identifier texts only (lower case); anything else is none.
std::optional<Proveedor> proveedor_de_nombre(std::string_view texto);

struct Token {
  Proveedor proveedor = Proveedor::onedrive;
  std::string acceso;   // secret: never in a log line, message or answer
  std::string renovar;  // secret, empty when the provider gave no refresh token
  std::uint64_t caduca = 0;  // Unix seconds
  bool operator==(const Token&) const = default;
};

struct Cuenta {
  std::string nombre;
  std::uint64_t usado = 0;
  std::uint64_t total = 0;
  bool operator==(const Cuenta&) const = default;
};

// A cloud copy whose deletion failed and is tried again: the file "<carpeta>/<archivo>".
struct Pendiente {
  std::string juego_id;
  std::string carpeta;
  std::string archivo;
  bool operator==(const Pendiente&) const = default;
};

// A new copy that a copy run recorded before uploading it and drops once the index names it: the copy file
// "<ruta>" of the game `juego_id`, whose name `nombre` the run's events carry. A run cut short (a closed
// program, a drive that failed or throttled) leaves it here to be uploaded later.
struct Subida {
  std::string juego_id;
  std::string nombre;
  std::string ruta;
  bool operator==(const Subida&) const = default;
};

struct Local {
  std::optional<Token> token;
  std::optional<Cuenta> cuenta;
  bool sincronizar = true;
  std::string equipo_id;
  std::vector<Pendiente> pendientes;
  std::vector<Subida> subidas;
  bool operator==(const Local&) const = default;
};

// Far above any real state (thousands of pending deletions), far below what would hurt to hold.
inline constexpr std::size_t tamano_maximo_local = 4u << 20;

// 8 bytes from the system's random source as 16 lower-case hex digits.
std::string nueva_identidad_equipo();

// Not connected, sync on, no pending deletions and a new identity.
Local estado_nube_inicial();

// Any thread; pure. The text of "nube.json" to its record. A missing member takes its default (a missing
// "equipo_id" a new identity); unknown members are skipped. A token, account, pending deletion or queued upload lacking a
// member, an unknown provider, a wrong JSON type, a repeated member, a text longer than
// tamano_maximo_local or nested deeper than the record fails the whole text. The message names members and
// byte positions only, never a byte of the text: the file holds the tokens and the message goes to
// standard error.
Resultado<Local> leer_local(std::string_view texto);

// Compact JSON, members in the record's order, providers by identifier.
std::string escribir_local(const Local& local);

}  // namespace zidivur::nube
