// Tests: the stand-in desktop portal with global shortcuts (portal_simulado.py, dbus-python) on a bus, and a
// connection of the test's own to drive it: what it was asked, and presses of its shortcuts.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../comun/arbol.h"
#include "../comun/bus_privado.h"
#include "nucleo/json.h"

namespace zidivur::prueba {

// The including target defines ZIDIVUR_PYTHON_SISTEMA (Debian's interpreter, which has dbus-python) and
// ZIDIVUR_PORTAL_SIMULADO (the script's path).
inline constexpr const char* nombre_portal = "org.freedesktop.portal.Desktop";

// Polls up to 20 s (a bound for a broken case, not a measured time).
inline bool esperar(const std::function<bool()>& condicion) {
  const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < fin) {
    if (condicion())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condicion();
}

class PortalSimulado {
 public:
  PortalSimulado(const std::string& direccion, std::vector<std::string> opciones) : c_(conectar_bus(direccion)) {
    std::vector<std::string> args{ZIDIVUR_PYTHON_SISTEMA, ZIDIVUR_PORTAL_SIMULADO};
    args.insert(args.end(), opciones.begin(), opciones.end());
    pid_ = lanzar_programa(args, entorno_hijo({"DBUS_SESSION_BUS_ADDRESS=" + direccion}));
    EXPECT_TRUE(esperar([&] { return tiene_dueno(c_, nombre_portal); })) << "el portal no apareció";
  }
  ~PortalSimulado() {
    terminar_programa(pid_);
    g_object_unref(c_);
  }
  PortalSimulado(const PortalSimulado&) = delete;
  PortalSimulado& operator=(const PortalSimulado&) = delete;

  GDBusConnection* conexion() const { return c_; }

  // Every call the portal took, in order: {"metodo", "remitente", "args"}.
  json::Valor registro() const {
    GVariant* r = llamar("Registro", nullptr);
    if (!r)
      return json::Valor::array();
    const gchar* texto = nullptr;
    g_variant_get(r, "(&s)", &texto);
    auto v = json::parsear(texto);
    g_variant_unref(r);
    EXPECT_TRUE(v);
    return v ? *v : json::Valor::array();
  }
  std::vector<json::Valor> llamadas(std::string_view metodo) const {
    std::vector<json::Valor> r;
    for (const auto& l : registro())
      if (l["metodo"] == metodo)
        r.push_back(l);
    return r;
  }

  // The portal presses (and releases) a shortcut; "" is the session it opened.
  void activar(const std::string& sesion, const std::string& id) const {
    if (GVariant* r = llamar("Activar", g_variant_new("(ss)", sesion.c_str(), id.c_str())))
      g_variant_unref(r);
  }

 private:
  GVariant* llamar(const char* metodo, GVariant* args) const {
    GError* e = nullptr;
    GVariant* r = g_dbus_connection_call_sync(c_, nombre_portal, "/prueba", "org.corvalen.Prueba", metodo, args, nullptr,
                                              G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &e);
    EXPECT_NE(r, nullptr) << metodo << ": " << (e ? e->message : "");
    if (e)
      g_error_free(e);
    return r;
  }

  GDBusConnection* c_;
  pid_t pid_ = -1;
};

}  // namespace zidivur::prueba
