// The crosshair's page commands: the settings, the style under test, the two lists of styles, share codes
// and the crosshair settings of Counter-Strike 2.
#pragma once

#include <filesystem>
#include <optional>

#include "nucleo/json.h"

namespace zidivur::mirilla {

// Blocks on the disk. CS2's crosshair settings under a Steam root: of the users' convars files
// (userdata/<user>/730/local/cfg/cs2_user_convars_0_slot0.vcfg), the newest one's "cl_crosshair…" settings.
// An empty object without a root, without such a file or when the newest cannot be read.
json::Valor convars_cs2_en(const std::optional<std::filesystem::path>& steam);

void registrar_comandos();

}  // namespace zidivur::mirilla
