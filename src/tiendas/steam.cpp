#include "tiendas/steam.h"

#include <cstdlib>

namespace zidivur::tiendas {
namespace fs = std::filesystem;

std::optional<fs::path> ruta_steam() {
  const char* casa = std::getenv("HOME");
  if (!casa)
    return std::nullopt;
  const fs::path base(casa);
  for (const auto* candidata : {".local/share/Steam", ".steam/steam", ".var/app/com.valvesoftware.Steam/.local/share/Steam"}) {
    std::error_code ec;
    if (fs::is_directory(base / candidata / "steamapps", ec))
      return base / candidata;
  }
  return std::nullopt;
}

std::optional<fs::path> carpeta_librarycache(const fs::path& raiz, std::string_view app, std::string_view archivo) {
  const auto carpeta = raiz / "appcache" / "librarycache" / std::string(app);
  std::error_code ec;
  fs::directory_iterator it(carpeta, ec);
  if (ec)
    return std::nullopt;
  std::error_code ec_archivo;
  if (fs::is_regular_file(carpeta / std::string(archivo), ec_archivo))
    return carpeta / std::string(archivo);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const auto candidata = it->path() / std::string(archivo);
    if (fs::is_regular_file(candidata, ec_archivo))
      return candidata;
  }
  return std::nullopt;
}

}  // namespace zidivur::tiendas
