#include "plataforma/primer_plano.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "nucleo/texto.h"

namespace zidivur::plataforma {
namespace {

struct Libre {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Respuesta = std::unique_ptr<T, Libre>;

// Interned (created when missing), waiting for the reply; nothing on any failure.
std::optional<std::uint32_t> atomo(xcb_connection_t* c, const char* nombre) {
  const auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(nombre)), nombre);
  xcb_generic_error_t* error = nullptr;
  Respuesta<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, cookie, &error));
  std::free(error);
  if (!r || r->atom == XCB_ATOM_NONE)
    return std::nullopt;
  return r->atom;
}

}  // namespace

ConexionX11::ConexionX11(ConexionX11&& o) noexcept
    : raiz(o.raiz),
      net_active_window(o.net_active_window),
      net_client_list(o.net_client_list),
      net_wm_pid(o.net_wm_pid),
      net_wm_state(o.net_wm_state),
      net_wm_state_fullscreen(o.net_wm_state_fullscreen),
      c_(std::exchange(o.c_, nullptr)) {}

ConexionX11& ConexionX11::operator=(ConexionX11&& o) noexcept {
  if (this != &o) {
    if (c_)
      xcb_disconnect(c_);
    raiz = o.raiz;
    net_active_window = o.net_active_window;
    net_client_list = o.net_client_list;
    net_wm_pid = o.net_wm_pid;
    net_wm_state = o.net_wm_state;
    net_wm_state_fullscreen = o.net_wm_state_fullscreen;
    c_ = std::exchange(o.c_, nullptr);
  }
  return *this;
}

ConexionX11::~ConexionX11() {
  if (c_)
    xcb_disconnect(c_);
}

std::optional<ConexionX11> conectar_x11() {
  const char* pantalla = std::getenv("DISPLAY");
  if (!pantalla || !*pantalla || !texto::utf8_valido(pantalla))
    return std::nullopt;
  int numero = 0;
  xcb_connection_t* c = xcb_connect(pantalla, &numero);
  // From here on the connection (even a failed one) is closed by the object.
  ConexionX11 x(c);
  if (!c || xcb_connection_has_error(c))
    return std::nullopt;
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; it.rem > 0 && i < numero; ++i)
    xcb_screen_next(&it);
  if (numero < 0 || it.rem <= 0)
    return std::nullopt;
  x.raiz = it.data->root;
  const char* nombres[] = {"_NET_ACTIVE_WINDOW", "_NET_CLIENT_LIST", "_NET_WM_PID", "_NET_WM_STATE",
                           "_NET_WM_STATE_FULLSCREEN"};
  std::uint32_t* destinos[] = {&x.net_active_window, &x.net_client_list, &x.net_wm_pid, &x.net_wm_state,
                               &x.net_wm_state_fullscreen};
  for (std::size_t i = 0; i < std::size(nombres); ++i) {
    const auto a = atomo(c, nombres[i]);
    if (!a)
      return std::nullopt;
    *destinos[i] = *a;
  }
  return x;
}

bool conexion_x11_viva(const ConexionX11& x) {
  xcb_connection_t* c = x.conexion();
  if (!c || xcb_connection_has_error(c))
    return false;
  xcb_generic_error_t* error = nullptr;
  Respuesta<xcb_get_input_focus_reply_t> r(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), &error));
  const bool bien = r && !error;
  std::free(error);
  return bien;
}

std::optional<std::vector<std::uint32_t>> propiedad_x11(const ConexionX11& x, std::uint32_t ventana,
                                                       std::uint32_t propiedad) {
  xcb_connection_t* c = x.conexion();
  if (!c)
    return std::nullopt;
  xcb_generic_error_t* error = nullptr;
  Respuesta<xcb_get_property_reply_t> r(xcb_get_property_reply(
      c, xcb_get_property(c, 0, ventana, propiedad, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), &error));
  const bool fallo = !r || error;
  std::free(error);
  if (fallo || r->format != 32)
    return std::nullopt;
  const auto largo = static_cast<std::size_t>(xcb_get_property_value_length(r.get()));
  const auto* bytes = static_cast<const unsigned char*>(xcb_get_property_value(r.get()));
  std::vector<std::uint32_t> v(largo / 4);
  if (!v.empty())
    std::memcpy(v.data(), bytes, v.size() * 4);
  return v;
}

std::optional<VentanaX11> datos_ventana_x11(const ConexionX11& x, std::uint32_t ventana) {
  xcb_connection_t* c = x.conexion();
  if (!c)
    return std::nullopt;
  VentanaX11 v;
  {
    xcb_generic_error_t* error = nullptr;
    Respuesta<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, ventana), &error));
    const bool fallo = !g || error;
    std::free(error);
    if (fallo)
      return std::nullopt;
    v.ancho = g->width;
    v.alto = g->height;
  }
  {
    xcb_generic_error_t* error = nullptr;
    Respuesta<xcb_translate_coordinates_reply_t> t(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, ventana, x.raiz, 0, 0), &error));
    const bool fallo = !t || error;
    std::free(error);
    if (fallo)
      return std::nullopt;
    v.x = t->dst_x;
    v.y = t->dst_y;
  }
  {
    xcb_generic_error_t* error = nullptr;
    Respuesta<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c, xcb_get_property(c, 0, ventana, ConexionX11::wm_class, XCB_ATOM_STRING, 0, 256), &error));
    const bool fallo = !r || error;
    std::free(error);
    if (!fallo && r->type != XCB_ATOM_NONE) {
      const auto largo = static_cast<std::size_t>(xcb_get_property_value_length(r.get()));
      const auto* bytes = static_cast<const char*>(xcb_get_property_value(r.get()));
      std::string_view valor(bytes, largo);
      if (const auto cero = valor.find('\0'); cero != std::string_view::npos)
        valor = valor.substr(0, cero);
      v.clase = texto::minusculas(texto::reparar_utf8(valor));
    }
  }
  if (const auto pid = propiedad_x11(x, ventana, x.net_wm_pid); pid && !pid->empty() && pid->front() != 0)
    v.pid = pid->front();
  if (const auto estado = propiedad_x11(x, ventana, x.net_wm_state))
    v.pantalla_completa =
        std::find(estado->begin(), estado->end(), x.net_wm_state_fullscreen) != estado->end();
  return v;
}

std::optional<VentanaX11> ventana_activa(const ConexionX11& x) {
  const auto activa = propiedad_x11(x, x.raiz, x.net_active_window);
  if (!activa || activa->empty() || activa->front() == 0)
    return std::nullopt;
  const auto clientes = propiedad_x11(x, x.raiz, x.net_client_list).value_or(std::vector<std::uint32_t>{});
  if (std::find(clientes.begin(), clientes.end(), activa->front()) == clientes.end())
    return std::nullopt;
  return datos_ventana_x11(x, activa->front());
}

std::optional<std::pair<std::uint32_t, bool>> ventana_en_primer_plano() {
  static std::mutex m;
  static std::optional<ConexionX11> ranura;
  std::lock_guard candado(m);
  if (!ranura || !conexion_x11_viva(*ranura)) {
    auto nueva = conectar_x11();
    ranura.reset();
    ranura = std::move(nueva);
  }
  if (!ranura)
    return std::nullopt;
  const auto v = ventana_activa(*ranura);
  if (!v || !v->pid)
    return std::nullopt;
  return std::pair{*v->pid, v->pantalla_completa};
}

}  // namespace zidivur::plataforma
