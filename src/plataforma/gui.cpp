#include "plataforma/gui.h"
#include "plataforma/interno.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "nucleo/hilos.h"

namespace zidivur::plataforma {
namespace {
std::atomic<std::thread::id> hilo_gui{};
}

namespace {
std::string carpeta_datos_web, carpeta_cache_web;
}

void fijar_carpetas_web(const std::string& datos, const std::string& cache) {
  carpeta_datos_web = datos;
  carpeta_cache_web = cache;
}

WebKitWebContext* contexto_web() {
  static WebKitWebContext* c = [] {
    if (carpeta_datos_web.empty())
      return webkit_web_context_get_default();
    WebKitWebsiteDataManager* m = webkit_website_data_manager_new(
        "base-data-directory", carpeta_datos_web.c_str(), "base-cache-directory", carpeta_cache_web.c_str(), nullptr);
    auto* ctx = webkit_web_context_new_with_website_data_manager(m);
    g_object_unref(m);
    return ctx;
  }();
  return c;
}

void fijar_idiomas_preferidos(const std::vector<std::string>& etiquetas) {
  std::vector<const gchar*> lista;
  for (const auto& e : etiquetas)
    lista.push_back(e.c_str());
  lista.push_back(nullptr);
  webkit_web_context_set_preferred_languages(contexto_web(), lista.data());
}

bool iniciar_gtk() {
  static const bool listo = [] {
    hilo_gui.store(std::this_thread::get_id());
    return gtk_init_check(nullptr, nullptr) == TRUE;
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
