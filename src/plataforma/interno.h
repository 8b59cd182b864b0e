// Shared between the platform's own files; never included outside plataforma/.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

// Answers too large to travel as a script message's reply (WebKitGTK 2.50's allocator ends the process after a
// few replies of a couple of hundred KiB): kept here under an unguessable name, and the page fetches each once
// through its own scheme at `ruta_respuestas` + name. Any thread.
inline constexpr std::string_view ruta_respuestas = "/__respuestas/";
std::string guardar_respuesta_grande(std::string sobre);
std::optional<std::string> tomar_respuesta_grande(std::string_view nombre);

}  // namespace zidivur::plataforma
