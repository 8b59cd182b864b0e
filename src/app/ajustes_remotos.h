// The maker's remote settings: sole owner of ajustes_remotos.json and of the process-wide copy that every
// thread reads service addresses, sending switches and the page's notice from.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "nucleo/json.h"

namespace zidivur::app {

// The names under "direcciones" that this version asks for, and who asks.
namespace servicio_remoto {
inline constexpr std::string_view contribuciones = "contribuciones";  // the contribution server's descriptor
inline constexpr std::string_view bd = "bd";                          // manifest and file of the public database
inline constexpr std::string_view descargas = "descargas";            // base of the update downloads
}  // namespace servicio_remoto

// The file's name in the data folder.
inline constexpr std::string_view archivo_ajustes_remotos = "ajustes_remotos.json";

// GUI thread, once, from the setup step; blocks on one file read. The settings of the last run become the
// ones in force: the document in `archivo` when it holds a JSON object, otherwise none at all.
void cargar_ajustes_remotos(const std::filesystem::path& archivo);

// Body of the thread "ajustes_remotos"; never returns. Fetches the document 10 s after start and then every
// 6 hours; each answer from the backend replaces both `archivo` and the copy in memory, and any failure
// keeps both as they were until the next attempt. Sleeps through reloj::dormir.
void ajustes_remotos_bucle(std::filesystem::path archivo);

// Any thread; never blocks on the network. A copy of the value reached from the document's root by following
// `ruta`, one object member per name; nothing when there is no document, a step meets a value that is not an
// object, or a member is missing. A member holding null gives null, not nothing. An empty path gives the root.
std::optional<json::Valor> leer_config_remota(std::span<const std::string_view> ruta);
inline std::optional<json::Valor> leer_config_remota(std::initializer_list<std::string_view> ruta) {
  return leer_config_remota(std::span<const std::string_view>(ruta.begin(), ruta.size()));
}

// Any thread. The base address that the settings give for a service (see servicio_remoto), always ending
// in "/"; nothing when they give none or give one that is not a plain https address, and the caller then
// uses its built-in address.
std::optional<std::string> direccion_remota(std::string_view nombre);

}  // namespace zidivur::app
