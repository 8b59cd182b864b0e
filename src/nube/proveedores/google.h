// Google Drive: ids instead of paths. Everything lives below the folder "Corvalen ZidiVur" at the root of the
// drive; folder paths are resolved segment by segment (cached in the connection) and folders that two
// computers created at once are merged into the oldest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nube/conexion.h"
#include "nube/proveedores/respuestas.h"
#include "nucleo/resultado.h"

#include "nube/proveedores/archivos.h"

namespace zidivur::nube {

inline constexpr std::string_view carpeta_aplicacion_drive = "Corvalen ZidiVur";
inline constexpr std::string_view tipo_carpeta_drive = "application/vnd.google-apps.folder";
// The tagged download holds the file whole: it is for small shared files, and refuses anything larger.
inline constexpr std::uint64_t limite_etiquetado_drive = 16u << 20;

// Every function blocks, runs under the caller's connection lock and never retries. An empty optional is
// "absent".

// The id of a folder path relative to the application folder (empty: the folder itself), creating what is
// missing when asked. Resolved folders are cached in carpetas_drive.
Resultado<std::optional<std::string>> carpeta_drive(ConexionNube& conexion, std::string_view ruta, bool crear);

// The oldest child of `padre` with this name (only folders when asked). Repeated folders are merged into the
// oldest; a failed merge is written to standard error and the search goes on.
Resultado<std::optional<std::string>> buscar_en_carpeta_drive(ConexionNube& conexion, std::string_view nombre,
                                                              std::string_view padre, bool solo_carpetas);

// Moves what `repetida` holds into `conservada`: a child missing there moves, a folder present in both is
// merged in turn, a file present in both stays behind. Cache entries pointing to `repetida` are dropped.
Resultado<void> juntar_carpetas_drive(ConexionNube& conexion, std::string_view conservada,
                                      std::string_view repetida);

// The children of a folder, oldest first (at most the oldest 1000).
Resultado<std::vector<EntradaDrive>> listar_carpeta_drive(ConexionNube& conexion, std::string_view carpeta);

// The file id of a remote name (the oldest file of that name in its folder); nothing is created.
Resultado<std::optional<std::string>> buscar_archivo_drive(ConexionNube& conexion, std::string_view nombre);

// A file's "version", the tag its index edits compare.
Resultado<std::optional<std::string>> version_drive(ConexionNube& conexion, std::string_view id);

// --- The drive's files (the dispatch and its rules are in archivos.h). Each blocks under the caller's lock.
Resultado<void> subir_google(ConexionNube& conexion, std::string_view nombre, const http::FuenteBytes& fuente,
                             std::uint64_t tamano);
Resultado<std::optional<Descargado>> descargar_google(ConexionNube& conexion, std::string_view nombre,
                                                      const http::Sumidero& sumidero);
Resultado<std::vector<ArchivoRemoto>> listar_google(ConexionNube& conexion, std::string_view carpeta);
Resultado<void> borrar_google(ConexionNube& conexion, std::string_view nombre);
// The tagged pair; the conditional upload is never given an empty tag (that write is unconditional).
Resultado<Etiquetado> descargar_etiquetado_google(ConexionNube& conexion, std::string_view nombre);
Resultado<bool> subir_condicional_google(ConexionNube& conexion, std::string_view nombre, std::string_view bytes,
                                         const std::optional<std::string>& etiqueta);

}  // namespace zidivur::nube
