// The GUI thread: GTK starts here, and other threads reach it only through en_hilo_gui.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zidivur::plataforma {

// Initialises GTK once and makes the calling thread the GUI thread. False when there is no display.
bool iniciar_gtk();

// GUI thread, before the first webview or scheme: where the webviews keep their data (local storage,
// databases) and their cache. Without it WebKit uses folders named after the program.
void fijar_carpetas_web(const std::string& datos, const std::string& cache);

// GUI thread, before the first webview: the languages the pages see as the user's (navigator.language),
// as tags like "pt-PT". The desktop's locale is read once, on the native side, for both.
void fijar_idiomas_preferidos(const std::vector<std::string>& etiquetas);

// Any thread. Returns at once; f runs later on the GUI thread. Nothing thrown inside reaches GLib.
void en_hilo_gui(std::function<void()> f);

// Any thread. Whether the caller is the GUI thread.
bool es_hilo_gui();

// GUI thread. Runs the main loop until `listo` holds or `limite_ms` passes (for tests and short waits).
bool iterar_hasta(const std::function<bool()>& listo, int limite_ms);

}  // namespace zidivur::plataforma
