// Shared between the platform's own files; never included outside plataforma/.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace zidivur::plataforma {

class Ventana;

// The web context of the application's webviews (its data under the folders given to fijar_carpetas_web).
WebKitWebContext* contexto_web();

// Gives the webview's own content manager the "zidivur" handler; calls are attributed to `etiqueta`.
void instalar_puente(WebKitUserContentManager* gestor, const std::string& etiqueta);

}  // namespace zidivur::plataforma
