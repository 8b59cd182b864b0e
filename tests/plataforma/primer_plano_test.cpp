// The foreground window on a virtual display without a window manager: the test plays the window manager,
// creating client windows and publishing the root window's properties itself.
#include "plataforma/primer_plano.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../nucleo/temporal.h"

namespace zidivur::plataforma {
namespace {

// The test's own client: makes windows and sets properties, as a window manager and its clients would.
class Gestor {
 public:
  Gestor() {
    c_ = xcb_connect(nullptr, nullptr);
    raiz_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  ~Gestor() {
    borrar(raiz_, atomo("_NET_ACTIVE_WINDOW"));
    borrar(raiz_, atomo("_NET_CLIENT_LIST"));
    sincronizar();
    xcb_disconnect(c_);
  }
  bool bien() const { return c_ && !xcb_connection_has_error(c_); }

  std::uint32_t atomo(const char* nombre) {
    auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(nombre), nombre), nullptr);
    const auto a = r ? r->atom : 0;
    std::free(r);
    return a;
  }
  std::uint32_t ventana(std::int16_t x, std::int16_t y, std::uint16_t ancho, std::uint16_t alto) {
    const auto v = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, v, raiz_, x, y, ancho, alto, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    return v;
  }
  void poner32(std::uint32_t ventana, std::uint32_t propiedad, std::uint32_t tipo, std::vector<std::uint32_t> v) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, ventana, propiedad, tipo, 32, v.size(), v.data());
    sincronizar();
  }
  void poner8(std::uint32_t ventana, std::uint32_t propiedad, std::uint32_t tipo, std::string_view bytes) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, ventana, propiedad, tipo, 8, bytes.size(), bytes.data());
    sincronizar();
  }
  void borrar(std::uint32_t ventana, std::uint32_t propiedad) {
    xcb_delete_property(c_, ventana, propiedad);
    sincronizar();
  }
  // The root's active window and client list.
  void activa(std::uint32_t v) { poner32(raiz_, atomo("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, {v}); }
  void clientes(std::vector<std::uint32_t> v) { poner32(raiz_, atomo("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, v); }
  void pid(std::uint32_t v, std::uint32_t p) { poner32(v, atomo("_NET_WM_PID"), XCB_ATOM_CARDINAL, {p}); }
  void estado(std::uint32_t v, std::vector<std::uint32_t> atomos) {
    poner32(v, atomo("_NET_WM_STATE"), XCB_ATOM_ATOM, atomos);
  }
  std::uint32_t raiz() const { return raiz_; }
  void sincronizar() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

 private:
  xcb_connection_t* c_ = nullptr;
  std::uint32_t raiz_ = 0;
};

TEST(PrimerPlano, SinDisplayNoHayRespuesta) {
  prueba::Variable sin("DISPLAY", std::nullopt);
  EXPECT_FALSE(conectar_x11());
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(ventana_en_primer_plano());
  prueba::Variable vacia("DISPLAY", "");
  EXPECT_FALSE(conectar_x11());
  prueba::Variable inexistente("DISPLAY", ":9876");
  EXPECT_FALSE(conectar_x11());
}

TEST(PrimerPlano, LaVentanaActivaYSusDatos) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/con_pantalla";
  Gestor g;
  ASSERT_TRUE(g.bien());
  auto x = conectar_x11();
  ASSERT_TRUE(x);
  EXPECT_TRUE(conexion_x11_viva(*x));
  EXPECT_EQ(x->net_active_window, g.atomo("_NET_ACTIVE_WINDOW"));
  EXPECT_EQ(x->net_wm_state_fullscreen, g.atomo("_NET_WM_STATE_FULLSCREEN"));

  const auto juego = g.ventana(10, 20, 300, 200);
  const auto otra = g.ventana(0, 0, 50, 50);
  g.poner8(juego, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, std::string_view("Juego.EXE\0Wine\0", 16));
  g.pid(juego, 4242);
  g.estado(juego, {g.atomo("_NET_WM_STATE_ABOVE"), g.atomo("_NET_WM_STATE_FULLSCREEN")});
  g.clientes({otra, juego});

  // No active window published yet, then 0 (nothing has the focus).
  EXPECT_FALSE(ventana_activa(*x));
  g.activa(0);
  EXPECT_FALSE(ventana_activa(*x));
  EXPECT_FALSE(ventana_en_primer_plano());

  g.activa(juego);
  auto v = ventana_activa(*x);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->clase, "juego.exe");
  EXPECT_EQ(v->pid, 4242u);
  EXPECT_EQ(v->x, 10);
  EXPECT_EQ(v->y, 20);
  EXPECT_EQ(v->ancho, 300);
  EXPECT_EQ(v->alto, 200);
  EXPECT_TRUE(v->pantalla_completa);
  EXPECT_EQ(ventana_en_primer_plano(), (std::pair<std::uint32_t, bool>{4242, true}));

  // Only the other state: not full screen; no state at all: not full screen either.
  g.estado(juego, {g.atomo("_NET_WM_STATE_ABOVE")});
  EXPECT_EQ(ventana_en_primer_plano(), (std::pair<std::uint32_t, bool>{4242, false}));
  g.borrar(juego, g.atomo("_NET_WM_STATE"));
  EXPECT_EQ(ventana_en_primer_plano(), (std::pair<std::uint32_t, bool>{4242, false}));

  // A class without a zero byte is taken whole.
  g.poner8(juego, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, "SinCero");
  EXPECT_EQ(ventana_activa(*x)->clase, "sincero");

  // The active window must be one of the clients (not the desktop or a panel).
  g.clientes({otra});
  EXPECT_FALSE(ventana_activa(*x));
  EXPECT_FALSE(ventana_en_primer_plano());
  g.clientes({otra, juego});

  // A client without a pid: its data, but no answer to who is in front; a pid of 0 is no pid either.
  g.activa(otra);
  v = ventana_activa(*x);
  ASSERT_TRUE(v);
  EXPECT_FALSE(v->pid);
  EXPECT_FALSE(v->clase);
  EXPECT_FALSE(ventana_en_primer_plano());
  g.pid(otra, 0);
  EXPECT_FALSE(ventana_activa(*x)->pid);

  // Properties of another format or of a window that is gone.
  g.poner8(g.raiz(), g.atomo("_PRUEBA_OCHO"), XCB_ATOM_STRING, "abcd");
  EXPECT_FALSE(propiedad_x11(*x, g.raiz(), g.atomo("_PRUEBA_OCHO")));
  EXPECT_FALSE(propiedad_x11(*x, g.raiz(), g.atomo("_PRUEBA_NO_ESTA")));
  EXPECT_FALSE(datos_ventana_x11(*x, 0x7ffffff0));
}

// After the X server restarts, the next call notices the dead connection and answers from the new server.
// Runs on displays of its own, started and ended here.
class Servidor {
 public:
  explicit Servidor(std::optional<int> numero) {
    int tubo[2];
    if (::pipe(tubo) != 0)
      return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(tubo[0]);
      const std::string fd = std::to_string(tubo[1]);
      if (numero) {
        const std::string d = ":" + std::to_string(*numero);
        ::execlp("Xvfb", "Xvfb", d.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                 "640x480x24", static_cast<char*>(nullptr));
      } else {
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
                 static_cast<char*>(nullptr));
      }
      ::_exit(127);
    }
    ::close(tubo[1]);
    std::string texto;
    char b[16];
    ssize_t n;
    while ((n = ::read(tubo[0], b, sizeof b)) > 0) {
      texto.append(b, static_cast<std::size_t>(n));
      if (texto.find('\n') != std::string::npos)
        break;
    }
    ::close(tubo[0]);
    if (!texto.empty())
      numero_ = std::atoi(texto.c_str());
  }
  ~Servidor() { parar(); }
  void parar() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  std::optional<int> numero() const { return numero_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> numero_;
};

// A client in front with this pid; the window lives as long as the returned connection.
std::unique_ptr<Gestor> publicar(std::uint32_t pid) {
  auto g = std::make_unique<Gestor>();
  const auto v = g->ventana(0, 0, 100, 100);
  g->pid(v, pid);
  g->clientes({v});
  g->activa(v);
  return g;
}

TEST(PrimerPlanoReinicio, TrasReiniciarElServidorSeReconecta) {
  std::optional<Servidor> primero(std::in_place, std::nullopt);
  ASSERT_TRUE(primero->numero());
  const int numero = *primero->numero();
  prueba::Variable display("DISPLAY", ":" + std::to_string(numero));
  auto g1 = publicar(111);
  EXPECT_EQ(ventana_en_primer_plano(), (std::pair<std::uint32_t, bool>{111, false}));
  primero->parar();
  EXPECT_FALSE(ventana_en_primer_plano());  // no server: the slot is emptied
  Servidor segundo(numero);
  ASSERT_EQ(segundo.numero(), numero);
  auto g2 = publicar(222);
  EXPECT_EQ(ventana_en_primer_plano(), (std::pair<std::uint32_t, bool>{222, false}));
}

}  // namespace
}  // namespace zidivur::plataforma
