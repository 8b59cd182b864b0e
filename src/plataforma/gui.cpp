#include "plataforma/gui.h"

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

namespace zidivur::plataforma {
namespace {
std::atomic<std::thread::id> hilo_gui{};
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
        try {
          (*static_cast<Tarea*>(p))();
        } catch (const std::exception& e) {
          std::cerr << "[plataforma] " << e.what() << '\n';
        } catch (...) {
          std::cerr << "[plataforma] excepción desconocida\n";
        }
        return G_SOURCE_REMOVE;
      },
      new Tarea(std::move(f)), +[](gpointer p) { delete static_cast<Tarea*>(p); });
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
