// OneDrive (Microsoft Graph): where a remote name lives in the application's folder.
#pragma once

#include <string>
#include <string_view>

#include "nube/proveedores/archivos.h"

namespace zidivur::nube {

// The item path that follows "/v1.0/me/drive/special/approot:/": ruta_en_carpeta with each segment
// percent-encoded byte by byte (letters, digits and "()-._~" stay; upper-case hex). Empty segments stay.
std::string ruta_onedrive(std::string_view nombre);

// --- The drive's files (the dispatch and its rules are in archivos.h). Each blocks under the caller's lock.
Resultado<void> subir_onedrive(ConexionNube& conexion, std::string_view nombre, const http::FuenteBytes& fuente,
                               std::uint64_t tamano);
Resultado<std::optional<Descargado>> descargar_onedrive(ConexionNube& conexion, std::string_view nombre,
                                                        const http::Sumidero& sumidero);
Resultado<std::vector<ArchivoRemoto>> listar_onedrive(ConexionNube& conexion, std::string_view carpeta);
Resultado<void> borrar_onedrive(ConexionNube& conexion, std::string_view nombre);
// The tagged pair; the conditional upload is never given an empty tag (that write is unconditional).
Resultado<Etiquetado> descargar_etiquetado_onedrive(ConexionNube& conexion, std::string_view nombre);
Resultado<bool> subir_condicional_onedrive(ConexionNube& conexion, std::string_view nombre, std::string_view bytes,
                                           const std::optional<std::string>& etiqueta);

}  // namespace zidivur::nube
