// The index on the drive: its download with the version tag and its conditional upload, over each provider's
// tagged pair.
#include "nube/proveedores/indice.h"

#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::nube {

Resultado<IndiceDescargado> descargar_indice_nube(ConexionNube& conexion) {
  auto bajado = descargar_con_etiqueta(conexion, nombre_indice);
  if (!bajado)
    return std::unexpected(std::move(bajado.error()));
  // Taken before the content is judged: a damaged file still tells the provider's time.
  if (const auto desfase = desfase_de_cabeceras(bajado->cabeceras, reloj::unix_segundos()))
    conexion.desfase = *desfase;
  if (!bajado->etiqueta)
    return IndiceDescargado{indice_nuevo(), std::nullopt};
  auto indice = interpretar_indice(bajado->contenido);
  if (!indice)
    return fallo(texto::rellenar_plantilla(
        tr("El archivo {archivo} de tu nube está dañado: no se ha subido nada para no perder lo que apunta. Bórralo de la carpeta de ZidiVur en tu nube y se creará de nuevo."),
        {{"archivo", std::string(nombre_indice)}}));
  return IndiceDescargado{std::move(*indice), std::move(bajado->etiqueta)};
}

Resultado<Indice> leer_indice_nube(ConexionNube& conexion) {
  auto descargado = descargar_indice_nube(conexion);
  if (!descargado)
    return std::unexpected(std::move(descargado.error()));
  return std::move(descargado->indice);
}

Resultado<bool> subir_indice_nube(ConexionNube& conexion, std::string_view bytes,
                                  const std::optional<std::string>& etiqueta) {
  // What no computer could read back must not replace what they can.
  if (bytes.size() > tamano_maximo_indice)
    return fallo(texto::rellenar_plantilla(tr("El índice de tu nube pasaría de {mib} MiB: no se ha subido, porque ningún equipo podría volver a leerlo."),
                                           {{"mib", std::to_string(tamano_maximo_indice >> 20)}}));
  return subir_con_etiqueta(conexion, nombre_indice, bytes, etiqueta);
}

}  // namespace zidivur::nube
