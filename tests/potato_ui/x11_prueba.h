// The native window from outside, as a user and a window manager reach it on the virtual display: clicks,
// the manager's close button and the window's pixels. Include after GoogleTest: Xlib's macros (None, Bool)
// would break its templates.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <imgui.h>

namespace zidivur::prueba {

// The output of a shell line, without its trailing line breaks and blanks.
inline std::string salida_de(const std::string& orden) {
  std::string r;
  if (FILE* f = ::popen(orden.c_str(), "r")) {
    char b[256];
    while (std::fgets(b, sizeof b, f))
      r += b;
    ::pclose(f);
  }
  while (!r.empty() && (r.back() == '\n' || r.back() == ' '))
    r.pop_back();
  return r;
}

// A click at a point of the window in its own units (`escala` device pixels each).
inline void clic(const std::string& id, ImVec2 p, double escala = 1.0) {
  (void)std::system(("xdotool mousemove --window " + id + " " + std::to_string(static_cast<int>(p.x * escala)) + " " +
                     std::to_string(static_cast<int>(p.y * escala)) + " click 1")
                        .c_str());
  // A pop-up or dialog opened by the click takes a frame or two to be laid out: the next click waits for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

// The close button of a window manager: WM_DELETE_WINDOW through WM_PROTOCOLS.
inline void cerrar_como_el_gestor(const std::string& id) {
  Display* d = XOpenDisplay(nullptr);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = std::stoul(id);
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, std::stoul(id), False, NoEventMask, &ev);
  XCloseDisplay(d);
}

// The window's pixels as 0x00RRGGBB; `en` takes a point in the window's own units, 0 outside it.
struct Captura {
  int ancho = 0, alto = 0;
  double escala = 1.0;
  std::vector<std::uint32_t> pixeles;
  std::uint32_t en(ImVec2 p) const {
    const auto x = static_cast<int>(p.x * escala), y = static_cast<int>(p.y * escala);
    return x >= 0 && y >= 0 && x < ancho && y < alto ? pixeles[static_cast<std::size_t>(y) * ancho + x] : 0;
  }
};

// What the window shows now (after its last input's frames), kept as a PNG at `base` + ".png". An empty
// capture when the window is gone.
inline Captura capturar(const std::string& id, const std::filesystem::path& base, double escala = 1.0) {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Captura c;
  c.escala = escala;
  Display* d = XOpenDisplay(nullptr);
  XWindowAttributes a{};
  // A window is pictured only once it is on the screen: reading a window that is not yet mapped is an X error,
  // and Xlib ends the whole test on it.
  for (int i = 0; i < 300; ++i) {
    if (!XGetWindowAttributes(d, std::stoul(id), &a)) {
      XCloseDisplay(d);
      return c;
    }
    if (a.map_state == IsViewable)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (a.map_state != IsViewable) {
    XCloseDisplay(d);
    return c;
  }
  XImage* img = XGetImage(d, std::stoul(id), 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!img) {
    XCloseDisplay(d);
    return c;
  }
  c.ancho = a.width;
  c.alto = a.height;
  if (base.has_parent_path())
    std::filesystem::create_directories(base.parent_path());
  std::ofstream ppm(base.string() + ".ppm", std::ios::binary);
  ppm << "P6 " << a.width << " " << a.height << " 255\n";
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const auto p = static_cast<std::uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF;
      c.pixeles.push_back(p);
      const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
      ppm.write(rgb, 3);
    }
  ppm.close();
  XDestroyImage(img);
  XCloseDisplay(d);
  (void)std::system(("convert '" + base.string() + ".ppm' '" + base.string() + ".png' 2>/dev/null && rm -f '" +
                     base.string() + ".ppm'")
                        .c_str());
  return c;
}

// One pixel of the (mapped) window now, as 0x00RRGGBB.
inline std::uint32_t pixel(const std::string& id, ImVec2 p, double escala = 1.0) {
  Display* d = XOpenDisplay(nullptr);
  std::uint32_t r = 0;
  if (XImage* img = XGetImage(d, std::stoul(id), static_cast<int>(p.x * escala), static_cast<int>(p.y * escala), 1, 1,
                              AllPlanes, ZPixmap)) {
    r = static_cast<std::uint32_t>(XGetPixel(img, 0, 0)) & 0xFFFFFF;
    XDestroyImage(img);
  }
  XCloseDisplay(d);
  return r;
}

// Waits until the pixel at `p` is (or, with `distinto`, is no longer) `color`: the frame that answers an input
// has been drawn. A busy machine may take seconds to draw it, and the next click must land on what it shows.
inline bool esperar_pixel(const std::string& id, ImVec2 p, std::uint32_t color, bool distinto, double escala,
                          std::chrono::milliseconds limite) {
  const auto hasta = std::chrono::steady_clock::now() + limite;
  while (std::chrono::steady_clock::now() < hasta) {
    if ((pixel(id, p, escala) == color) != distinto)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace zidivur::prueba
