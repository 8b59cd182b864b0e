// Shared between the platform's own files; never included outside plataforma/.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace zidivur::plataforma {

class Ventana;

// GUI thread. The web context of the application's webviews (its data under the folders given to
// fijar_carpetas_web), made by the first call; what con_contexto_web held back is applied to it then.
WebKitWebContext* contexto_web();

// GUI thread. Runs f on the web context: now when it exists, else when the first webview makes it.
void con_contexto_web(std::function<void(WebKitWebContext*)> f);

// An outside page's view: every request it makes to the application's URI schemes is refused.
void marcar_ajena(WebKitWebView* vista);
bool es_ajena(WebKitWebView* vista);

// Gives the webview's own content manager the "zidivur" handler; calls are attributed to `etiqueta`.
void instalar_puente(WebKitUserContentManager* gestor, const std::string& etiqueta);

}  // namespace zidivur::plataforma
