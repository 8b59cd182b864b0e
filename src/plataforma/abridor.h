// Opens addresses and folders with the desktop's default handler.
#pragma once

#include <filesystem>
#include <string>

#include "nucleo/resultado.h"

namespace zidivur::plataforma {

// Any thread. The handler's own error text on failure.
Resultado<void> abrir_direccion(const std::string& uri);
Resultado<void> abrir_carpeta(const std::filesystem::path& carpeta);
// A file with the program the desktop gives its type.
Resultado<void> abrir_archivo(const std::filesystem::path& archivo);

// Any thread but the GUI thread; blocks up to the call's time limit. Asks the session's file manager
// (org.freedesktop.FileManager1, ShowItems) to show the item selected in its folder. The bus's own error
// text when no file manager answers.
Resultado<void> mostrar_en_gestor(const std::filesystem::path& ruta);

}  // namespace zidivur::plataforma
