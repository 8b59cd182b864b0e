#include "plataforma/portal_atajos.h"

#include <gio/gio.h>

#include <algorithm>
#include <expected>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zidivur::plataforma {
namespace {

constexpr const char* portal = "org.freedesktop.portal.Desktop";
constexpr const char* objeto_portal = "/org/freedesktop/portal/desktop";
constexpr const char* interfaz_atajos = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* interfaz_peticion = "org.freedesktop.portal.Request";

using Error = std::unique_ptr<GError, decltype(&g_error_free)>;
using Variante = std::unique_ptr<GVariant, decltype(&g_variant_unref)>;

Variante sin_variante() {
  return Variante(nullptr, g_variant_unref);
}

std::string mensaje(const GError* e) {
  return e && e->message ? std::string(e->message) : std::string("error desconocido");
}

// The portal's calls wait as long as the portal takes: the user may be looking at its dialog.
constexpr gint sin_limite = G_MAXINT;

// What the thread owns while it talks to the portal: its main context (pushed as the thread's default, so
// that every signal of this connection is dispatched here and nowhere else), the connection of its own and
// the portal's unique name, against which every signal's sender is checked.
class Sesion {
 public:
  Sesion() : contexto_(g_main_context_new()) { g_main_context_push_thread_default(contexto_); }
  ~Sesion() {
    for (const auto id : suscripciones_)
      g_dbus_connection_signal_unsubscribe(c_, id);
    if (c_) {
      g_signal_handlers_disconnect_by_data(c_, this);
      g_dbus_connection_close_sync(c_, nullptr, nullptr);
      g_object_unref(c_);
    }
    // What the connection left queued on the context is dropped with it.
    while (g_main_context_iteration(contexto_, FALSE)) {
    }
    g_main_context_pop_thread_default(contexto_);
    g_main_context_unref(contexto_);
  }
  Sesion(const Sesion&) = delete;
  Sesion& operator=(const Sesion&) = delete;

  std::optional<std::string> conectar(const std::string& direccion) {
    GError* crudo = nullptr;
    std::string d = direccion;
    if (d.empty()) {
      gchar* del_entorno = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &crudo);
      if (!del_entorno) {
        Error e(crudo, g_error_free);
        return mensaje(e.get());
      }
      d = del_entorno;
      g_free(del_entorno);
    }
    c_ = g_dbus_connection_new_for_address_sync(
        d.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &crudo);
    if (!c_) {
      Error e(crudo, g_error_free);
      return mensaje(e.get());
    }
    g_signal_connect(c_, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer p) {
                       static_cast<Sesion*>(p)->cerrada_ = true;
                     }),
                     this);
    return std::nullopt;
  }

  GDBusConnection* conexion() const { return c_; }
  bool cerrada() const { return cerrada_ || g_dbus_connection_is_closed(c_); }

  // The unique name of whoever owns the portal's name now; empty when nobody does.
  void buscar_portal() {
    Variante r(g_dbus_connection_call_sync(c_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                           "GetNameOwner", g_variant_new("(s)", portal), G_VARIANT_TYPE("(s)"),
                                           G_DBUS_CALL_FLAGS_NONE, sin_limite, nullptr, nullptr),
               g_variant_unref);
    dueno_.clear();
    if (r) {
      const gchar* n = nullptr;
      g_variant_get(r.get(), "(&s)", &n);
      dueno_ = n;
    }
  }

  // A method of the portal; its reply must be one object path, which is not used.
  std::optional<std::string> llamar(const char* interfaz, const char* metodo, GVariant* args) {
    GError* crudo = nullptr;
    Variante r(g_dbus_connection_call_sync(c_, portal, objeto_portal, interfaz, metodo, args, G_VARIANT_TYPE("(o)"),
                                           G_DBUS_CALL_FLAGS_NONE, sin_limite, nullptr, &crudo),
               g_variant_unref);
    Error e(crudo, g_error_free);
    if (!r)
      return mensaje(e.get());
    return std::nullopt;
  }

  // The signals of one member at one path, taken only from the portal's name, queued here until read.
  struct Escucha {
    Sesion* sesion;
    guint id = 0;
    std::vector<Variante> llegadas;
    std::function<void(GVariant*)> directa;  // instead of the queue: each signal as it is dispatched
  };

  Escucha& suscribir(const char* interfaz, const char* miembro, const std::string& ruta) {
    auto& e = *escuchas_.emplace_back(std::make_unique<Escucha>(Escucha{this, 0, {}, {}}));
    e.id = g_dbus_connection_signal_subscribe(
        c_, portal, interfaz, miembro, ruta.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar* remitente, const gchar*, const gchar*, const gchar*, GVariant* cuerpo,
            gpointer p) {
          auto* esc = static_cast<Escucha*>(p);
          // The bus routes a signal addressed to us whatever match rule we gave; only the portal's own count.
          if (!remitente || esc->sesion->dueno_.empty() || esc->sesion->dueno_ != remitente)
            return;
          if (esc->directa)
            esc->directa(cuerpo);
          else
            esc->llegadas.push_back(Variante(g_variant_ref(cuerpo), g_variant_unref));
        },
        &e, nullptr);
    suscripciones_.push_back(e.id);
    return e;
  }

  void dejar(Escucha& e) {
    std::erase(suscripciones_, e.id);
    g_dbus_connection_signal_unsubscribe(c_, e.id);
    e.id = 0;
  }

  // Waits without a limit for the first signal of `e`: nothing when the connection ended first.
  Variante primera(Escucha& e) {
    while (e.llegadas.empty() && !cerrada())
      g_main_context_iteration(contexto_, TRUE);
    if (e.llegadas.empty())
      return sin_variante();
    return std::move(e.llegadas.front());
  }

  // Dispatches until the connection ends.
  void escuchar_hasta_el_cierre() {
    while (!cerrada())
      g_main_context_iteration(contexto_, TRUE);
  }

  // A round trip to the bus itself: every match rule sent before it is in place when it returns.
  void sincronizar() {
    Variante r(g_dbus_connection_call_sync(c_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                           "GetId", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, sin_limite,
                                           nullptr, nullptr),
               g_variant_unref);
  }

 private:
  GMainContext* contexto_;
  GDBusConnection* c_ = nullptr;
  bool cerrada_ = false;
  std::string dueno_;
  std::vector<guint> suscripciones_;
  std::vector<std::unique_ptr<Escucha>> escuchas_;
};

GVariant* diccionario_vacio() {
  return g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0);
}

// The results of a request, or why there are none: the first Response of its subscription, its code 0.
std::expected<Variante, std::string> esperar_respuesta(Sesion& s, Sesion::Escucha& e) {
  auto cuerpo = s.primera(e);
  s.dejar(e);
  if (!cuerpo)
    return std::unexpected(std::string("sin respuesta"));
  if (!g_variant_is_of_type(cuerpo.get(), G_VARIANT_TYPE("(ua{sv})")))
    return std::unexpected("la respuesta es " + std::string(g_variant_get_type_string(cuerpo.get())) +
                           " y no (ua{sv})");
  guint32 codigo = 0;
  GVariant* resultados = nullptr;
  g_variant_get(cuerpo.get(), "(u@a{sv})", &codigo, &resultados);
  Variante r(resultados, g_variant_unref);
  if (codigo != 0)
    return std::unexpected("el escritorio ha dicho que no (" + std::to_string(codigo) + ")");
  return r;
}

// The session's object path among the results: a path as such, or a text that is a valid path.
std::optional<std::string> manejador_de_sesion(GVariant* resultados) {
  Variante v(g_variant_lookup_value(resultados, "session_handle", nullptr), g_variant_unref);
  if (!v)
    return std::nullopt;
  if (g_variant_is_of_type(v.get(), G_VARIANT_TYPE_OBJECT_PATH))
    return std::string(g_variant_get_string(v.get(), nullptr));
  if (g_variant_is_of_type(v.get(), G_VARIANT_TYPE_STRING)) {
    const gchar* t = g_variant_get_string(v.get(), nullptr);
    if (g_variant_is_object_path(t))
      return std::string(t);
  }
  return std::nullopt;
}

std::optional<std::string> nombre_unico(Sesion& s) {
  const gchar* n = g_dbus_connection_get_unique_name(s.conexion());
  if (!n || !*n)
    return std::nullopt;
  return std::string(n);
}

}  // namespace

std::string parte_remitente(std::string_view nombre_unico) {
  while (!nombre_unico.empty() && nombre_unico.front() == ':')
    nombre_unico.remove_prefix(1);
  std::string r(nombre_unico);
  for (auto& c : r)
    if (c == '.')
      c = '_';
  return r;
}

std::string ruta_peticion(std::string_view nombre_unico, std::string_view token) {
  std::string r = objeto_portal;
  r += "/request/";
  r += parte_remitente(nombre_unico);
  r += '/';
  r += token;
  return r;
}

std::optional<std::string> escuchar_atajos(const PeticionAtajos& p) {
  Sesion s;
  if (auto fallo = s.conectar(p.direccion))
    return fallo;

  // Older portals have no registry: whatever it answers, the session goes ahead.
  {
    Variante r(g_dbus_connection_call_sync(s.conexion(), portal, objeto_portal, "org.freedesktop.host.portal.Registry",
                                           "Register", g_variant_new("(s@a{sv})", p.id_aplicacion.c_str(),
                                                                     diccionario_vacio()),
                                           nullptr, G_DBUS_CALL_FLAGS_NONE, sin_limite, nullptr, nullptr),
               g_variant_unref);
  }
  // The call above started the portal if the bus starts it on demand; from here on its unique name is known.
  s.buscar_portal();

  const auto pid = std::to_string(p.pid);
  const auto token_sesion = "corvalen_sesion_" + pid;
  const auto token_atajo = "corvalen_atajo_" + pid;

  // The subscription comes before the call: a portal may answer before the call's own reply arrives.
  auto unico = nombre_unico(s);
  if (!unico)
    return std::string("sin nombre en el bus");
  auto& respuesta_sesion = s.suscribir(interfaz_peticion, "Response", ruta_peticion(*unico, token_sesion));
  GVariantBuilder opciones;
  g_variant_builder_init(&opciones, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&opciones, "{sv}", "handle_token", g_variant_new_string(token_sesion.c_str()));
  g_variant_builder_add(&opciones, "{sv}", "session_handle_token", g_variant_new_string("corvalen_hud"));
  if (auto fallo = s.llamar(interfaz_atajos, "CreateSession", g_variant_new("(a{sv})", &opciones)))
    return fallo;
  auto resultados = esperar_respuesta(s, respuesta_sesion);
  if (!resultados)
    return resultados.error();
  const auto sesion = manejador_de_sesion(resultados->get());
  if (!sesion)
    return std::string("sin sesión");

  unico = nombre_unico(s);
  if (!unico)
    return std::string("sin nombre en el bus");
  auto& respuesta_atajos = s.suscribir(interfaz_peticion, "Response", ruta_peticion(*unico, token_atajo));
  GVariantBuilder atajos;
  g_variant_builder_init(&atajos, G_VARIANT_TYPE("a(sa{sv})"));
  for (const auto& a : p.atajos) {
    GVariantBuilder datos;
    g_variant_builder_init(&datos, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&datos, "{sv}", "description", g_variant_new_string(a.descripcion.c_str()));
    g_variant_builder_add(&datos, "{sv}", "preferred_trigger", g_variant_new_string(a.tecla.c_str()));
    g_variant_builder_add(&atajos, "(sa{sv})", a.id.c_str(), &datos);
  }
  GVariantBuilder opciones_atajos;
  g_variant_builder_init(&opciones_atajos, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&opciones_atajos, "{sv}", "handle_token", g_variant_new_string(token_atajo.c_str()));
  if (auto fallo = s.llamar(interfaz_atajos, "BindShortcuts",
                            g_variant_new("(oa(sa{sv})sa{sv})", sesion->c_str(), &atajos, "", &opciones_atajos)))
    return fallo;
  if (auto hecho = esperar_respuesta(s, respuesta_atajos); !hecho)
    return hecho.error();

  auto& activaciones = s.suscribir(interfaz_atajos, "Activated", objeto_portal);
  activaciones.directa = [&](GVariant* cuerpo) {
    if (!g_variant_is_of_type(cuerpo, G_VARIANT_TYPE("(osta{sv})")))
      return;
    const gchar* de = nullptr;
    const gchar* id = nullptr;
    g_variant_get(cuerpo, "(&o&st@a{sv})", &de, &id, nullptr, nullptr);
    if (*sesion != de)
      return;
    if (p.al_activar)
      p.al_activar(id);
  };
  if (p.escuchando) {
    s.sincronizar();
    p.escuchando();
  }
  s.escuchar_hasta_el_cierre();
  return std::nullopt;
}

}  // namespace zidivur::plataforma
