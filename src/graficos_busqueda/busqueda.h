// Which file holds a library game's graphics settings, and which engine reader understands it: what was
// learned for the game first, then a few known titles, then the folder layouts that betray an engine.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graficos/resumen.h"
#include "tiendas/juego.h"

namespace zidivur::graficos {

// Any thread; blocks on the disk, the learned record's lock and the save rules. The game's summary from its
// own settings file, or nothing when no source yields one. For the length of the engine search this thread's
// Windows folders are the game's prefix (when it has one).
std::optional<ResumenGraficos> ruta_ajustes_juego(const tiendas::Juego& juego);

// The learned settings files (existing, byte order) by their names, then the registry keys (byte order)
// below "HKCU\Software\" as Unity preferences.
std::optional<ResumenGraficos> archivos_graficos(const std::vector<std::string>& aprendidos,
                                                 const std::vector<std::string>& guardado);

// The known titles and the engine layouts, in their order; reads this thread's Windows folders.
std::optional<ResumenGraficos> detectar_ajustes_juego(std::string_view nombre, const std::optional<std::string>& carpeta,
                                                      const std::vector<std::string>& conocidas,
                                                      const std::optional<std::string>& app_steam);

// The newest GameUserSettings.ini of the Unreal project saved in `carpeta` (its Saved*/Config/<platform>
// folders, else a store folder's <anything>/Config/<platform>).
std::optional<std::filesystem::path> buscar_game_user_settings(const std::filesystem::path& carpeta);

}  // namespace zidivur::graficos
