// Desktop notices reach the session's notification service: the test plays that service on its own bus.
#include "plataforma/aviso.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plataforma/gui.h"

namespace zidivur::plataforma {
namespace {

constexpr const char* interfaz = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

struct Recibido {
  std::string titulo, cuerpo;
};

void metodo(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* nombre, GVariant* args,
            GDBusMethodInvocation* llamada, gpointer datos) {
  auto* recibidos = static_cast<std::vector<Recibido>*>(datos);
  const std::string m = nombre;
  if (m == "Notify") {
    const gchar *titulo = nullptr, *cuerpo = nullptr;
    g_variant_get_child(args, 3, "&s", &titulo);
    g_variant_get_child(args, 4, "&s", &cuerpo);
    recibidos->push_back({titulo, cuerpo});
    g_dbus_method_invocation_return_value(llamada, g_variant_new("(u)", 1u));
  } else if (m == "GetCapabilities") {
    const gchar* nada[] = {nullptr};
    g_dbus_method_invocation_return_value(llamada, g_variant_new("(^as)", nada));
  } else {
    g_dbus_method_invocation_return_value(llamada, g_variant_new("(ssss)", "prueba", "zidivur", "1", "1.2"));
  }
}

TEST(Aviso, LlegaAlServicioDeNotificacionesConSuTituloYSuCuerpo) {
  ASSERT_TRUE(iniciar_gtk()) << "run under tests/con_pantalla";
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  ASSERT_TRUE(bus) << (error ? error->message : "");
  std::vector<Recibido> recibidos;
  GDBusNodeInfo* nodo = g_dbus_node_info_new_for_xml(interfaz, nullptr);
  static const GDBusInterfaceVTable tabla = {metodo, nullptr, nullptr, {}};
  const auto registro = g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications",
                                                         nodo->interfaces[0], &tabla, &recibidos, nullptr, nullptr);
  ASSERT_GT(registro, 0u);
  bool nombre = false;
  const auto dueno = g_bus_own_name_on_connection(
      bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, gpointer d) { *static_cast<bool*>(d) = true; }, nullptr, &nombre, nullptr);
  ASSERT_TRUE(iterar_hasta([&] { return nombre; }, 5000));

  // Without an application nothing is sent.
  mostrar_aviso("antes", "de la aplicación");
  iterar_hasta([] { return false; }, 200);
  EXPECT_TRUE(recibidos.empty());

  GApplication* app = g_application_new("com.corvalen.zidivur.prueba_avisos", G_APPLICATION_DEFAULT_FLAGS);
  ASSERT_TRUE(g_application_register(app, nullptr, nullptr));
  g_application_set_default(app);
  mostrar_aviso("Juego añadido a tu biblioteca", "Mi Juego · lo has jugado y ya está en ZidiVur");
  ASSERT_TRUE(iterar_hasta([&] { return !recibidos.empty(); }, 5000));
  EXPECT_EQ(recibidos[0].titulo, "Juego añadido a tu biblioteca");
  EXPECT_EQ(recibidos[0].cuerpo, "Mi Juego · lo has jugado y ya está en ZidiVur");

  g_application_set_default(nullptr);
  g_object_unref(app);
  g_bus_unown_name(dueno);
  g_dbus_connection_unregister_object(bus, registro);
  g_dbus_node_info_unref(nodo);
  g_object_unref(bus);
}

}  // namespace
}  // namespace zidivur::plataforma
