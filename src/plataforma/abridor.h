// Opens addresses and folders with the desktop's default handler.
#pragma once

#include <filesystem>
#include <string>

#include "nucleo/resultado.h"

namespace zidivur::plataforma {

// Any thread. The handler's own error text on failure.
Resultado<void> abrir_direccion(const std::string& uri);
Resultado<void> abrir_carpeta(const std::filesystem::path& carpeta);

}  // namespace zidivur::plataforma
