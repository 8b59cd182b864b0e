// Tests: a fake file manager on the session bus, and the parent half that re-runs one of the test program's own
// disabled tests on a session bus of its own (dbus-run-session), so the fake never meets the desktop's real one.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nucleo/proceso.h"

namespace zidivur::prueba {

constexpr const char* interfaz_xml = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>)";

// Owns org.freedesktop.FileManager1 on the session bus from a thread of its own and records every ShowItems.
class GestorFalso {
 public:
  GestorFalso() {
    hilo_ = std::thread([this] { servir(); });
    std::unique_lock l(m_);
    cv_.wait(l, [this] { return listo_; });
  }
  ~GestorFalso() {
    g_main_loop_quit(bucle_);
    hilo_.join();
  }
  std::vector<std::string> uris() {
    std::lock_guard l(m_);
    return uris_;
  }

 private:
  void servir() {
    GMainContext* contexto = g_main_context_new();
    g_main_context_push_thread_default(contexto);
    bucle_ = g_main_loop_new(contexto, FALSE);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(interfaz_xml, nullptr);
    static const GDBusInterfaceVTable tabla = {
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parametros,
            GDBusMethodInvocation* invocacion, gpointer yo) {
          auto* g = static_cast<GestorFalso*>(yo);
          GVariantIter* it = nullptr;
          const gchar* arranque = nullptr;
          g_variant_get(parametros, "(as&s)", &it, &arranque);
          const gchar* uri = nullptr;
          {
            std::lock_guard l(g->m_);
            while (g_variant_iter_next(it, "&s", &uri))
              g->uris_.push_back(uri);
          }
          g_variant_iter_free(it);
          g_dbus_method_invocation_return_value(invocacion, nullptr);
        },
        nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", info->interfaces[0], &tabla, this,
                                      nullptr, nullptr);
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "RequestName",
                                              g_variant_new("(su)", "org.freedesktop.FileManager1", 0u), nullptr,
                                              G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (r)
      g_variant_unref(r);
    {
      std::lock_guard l(m_);
      listo_ = true;
    }
    cv_.notify_all();
    g_main_loop_run(bucle_);
    g_main_loop_unref(bucle_);
    g_dbus_node_info_unref(info);
    g_object_unref(bus);
    g_main_context_pop_thread_default(contexto);
    g_main_context_unref(contexto);
  }

  std::thread hilo_;
  GMainLoop* bucle_ = nullptr;
  std::mutex m_;
  std::condition_variable cv_;
  bool listo_ = false;
  std::vector<std::string> uris_;
};

// The output of this program's disabled test `prueba` ("Grupo.DISABLED_Nombre") run on a session bus of its own;
// a failed or unsuccessful run is a test failure.
inline std::string salida_en_bus_propio(const std::string& prueba) {
  proceso::Orden orden{.argumentos = {"dbus-run-session", "--", std::filesystem::read_symlink("/proc/self/exe").string(),
                                      "--gtest_filter=" + prueba, "--gtest_also_run_disabled_tests"},
                       .limite = std::chrono::seconds(60)};
  const auto s = proceso::ejecutar(orden);
  if (!s.has_value()) {
    ADD_FAILURE() << s.error();
    return {};
  }
  EXPECT_TRUE(s->exito()) << s->salida << s->error;
  return s->salida;
}

// What follows "`marca` " on its line of `salida`, "(falta)" when the child printed no such line.
inline std::string linea_marcada(const std::string& salida, const std::string& marca) {
  const auto i = salida.find(marca + " ");
  if (i == std::string::npos)
    return "(falta)";
  const auto desde = i + marca.size() + 1;
  return salida.substr(desde, salida.find('\n', desde) - desde);
}

}  // namespace zidivur::prueba
