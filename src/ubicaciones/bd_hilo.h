// The thread "bd_publica" and the blocking steps of the commands that refresh the public database: each
// refresh that installs a new file is followed by loading its rules, which vets their templates against
// this host's save places.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "bd_publica/descarga.h"
#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::ubicaciones {

// Body of the thread "bd_publica"; never returns. Loads the rules once, then every 60 s (while no game and
// no lab run) refreshes, forced until a source has answered once, and reloads the rules after a new file.
void hilo_bd_publica(std::optional<std::filesystem::path> datos, bd_publica::VecinosBd v);
// One tick of that loop; `forzar` is cleared once a source answers.
void paso_bd_publica(const std::filesystem::path& datos, const bd_publica::VecinosBd& v, bool& forzar);

// The blocking step of `test_bd_publica`: a forced refresh, the rules reloaded whatever happened, and
// {"nombre": label, "cambiada": new file installed}. Fails only without a data folder or when the state
// could not be written.
Resultado<json::Valor> tarea_test_bd_publica(const std::optional<std::filesystem::path>& datos,
                                             const bd_publica::VecinosBd& v);

// The blocking step of `buscar_novedades`: a forced refresh, the rules reloaded only after a new file; the
// outcome and the label ("bd", "bd_nombre"). Without a data folder: no outcome and an empty label.
struct NovedadesBd {
  std::optional<bool> bd;
  std::string bd_nombre;
};
NovedadesBd tarea_novedades_bd(const std::optional<std::filesystem::path>& datos, const bd_publica::VecinosBd& v);

}  // namespace zidivur::ubicaciones
