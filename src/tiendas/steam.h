// Steam: where its installation is and what it keeps in its own caches.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace zidivur::tiendas {

// Steam's root under $HOME: native, the older link, then the Flatpak edition; the first that holds
// "steamapps". Nothing without HOME or without any.
std::optional<std::filesystem::path> ruta_steam();

// An image of Steam's library cache for an app: <root>/appcache/librarycache/<app>/<file>, directly or in
// one of its subfolders.
std::optional<std::filesystem::path> carpeta_librarycache(const std::filesystem::path& raiz, std::string_view app,
                                                          std::string_view archivo);

}  // namespace zidivur::tiendas
