// The settings bundle's cloud state ("configuracion_nube.json"), the configuration lock and the play
// history's cloud cache: shell state that the cloud sign-in resets, kept down here so the cloud module can.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/json.h"
#include "nucleo/protegido.h"
#include "nucleo/resultado.h"

namespace zidivur::general {

// The record of "configuracion_nube.json". An absent base is written as null.
struct EstadoNube {
  bool pendiente = false;  // a choice between the cloud's settings and this computer's waits for the user
  std::optional<json::Valor> base_comun{};
  std::optional<json::Valor> base_sistema{};
};
ZIDIVUR_REGISTRO(EstadoNube, pendiente, base_comun, base_sistema)

std::optional<std::filesystem::path> ruta_estado_config_nube();

// Pure. The file's text to its record, strictly: not JSON, nested deeper than profundidad_estado_config_nube,
// not an object, a missing or non-boolean "pendiente", or any member given twice, is a message. Unknown
// members are ignored; a null base is absent.
inline constexpr std::size_t profundidad_estado_config_nube = 160;
Resultado<EstadoNube> interpretar_estado_config_nube(std::string_view texto);

// Any thread; blocks on the write. Writes the record as compact JSON through the atomic write; nothing
// without a data folder. The callers go on whatever happens; the answer says whether the file holds it.
bool guardar_estado_config_nube(const EstadoNube& estado);

// The configuration lock: serialises every read and rewrite of the settings bundle's cloud state. Taken
// before the play-history lock and the cloud connection lock.
[[nodiscard]] std::unique_lock<std::mutex> bloqueo_configuracion();

// The play history's cloud cache: the last cloud copy of "historial.json" that was read, and when it was
// read and last uploaded (Unix seconds, 0 = never).
struct HistorialNube {
  std::optional<json::Valor> copia{};
  std::int64_t bajado = 0;
  std::int64_t subido = 0;
  // The drive's version tag of the copy held (inner nullopt: the drive had no such file), for the upload on
  // condition; outer nullopt when not known (after this computer's own upload), so an upload reads first.
  std::optional<std::optional<std::string>> etiqueta{};
};

// The history lock over its cache, for the history's synchronisation (held over its transfers).
Resultado<Protegido<HistorialNube>::Guardia> bloqueo_historial_nube();

// Any thread; waits for a running history synchronisation. No cached copy and both times 0, so the next
// synchronisation downloads again (after a sign-in, after a settings choice).
void historial_olvidar();

}  // namespace zidivur::general
