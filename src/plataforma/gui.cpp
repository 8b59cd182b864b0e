#include "plataforma/gui.h"
#include "plataforma/interno.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include <atomic>
#include <chrono>
#include <iostream>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "nucleo/hilos.h"

namespace zidivur::plataforma {
namespace {
std::atomic<std::thread::id> hilo_gui{};
}

namespace {
std::string carpeta_datos_web, carpeta_cache_web;
// What was asked of the web context before it existed (schemes, languages, automation), in order.
std::vector<std::function<void(WebKitWebContext*)>> pendientes_contexto;
WebKitWebContext* contexto_hecho = nullptr;
}  // namespace

void fijar_carpetas_web(const std::string& datos, const std::string& cache) {
  carpeta_datos_web = datos;
  carpeta_cache_web = cache;
}

// Made by the first webview, not at start: the native window's modes may never show one, and the context
// alone costs its share of memory and work (its process pool, the inspector server when asked for).
WebKitWebContext* contexto_web() {
  if (contexto_hecho)
    return contexto_hecho;
  if (carpeta_datos_web.empty()) {
    contexto_hecho = webkit_web_context_get_default();
  } else {
    WebKitWebsiteDataManager* m = webkit_website_data_manager_new(
        "base-data-directory", carpeta_datos_web.c_str(), "base-cache-directory", carpeta_cache_web.c_str(), nullptr);
    contexto_hecho = webkit_web_context_new_with_website_data_manager(m);
    g_object_unref(m);
  }
  // Before any webview can load a page through the schemes registered here.
  auto pendientes = std::move(pendientes_contexto);
  pendientes_contexto.clear();
  for (auto& f : pendientes)
    f(contexto_hecho);
  return contexto_hecho;
}

void con_contexto_web(std::function<void(WebKitWebContext*)> f) {
  if (contexto_hecho)
    f(contexto_hecho);
  else
    pendientes_contexto.push_back(std::move(f));
}

void fijar_idiomas_preferidos(const std::vector<std::string>& etiquetas) {
  con_contexto_web([etiquetas](WebKitWebContext* ctx) {
    std::vector<const gchar*> lista;
    for (const auto& e : etiquetas)
      lista.push_back(e.c_str());
    lista.push_back(nullptr);
    webkit_web_context_set_preferred_languages(ctx, lista.data());
  });
}

bool iniciar_gtk(bool con_gl) {
  static const bool listo = [con_gl] {
    hilo_gui.store(std::this_thread::get_id());
    if (con_gl)
      return gtk_init_check(nullptr, nullptr) == TRUE;
    // GDK reads its GL switch once, while it opens the display; the variable is put back at once so that
    // the processes this one starts (the web processes of a later web window, games) keep the user's.
    std::optional<std::string> antes;
    if (const char* v = std::getenv("GDK_GL"))
      antes = v;
    ::setenv("GDK_GL", "disable", 1);
    const bool r = gtk_init_check(nullptr, nullptr) == TRUE;
    if (antes)
      ::setenv("GDK_GL", antes->c_str(), 1);
    else
      ::unsetenv("GDK_GL");
    return r;
  }();
  return listo;
}

void en_hilo_gui(std::function<void()> f) {
  using Tarea = std::function<void()>;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer p) -> gboolean {
        protegido("en_hilo_gui", [p] { (*static_cast<Tarea*>(p))(); });
        return G_SOURCE_REMOVE;
      },
      new Tarea(std::move(f)), +[](gpointer p) { delete static_cast<Tarea*>(p); });
}

void avisar_fallo_glib(std::string_view donde, std::exception_ptr e) noexcept {
  try {
    std::string motivo = "excepción desconocida";
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      motivo = x.what();
    } catch (...) {
    }
    hilos::avisar_fallo(std::string("plataforma: ") + std::string(donde), motivo);
  } catch (...) {
    // Out of memory while reporting: nothing more can be said.
  }
}

bool hay_hilo_gui() {
  return hilo_gui.load() != std::thread::id{};
}

bool es_hilo_gui() {
  return hilo_gui.load() == std::this_thread::get_id();
}

bool iterar_hasta(const std::function<bool()>& listo, int limite_ms) {
  const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(limite_ms);
  while (!listo()) {
    if (std::chrono::steady_clock::now() >= fin)
      return false;
    if (!g_main_context_iteration(nullptr, FALSE))
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace zidivur::plataforma
