// A game's settings-file and registry rules from the public database, resolved into existing paths and
// registry keys that a restore may touch.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bd_publica/reglas.h"
#include "ubicaciones/plantillas.h"
#include "tiendas/juego.h"

namespace zidivur::ubicaciones {

struct ReglasResueltas {
  std::vector<std::filesystem::path> rutas_config;  // existing paths, in rule order, each rule's matches in order
  std::vector<std::string> claves_registro;         // keys that comprobar_clave_registro accepts, in rule order
  bool operator==(const ReglasResueltas&) const = default;
};

// Any thread; a read lock on the loaded rules. The game's (kind, template) rules by its id, else by its
// title's name key; sorted by kind then template (byte order) and each once. Empty before the first load.
bd_publica::ReglasConfig buscar_reglas_juego(const tiendas::Juego& juego);

// Any thread; blocks on the disk. "config" templates expanded for these variables and resolved on disk,
// "registry" keys that a restore may touch; other kinds ignored.
ReglasResueltas resolver_reglas_guardado(const tiendas::Juego& juego, const VariablesRuta& variables);

// Any thread; pure. Nothing when a copy may touch the key: "HKCU\Software\" (ASCII case ignored), then
// non-blank segments, the first not a system-wide branch (Microsoft, Classes, Policies, …). Else the
// translated refusal naming the key.
std::optional<std::string> comprobar_clave_registro(std::string_view clave);

}  // namespace zidivur::ubicaciones
