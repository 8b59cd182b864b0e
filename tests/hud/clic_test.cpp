// A click on an overlay reaches the window below it: an ordinary window of the test (an xdg toplevel, which
// sway tiles over the whole output) listens for buttons, an overlay covers part of it, and a virtual pointer
// of the test clicks inside the overlay. Run by tests/con_sway.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include <wayland-client.h>

#include "hud/superficie.h"
#include "sway.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace zidivur::hud {
namespace {

// The window below: one client, its own connection, a white buffer, and the buttons it was told of.
struct VentanaDebajo {
  // Null until set, so abrir() can tell by a null check which of the globals it needs were never
  // announced.
  wl_display* d = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  wl_seat* asiento = nullptr;
  xdg_wm_base* base = nullptr;
  zwlr_virtual_pointer_manager_v1* virtuales = nullptr;
  wl_surface* superficie = nullptr;
  xdg_surface* xs = nullptr;
  xdg_toplevel* nivel = nullptr;
  wl_pointer* puntero = nullptr;
  zwlr_virtual_pointer_v1* virtual_ = nullptr;
  wl_buffer* buffer = nullptr;
  bool dentro = false;  // pointer focus on our surface
  // Counts presses and not releases, so one call of clic() that reaches the window adds exactly
  // one.
  int pulsaciones = 0;
  // The size from the last toplevel configure. Zero means the compositor leaves the choice to the
  // client, and abrir() then takes 640 × 480.
  std::int32_t ancho = 0, alto = 0;
  bool configurada = false;

  // Called once for each global the compositor announces. The bound versions matter:
  // wl_surface_damage_buffer needs version 4 of the compositor, and version 5 of the seat brings
  // the pointer events up to the discrete axis, which the listener below handles.
  static void global(void* p, wl_registry* r, std::uint32_t n, const char* i, std::uint32_t) {
    auto* v = static_cast<VentanaDebajo*>(p);
    const std::string_view nombre(i);
    if (nombre == wl_compositor_interface.name)
      v->compositor = static_cast<wl_compositor*>(wl_registry_bind(r, n, &wl_compositor_interface, 4));
    else if (nombre == wl_shm_interface.name)
      v->shm = static_cast<wl_shm*>(wl_registry_bind(r, n, &wl_shm_interface, 1));
    else if (nombre == wl_seat_interface.name)
      v->asiento = static_cast<wl_seat*>(wl_registry_bind(r, n, &wl_seat_interface, 5));
    else if (nombre == xdg_wm_base_interface.name)
      v->base = static_cast<xdg_wm_base*>(wl_registry_bind(r, n, &xdg_wm_base_interface, 1));
    else if (nombre == zwlr_virtual_pointer_manager_v1_interface.name)
      v->virtuales = static_cast<zwlr_virtual_pointer_manager_v1*>(
          wl_registry_bind(r, n, &zwlr_virtual_pointer_manager_v1_interface, 1));
  }
  static void quitado(void*, wl_registry*, std::uint32_t) {}
  // A client that leaves pings unanswered may be treated as hung by the compositor.
  static void ping(void*, xdg_wm_base* b, std::uint32_t serie) { xdg_wm_base_pong(b, serie); }
  // Ends a configure sequence. The serial must be acknowledged before the commit that carries the
  // first buffer, and the flag lets the loop in abrir() go on.
  static void conf_superficie(void* p, xdg_surface* s, std::uint32_t serie) {
    auto* v = static_cast<VentanaDebajo*>(p);
    xdg_surface_ack_configure(s, serie);
    v->configurada = true;
  }
  // Arrives before the xdg_surface configure that closes the sequence, so the size is already
  // stored when configurada turns true.
  static void conf_nivel(void* p, xdg_toplevel*, std::int32_t w, std::int32_t h, wl_array*) {
    auto* v = static_cast<VentanaDebajo*>(p);
    v->ancho = w;
    v->alto = h;
  }
  static void cierre(void*, xdg_toplevel*) {}
  static void entra(void* p, wl_pointer*, std::uint32_t, wl_surface* s, wl_fixed_t, wl_fixed_t) {
    auto* v = static_cast<VentanaDebajo*>(p);
    v->dentro = s == v->superficie;
  }
  static void sale(void* p, wl_pointer*, std::uint32_t, wl_surface*) { static_cast<VentanaDebajo*>(p)->dentro = false; }
  static void mueve(void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
  // Both edges of a click arrive here; only a press while the focus is on our surface counts.
  static void boton(void* p, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t estado) {
    auto* v = static_cast<VentanaDebajo*>(p);
    if (v->dentro && estado == WL_POINTER_BUTTON_STATE_PRESSED)
      ++v->pulsaciones;
  }
  static void eje(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
  static void marco(void*, wl_pointer*) {}
  static void fuente(void*, wl_pointer*, std::uint32_t) {}
  static void parada(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
  static void discreto(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

  // Must succeed before clic() is used, since it creates the virtual pointer. It returns false
  // without a connection, with a global missing, or when the connection breaks while waiting.
  bool abrir() {
    d = wl_display_connect(nullptr);
    if (!d)
      return false;
    // The listeners are static because libwayland keeps the pointer it is given and does not copy
    // the table.
    static const wl_registry_listener oyente_registro = {global, quitado};
    wl_registry_add_listener(wl_display_get_registry(d), &oyente_registro, this);
    // The registry announces its globals before this roundtrip ends, so the check below sees the
    // full set.
    wl_display_roundtrip(d);
    if (!compositor || !shm || !asiento || !base || !virtuales)
      return false;
    static const xdg_wm_base_listener oyente_base = {ping};
    xdg_wm_base_add_listener(base, &oyente_base, this);
    // The virtual pointer first: until a pointer device exists the seat has no pointer to hand out.
    virtual_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(virtuales, asiento);
    // Gives the compositor time to take in the new device and announce it on the seat: asking for
    // a pointer on a seat that never had one is a protocol error.
    wl_display_roundtrip(d);
    wl_display_roundtrip(d);
    // The null entry belongs to an event newer than version 5, which this seat's pointer is never
    // sent.
    static const wl_pointer_listener oyente_puntero = {entra, sale, mueve, boton, eje, marco, fuente, parada, discreto, nullptr};
    puntero = wl_seat_get_pointer(asiento);
    wl_pointer_add_listener(puntero, &oyente_puntero, this);
    superficie = wl_compositor_create_surface(compositor);
    xs = xdg_wm_base_get_xdg_surface(base, superficie);
    static const xdg_surface_listener oyente_xs = {conf_superficie};
    xdg_surface_add_listener(xs, &oyente_xs, this);
    nivel = xdg_surface_get_toplevel(xs);
    static const xdg_toplevel_listener oyente_nivel = {conf_nivel, cierre, nullptr, nullptr};
    xdg_toplevel_add_listener(nivel, &oyente_nivel, this);
    // An empty commit asks for the first configure; attaching a buffer before that is a protocol
    // error.
    wl_surface_commit(superficie);
    while (!configurada)
      if (wl_display_dispatch(d) < 0)
        return false;
    // A white buffer of the size the compositor chose.
    const int w = ancho > 0 ? ancho : 640, h = alto > 0 ? alto : 480;
    // Four bytes a pixel without padding: 640 × 480 takes 1,228,800 bytes, with rows of 2,560.
    const int fd = memfd_create("ventana-debajo", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, w * h * 4) != 0)
      return false;
    void* m = mmap(nullptr, static_cast<std::size_t>(w * h * 4), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    std::memset(m, 0xff, static_cast<std::size_t>(w * h * 4));
    auto* pool = wl_shm_create_pool(shm, fd, w * h * 4);
    buffer = wl_shm_pool_create_buffer(pool, 0, w, h, w * 4, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive, and the compositor holds its own copy of the
    // descriptor, so both can go now.
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_surface_attach(superficie, buffer, 0, 0);
    wl_surface_damage_buffer(superficie, 0, 0, w, h);
    wl_surface_commit(superficie);
    return wl_display_roundtrip(d) >= 0;
  }

  // A click of a virtual pointer at (x, y) of the 640 × 480 output.
  void clic(std::uint32_t x, std::uint32_t y) {
    auto* p = virtual_;
    // The position is a fraction of the given extent, so 150 of 640 lands on pixel 150 only on an
    // output of that width. Each step closes its own frame, so the motion is complete before the
    // press.
    zwlr_virtual_pointer_v1_motion_absolute(p, 1, x, y, 640, 480);
    zwlr_virtual_pointer_v1_frame(p);
    zwlr_virtual_pointer_v1_button(p, 2, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
    zwlr_virtual_pointer_v1_frame(p);
    zwlr_virtual_pointer_v1_button(p, 3, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(p);
    wl_display_roundtrip(d);
  }
};

TEST(ClicAtraviesa, UnClicSobreLaCapaLlegaALaVentanaDeDebajo) {
  if (!std::getenv("SWAYSOCK"))
    GTEST_SKIP() << "sin sway: tests/con_sway arranca uno";
  VentanaDebajo v;
  ASSERT_TRUE(v.abrir());
  auto c = ConexionOverlay::conectar();
  ASSERT_TRUE(c);
  // Anchored top and left with margins of 100, the 200 × 100 overlay covers x 100 to 299 and y 100
  // to 199, so (150, 150) lies inside it.
  c->crear_capa("corvalen-hud", 1 | 4, {100, 0, 0, 100}, 200, 100, std::nullopt);
  c->mostrar(prueba::lleno(200, 100, 0xffff0000));
  // Wait until the overlay is really on screen; a click sent earlier would reach the window with
  // nothing in between and prove nothing.
  ASSERT_TRUE(prueba::esperar_que([&] {
    c->esperar(10);
    const auto cap = prueba::capturar();
    return cap.ancho == 640 && cap.en(150, 150) == 0xff0000;
  }));
  v.clic(150, 150);  // inside the overlay
  // The button event may arrive after clic() has returned, so each try reads the window's own
  // connection again.
  EXPECT_TRUE(prueba::esperar_que([&] {
    wl_display_roundtrip(v.d);
    return v.pulsaciones == 1;
  }));
}

}  // namespace
}  // namespace zidivur::hud
