#include "plataforma/bus_sistema.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

namespace zidivur::plataforma {
namespace {

GDBusConnection* conexion_de(void* p) {
  return static_cast<GDBusConnection*>(p);
}

gint milisegundos(std::chrono::milliseconds plazo) {
  return static_cast<gint>(std::clamp<std::chrono::milliseconds::rep>(plazo.count(), 1, G_MAXINT));
}

using Error = std::unique_ptr<GError, decltype(&g_error_free)>;
using Variante = std::unique_ptr<GVariant, decltype(&g_variant_unref)>;

FalloBus fallo_de(const GError* e) {
  return e && g_error_matches(e, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ? FalloBus::sin_respuesta : FalloBus::error;
}

// The authentication, on a context of this thread's own so that the wait can end at the deadline: the
// blocking form offers no time-out, and a socket whose server accepts and never speaks would hold it forever.
GDBusConnection* autenticar(const std::string& direccion, std::chrono::milliseconds plazo) {
  GMainContext* contexto = g_main_context_new();
  g_main_context_push_thread_default(contexto);
  GCancellable* cancelar = g_cancellable_new();
  struct Espera {
    GDBusConnection* conexion = nullptr;
    bool terminada = false;
  } espera;
  g_dbus_connection_new_for_address(
      direccion.c_str(), G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr, cancelar,
      +[](GObject*, GAsyncResult* resultado, gpointer p) {
        auto* e = static_cast<Espera*>(p);
        e->conexion = g_dbus_connection_new_for_address_finish(resultado, nullptr);
        e->terminada = true;
      },
      &espera);
  GSource* limite = g_timeout_source_new(static_cast<guint>(milisegundos(plazo)));
  g_source_set_callback(
      limite,
      +[](gpointer c) -> gboolean {
        g_cancellable_cancel(static_cast<GCancellable*>(c));
        return G_SOURCE_REMOVE;
      },
      cancelar, nullptr);
  g_source_attach(limite, contexto);
  // Cancelling makes the pending step fail, so the loop ends by the deadline at the latest.
  while (!espera.terminada)
    g_main_context_iteration(contexto, TRUE);
  g_source_destroy(limite);
  g_source_unref(limite);
  g_object_unref(cancelar);
  g_main_context_pop_thread_default(contexto);
  g_main_context_unref(contexto);
  return espera.conexion;
}

void cerrar(GDBusConnection* c) {
  if (!c)
    return;
  // Without waiting: a peer that stopped reading must not hold the caller.
  g_dbus_connection_close(c, nullptr, nullptr, nullptr);
  g_object_unref(c);
}

}  // namespace

std::string direccion_bus_sistema() {
  const char* v = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  return v && *v ? std::string(v) : std::string("unix:path=/var/run/dbus/system_bus_socket");
}

std::optional<BusSistema> BusSistema::conectar(std::chrono::milliseconds plazo) {
  GDBusConnection* c = autenticar(direccion_bus_sistema(), plazo);
  if (!c)
    return std::nullopt;
  // The bus's greeting is sent here rather than by GDBus, which would wait for its answer without a limit of
  // ours (a bus that authenticates and then stalls).
  GError* crudo = nullptr;
  Variante hola(g_dbus_connection_call_sync(c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                            "Hello", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
                                            milisegundos(plazo), nullptr, &crudo),
                g_variant_unref);
  Error error(crudo, g_error_free);
  if (!hola) {
    cerrar(c);
    return std::nullopt;
  }
  return BusSistema(c, plazo);
}

BusSistema::BusSistema(BusSistema&& otro) noexcept
    : conexion_(std::exchange(otro.conexion_, nullptr)), plazo_(otro.plazo_) {}

BusSistema& BusSistema::operator=(BusSistema&& otro) noexcept {
  if (this != &otro) {
    cerrar(conexion_de(conexion_));
    conexion_ = std::exchange(otro.conexion_, nullptr);
    plazo_ = otro.plazo_;
  }
  return *this;
}

BusSistema::~BusSistema() {
  cerrar(conexion_de(conexion_));
}

std::expected<std::vector<std::string>, FalloBus> BusSistema::llamar_rutas(const ObjetoBus& objeto,
                                                                           std::string_view interfaz,
                                                                           std::string_view metodo) const {
  GError* crudo = nullptr;
  Variante respuesta(g_dbus_connection_call_sync(conexion_de(conexion_), objeto.servicio.c_str(), objeto.ruta.c_str(),
                                                 std::string(interfaz).c_str(), std::string(metodo).c_str(), nullptr,
                                                 G_VARIANT_TYPE("(ao)"), G_DBUS_CALL_FLAGS_NONE, milisegundos(plazo_),
                                                 nullptr, &crudo),
                     g_variant_unref);
  Error error(crudo, g_error_free);
  if (!respuesta)
    return std::unexpected(fallo_de(error.get()));
  std::vector<std::string> rutas;
  GVariantIter* iter = nullptr;
  g_variant_get(respuesta.get(), "(ao)", &iter);
  const gchar* ruta = nullptr;
  while (g_variant_iter_next(iter, "&o", &ruta))
    rutas.emplace_back(ruta);
  g_variant_iter_free(iter);
  return rutas;
}

std::expected<ValorBus, FalloBus> BusSistema::propiedad(const ObjetoBus& objeto, std::string_view interfaz,
                                                        std::string_view nombre) const {
  GError* crudo = nullptr;
  Variante respuesta(
      g_dbus_connection_call_sync(conexion_de(conexion_), objeto.servicio.c_str(), objeto.ruta.c_str(),
                                  "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", std::string(interfaz).c_str(), std::string(nombre).c_str()),
                                  G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, milisegundos(plazo_), nullptr, &crudo),
      g_variant_unref);
  Error error(crudo, g_error_free);
  if (!respuesta)
    return std::unexpected(fallo_de(error.get()));
  GVariant* dentro = nullptr;
  g_variant_get(respuesta.get(), "(v)", &dentro);
  Variante valor(dentro, g_variant_unref);
  if (g_variant_is_of_type(dentro, G_VARIANT_TYPE_BOOLEAN))
    return ValorBus(static_cast<bool>(g_variant_get_boolean(dentro)));
  if (g_variant_is_of_type(dentro, G_VARIANT_TYPE_UINT32))
    return ValorBus(static_cast<std::uint32_t>(g_variant_get_uint32(dentro)));
  if (g_variant_is_of_type(dentro, G_VARIANT_TYPE_DOUBLE))
    return ValorBus(g_variant_get_double(dentro));
  if (g_variant_is_of_type(dentro, G_VARIANT_TYPE_STRING))
    return ValorBus(std::string(g_variant_get_string(dentro, nullptr)));
  return std::unexpected(FalloBus::error);
}

}  // namespace zidivur::plataforma
