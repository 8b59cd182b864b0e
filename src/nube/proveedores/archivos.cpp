/*
 * Sends each remote file operation to the implementation of the provider recorded in the
 * connection. The connection travels by reference, so a token renewed during a request is there
 * for the caller's next one, and the provider's result or error comes back unchanged. Nothing is
 * stored here between calls. Only the conditional upload decides something itself: it turns an
 * empty tag into a plain upload before choosing a provider.
 */
#include "nube/proveedores/archivos.h"

#include "nube/proveedores/dropbox.h"
#include "nube/proveedores/google.h"
#include "nube/proveedores/onedrive.h"

namespace zidivur::nube {

Resultado<void> subir_archivo_nube(ConexionNube& conexion, std::string_view nombre, const http::FuenteBytes& fuente,
                                   std::uint64_t tamano) {
  switch (conexion.proveedor) {
    case Proveedor::onedrive: return subir_onedrive(conexion, nombre, fuente, tamano);
    case Proveedor::dropbox: return subir_dropbox(conexion, nombre, fuente, tamano);
    case Proveedor::google: return subir_google(conexion, nombre, fuente, tamano);
  }
  // Reached only when the field holds a value outside the enumerators. The switch has no default,
  // so a compiler that checks enum switches can point out a newly added provider.
  return std::unexpected(std::string("proveedor desconocido"));
}

Resultado<std::optional<Descargado>> descargar_archivo_nube(ConexionNube& conexion, std::string_view nombre,
                                                           const http::Sumidero& sumidero) {
  switch (conexion.proveedor) {
    case Proveedor::onedrive: return descargar_onedrive(conexion, nombre, sumidero);
    case Proveedor::dropbox: return descargar_dropbox(conexion, nombre, sumidero);
    case Proveedor::google: return descargar_google(conexion, nombre, sumidero);
  }
  return std::unexpected(std::string("proveedor desconocido"));
}

Resultado<std::vector<ArchivoRemoto>> listar_archivos_nube(ConexionNube& conexion, std::string_view carpeta) {
  switch (conexion.proveedor) {
    case Proveedor::onedrive: return listar_onedrive(conexion, carpeta);
    case Proveedor::dropbox: return listar_dropbox(conexion, carpeta);
    case Proveedor::google: return listar_google(conexion, carpeta);
  }
  return std::unexpected(std::string("proveedor desconocido"));
}

Resultado<void> borrar_archivo_nube(ConexionNube& conexion, std::string_view nombre) {
  switch (conexion.proveedor) {
    case Proveedor::onedrive: return borrar_onedrive(conexion, nombre);
    case Proveedor::dropbox: return borrar_dropbox(conexion, nombre);
    case Proveedor::google: return borrar_google(conexion, nombre);
  }
  return std::unexpected(std::string("proveedor desconocido"));
}

// The tag is meaningful only to the provider that issued it; pass it back unaltered to
// subir_con_etiqueta on a connection to the same drive.
Resultado<Etiquetado> descargar_con_etiqueta(ConexionNube& conexion, std::string_view nombre) {
  switch (conexion.proveedor) {
    case Proveedor::onedrive: return descargar_etiquetado_onedrive(conexion, nombre);
    case Proveedor::dropbox: return descargar_etiquetado_dropbox(conexion, nombre);
    case Proveedor::google: return descargar_etiquetado_google(conexion, nombre);
  }
  return std::unexpected(std::string("proveedor desconocido"));
}

// No tag and an empty tag are different cases: no tag goes on to the provider and means the file
// is expected not to exist. If another computer replaces the file after tag "v1" was read, an
// upload with "v1" answers false, and the caller needs a fresh download before trying again.
Resultado<bool> subir_con_etiqueta(ConexionNube& conexion, std::string_view nombre, std::string_view bytes,
                                   const std::optional<std::string>& etiqueta) {
  // An empty tag (a Dropbox download whose version could not be read) cannot be a condition: the file is
  // written as any other, replacing what is there.
  if (etiqueta && etiqueta->empty()) {
    // This path answers true or fails, never false, so a write by another computer is overwritten
    // without the caller learning of it.
    if (auto r = subir_archivo_nube(conexion, nombre, http::fuente_de_memoria(bytes), bytes.size()); !r)
      return std::unexpected(std::move(r.error()));
    return true;
  }
  switch (conexion.proveedor) {
    case Proveedor::onedrive: return subir_condicional_onedrive(conexion, nombre, bytes, etiqueta);
    case Proveedor::dropbox: return subir_condicional_dropbox(conexion, nombre, bytes, etiqueta);
    case Proveedor::google: return subir_condicional_google(conexion, nombre, bytes, etiqueta);
  }
  return std::unexpected(std::string("proveedor desconocido"));
}

}  // namespace zidivur::nube
