// The full copy file's two commands: the settings bundle and the play history saved to one JSON file the user
// carries, and such a file applied here.
#include "app/configuracion.h"

#include <ctime>
#include <system_error>

#include "app/sincronizar.h"
#include "nucleo/ajenos.h"
#include "nucleo/archivos.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "plataforma/dialogos.h"

namespace zidivur::app {
namespace {
namespace fs = std::filesystem;

constexpr std::string_view tipo_copia = "copia_zidivur";

std::vector<plataforma::FiltroArchivos> filtro_json() {
  return {{std::string(tr("JSON")), {"json"}}};
}

// "Copia de ZidiVur 2026-12-18.json", in the user's language and local date.
std::string nombre_propuesto() {
  const std::time_t ahora = static_cast<std::time_t>(reloj::unix_segundos());
  std::tm tm{};
  char fecha[32] = "";
  if (localtime_r(&ahora, &tm))
    std::strftime(fecha, sizeof fecha, "%Y-%m-%d", &tm);
  return std::string(tr("Copia de ZidiVur")) + " " + fecha + ".json";
}

// A copy file larger than the import takes is not one of ours: said as such, not as a failed read.
bool demasiado_grande(const fs::path& ruta) {
  std::error_code ec;
  const auto tamano = fs::file_size(ruta, ec);
  return !ec && tamano > limite_copia;
}

}  // namespace

Resultado<std::optional<std::string>> configuracion_exportar() {
  plataforma::PeticionDialogo peticion;
  peticion.titulo = std::string(tr("Guardar la copia de ZidiVur"));
  peticion.filtros = filtro_json();
  peticion.guardar = true;
  peticion.nombre_propuesto = nombre_propuesto();
  auto elegida = plataforma::elegir_ruta(peticion);
  if (!elegida)
    return std::unexpected(elegida.error());
  if (!*elegida)
    return std::optional<std::string>{};
  const fs::path destino = **elegida;

  const auto reunido = configuracion_reunir();
  json::Valor copia = envolver_configuracion(reunido ? reunido->paquete : json::Valor());
  const auto historial = historial_reunir();
  json::Valor jugado;
  if (historial && historial->is_object())
    if (const auto a = historial->find("archivos"); a != historial->end())
      jugado = *a;
  copia["historial"] = std::move(jugado);
  copia["tipo"] = tipo_copia;
  if (!archivos::escribir_atomico(destino, json::compacto(copia)))
    return fallo(std::string(tr("No se pudo guardar la copia de ZidiVur")));
  return std::optional<std::string>(texto::reparar_utf8(destino.string()));
}

Resultado<std::optional<ConfiguracionAplicada>> configuracion_importar() {
  plataforma::PeticionDialogo peticion;
  peticion.titulo = std::string(tr("Elige la copia de ZidiVur"));
  peticion.filtros = filtro_json();
  auto elegida = plataforma::elegir_ruta(peticion);
  if (!elegida)
    return std::unexpected(elegida.error());
  if (!*elegida)
    return std::optional<ConfiguracionAplicada>{};
  // One byte over the limit is read, so that the copy's reader refuses it by its size.
  const auto texto = ajenos::leer_bytes(**elegida, limite_copia + 1);
  if (!texto)
    return fallo(std::string(demasiado_grande(**elegida) ? tr("Ese archivo no es una copia de ZidiVur")
                                                         : tr("No se pudo leer el archivo")));
  auto copia = leer_copia_zidivur(*texto);
  if (!copia)
    return std::unexpected(copia.error());
  auto aplicada = configuracion_aplicar(*copia);
  if (!aplicada)
    return std::unexpected(aplicada.error());
  return std::optional<ConfiguracionAplicada>(std::move(*aplicada));
}

}  // namespace zidivur::app
