// The Riot Client's installed products, found under $ProgramData (a Wine or Proton environment).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tiendas/juego.h"

namespace zidivur::tiendas {

// "$ProgramData/Riot Games"; nothing when the variable is not set.
std::optional<std::filesystem::path> carpeta_riot();
std::vector<Juego> juegos_riot();

// The table's name, else the id's "_" pieces capitalised and joined by spaces.
std::string nombre_producto_riot(std::string_view producto);
// The value of the first "product_install_full_path:" line, unquoted and with "\\" made "\"; nothing when
// there is none or it is empty.
std::optional<std::string> ruta_instalacion_riot(std::string_view yaml);

}  // namespace zidivur::tiendas
