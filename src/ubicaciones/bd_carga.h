// Loading the public game database's rules into the slots of bd_publica/reglas.h.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "bd_publica/reglas.h"
#include "bd_publica/comunidad.h"
#include "bd_publica/sqlite.h"

namespace zidivur::ubicaciones {

// Blocks (reads the whole file): run it on a background thread or the blocking pool. Reads
// "CorvalenZidiVur.db" in the data folder `datos` and replaces the three slots: the exclusions, then the rule
// set, then the community figures. Never fails and reports nothing: a file that does not open keeps the
// rules and exclusions and empties the community slot; a query that fails contributes nothing. Ends by
// emptying the cache of entries marked "not a game".
void cargar_bd_publica(const std::filesystem::path& datos);

// The parts of a load, for the tests and the benchmark: the rule set and the exclusions of an open file
// (the community list is leer_comunidad's, bd_publica/comunidad.h).
bd_publica::ReglasBd leer_reglas(const bd_publica::ConexionBd& bd);
std::vector<bd_publica::Exclusion> leer_exclusiones(const bd_publica::ConexionBd& bd);

// One save_exclusions row made into an Exclusion with the user's path variables ((token, value) pairs in
// order); nothing when the row is dropped.
std::optional<bd_publica::Exclusion> exclusion_de_fila(
    std::string_view plantilla, std::string_view tipo, std::string_view valor,
    const std::vector<std::pair<std::string, std::string>>& variables);

}  // namespace zidivur::ubicaciones
