// The GUI thread: GTK starts here, and other threads reach it only through en_hilo_gui.
#pragma once

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zidivur::plataforma {

// Initialises GTK once and makes the calling thread the GUI thread. False when there is no display.
// Without `con_gl` GDK does not probe the display's OpenGL (which maps the GL driver, with a software one
// tens of MiB), and has none for its windows: for a process that will show no web window.
bool iniciar_gtk(bool con_gl = true);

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

// Any thread. Whether GTK was started in this process (programs and tests without a display never do).
bool hay_hilo_gui();

// Reports a failure caught at the GLib edge: "[plataforma] <donde>: <motivo>" and the failure hook.
void avisar_fallo_glib(std::string_view donde, std::exception_ptr e) noexcept;

// Every signal handler and callback that runs application code goes through here: nothing thrown leaves
// it (a C caller cannot unwind), the failure is reported and the program goes on. False when f threw.
template <class F>
bool protegido(std::string_view donde, F&& f) noexcept {
  try {
    std::forward<F>(f)();
    return true;
  } catch (...) {
    avisar_fallo_glib(donde, std::current_exception());
    return false;
  }
}

// Any thread but the GUI thread's own callers may use it to reach a window: runs f on the GUI thread and
// waits for its result (or rethrows what it threw). On the GUI thread, or where GTK never started, it runs
// f at once. The GUI thread never waits on other threads, so this cannot deadlock while the main loop runs.
template <class F>
auto en_hilo_gui_y_esperar(F f) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  if (es_hilo_gui() || !hay_hilo_gui())
    return f();
  auto promesa = std::make_shared<std::promise<R>>();
  auto futuro = promesa->get_future();
  en_hilo_gui([f = std::move(f), promesa]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        f();
        promesa->set_value();
      } else {
        promesa->set_value(f());
      }
    } catch (...) {
      promesa->set_exception(std::current_exception());
    }
  });
  return futuro.get();
}


// GUI thread. Runs the main loop until `listo` holds or `limite_ms` passes (for tests and short waits).
bool iterar_hasta(const std::function<bool()>& listo, int limite_ms);

}  // namespace zidivur::plataforma
