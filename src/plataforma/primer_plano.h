// Which program the user is looking at, over X11: the window managers' EWMH properties on the root window
// and on client windows. Without a reachable X display every answer is none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct xcb_connection_t;

namespace zidivur::plataforma {

// One open connection with the atoms the queries need, interned once. Closed when destroyed.
class ConexionX11 {
 public:
  ConexionX11(ConexionX11&& otra) noexcept;
  ConexionX11& operator=(ConexionX11&& otra) noexcept;
  ConexionX11(const ConexionX11&) = delete;
  ConexionX11& operator=(const ConexionX11&) = delete;
  ~ConexionX11();

  xcb_connection_t* conexion() const { return c_; }
  std::uint32_t raiz = 0;
  std::uint32_t net_active_window = 0;
  std::uint32_t net_client_list = 0;
  std::uint32_t net_wm_pid = 0;
  std::uint32_t net_wm_state = 0;
  std::uint32_t net_wm_state_fullscreen = 0;
  static constexpr std::uint32_t wm_class = 67;  // predefined atom

 private:
  friend std::optional<ConexionX11> conectar_x11();
  explicit ConexionX11(xcb_connection_t* c) : c_(c) {}
  xcb_connection_t* c_ = nullptr;
};

// What is known of one client window.
struct VentanaX11 {
  std::optional<std::string> clase;  // the instance name of WM_CLASS, lower case
  std::optional<std::uint32_t> pid;  // _NET_WM_PID, absent when missing, empty or 0
  std::int16_t x = 0, y = 0;         // top-left corner in root coordinates
  std::uint16_t ancho = 0, alto = 0;
  bool pantalla_completa = false;
};

// Any thread. Nothing without "DISPLAY", when the display cannot be reached, its screen does not exist,
// or an atom cannot be interned.
std::optional<ConexionX11> conectar_x11();
// Any thread; one round trip. Whether the server still answers.
bool conexion_x11_viva(const ConexionX11& c);
// Any thread; one round trip. The 32-bit values of a property; nothing when it cannot be read or is not
// of format 32 (a missing property).
std::optional<std::vector<std::uint32_t>> propiedad_x11(const ConexionX11& c, std::uint32_t ventana,
                                                       std::uint32_t propiedad);
// Any thread. The active client window; nothing when there is none or it is not in the client list.
std::optional<VentanaX11> ventana_activa(const ConexionX11& c);
// Any thread. One window's geometry, class, pid and full-screen state; nothing when the window is gone.
std::optional<VentanaX11> datos_ventana_x11(const ConexionX11& c, std::uint32_t ventana);

// Any thread; serialised by a process-wide connection kept between calls (reconnected when it no longer
// answers). The foreground window's process id and whether it is full screen.
std::optional<std::pair<std::uint32_t, bool>> ventana_en_primer_plano();

}  // namespace zidivur::plataforma
