// Steam Cloud save rules of an app (from appinfo.vdf through the store reader's cache) and their path
// templates.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tiendas/appinfo.h"

namespace zidivur::ubicaciones {

using ReglaSteam = tiendas::ReglaNubeSteam;

// Any thread; blocks while the app-info cache is parsed. The app's cloud-save rules in file order, also
// those not for Windows; empty when the file, the app or its rules are missing.
std::vector<ReglaSteam> leer_appinfo(const std::filesystem::path& raiz_steam, std::uint32_t app);

// Pure. The rule as a path template ("<winAppData>/Game/Saves"), with the account's ids put in
// ("*" without an account); nothing for a rule not for Windows, an unknown root, an unknown brace
// variable, or an install-folder rule without a path.
std::optional<std::string> token_de_raiz_steam(const ReglaSteam& regla, std::optional<std::uint32_t> cuenta);

}  // namespace zidivur::ubicaciones
