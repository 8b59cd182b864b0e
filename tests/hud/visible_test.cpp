// programa_visible on a virtual display without a window manager (tests/con_pantalla): the test makes the
// windows and sets the root's and their properties itself; the game's processes are children in a fake game
// folder, one of them started the way Wine's loader is.
#include "hud/visible.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>
#include <filesystem>

#include "../nucleo/temporal.h"

// POSIX leaves this declaration to the program; posix_spawn below needs it to hand the test's
// environment to the children.
extern char** environ;

namespace zidivur::hud {
namespace {
namespace fs = std::filesystem;

// A process running a copy of sleep from `programa`, with `arg0` as its first argument.
struct Proceso {
  pid_t pid = -1;
  // The binary is copied because a symbolic link would leave the running process with /bin/sleep
  // as its executable path, outside the folder under test. The first argument is independent of
  // that path, which lets a process look like Wine's loader.
  Proceso(const fs::path& programa, const std::string& arg0) {
    fs::create_directories(programa.parent_path());
    fs::copy_file("/bin/sleep", programa, fs::copy_options::overwrite_existing);
    std::string a0 = arg0, a1 = "60";
    char* args[] = {a0.data(), a1.data(), nullptr};
    EXPECT_EQ(::posix_spawn(&pid, programa.c_str(), nullptr, nullptr, args, environ), 0);
  }
  ~Proceso() {
    // A pid of -1 would make kill signal every process the user may reach. The wait after the kill
    // reaps the child so that no zombie keeps its pid.
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// Plays the window manager's part over an X connection separate from the one being tested. The
// windows are never destroyed one by one: the server removes them when this connection closes.
class Ventanas {
 public:
  Ventanas() : c_(xcb_connect(nullptr, nullptr)) {
    raiz_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  ~Ventanas() {
    quitar(atomo("_NET_ACTIVE_WINDOW"));
    quitar(atomo("_NET_CLIENT_LIST"));
    xcb_disconnect(c_);
  }
  bool vale() const { return !xcb_connection_has_error(c_); }

  xcb_atom_t atomo(const char* nombre) {
    // The 0 asks the server to create the atom if nobody has yet. The reply is allocated by xcb
    // and must be freed here.
    auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(nombre)), nombre),
                                    nullptr);
    const auto a = r->atom;
    free(r);
    return a;
  }

  struct Datos {
    std::int16_t x, y;
    std::uint16_t ancho, alto;
    // An empty pid or a null class leaves that property off the window, which is how the cases
    // without a process are made.
    std::optional<std::uint32_t> pid;
    const char* clase = nullptr;
    bool completa = false;
  };
  xcb_window_t crear(const Datos& d) {
    const auto w = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, raiz_, d.x, d.y, d.ancho, d.alto, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    if (d.pid)
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atomo("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &*d.pid);
    if (d.clase) {
      // WM_CLASS holds two strings, instance and class, each ended by a null byte. "juego"
      // therefore takes 12 bytes, and the length must come from size(), since strlen would stop at
      // the first null.
      std::string c = std::string(d.clase) + '\0' + d.clase + '\0';
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                          static_cast<std::uint32_t>(c.size()), c.data());
    }
    if (d.completa) {
      // No window manager reacts to this state, so the window keeps the size it was given.
      const auto completa = atomo("_NET_WM_STATE_FULLSCREEN");
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atomo("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &completa);
    }
    xcb_map_window(c_, w);
    xcb_flush(c_);
    return w;
  }
  // Each call replaces both root properties, so nothing carries over from the case before; without
  // a window the active one is deleted, not set to zero.
  void activa(std::optional<xcb_window_t> w, const std::vector<xcb_window_t>& clientes) {
    if (w)
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, raiz_, atomo("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &*w);
    else
      quitar(atomo("_NET_ACTIVE_WINDOW"));
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, raiz_, atomo("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32,
                        static_cast<std::uint32_t>(clientes.size()), clientes.data());
    xcb_aux_sync();
  }

 private:
  void quitar(xcb_atom_t a) { xcb_delete_property(c_, raiz_, a); }
  // The server handles one connection's requests in order, so this reply proves that the property
  // changes are done. Without the wait, the tested connection could still read the previous case's
  // values.
  void xcb_aux_sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
  xcb_connection_t* c_;
  xcb_window_t raiz_;
};

TEST(ProgramaVisible, SegunLaVentanaActivaYLasDeLosJuegos) {
  if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "sin pantalla: tests/con_pantalla la da";
  prueba::CarpetaTemporal t;
  const auto juego = t / "Biblioteca" / "Mi Juego";
  const Proceso nativo(juego / "bin" / "juego", "juego");
  // Wine's loader lies outside the game; its first argument names the Windows program inside it (Z: is /).
  std::string windows = "Z:" + (juego / "Juego.exe").string();
  // Turns, for example, "Z:/tmp/a/Juego.exe" into "Z:\tmp\a\Juego.exe", the form a Windows
  // program's path has.
  std::replace(windows.begin(), windows.end(), '/', '\\');
  const Proceso wine(t / "wine" / "wine64-preloader", windows);
  const Proceso ajeno(t / "otro" / "editor", "editor");
  // The final slash ends the folder name, so as a prefix it cannot also match a sibling such as
  // "Mi Juego 2".
  const std::vector<horas::Raiz> raices = {{horas::normalizar_ruta(juego.string()) + "/", "steam:1"}};
  const std::vector<SalidaLogica> salidas = {{"DP-1", {0, 0, 1920, 1080}}};

  auto x = plataforma::conectar_x11();
  ASSERT_TRUE(x);
  Ventanas v;
  ASSERT_TRUE(v.vale());
  const auto u = [](pid_t p) { return static_cast<std::uint32_t>(p); };
  // Smaller than the output, so only its state can make it count as full screen; the next window
  // is the reverse, with no state but the output's exact rectangle.
  const auto completa = v.crear({0, 0, 800, 600, u(nativo.pid), "juego", true});
  const auto cubre = v.crear({0, 0, 1920, 1080, u(wine.pid), "juego"});
  const auto pequena = v.crear({100, 50, 800, 600, u(nativo.pid), "juego"});
  const auto exe_sin_pid = v.crear({10, 20, 640, 480, std::nullopt, "game.exe"});
  const auto editor = v.crear({0, 0, 1920, 1080, u(ajeno.pid), "editor", true});
  const auto sin_datos = v.crear({0, 0, 10, 10, std::nullopt, "exe"});

  struct Caso {
    const char* que;
    std::optional<xcb_window_t> activa;
    std::vector<xcb_window_t> clientes;
    Visibilidad esperada;
  };
  // A rectangle is expected only when the active window is a game's. With no active window, a game
  // among the clients gives false and no game gives true.
  const Caso casos[] = {
      {"el juego a pantalla completa", completa, {editor, completa}, {true, Rectangulo{0, 0, 800, 600}}},
      {"el juego de Wine cubre la salida", cubre, {cubre}, {true, Rectangulo{0, 0, 1920, 1080}}},
      {"el juego en una ventana", pequena, {pequena}, {false, Rectangulo{100, 50, 800, 600}}},
      {"una clase .exe sin proceso", exe_sin_pid, {exe_sin_pid}, {false, Rectangulo{10, 20, 640, 480}}},
      {"una ventana corriente delante", editor, {editor, completa}, {false, std::nullopt}},
      {"sin activa, un juego entre los clientes", std::nullopt, {sin_datos, editor, cubre}, {false, std::nullopt}},
      {"sin activa ni juegos", std::nullopt, {sin_datos, editor}, {true, std::nullopt}},
  };
  for (const auto& c : casos) {
    v.activa(c.activa, c.clientes);
    EXPECT_EQ(programa_visible(*x, raices, salidas), c.esperada) << c.que;
  }
  // Without roots the same windows are ordinary ones.
  v.activa(cubre, {cubre});
  // Neither window's class ends in .exe, so without roots nothing marks them as a game's, even at
  // full screen.
  EXPECT_FALSE(programa_visible(*x, {}, salidas).visible);
  v.activa(completa, {completa});
  EXPECT_FALSE(programa_visible(*x, {}, salidas).visible);
}

TEST(ProgramaVisible, UnaClaseDeProgramaDeWindowsMarcaUnJuego) {
  struct Caso {
    const char* clase;
    bool juego;
  };
  for (const auto& c : {Caso{"game.exe", true}, Caso{".exe", true}, Caso{"exe", false}, Caso{"game.exe.old", false}}) {
    plataforma::VentanaX11 v;
    v.clase = c.clase;
    // The root "/" would cover any real process's path, so the pid must match none, leaving the
    // class alone to decide.
    v.pid = 999999999;  // no such process
    EXPECT_EQ(es_de_juego(v, {{"/", "steam:1"}}), c.juego) << c.clase;
  }
}

}  // namespace
}  // namespace zidivur::hud
