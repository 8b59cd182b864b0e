// What the community's machines have: the hardware statistics that travel inside the public game database,
// reshaped into one document for the page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "nucleo/json.h"

namespace zidivur::comunidad {

// An optional sign and decimal digits only, within signed 64 bits ("+42" yes, " 42" no).
std::optional<std::int64_t> entero_estricto(std::string_view texto);

// A detailed row's or the column list's text is a few hundred bytes; these bound what one value may cost.
inline constexpr std::size_t max_bytes_fila_estadisticas = 64u << 10;
inline constexpr std::size_t max_anidamiento_estadisticas = 32;

// Blocks (reads the database). {"estado": "sin_datos"} or {"estado": "ok", "datos": {...}}; never fails.
json::Valor leer_estadisticas_comunidad(const std::filesystem::path& datos);
// The same in the data folder ("sin_datos" without one).
json::Valor leer_estadisticas_comunidad();

}  // namespace zidivur::comunidad
