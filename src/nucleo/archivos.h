// The data folder, the data-file read rule and the atomic write that every data file goes through.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/json.h"

namespace zidivur::archivos {

inline constexpr std::string_view identificador = "com.corvalen.zidivur";

// The home folder: $HOME, else the user database; nullopt when neither knows one.
std::optional<std::filesystem::path> carpeta_personal();
// $XDG_DATA_HOME (when absolute) or ~/.local/share, plus the application identifier. Not created here.
std::optional<std::filesystem::path> carpeta_datos();
// The same under $XDG_CONFIG_HOME or ~/.config; holds only the window state.
std::optional<std::filesystem::path> carpeta_configuracion();
// The data folder, created 0700 when missing; nullopt when it cannot be resolved or created.
std::optional<std::filesystem::path> carpeta_datos_creada();
// A file directly in the data folder.
std::optional<std::filesystem::path> ruta_datos(std::string_view nombre);

enum class Permisos {
  normales,  // 0666 before the umask
  privados,  // 0600: the file holds secrets (tokens, keys)
};

// Any thread; blocks (fsync, up to 300 ms of retries). Creates missing parent folders (the data folder
// itself 0700), writes a temporary file beside the target, flushes it and renames it over the target.
// False leaves the target as it was and no temporary file behind.
bool escribir_atomico(const std::filesystem::path& destino, std::string_view bytes,
                      Permisos permisos = Permisos::normales);

// The whole file as one JSON value (member order kept), in one attempt; nullopt for any failure.
std::optional<json::Valor> leer_objeto_json(const std::filesystem::path& ruta);

// The read rule's first half: the file's text, or nullopt when it is missing or could not be read after
// four attempts 150 ms apart (the file is then left alone). Invalid UTF-8 counts as a failed read.
std::optional<std::string> leer_texto_con_reintentos(const std::filesystem::path& ruta);

// Moves a damaged file aside and says so on standard error: "[datos] <ruta> dañado: <motivo>".
// The default quarantine name appends ".dañado" to the whole name.
void apartar_danado(const std::filesystem::path& ruta, std::string_view motivo,
                    std::optional<std::filesystem::path> apartado = std::nullopt);

// The read rule for a record: defaults when missing or unreadable; defaults and quarantine when damaged.
template <class T>
T leer_registro(const std::filesystem::path& ruta, T defecto = T{},
                std::optional<std::filesystem::path> apartado = std::nullopt) {
  auto texto = leer_texto_con_reintentos(ruta);
  if (!texto)
    return defecto;
  auto registro = json::leer_registro<T>(*texto);
  if (!registro) {
    apartar_danado(ruta, registro.error(), std::move(apartado));
    return defecto;
  }
  return std::move(*registro);
}

}  // namespace zidivur::archivos
