// Dropbox: where a remote name lives in the application's folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nube/proveedores/archivos.h"
#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::nube {

// The API path of a remote name: "/ZidiVur/<nombre>", or "/ZidiVur" for an empty name.
std::string ruta_dropbox(std::string_view nombre);

// --- Texts to and from the API, without the network (fuzzed on their own).

// JSON text made fit for an HTTP header ("Dropbox-API-Arg"): every character outside printable ASCII becomes
// "\u" and four lower-case hexadecimal digits of its UTF-16 unit, a character beyond U+FFFF its two surrogate
// units so written. The rest, the JSON writer's own escapes included, stays as it is. A byte that starts no
// valid UTF-8 character counts as U+FFFD.
std::string texto_para_cabecera(std::string_view json);
// A value written compactly, keys in their order, then made fit for a header as above.
std::string json_para_cabecera(const json::Valor& valor);

// The version tag "rev" of a download's "Dropbox-API-Result" header; empty when the header is missing, is
// not JSON or has no text "rev" (the next conditional upload is then unconditional).
std::string rev_de_resultado(std::optional<std::string_view> cabecera);
// The "session_id" of an upload session's start answer; empty optional when absent or not text.
Resultado<std::optional<std::string>> leer_sesion_dropbox(std::string_view cuerpo);

// One page of a folder's listing: its files (entries tagged "file", in order), whether more follow, and the
// cursor that asks for them.
struct PaginaDropbox {
  std::vector<ArchivoRemoto> archivos;
  bool mas = false;
  std::string cursor;
};
Resultado<PaginaDropbox> leer_pagina_dropbox(std::string_view cuerpo);

// --- The drive's files (the dispatch and its rules are in archivos.h). Each blocks under the caller's lock.
Resultado<void> subir_dropbox(ConexionNube& conexion, std::string_view nombre, const http::FuenteBytes& fuente,
                              std::uint64_t tamano);
Resultado<std::optional<Descargado>> descargar_dropbox(ConexionNube& conexion, std::string_view nombre,
                                                       const http::Sumidero& sumidero);
Resultado<std::vector<ArchivoRemoto>> listar_dropbox(ConexionNube& conexion, std::string_view carpeta);
Resultado<void> borrar_dropbox(ConexionNube& conexion, std::string_view nombre);
// The tagged pair; the conditional upload is never given an empty tag (that write is unconditional).
Resultado<Etiquetado> descargar_etiquetado_dropbox(ConexionNube& conexion, std::string_view nombre);
Resultado<bool> subir_condicional_dropbox(ConexionNube& conexion, std::string_view nombre, std::string_view bytes,
                                          const std::optional<std::string>& etiqueta);

}  // namespace zidivur::nube
