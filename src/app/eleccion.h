// The user's choice about settings found in the cloud drive, and the recovery that brings the cloud's
// settings and play history here in one step. Each runs under the configuration lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/configuracion.h"
#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::app {

// The describing cloud file's origin, for the page's question.
struct ConfiguracionPendiente {
  std::string equipo;
  std::string sistema;
  std::uint64_t fecha = 0;
  bool mismo_sistema = false;
};
void to_json(json::Valor& j, const ConfiguracionPendiente& c);

// Limits on a cloud settings file's text: bigger or deeper than this, it is taken as damaged.
inline constexpr std::size_t limite_configuracion_nube = 16u << 20;
inline constexpr std::size_t profundidad_configuracion_nube = 128;

// Pure. The bytes of a cloud settings or play-history file as one JSON value; the parser's reason (not for
// the user) when they are too big, nest too deep or are not JSON.
Resultado<json::Valor> interpretar_configuracion_nube(std::string_view bytes);

// A cloud settings file parsed; nothing when absent; the transfer's text, or the translated "La configuración
// guardada en tu nube está dañada" when it is not JSON.
Resultado<std::optional<json::Valor>> configuracion_bajar(std::string_view nombre);

// Pure. (remote common half, remote system half).
std::pair<std::optional<json::Valor>, std::optional<json::Valor>> mitades_de_la_nube(
    const std::optional<json::Valor>& comun, const std::optional<json::Valor>& sistema);

// Pure. A bundle ready for configuracion_aplicar from two halves (null: none).
json::Valor configuracion_juntar(const json::Valor& comun, const json::Valor& sistema);

// The caller holds bloqueo_configuracion. "traer", "subir" or "horas".
Resultado<std::optional<ConfiguracionAplicada>> configuracion_aplicar_opcion(std::string_view opcion);

// Bodies of the three commands (blocking pool; each takes the configuration lock).
Resultado<std::optional<ConfiguracionPendiente>> configuracion_pendiente();
Resultado<std::optional<ConfiguracionAplicada>> configuracion_elegir(std::string_view opcion);
Resultado<std::optional<ConfiguracionAplicada>> configuracion_recuperar();

// Registers the three commands' bodies in the command table.
void registrar_comandos_de_eleccion();

}  // namespace zidivur::app
