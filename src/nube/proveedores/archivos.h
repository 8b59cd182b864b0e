// Files on the connected cloud drive, in remote names (relative paths inside the application's area, "/"
// between segments): whole-file upload and download, a folder's listing, deletion, and the tagged download
// and conditional upload that small shared files (the sync index, the settings bundle) change by.
//
// Every function blocks on the caller's thread, runs under the caller's `bloqueo_nube` for the whole call
// (any request may renew the token) and never retries; the retry on a rejected token is the caller's
// (`con_reintento_por_rechazo`). Failures are Spanish messages for the user, already translated.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nube/conexion.h"
#include "nucleo/http.h"
#include "nucleo/resultado.h"

namespace zidivur::nube {

// --- Whole files.

// Above these sizes an upload goes through the provider's session; a session's chunks are at most these.
inline constexpr std::uint64_t simple_onedrive = 4'194'304;
inline constexpr std::uint64_t tramo_onedrive = 10'485'760;
inline constexpr std::uint64_t simple_dropbox = 146'800'640;
inline constexpr std::uint64_t tramo_dropbox = 67'108'864;
// Google Drive replaces an existing file of at most this size with one media request.
inline constexpr std::uint64_t simple_google = 5'242'880;

// Writes `tamano` bytes of `fuente` (from its offset 0) under the remote name, replacing any file of that name.
// The bytes are streamed, never held whole; a session's chunks are views of the same source.
Resultado<void> subir_archivo_nube(ConexionNube& conexion, std::string_view nombre, const http::FuenteBytes& fuente,
                                   std::uint64_t tamano);

// A download that found its file: the body went to the sink; the answer's headers ("Date" above all) stay.
struct Descargado {
  http::Cabeceras cabeceras;
};
// Streams the file's content to `sumidero` (which sees nothing unless the file is there). Empty optional: the
// drive has no such file (404 or 409), not a failure. A sink that returns false ends the download as failed.
Resultado<std::optional<Descargado>> descargar_archivo_nube(ConexionNube& conexion, std::string_view nombre,
                                                           const http::Sumidero& sumidero);

// --- Folders.

// One file of a listing: its name inside the folder and its size (0 when the provider gives none usable).
struct ArchivoRemoto {
  std::string nombre;
  std::uint64_t tamano = 0;
  bool operator==(const ArchivoRemoto&) const = default;
};

// The files (never sub-folders) of a remote folder, in the provider's order; a folder that does not exist
// is an empty list.
Resultado<std::vector<ArchivoRemoto>> listar_archivos_nube(ConexionNube& conexion, std::string_view carpeta);

// Deletes a remote file; one that does not exist counts as deleted.
Resultado<void> borrar_archivo_nube(ConexionNube& conexion, std::string_view nombre);

// --- Tagged files: download with the provider's version tag, upload on condition that it did not change.

// What a tagged download found. `etiqueta` empty optional: the drive holds no such file (and `contenido` is
// empty); an empty text (Dropbox without a usable "Dropbox-API-Result"): the next upload is unconditional.
struct Etiquetado {
  std::string contenido;
  std::optional<std::string> etiqueta;
  // The content answer's headers (its "Date" sets the connection's clock offset); empty when no content came.
  http::Cabeceras cabeceras;
};
// The file is held whole in memory, so only small shared files go this way: a larger one fails with
// `error_demasiado_grande`.
inline constexpr std::uint64_t limite_etiquetado = 16u << 20;
std::string error_demasiado_grande(std::string_view proveedor, std::string_view archivo);
Resultado<Etiquetado> descargar_con_etiqueta(ConexionNube& conexion, std::string_view nombre);

// True: written. False: changed meanwhile (another computer wrote it since `etiqueta` was read, or created it
// when none was expected). A present but empty tag writes unconditionally. On Google Drive the version check
// and the write are two requests: a write by another computer between them goes undetected.
Resultado<bool> subir_con_etiqueta(ConexionNube& conexion, std::string_view nombre, std::string_view bytes,
                                   const std::optional<std::string>& etiqueta);

}  // namespace zidivur::nube
