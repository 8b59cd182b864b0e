// Shared between the platform's own files; never included outside plataforma/.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace zidivur::plataforma {

class Ventana;

// Gives the webview's own content manager the "zidivur" handler; calls are attributed to `etiqueta`.
void instalar_puente(WebKitUserContentManager* gestor, const std::string& etiqueta);

}  // namespace zidivur::plataforma
