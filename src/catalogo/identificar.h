// Which game a running executable belongs to, when no launcher declared it: the public game database's hints
// first, then Steam's app cache, each asked by the executable and then by the folders above it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tiendas/appinfo.h"

namespace zidivur::catalogo {

// What the identification found.
struct Candidato {
  std::string nombre;
  std::string tienda;                  // as the database gives it (may be empty), or "steam"
  std::optional<std::string> carpeta;  // the game's install folder name, as the source knows it
  std::string fuente;                  // "comunidad", "steam" or "carpeta"

  bool operator==(const Candidato&) const = default;
};

// Any thread; blocks (opens the public database of the data folder, reads Steam's app cache). Never fails:
// a missing database, a failing query or a broken app cache only make that step give nothing.
std::optional<Candidato> identificar_ejecutable(const std::filesystem::path& exe);

// The same with the data folder and Steam's root given (absent: that source is not asked).
std::optional<Candidato> identificar_ejecutable(const std::filesystem::path& exe,
                                                const std::optional<std::filesystem::path>& datos,
                                                const std::optional<std::filesystem::path>& raiz_steam);

// Any thread; blocks while another reader holds the app cache. The game of Steam's app cache that launches
// `nombre_exe` (a lower-case file name), helped by the folder names above the executable (nearest first;
// may be empty). The caller uses its `nombre` and `carpeta`.
std::optional<tiendas::DatosApp> leer_appinfo_steam(const std::filesystem::path& raiz, std::string_view nombre_exe,
                                                    const std::vector<std::string>& carpetas);

// The names of the folders that hold the path, nearest first, up to the top, as written (bytes that are
// not UTF-8 replaced); the root, which has no name, is left out.
std::vector<std::string> carpetas_del_ejecutable(const std::filesystem::path& exe);

}  // namespace zidivur::catalogo
