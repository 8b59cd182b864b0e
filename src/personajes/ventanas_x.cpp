/*
 * Finds the titles of windows belonging to a set of processes by asking the X server, and splits
 * such a title into name and class. The window search opens one connection, walks the root
 * window's client list, ties each window to a process id and reads a title just for the processes
 * asked for. Each helper sends one request and waits for its reply before returning, so a window
 * costs several round trips. Parsing a title is separate and needs no X server.
 */
#include "personajes/ventanas_x.h"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "nucleo/texto.h"

namespace zidivur::personajes {
namespace {

// Property reads are bounded: a window list of 4096 windows, a title of 1024 32-bit units (4 KiB).
constexpr std::uint32_t largo_lista = 4096;
constexpr std::uint32_t largo_titulo = 1024;
constexpr xcb_atom_t atomo_wm_name = 39;  // the predefined WM_NAME

// xcb allocates replies with malloc, so they must end in free, not delete.
struct Liberar {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Respuesta = std::unique_ptr<T, Liberar>;

// Closes the connection on every return path. xcb_connect gives a non-null object even on failure,
// and that object needs disconnecting too.
struct Conexion {
  xcb_connection_t* c = nullptr;
  ~Conexion() {
    if (c)
      xcb_disconnect(c);
  }
};

// The 0 lets the server create an atom it lacks, so a property nobody publishes shows up later as
// an empty read, not here.
std::optional<xcb_atom_t> internar(xcb_connection_t* c, const char* nombre) {
  const auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(nombre)), nombre);
  xcb_generic_error_t* error = nullptr;
  Respuesta<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, cookie, &error));
  std::free(error);
  if (!r || r->atom == XCB_ATOM_NONE)
    return std::nullopt;
  return r->atom;
}

// A window property as 32-bit values; nothing unless the value has format 32.
std::vector<std::uint32_t> propiedad_numeros(xcb_connection_t* c, xcb_window_t ventana, xcb_atom_t propiedad) {
  const auto cookie = xcb_get_property(c, 0, ventana, propiedad, XCB_GET_PROPERTY_TYPE_ANY, 0, largo_lista);
  xcb_generic_error_t* error = nullptr;
  Respuesta<xcb_get_property_reply_t> r(xcb_get_property_reply(c, cookie, &error));
  std::free(error);
  // A missing property replies with format 0, and a window closed meanwhile gives no reply; both
  // end as an empty list.
  if (!r || r->format != 32)
    return {};
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
  // The length is in bytes: 12 bytes are 3 values.
  const auto n = static_cast<std::size_t>(xcb_get_property_value_length(r.get())) / 4;
  return std::vector<std::uint32_t>(v, v + n);
}

// A window property as text (invalid UTF-8 replaced, trailing NULs removed); nothing when the value is empty.
std::optional<std::string> propiedad_texto(xcb_connection_t* c, xcb_window_t ventana, xcb_atom_t propiedad,
                                           xcb_atom_t tipo) {
  // The read may stop in the middle of a UTF-8 character at 4096 bytes; the repair below deals
  // with the torn end.
  const auto cookie = xcb_get_property(c, 0, ventana, propiedad, tipo, 0, largo_titulo);
  xcb_generic_error_t* error = nullptr;
  Respuesta<xcb_get_property_reply_t> r(xcb_get_property_reply(c, cookie, &error));
  std::free(error);
  if (!r)
    return std::nullopt;
  const auto largo = xcb_get_property_value_length(r.get());
  if (largo <= 0)
    return std::nullopt;
  std::string_view bytes(static_cast<const char*>(xcb_get_property_value(r.get())), static_cast<std::size_t>(largo));
  while (!bytes.empty() && bytes.back() == '\0')
    bytes.remove_suffix(1);
  return texto::reparar_utf8(bytes);
}

// The process id of the client that made a window, through the X-Resource extension.
std::optional<std::uint32_t> pid_de_ventana(xcb_connection_t* c, xcb_window_t ventana) {
  const auto* ext = xcb_get_extension_data(c, &xcb_res_id);
  // Sending a request of an absent extension makes xcb shut the connection down, which would lose
  // the remaining windows as well.
  if (!ext || !ext->present)
    return std::nullopt;
  xcb_res_client_id_spec_t pedido{ventana, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  const auto cookie = xcb_res_query_client_ids(c, 1, &pedido);
  xcb_generic_error_t* error = nullptr;
  Respuesta<xcb_res_query_client_ids_reply_t> r(xcb_res_query_client_ids_reply(c, cookie, &error));
  std::free(error);
  if (!r)
    return std::nullopt;
  for (auto it = xcb_res_query_client_ids_ids_iterator(r.get()); it.rem > 0; xcb_res_client_id_value_next(&it))
    if (xcb_res_client_id_value_value_length(it.data) > 0)
      return *xcb_res_client_id_value_value(it.data);
  return std::nullopt;
}

// Digits and at least one dot: "2.71.4" passes, "271" and "2.7b" fail, and so does an empty piece.
bool es_version(std::string_view pieza) {
  bool punto = false;
  for (const char ch : pieza) {
    if (ch == '.')
      punto = true;
    else if (ch < '0' || ch > '9')
      return false;
  }
  return punto;
}

}  // namespace

std::vector<Avistamiento> ventanas_de_procesos(const std::unordered_set<std::uint32_t>& pids) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display)
    return {};
  Conexion x;
  int pantalla = 0;
  x.c = xcb_connect(display, &pantalla);
  if (!x.c || xcb_connection_has_error(x.c))
    return {};
  auto it = xcb_setup_roots_iterator(xcb_get_setup(x.c));
  // DISPLAY ":0.1" gives screen 1, so the iterator advances once; a number past the last screen
  // leaves rem at 0 and yields no windows.
  for (int i = 0; i < pantalla && it.rem > 0; ++i)
    xcb_screen_next(&it);
  if (it.rem <= 0 || !it.data)
    return {};
  const xcb_window_t raiz = it.data->root;
  const auto lista = internar(x.c, "_NET_CLIENT_LIST");
  const auto wm_pid = internar(x.c, "_NET_WM_PID");
  const auto wm_name = internar(x.c, "_NET_WM_NAME");
  const auto utf8 = internar(x.c, "UTF8_STRING");
  if (!lista || !wm_pid || !wm_name || !utf8)
    return {};
  std::vector<Avistamiento> vistas;
  for (const auto ventana : propiedad_numeros(x.c, raiz, *lista)) {
    std::optional<std::uint32_t> pid;
    // A missing or zero _NET_WM_PID falls back to the id the server itself reports.
    if (const auto v = propiedad_numeros(x.c, ventana, *wm_pid); !v.empty() && v.front() != 0)
      pid = v.front();
    else
      pid = pid_de_ventana(x.c, ventana);
    if (!pid || !pids.contains(*pid))
      continue;
    auto titulo = propiedad_texto(x.c, ventana, *wm_name, *utf8);
    // Reached when _NET_WM_NAME is absent, empty or not of type UTF8_STRING; WM_NAME is then taken
    // in whatever type it has.
    if (!titulo)
      titulo = propiedad_texto(x.c, ventana, atomo_wm_name, XCB_GET_PROPERTY_TYPE_ANY);
    if (titulo)
      vistas.push_back({*pid, std::move(*titulo)});
  }
  return vistas;
}

// "Ana - Mago - 2.71.4 - x" is cut at 3, 10 and 19, giving Ana and Mago; the rest is never looked
// at. A hyphen without spaces, as in "Ana-Luz", does not split.
std::optional<NombreYClase> personaje_de_titulo(std::string_view titulo) {
  constexpr std::string_view separador = " - ";
  std::vector<std::string_view> piezas;
  for (std::size_t desde = 0;;) {
    const auto pos = titulo.find(separador, desde);
    if (pos == std::string_view::npos) {
      piezas.push_back(texto::recortar(titulo.substr(desde)));
      break;
    }
    piezas.push_back(texto::recortar(titulo.substr(desde, pos - desde)));
    desde = pos + separador.size();
    // Only the first three pieces matter.
    if (piezas.size() == 3)
      break;
  }
  // The version check keeps other titles with two separators from passing as characters.
  if (piezas.size() < 3 || piezas[0].empty() || piezas[1].empty() || !es_version(piezas[2]))
    return std::nullopt;
  return NombreYClase{std::string(piezas[0]), std::string(piezas[1])};
}

}  // namespace zidivur::personajes
