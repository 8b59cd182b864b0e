// Desktop notices, through the application's notification service.
#pragma once

#include <string>

namespace zidivur::plataforma {

// Any thread. Returns at once; the notice is sent from the GUI thread. Nothing happens where GTK never
// started or no application runs; a refused notice is not reported.
void mostrar_aviso(const std::string& titulo, const std::string& cuerpo);

}  // namespace zidivur::plataforma
