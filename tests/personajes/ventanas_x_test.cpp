// The window reader on a virtual display without a window manager: the test makes the windows, sets their
// properties and publishes the client list itself, as a window manager would.
#include "personajes/ventanas_x.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../nucleo/temporal.h"

namespace zidivur::personajes {
namespace {

// Checks ventanas_de_procesos against properties held by an X server. A Cliente keeps one xcb
// connection, makes the windows and then publishes their ids on the root window, in that order,
// before the reader is called. The reader is given only pids, so the two sides share nothing but
// the server's state. The last test makes no Cliente and expects no windows when DISPLAY leads to
// no server.
class Cliente {
 public:
  Cliente() {
    c_ = xcb_connect(nullptr, nullptr);
    raiz_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  // The root window outlives this connection, so a list left on it would give the next test the
  // ids of windows already destroyed.
  ~Cliente() {
    xcb_delete_property(c_, raiz_, atomo("_NET_CLIENT_LIST"));
    sincronizar();
    xcb_disconnect(c_);
  }
  bool bien() const { return c_ && !xcb_connection_has_error(c_); }
  // Creates the atom if the server lacks it, and waits for the reply; without one the result is 0.
  // The caller of xcb owns the reply, hence the free.
  std::uint32_t atomo(const char* nombre) {
    auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(nombre), nombre), nullptr);
    const auto a = r ? r->atom : 0;
    std::free(r);
    return a;
  }
  // A window with an optional _NET_WM_PID, _NET_WM_NAME (UTF8_STRING) and WM_NAME (STRING).
  std::uint32_t ventana(std::optional<std::uint32_t> pid, std::optional<std::string> net_wm_name,
                        std::optional<std::string> wm_name = std::nullopt) {
    // Never mapped or destroyed here: the server drops the window when the connection closes.
    const auto v = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, v, raiz_, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    if (pid)
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, v, atomo("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &*pid);
    if (net_wm_name)
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, v, atomo("_NET_WM_NAME"), atomo("UTF8_STRING"), 8,
                          net_wm_name->size(), net_wm_name->data());
    if (wm_name)
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, v, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, wm_name->size(),
                          wm_name->data());
    return v;
  }
  void clientes(const std::vector<std::uint32_t>& v) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, raiz_, atomo("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32, v.size(),
                        v.data());
    sincronizar();
  }
  // The server handles a connection's requests in order, so once this reply arrives, every window
  // and property sent before it is in place for the reader.
  void sincronizar() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

 private:
  xcb_connection_t* c_ = nullptr;
  std::uint32_t raiz_ = 0;
};

// If xdpyinfo cannot be run, its output is empty and the answer is false, so the test that asks is
// skipped.
bool hay_x_resource() {
  std::FILE* f = ::popen("xdpyinfo -queryExtensions 2>/dev/null", "r");
  if (!f)
    return false;
  std::string salida;
  char trozo[4096];
  while (const auto n = std::fread(trozo, 1, sizeof trozo, f))
    salida.append(trozo, n);
  ::pclose(f);
  return salida.find("X-Resource") != std::string::npos;
}

class VentanasX : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY"))
      GTEST_SKIP() << "sin pantalla: se corre bajo tests/con_pantalla";
    ASSERT_TRUE(x.bien());
  }
  Cliente x;
};

TEST_F(VentanasX, PidYTituloPorCadaCamino) {
  const std::string largo(6000, 'a');
  const auto juego = x.ventana(1111, "Lunara - Arquera - 2.71.4");
  const auto ajena = x.ventana(3333, "Intrusa - Sram - 1.0");
  const auto solo_wm_name = x.ventana(2222, std::nullopt, "Kiro - Ocra - 1.0");
  const auto sin_titulo = x.ventana(1111, std::nullopt);
  const auto vacio = x.ventana(2222, std::string("\0\0", 2), "Vieja - Ocra - 0.9");
  // The explicit length keeps a NUL in the string: 16 bytes of text plus one NUL make 17. The
  // expected title loses that NUL and has U+FFFD for the invalid byte 0xFF.
  const auto reparado = x.ventana(1111, std::string("Zo\xff - Ocra - 2.0\0\0", 17));
  const auto acotado = x.ventana(2222, largo);
  x.clientes({juego, ajena, solo_wm_name, sin_titulo, vacio, reparado, acotado});

  // Seven windows are listed and five expected, in list order: ajena has another pid, and
  // sin_titulo has neither name property.
  const auto vistas = ventanas_de_procesos({1111, 2222});
  const std::vector<Avistamiento> esperado = {
      {1111, "Lunara - Arquera - 2.71.4"},
      {2222, "Kiro - Ocra - 1.0"},
      {2222, ""},  // an _NET_WM_NAME of NULs is a title, an empty one: WM_NAME is not read
      {1111, "Zo\uFFFD - Ocra - 2.0"},
      {2222, std::string(4096, 'a')},  // titles are read up to 1024 32-bit units
  };
  EXPECT_EQ(vistas, esperado);
  EXPECT_TRUE(ventanas_de_procesos({4444}).empty());
}

// A window without _NET_WM_PID (or with 0): the X server says which local process made it, this one.
TEST_F(VentanasX, SinPidLoDiceXResource) {
  if (!hay_x_resource())
    GTEST_SKIP() << "el servidor no tiene X-Resource";
  const auto propio = static_cast<std::uint32_t>(::getpid());
  const auto sin_pid = x.ventana(std::nullopt, "Bruma - Sram - 1.80.2");
  const auto pid_cero = x.ventana(0, std::nullopt, "Kiro - Ocra - 1.0");
  const auto otra = x.ventana(1111, "Lunara - Arquera - 2.71.4");
  x.clientes({sin_pid, otra, pid_cero});
  const std::vector<Avistamiento> esperado = {{propio, "Bruma - Sram - 1.80.2"}, {propio, "Kiro - Ocra - 1.0"}};
  // This process made otra too, but its _NET_WM_PID of 1111 takes precedence over what the server
  // would say, so it is left out.
  EXPECT_EQ(ventanas_de_procesos({propio}), esperado);
}

TEST(VentanasXSinServidor, NingunaVentana) {
  // A display number with no server behind it.
  int n = 900;
  // Stops at the first number from 900 up that has no socket file.
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)))
    ++n;
  const std::optional<std::string> displays[] = {std::nullopt, "", ":" + std::to_string(n)};
  for (const auto& d : displays) {
    prueba::Variable display("DISPLAY", d);
    EXPECT_TRUE(ventanas_de_procesos({1111, static_cast<std::uint32_t>(::getpid())}).empty()) << d.value_or("(nada)");
  }
}

}  // namespace
}  // namespace zidivur::personajes
