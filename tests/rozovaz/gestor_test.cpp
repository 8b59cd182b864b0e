// Showing a copy in the file manager: a fake file manager on a private session bus (dbus-run-session)
// receives the canonical path of the copy.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "../ubicaciones/arbol.h"
#include "copias_prueba.h"
#include "nucleo/proceso.h"

namespace zidivur::rozovaz {
namespace {
namespace fs = std::filesystem;
using prueba::invocar;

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

class MostrarHijo : public prueba::ConCopias {};

// The child half: runs on its own session bus.
TEST_F(MostrarHijo, DISABLED_MuestraEnElGestor) {
  fs::create_directories(t / "real/Uno");
  prueba::escribir(t / "real/Uno/a.zip", "z");
  fs::create_directory_symlink(t / "real", t / "enlace");
  ASSERT_TRUE(ubicaciones::modificar_ajustes_copias(
      [&](ubicaciones::AjustesCopias& a) { a.carpeta = (t / "enlace").string(); }));
  juego("steam:1", "Uno");
  const auto sin_gestor = invocar("rozovaz_mostrar_copia", {{"id", "steam:1"}, {"archivo", "a.zip"}});
  std::printf("SIN_GESTOR %s\n", sin_gestor ? "ok" : sin_gestor.error().c_str());
  GestorFalso gestor;
  const auto con_gestor = invocar("rozovaz_mostrar_copia", {{"id", "steam:1"}, {"archivo", "a.zip"}});
  std::printf("CON_GESTOR %s\n", con_gestor ? "ok" : con_gestor.error().c_str());
  for (const auto& u : gestor.uris())
    std::printf("URI %s\n", u.c_str());
  std::printf("ESPERADA file://%s\n", fs::canonical(t / "real/Uno/a.zip").c_str());
  std::fflush(stdout);
}

TEST(GestorDeArchivos, LaCopiaLlegaAlGestorComoRutaCanonica) {
  proceso::Orden orden{.argumentos = {"dbus-run-session", "--", fs::read_symlink("/proc/self/exe").string(),
                                      "--gtest_filter=MostrarHijo.DISABLED_MuestraEnElGestor",
                                      "--gtest_also_run_disabled_tests"},
                       .limite = std::chrono::seconds(60)};
  const auto s = proceso::ejecutar(orden);
  ASSERT_TRUE(s.has_value());
  ASSERT_TRUE(s->exito()) << s->salida << s->error;
  const auto linea = [&](const std::string& marca) {
    const auto i = s->salida.find(marca + " ");
    return i == std::string::npos ? std::string("(falta)")
                                  : s->salida.substr(i + marca.size() + 1, s->salida.find('\n', i) - i - marca.size() - 1);
  };
  // Nobody owns the name: the bus's own text, without the remote error's name.
  EXPECT_NE(linea("SIN_GESTOR"), "ok");
  EXPECT_NE(linea("SIN_GESTOR"), "(falta)");
  EXPECT_EQ(linea("SIN_GESTOR").find("GDBus.Error"), std::string::npos) << linea("SIN_GESTOR");
  EXPECT_EQ(linea("CON_GESTOR"), "ok");
  EXPECT_EQ(linea("URI"), linea("ESPERADA"));
}

}  // namespace
}  // namespace zidivur::rozovaz
