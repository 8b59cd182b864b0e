// The native window for real: on the virtual X display (and on a headless Wayland compositor when one is
// installed), painted and read back from the screen, driven by real input, woken from other threads.
#include "plataforma/bucle_nativo.h"
#include "plataforma/ventana.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace zidivur::plataforma::nativa {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

using Reloj = std::chrono::steady_clock;

std::uint32_t patron(int x, int y) {
  return (static_cast<std::uint32_t>(x * 7 & 0xFF) << 16) | (static_cast<std::uint32_t>(y * 5 & 0xFF) << 8) |
         static_cast<std::uint32_t>((x + y) & 0xFF);
}

// Paints the pattern over the whole window, at its physical size.
void pintar(Bucle& b) {
  const auto t = b.tamano_interior();
  ASSERT_TRUE(b.redimensionar_superficie(t));
  auto marco = b.marco();
  ASSERT_EQ(marco.size(), static_cast<std::size_t>(t.ancho) * static_cast<std::size_t>(t.alto));
  for (int y = 0; y < t.alto; ++y)
    for (int x = 0; x < t.ancho; ++x)
      marco[static_cast<std::size_t>(y) * t.ancho + x] = patron(x, y);
  EXPECT_TRUE(b.presentar());
}

// Wakes the loop after `limite` whatever happens, and the handler ends it then (vigilado), so a test that
// waits for an event that never comes fails instead of hanging.
class Guardia {
 public:
  Guardia(std::atomic<bool>& vencida, Despertador d, std::chrono::milliseconds limite)
      : hilo_([this, &vencida, d, limite] {
          std::unique_lock l(m_);
          if (!cv_.wait_for(l, limite, [this] { return fin_; })) {
            vencida = true;
            d.despertar();
          }
        }) {}
  ~Guardia() {
    {
      std::lock_guard l(m_);
      fin_ = true;
    }
    cv_.notify_all();
    hilo_.join();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool fin_ = false;
  std::thread hilo_;
};

ManejadorBucle vigilado(std::atomic<bool>& vencida, ManejadorBucle m) {
  return [&vencida, m = std::move(m)](const EventoBucle& e, Bucle& b) {
    if (vencida) {
      b.terminar();
      return;
    }
    m(e, b);
  };
}

// The window draws no GL: no GL driver (Mesa's EGL or GLX side, a DRI driver) is loaded into the process.
// The GL dispatch libraries themselves come linked in with WebKit.
std::string gl_cargado() {
  std::ifstream mapa("/proc/self/maps");
  std::string linea;
  while (std::getline(mapa, linea))
    for (const char* gl : {"libEGL_mesa", "libGLX_mesa", "_dri.so", "libgallium"})
      if (linea.find(gl) != std::string::npos)
        return linea;
  return {};
}

double escala_esperada() {
  const char* e = std::getenv("GDK_SCALE");
  return e && std::string(e) == "2" ? 2 : 1;
}

struct Pantalla {
  Display* d = XOpenDisplay(nullptr);
  ~Pantalla() {
    if (d)
      XCloseDisplay(d);
  }
  // Where the window's inside starts on the screen.
  std::pair<int, int> origen(std::uint64_t id) const {
    int x = 0, y = 0;
    Window hijo;
    XTranslateCoordinates(d, id, DefaultRootWindow(d), 0, 0, &x, &y, &hijo);
    return {x, y};
  }
};

const DescripcionVentana descripcion{
    .titulo = "Prueba nativa", .tamano = {240, 130}, .minimo = std::nullopt, .redimensionable = false};

TEST(BucleNativo, ElMarcoPintadoEsLoQueMuestraLaPantalla) {
  Pantalla pantalla;
  ASSERT_NE(pantalla.d, nullptr);
  std::vector<std::uint32_t> leido;
  TamanoPixeles tamano;
  double escala = 0;
  std::optional<Reloj::time_point> leer_en;
  std::atomic<bool> vencida{false};
  Bucle bucle(vigilado(vencida, [&](const EventoBucle& e, Bucle& b) {
    if (std::holds_alternative<BucleIniciado>(e)) {
      ASSERT_TRUE(b.crear_ventana(descripcion));
    } else if (auto* v = std::get_if<EventoVentana>(&e); v && std::holds_alternative<RedibujadoPedido>(*v)) {
      pintar(b);
      // Read back once the toolkit has had time to put it on the screen.
      leer_en = Reloj::now() + 300ms;
      b.esperar_hasta(leer_en);
    } else if (std::holds_alternative<AntesDeEsperar>(e) && leer_en && Reloj::now() >= *leer_en) {
      tamano = b.tamano_interior();
      escala = b.escala();
      const auto [x0, y0] = pantalla.origen(b.id_x11());
      XImage* img = XGetImage(pantalla.d, DefaultRootWindow(pantalla.d), x0, y0, static_cast<unsigned>(tamano.ancho),
                              static_cast<unsigned>(tamano.alto), AllPlanes, ZPixmap);
      ASSERT_NE(img, nullptr);
      for (int y = 0; y < tamano.alto; ++y)
        for (int x = 0; x < tamano.ancho; ++x)
          leido.push_back(static_cast<std::uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF);
      XDestroyImage(img);
      b.terminar();
    }
  }));
  Guardia guardia(vencida, bucle.despertador(), 10s);
  ASSERT_TRUE(bucle.correr());
  ASSERT_FALSE(vencida);
  EXPECT_EQ(escala, escala_esperada());
  EXPECT_EQ(gl_cargado(), "");
  // The framebuffer is in physical pixels: the points of the description times the scale.
  ASSERT_EQ(tamano, (TamanoPixeles{static_cast<int>(240 * escala_esperada()), static_cast<int>(130 * escala_esperada())}));
  int distintos = 0;
  for (int y = 0; y < tamano.alto; ++y)
    for (int x = 0; x < tamano.ancho; ++x)
      distintos += leido[static_cast<std::size_t>(y) * tamano.ancho + x] != patron(x, y);
  EXPECT_EQ(distintos, 0);
}

// A window asked for larger than the screen (the lightweight window's 1180 × 760 on a 1024 × 768 one) opens
// inside the monitor's work area, so its lower buttons can be reached.
TEST(BucleNativo, UnaVentanaMayorQueLaPantallaCabeEnElla) {
  TamanoPixeles tamano;
  std::atomic<bool> vencida{false};
  Bucle bucle(vigilado(vencida, [&](const EventoBucle& e, Bucle& b) {
    if (std::holds_alternative<BucleIniciado>(e)) {
      ASSERT_TRUE(b.crear_ventana({.titulo = "Prueba grande", .tamano = {5000, 4000}, .minimo = TamanoPuntos{520, 360},
                                   .redimensionable = true}));
    } else if (auto* v = std::get_if<EventoVentana>(&e); v && std::holds_alternative<RedibujadoPedido>(*v)) {
      tamano = b.tamano_interior();
      b.terminar();
    }
  }));
  Guardia guardia(vencida, bucle.despertador(), 10s);
  ASSERT_TRUE(bucle.correr());
  ASSERT_FALSE(vencida);
  const auto m = plataforma::monitor_principal();
  ASSERT_TRUE(m);
  EXPECT_GT(tamano.ancho, 0);
  EXPECT_LE(tamano.ancho, m->trabajo.ancho);
  EXPECT_LE(tamano.alto, m->trabajo.alto);
}

// Real input from the X server's test extension, as a user's: the events that reach the handler.
TEST(BucleNativo, LaEntradaRealLlegaComoEventosNeutros) {
  Pantalla pantalla;
  ASSERT_NE(pantalla.d, nullptr);
  if (std::system("command -v xdotool >/dev/null") != 0)
    GTEST_SKIP() << "xdotool no está instalado";
  std::vector<EventoVentana> eventos;
  std::thread usuario;
  std::atomic<bool> vencida{false};
  Bucle bucle(vigilado(vencida, [&](const EventoBucle& e, Bucle& b) {
    if (std::holds_alternative<BucleIniciado>(e)) {
      ASSERT_TRUE(b.crear_ventana(descripcion));
      return;
    }
    auto* v = std::get_if<EventoVentana>(&e);
    if (!v)
      return;
    if (std::holds_alternative<RedibujadoPedido>(*v)) {
      pintar(b);
      if (usuario.joinable())
        return;
      const auto id = b.id_x11();
      const auto [x0, y0] = pantalla.origen(id);
      usuario = std::thread([id, x = x0, y = y0] {
        const auto orden = "xdotool windowfocus --sync " + std::to_string(id) + " mousemove --sync " +
                           std::to_string(x + 10) + " " + std::to_string(y + 20) +
                           " click 1 click 4 key a";
        EXPECT_EQ(std::system(orden.c_str()), 0);
        // The close button of a window manager: WM_DELETE_WINDOW through WM_PROTOCOLS.
        Display* d = XOpenDisplay(nullptr);
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = id;
        ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, id, False, NoEventMask, &ev);
        XCloseDisplay(d);
      });
      return;
    }
    eventos.push_back(*v);
    if (std::holds_alternative<CierrePedido>(*v))
      b.terminar();
  }));
  {
    Guardia guardia(vencida, bucle.despertador(), 15s);
    ASSERT_TRUE(bucle.correr());
    EXPECT_FALSE(vencida);
  }
  if (usuario.joinable())
    usuario.join();

  std::optional<CursorMovido> ultimo_movimiento;
  std::vector<BotonVentana> botones;
  std::vector<RuedaVentana> ruedas;
  std::vector<TeclaVentana> teclas;
  std::vector<TemaVentana> temas;
  for (const auto& e : eventos) {
    if (auto* t = std::get_if<TemaVentana>(&e))
      temas.push_back(*t);
    if (auto* c = std::get_if<CursorMovido>(&e); c && botones.empty())
      ultimo_movimiento = *c;
    if (auto* b = std::get_if<BotonVentana>(&e))
      botones.push_back(*b);
    if (auto* r = std::get_if<RuedaVentana>(&e))
      ruedas.push_back(*r);
    if (auto* t = std::get_if<TeclaVentana>(&e))
      teclas.push_back(*t);
  }
  // The desktop's theme once at the start.
  ASSERT_EQ(temas.size(), 1u);
  const char* gtk_theme = std::getenv("GTK_THEME");
  EXPECT_EQ(temas[0].tema, gtk_theme && std::string(gtk_theme).ends_with(":dark") ? Tema::oscuro : Tema::claro);
  ASSERT_TRUE(ultimo_movimiento);
  // The click lands where the pointer was, in physical pixels (the screen's: the same whatever the scale).
  EXPECT_EQ(ultimo_movimiento->x, 10);
  EXPECT_EQ(ultimo_movimiento->y, 20);
  ASSERT_GE(botones.size(), 2u);
  EXPECT_EQ(botones[0].boton, BotonRaton::izquierdo);
  EXPECT_TRUE(botones[0].pulsado);
  EXPECT_EQ(botones[1].boton, BotonRaton::izquierdo);
  EXPECT_FALSE(botones[1].pulsado);
  ASSERT_FALSE(ruedas.empty());
  double dy = 0;
  for (const auto& r : ruedas) {
    EXPECT_EQ(r.unidad, RuedaVentana::Unidad::lineas);
    dy += r.dy;
  }
  EXPECT_EQ(dy, 1);  // one notch away from the user
  ASSERT_EQ(teclas.size(), 2u);
  EXPECT_EQ(teclas[0].codigo_evdev, 30u);  // KEY_A
  EXPECT_EQ(teclas[0].logica, (TeclaLogica{TeclaNombrada::ninguna, "a"}));
  EXPECT_TRUE(teclas[0].pulsada);
  EXPECT_EQ(teclas[1].codigo_evdev, 30u);
  EXPECT_FALSE(teclas[1].pulsada);
  EXPECT_TRUE(std::holds_alternative<CierrePedido>(eventos.back()));
}

// The clipboard is read without blocking the loop: the answer comes back as its own loop event, nothing when it
// holds no text.
TEST(BucleNativo, ElPortapapelesLlegaComoEvento) {
  std::vector<std::optional<std::string>> leidos;
  std::atomic<bool> vencida{false};
  Bucle bucle(vigilado(vencida, [&](const EventoBucle& e, Bucle& b) {
    if (std::holds_alternative<BucleIniciado>(e)) {
      ASSERT_TRUE(b.crear_ventana(descripcion));
      b.leer_portapapeles();
    } else if (auto* p = std::get_if<PortapapelesLeido>(&e)) {
      leidos.push_back(p->texto);
      if (leidos.size() == 1) {
        b.escribir_portapapeles("uno\r\ndós");
        b.leer_portapapeles();
      } else {
        b.terminar();
      }
    }
  }));
  {
    Guardia guardia(vencida, bucle.despertador(), 10s);
    ASSERT_TRUE(bucle.correr());
  }
  ASSERT_EQ(leidos.size(), 2u);
  EXPECT_EQ(leidos[0], std::nullopt);
  // GTK hands text over with its line ends made LF.
  EXPECT_EQ(leidos[1], std::optional<std::string>("uno\ndós"));
}

// Another thread's wake-up ends even a long wait at once, and is served after the handler's current work,
// never inside it.
TEST(BucleNativo, UnDespertarDeOtroHiloCortaLaEsperaEnElActo) {
  std::atomic<Reloj::time_point> enviado{};
  Reloj::time_point recibido{};
  int despertares = 0;
  bool dentro = false, anidado = false;
  std::thread otro;
  std::atomic<bool> vencida{false};
  Bucle bucle(vigilado(vencida, [&](const EventoBucle& e, Bucle& b) {
    if (dentro)
      anidado = true;
    dentro = true;
    if (std::holds_alternative<BucleIniciado>(e)) {
      // A wake-up from the loop's own thread comes afterwards, not nested.
      b.despertador().despertar();
    } else if (std::holds_alternative<AntesDeEsperar>(e)) {
      b.esperar_hasta(Reloj::now() + 30s);
    } else if (std::holds_alternative<DespertarBucle>(e)) {
      if (++despertares == 1) {
        otro = std::thread([&enviado, d = b.despertador()] {
          std::this_thread::sleep_for(300ms);
          enviado = Reloj::now();
          d.despertar();
        });
      } else {
        recibido = Reloj::now();
        b.terminar();
      }
    }
    dentro = false;
  }));
  {
    Guardia guardia(vencida, bucle.despertador(), 10s);
    ASSERT_TRUE(bucle.correr());
  }
  otro.join();
  EXPECT_FALSE(anidado);
  ASSERT_EQ(despertares, 2);
  // At once, not at the wait's end 30 s on: a bound a loaded machine's scheduling cannot reach, far from both.
  EXPECT_LT(recibido - enviado.load(), 5s);
  // After the loop, a wake-up does nothing.
  bucle.despertador().despertar();
}

// With nothing to do the loop sleeps: no prepare runs while no event comes, and a deadline wakes it once,
// when it is due and not before.
TEST(BucleNativo, SinCuadroNiEventoElBucleDuerme) {
  std::vector<Reloj::time_point> preparados;
  std::optional<Reloj::time_point> plazo;
  Reloj::time_point inicio_cuenta{};
  bool pintado = false;
  std::atomic<bool> vencida{false};
  Bucle bucle(vigilado(vencida, [&](const EventoBucle& e, Bucle& b) {
    if (std::holds_alternative<BucleIniciado>(e)) {
      ASSERT_TRUE(b.crear_ventana(descripcion));
    } else if (auto* v = std::get_if<EventoVentana>(&e); v && std::holds_alternative<RedibujadoPedido>(*v)) {
      pintar(b);
      if (!pintado) {
        pintado = true;
        // Let the start settle (map, focus, first paint), then count for a second.
        std::thread([d = b.despertador()] {
          std::this_thread::sleep_for(500ms);
          d.despertar();
        }).detach();
      }
    } else if (std::holds_alternative<DespertarBucle>(e)) {
      inicio_cuenta = Reloj::now();
      plazo = inicio_cuenta + 1000ms;
      b.esperar_hasta(plazo);
    } else if (std::holds_alternative<AntesDeEsperar>(e) && plazo) {
      preparados.push_back(Reloj::now());
      if (Reloj::now() >= *plazo)
        b.terminar();
    }
  }));
  {
    Guardia guardia(vencida, bucle.despertador(), 10s);
    ASSERT_TRUE(bucle.correr());
  }
  ASSERT_TRUE(plazo);
  // One prepare right after the wake-up and one when the deadline came. The toolkit's own traffic with the
  // X server after a window maps may add a few (three seen on a loaded machine); a loop that polled would
  // count dozens.
  ASSERT_LE(preparados.size(), 6u) << "el bucle se despertó sin motivo";
  EXPECT_GE(preparados.back(), *plazo);
  // Soon after it: within half the second counted, which a loaded machine's scheduling does not reach.
  EXPECT_LT(preparados.back() - *plazo, 500ms);
}

// --- Wayland, on a headless compositor ----------------------------------------------------------------------

TEST(BucleNativoWayland, LaVentanaSeMuestraYPresentaUnCuadro) {
  if (std::system("command -v weston >/dev/null") != 0)
    GTEST_SKIP() << "weston no está instalado";
  const fs::path runtime = fs::temp_directory_path() / ("zidivur-wl-" + std::to_string(getpid()));
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const std::string socket = "zidivur-prueba";
  const pid_t weston = fork();
  if (weston == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives a test that crashed
    const std::string arg = "--socket=" + socket;
    execlp("weston", "weston", "--backend=headless-backend.so", arg.c_str(), "--idle-time=0",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(weston, 0);
  struct Fin {
    pid_t pid;
    fs::path dir;
    ~Fin() {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } fin{weston, runtime};
  const auto limite = Reloj::now() + 10s;
  while (!fs::exists(runtime / socket) && Reloj::now() < limite) {
    if (waitpid(weston, nullptr, WNOHANG) == weston)
      GTEST_SKIP() << "weston no arranca aquí";
    std::this_thread::sleep_for(20ms);
  }
  if (!fs::exists(runtime / socket))
    GTEST_SKIP() << "weston no abrió su socket";
  setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
  setenv("GDK_BACKEND", "wayland", 1);
  unsetenv("DISPLAY");

  TamanoPixeles tamano;
  bool presentado = false;
  std::uint64_t id_x11 = 1;
  int cuadros = 0;
  std::atomic<bool> vencida{false};
  Bucle bucle(vigilado(vencida, [&](const EventoBucle& e, Bucle& b) {
    if (std::holds_alternative<BucleIniciado>(e)) {
      ASSERT_TRUE(b.crear_ventana(descripcion));
    } else if (auto* v = std::get_if<EventoVentana>(&e); v && std::holds_alternative<RedibujadoPedido>(*v)) {
      tamano = b.tamano_interior();
      id_x11 = b.id_x11();
      pintar(b);
      presentado = b.tamano_superficie() == tamano;
      // A second frame, asked for by the loop, shows the first one was committed and answered.
      if (++cuadros == 1)
        b.pedir_redibujado();
      else
        b.terminar();
    }
  }));
  Guardia guardia(vencida, bucle.despertador(), 10s);
  ASSERT_TRUE(bucle.correr()) << "GTK no abrió la pantalla Wayland";
  EXPECT_FALSE(vencida);
  EXPECT_EQ(id_x11, 0u);
  EXPECT_EQ(gl_cargado(), "");
  EXPECT_EQ(tamano, (TamanoPixeles{240, 130}));
  EXPECT_TRUE(presentado);
  EXPECT_EQ(cuadros, 2);
}

}  // namespace
}  // namespace zidivur::plataforma::nativa
