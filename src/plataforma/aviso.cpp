#include "plataforma/aviso.h"

#include <gio/gio.h>

#include "plataforma/gui.h"

namespace zidivur::plataforma {

void mostrar_aviso(const std::string& titulo, const std::string& cuerpo) {
  if (!hay_hilo_gui())
    return;
  en_hilo_gui([titulo, cuerpo] {
    GApplication* app = g_application_get_default();
    if (!app || !g_application_get_is_registered(app))
      return;
    GNotification* n = g_notification_new(titulo.c_str());
    g_notification_set_body(n, cuerpo.c_str());
    // No id: every notice stands on its own, a second find never replaces the first.
    g_application_send_notification(app, nullptr, n);
    g_object_unref(n);
  });
}

}  // namespace zidivur::plataforma
