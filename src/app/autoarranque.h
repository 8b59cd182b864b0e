// Start at login: the desktop entry "Corvalen ZidiVur.desktop" in the user's autostart folder, which starts
// the program with "--minimizado".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/resultado.h"

namespace zidivur::app::autoarranque {

std::optional<std::filesystem::path> ruta_entrada();

// The executable that the entry starts: $APPIMAGE when set and not empty, else the running program.
std::string ejecutable();

// The Exec value for a program path, quoted as desktop entries require when the path needs it (blanks,
// quotes, "$", "\", "%" and the other reserved characters all still start the program).
std::string linea_exec(std::string_view ruta);

Resultado<bool> activo();
Resultado<void> activar();
Resultado<void> desactivar();

// Puts an unquoted program path with a blank into quotes in the existing entry. Fails silently.
void autoarranque_escribir();

}  // namespace zidivur::app::autoarranque
