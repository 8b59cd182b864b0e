// The desktop's file and folder pickers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "nucleo/resultado.h"

namespace zidivur::plataforma {

struct FiltroArchivos {
  std::string nombre;
  std::vector<std::string> extensiones;  // without the dot, matched in any letter case
};

// Any thread but the GUI thread; blocks until the user answers. The chosen local path, nothing when the
// user cancelled, or a failure when there is no display or the choice is not a local file.
Resultado<std::optional<std::filesystem::path>> elegir_archivo(const std::string& titulo,
                                                               const std::optional<FiltroArchivos>& filtro);
Resultado<std::optional<std::filesystem::path>> elegir_carpeta(const std::string& titulo);

}  // namespace zidivur::plataforma
