// Start-up against its floor, in one run: the time from starting the program to its painted library of 2,000
// saved games and the memory (PSS) of all its processes a second later, against WebKitGTK's own MiniBrowser
// showing the same built page with the same 2,000 games as static data (goals: at most 1.2× the time and
// 1.15× the memory). Then the grid's scroll: the gaps between animation frames while it scrolls through the
// 2,000 cards (goal: none over 16.7 ms). Then the native window ("--potato") against the web window, in the
// same run: the time to its first frame with the games painted, read back from the display, and the PSS of
// its parent and child a second later (goals: at most 0.5× the web window's time and 0.25× its memory);
// with ZIDIVUR_REPOSO=60, the processor time both use at rest over 60 s (the native window's child: under
// 0.1 s). ZIDIVUR_SOLO_POTATO=1 leaves out the floor and the scroll. Run under a virtual display: perf/arranque.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <thread>

#include "../tests/comun/arbol.h"
#include "../tests/e2e/conductor.h"
#include "../tests/e2e/pagina.h"
#include "../tests/e2e/suelo.h"
#include "../tests/nucleo/temporal.h"
#include "casa_steam.h"
#include "mediana.h"
#include "informe.h"
// Last: Xlib's macros (None, Status, Bool) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using prueba::Conductor;

using prueba::minibrowser;
constexpr int juegos = 2000;
// Both windows get this size, the program's own on a 1920×1080 screen: a smaller floor would paint fewer cards.
constexpr int ancho_ventana = 1766, alto_ventana = 994;

// ZIDIVUR_PROGRAMA_MEDIDO: another build of the program to measure (an earlier one, for a before and after).
std::string programa() {
  const char* otro = std::getenv("ZIDIVUR_PROGRAMA_MEDIDO");
  return otro && *otro ? otro : ZIDIVUR_PROGRAMA;
}

double ahora_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A process and every descendant (the web and network processes, their sandbox; the native window's child).
std::vector<pid_t> arbol_de(pid_t raiz) {
  std::map<pid_t, std::vector<pid_t>> hijos;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const auto nombre = e.path().filename().string();
    if (nombre.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const auto stat = prueba::leer(e.path() / "stat");
    const auto fin = stat.rfind(')');
    if (fin == std::string::npos)
      continue;
    int padre = 0;
    std::sscanf(stat.c_str() + fin + 2, "%*c %d", &padre);
    hijos[padre].push_back(std::stoi(nombre));
  }
  std::vector<pid_t> r;
  std::vector<pid_t> pendientes{raiz};
  while (!pendientes.empty()) {
    const auto pid = pendientes.back();
    pendientes.pop_back();
    r.push_back(pid);
    for (const auto h : hijos[pid])
      pendientes.push_back(h);
  }
  return r;
}

// The PSS of one process, in MiB. With ZIDIVUR_PERF_MAPAS set to a folder, its smaps is copied there as
// "<lado>-<name>-<pid>", to see where a difference lies.
double pss_de(pid_t pid, const char* lado) {
  double kib = 0;
  const auto smaps = prueba::leer(fs::path("/proc") / std::to_string(pid) / "smaps_rollup");
  if (const auto i = smaps.find("\nPss:"); i != std::string::npos)
    kib = std::stod(smaps.substr(i + 5));
  if (const char* mapas = std::getenv("ZIDIVUR_PERF_MAPAS")) {
    std::error_code ec;
    fs::create_directories(mapas, ec);
    auto nombre = prueba::leer(fs::path("/proc") / std::to_string(pid) / "comm");
    while (!nombre.empty() && nombre.back() == '\n')
      nombre.pop_back();
    prueba::escribir(fs::path(mapas) / (std::string(lado) + "-" + nombre + "-" + std::to_string(pid)),
                     prueba::leer(fs::path("/proc") / std::to_string(pid) / "smaps"));
  }
  return kib / 1024;
}

// The PSS of a process and every descendant, in MiB.
double pss_arbol(pid_t raiz, const char* lado) {
  double mib = 0;
  for (const auto pid : arbol_de(raiz))
    mib += pss_de(pid, lado);
  return mib;
}

// The processor time (user and system) a process has used so far, in seconds; 0 once it is gone.
double cpu_de(pid_t pid) {
  const auto stat = prueba::leer(fs::path("/proc") / std::to_string(pid) / "stat");
  const auto fin = stat.rfind(')');
  if (fin == std::string::npos)
    return 0;
  unsigned long usuario = 0, sistema = 0;
  // After the name: state (field 3) … utime (14), stime (15).
  std::sscanf(stat.c_str() + fin + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &usuario, &sistema);
  return static_cast<double>(usuario + sistema) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A home with 2,000 installed Steam games, each with its cover in Steam's cache (the program shows them
// through "steamcache"; MiniBrowser, which has no such scheme, draws the placeholders), the welcome done.
struct Casa : perf::CasaSteam {
  fs::path suelo = casa / "suelo";
  std::string lista_juegos;

  Casa() : CasaSteam(juegos) {
    // The program restores its window from here; the floor's is resized to the same (see medir_suelo).
    const auto config = casa / "config/com.corvalen.zidivur";
    fs::create_directories(config);
    prueba::escribir(config / ".window-state.json",
                     "{\"main\": {\"ancho\": " + std::to_string(ancho_ventana) +
                         ", \"alto\": " + std::to_string(alto_ventana) + ", \"x\": 0, \"y\": 0, \"maximizada\": false}}");
  }
};

Casa* casa_ = nullptr;

struct Medida {
  double ms = 0;
  double pss_mib = 0;
  std::string tam;  // the page's inner size when it painted, "ancho×alto"
};

// MiniBrowser has no size option and opens at 1024×768: its top-level window is resized as soon as it is
// mapped (no window manager runs on the virtual display, so the window takes the size at once), long before
// its web process lays out the page. Full screen hides its toolbar, so the web view fills the window.
bool redimensionar_ventana_de(pid_t pid, int ancho, int alto) {
  Display* d = XOpenDisplay(nullptr);
  if (!d)
    return false;
  const Atom atomo_pid = XInternAtom(d, "_NET_WM_PID", False);
  bool hecho = false;
  const auto limite = std::chrono::steady_clock::now() + 20s;
  while (!hecho && std::chrono::steady_clock::now() < limite) {
    Window raiz = 0, padre = 0, *hijas = nullptr;
    unsigned n = 0;
    XQueryTree(d, DefaultRootWindow(d), &raiz, &padre, &hijas, &n);
    for (unsigned i = 0; i < n && !hecho; ++i) {
      Atom tipo = 0;
      int formato = 0;
      unsigned long cuantos = 0, quedan = 0;
      unsigned char* valor = nullptr;
      if (XGetWindowProperty(d, hijas[i], atomo_pid, 0, 1, False, XA_CARDINAL, &tipo, &formato, &cuantos, &quedan,
                             &valor) == Success &&
          valor && cuantos == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(valor)) == pid) {
        // GTK's hidden client leader carries the same pid: only the mapped window is the browser's.
        XWindowAttributes a;
        if (XGetWindowAttributes(d, hijas[i], &a) && a.map_state == IsViewable) {
          XMoveResizeWindow(d, hijas[i], 0, 0, static_cast<unsigned>(ancho), static_cast<unsigned>(alto));
          XSync(d, False);
          hecho = true;
        }
      }
      if (valor)
        XFree(valor);
    }
    if (hijas)
      XFree(hijas);
    if (!hecho)
      std::this_thread::sleep_for(2ms);
  }
  XCloseDisplay(d);
  return hecho;
}

// The program started by us, its first painted library read through the inspector. Closing its window
// ends it (no tray in this home); whatever is left is killed with it.
struct ProgramaMedido {
  std::unique_ptr<prueba::Hijo> hijo;
  std::unique_ptr<Conductor> c;
  Medida m;
  ~ProgramaMedido() {
    if (c)
      c->cerrar_ventana();
    if (hijo)
      hijo->esperar(10s);
  }
};

std::unique_ptr<ProgramaMedido> medir_programa() {
  auto r = std::make_unique<ProgramaMedido>();
  const int puerto = prueba::puerto_libre();
  prueba::Variable inspector("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:" + std::to_string(puerto));
  const double t0 = ahora_ms();
  r->hijo = std::make_unique<prueba::Hijo>(std::vector<std::string>{programa()});
  if (!prueba::esperar_puerto(puerto))
    return r;
  r->c = std::make_unique<Conductor>();
  if (!r->c->abrir_sesion({{"targetAddress", "127.0.0.1:" + std::to_string(puerto)}}))
    return r;
  const auto pintada = r->c->esperar_texto(
      std::string(prueba::buscar_js) + "const m = performance.getEntriesByName('biblioteca-pintada')[0];"
      "return m && Number(buscar('section[data-juegos]')[0]?.dataset.juegos) === " +
          std::to_string(juegos) + " ? (performance.timeOrigin + m.startTime) + ' ' + innerWidth + '×' + innerHeight : '';",
      120s);
  if (pintada.empty())
    return r;
  r->m.ms = std::stod(pintada) - t0;
  r->m.tam = pintada.substr(pintada.find(' ') + 1);
  std::this_thread::sleep_until(std::chrono::system_clock::time_point(
      std::chrono::milliseconds(static_cast<std::int64_t>(std::stod(pintada) + 1000))));
  r->m.pss_mib = pss_arbol(r->hijo->pid, "programa");
  return r;
}

// The native window's start ("--potato"): the parent has no web window; it starts its child, which draws the
// list on the processor into a window of its own. Its first frame with games is read back from the display:
// each game's row has a green "Jugar" button, a colour nothing else on the window has.
constexpr std::uint32_t verde_jugar = 0x2ee6a0;
// A handful of buttons (each is 74 × 28 at scale 1): the rows are there, not an anti-aliased stray pixel.
constexpr int pixeles_de_filas = 4 * 74 * 28;

struct MedidaPotato {
  double ms = 0;
  double padre_mib = 0, hijo_mib = 0, total_mib = 0;
};

// The program started with "--potato", ended by SIGTERM; its child ends with its parent's pipe, or is ended.
struct PotatoMedido {
  std::unique_ptr<prueba::Hijo> hijo;
  pid_t ventana = -1;  // the child that draws the window
  MedidaPotato m;
  ~PotatoMedido() {
    if (hijo && hijo->pid > 0) {
      ::kill(hijo->pid, SIGTERM);
      if (!hijo->esperar(10s)) {
        ::kill(hijo->pid, SIGKILL);
        hijo->esperar(5s);
      }
    }
    if (ventana > 0) {
      for (int i = 0; i < 100 && ::kill(ventana, 0) == 0; ++i)
        std::this_thread::sleep_for(20ms);
      if (::kill(ventana, 0) == 0)
        ::kill(ventana, SIGKILL);
    }
  }
};

// The descendant of `raiz` that runs the native window, or -1.
pid_t hijo_ventana(pid_t raiz) {
  for (const auto pid : arbol_de(raiz)) {
    if (pid == raiz)
      continue;
    auto cmd = prueba::leer(fs::path("/proc") / std::to_string(pid) / "cmdline");
    std::replace(cmd.begin(), cmd.end(), '\0', ' ');
    if (cmd.find("--potato-ui") != std::string::npos)
      return pid;
  }
  return -1;
}

// The mapped top-level window of a process (GTK sets _NET_WM_PID on it), or 0.
Window ventana_de(Display* d, pid_t pid) {
  const Atom atomo_pid = XInternAtom(d, "_NET_WM_PID", False);
  Window r = 0, raiz = 0, padre = 0, *hijas = nullptr;
  unsigned n = 0;
  XQueryTree(d, DefaultRootWindow(d), &raiz, &padre, &hijas, &n);
  for (unsigned i = 0; i < n && !r; ++i) {
    Atom tipo = 0;
    int formato = 0;
    unsigned long cuantos = 0, quedan = 0;
    unsigned char* valor = nullptr;
    if (XGetWindowProperty(d, hijas[i], atomo_pid, 0, 1, False, XA_CARDINAL, &tipo, &formato, &cuantos, &quedan,
                           &valor) == Success &&
        valor && cuantos == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(valor)) == pid) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, hijas[i], &a) && a.map_state == IsViewable)
        r = hijas[i];
    }
    if (valor)
      XFree(valor);
  }
  if (hijas)
    XFree(hijas);
  return r;
}

// How many of the window's pixels are the rows' green now (0 when it cannot be read).
int pixeles_verdes(Display* d, Window w) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable)
    return 0;
  XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  if (!img)
    return 0;
  int n = 0;
  if (img->bits_per_pixel == 32 && img->byte_order == LSBFirst) {
    for (int y = 0; y < a.height; ++y) {
      const auto* fila = reinterpret_cast<const std::uint32_t*>(img->data + static_cast<std::ptrdiff_t>(y) * img->bytes_per_line);
      for (int x = 0; x < a.width; ++x)
        n += (fila[x] & 0xFFFFFF) == verde_jugar;
    }
  } else {
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x)
        n += (static_cast<std::uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF) == verde_jugar;
  }
  XDestroyImage(img);
  return n;
}

std::unique_ptr<PotatoMedido> medir_potato() {
  auto r = std::make_unique<PotatoMedido>();
  // As a user starts it: no automation, which would ask for the web context.
  prueba::Variable sin_automatizacion("ZIDIVUR_AUTOMATIZACION", std::nullopt);
  Display* d = XOpenDisplay(nullptr);
  if (!d)
    return r;
  // A window that goes away between the query and the read raises an X error: not a reason to end.
  const auto antes = XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
  const double t0 = ahora_ms();
  r->hijo = std::make_unique<prueba::Hijo>(std::vector<std::string>{programa(), "--potato"});
  const auto limite = std::chrono::steady_clock::now() + 60s;
  Window w = 0;
  double pintada = 0;
  while (pintada == 0 && std::chrono::steady_clock::now() < limite) {
    if (r->ventana <= 0)
      r->ventana = hijo_ventana(r->hijo->pid);
    if (r->ventana > 0 && !w)
      w = ventana_de(d, r->ventana);
    if (w && pixeles_verdes(d, w) >= pixeles_de_filas)
      pintada = ahora_ms();
    else
      std::this_thread::sleep_for(3ms);
  }
  XSetErrorHandler(antes);
  XCloseDisplay(d);
  if (pintada == 0)
    return r;
  r->m.ms = pintada - t0;
  std::this_thread::sleep_until(
      std::chrono::system_clock::time_point(std::chrono::milliseconds(static_cast<std::int64_t>(pintada + 1000))));
  for (const auto pid : arbol_de(r->hijo->pid)) {
    const double mib = pss_de(pid, "potato");
    r->m.total_mib += mib;
    if (pid == r->hijo->pid)
      r->m.padre_mib = mib;
    else if (pid == r->ventana)
      r->m.hijo_mib = mib;
  }
  return r;
}

// MiniBrowser on the same page served from 127.0.0.1, answering the page's commands from static data; the
// page's console goes to its standard output, where the paint mark arrives. With `desplazamiento` the page then
// scrolls its grid as the program's does and its figures arrive there too.
Medida medir_suelo(int puerto_http, std::string* desplazamiento = nullptr) {
  int tubo[2];
  if (::pipe(tubo) != 0)
    return {};
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  // The console goes to standard error in this build of MiniBrowser, to standard output in others.
  posix_spawn_file_actions_adddup2(&acciones, tubo[1], 1);
  posix_spawn_file_actions_adddup2(&acciones, tubo[1], 2);
  posix_spawn_file_actions_addclose(&acciones, tubo[0]);
  std::vector<std::string> args{minibrowser, "--enable-write-console-messages-to-stdout=true", "--full-screen",
                                "http://127.0.0.1:" + std::to_string(puerto_http) + "/index.html" +
                                    (desplazamiento ? "?desplazar" : "")};
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  const double t0 = ahora_ms();
  pid_t pid = -1;
  ::posix_spawn(&pid, minibrowser, &acciones, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acciones);
  ::close(tubo[1]);
  Medida m;
  if (pid > 0 && !redimensionar_ventana_de(pid, ancho_ventana, alto_ventana))
    std::cerr << "[perf] no se encontró la ventana de MiniBrowser para darle el tamaño del programa\n";
  std::string salida;
  const auto limite = std::chrono::steady_clock::now() + 120s;
  double pintada = 0;
  while (pintada == 0 && std::chrono::steady_clock::now() < limite) {
    pollfd p{tubo[0], POLLIN, 0};
    if (::poll(&p, 1, 500) <= 0)
      continue;
    char buf[4096];
    const auto n = ::read(tubo[0], buf, sizeof buf);
    if (n <= 0)
      break;
    salida.append(buf, static_cast<std::size_t>(n));
    if (const auto i = salida.find("pintada "); i != std::string::npos && salida.find('\n', i) != std::string::npos) {
      pintada = std::stod(salida.substr(i + 8));
      const auto e = salida.find(' ', i + 8);
      m.tam = e < salida.find('\n', i) ? salida.substr(e + 1, salida.find('\n', i) - e - 1) : "";
    }
  }
  if (pintada > 0) {
    m.ms = pintada - t0;
    std::this_thread::sleep_until(
        std::chrono::system_clock::time_point(std::chrono::milliseconds(static_cast<std::int64_t>(pintada + 1000))));
    m.pss_mib = pss_arbol(pid, "suelo");
    const auto hasta = std::chrono::steady_clock::now() + 180s;
    while (desplazamiento && std::chrono::steady_clock::now() < hasta) {
      if (const auto i = salida.find("desplazamiento "); i != std::string::npos) {
        if (const auto f = salida.find('\n', i); f != std::string::npos) {
          *desplazamiento = salida.substr(i + 15, f - i - 15);
          break;
        }
      }
      pollfd p{tubo[0], POLLIN, 0};
      if (::poll(&p, 1, 500) <= 0)
        continue;
      char buf[4096];
      const auto n = ::read(tubo[0], buf, sizeof buf);
      if (n <= 0)
        break;
      salida.append(buf, static_cast<std::size_t>(n));
    }
  } else {
    std::cerr << "[perf] MiniBrowser no pintó la biblioteca: " << salida.substr(0, 2000) << "\n";
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  ::close(tubo[0]);
  return m;
}

// The processor time each process of the tree used over `segundos` from now: the whole tree's, and the one
// of `uno` (a process of it), in seconds. A process that starts meanwhile counts whole.
std::pair<double, double> cpu_en_reposo(pid_t raiz, pid_t uno, int segundos) {
  std::map<pid_t, double> antes;
  for (const auto pid : arbol_de(raiz))
    antes[pid] = cpu_de(pid);
  std::this_thread::sleep_for(std::chrono::seconds(segundos));
  double total = 0, suyo = 0;
  for (const auto pid : arbol_de(raiz)) {
    const double usado = cpu_de(pid) - (antes.contains(pid) ? antes[pid] : 0);
    total += usado;
    if (pid == uno)
      suyo = usado;
  }
  return {total, suyo};
}

std::map<std::string, std::vector<Medida>> medidas;

using perf::mediana;

int puerto_suelo = 0;

// One round starts the floor and the program one after the other, the order swapped every round, so that a
// slow moment of the shared machine does not land on one side only. The iteration time is the program's.
void BM_Arranque(benchmark::State& estado) {
  bool suelo_primero = true;
  for (auto _ : estado) {
    Medida p, s;
    if (suelo_primero)
      s = medir_suelo(puerto_suelo);
    p = medir_programa()->m;
    if (!suelo_primero)
      s = medir_suelo(puerto_suelo);
    suelo_primero = !suelo_primero;
    if (p.ms <= 0 || s.ms <= 0) {
      estado.SkipWithError(p.ms <= 0 ? "el programa no pintó su biblioteca" : "MiniBrowser no pintó la biblioteca");
      break;
    }
    estado.SetIterationTime(p.ms / 1000);
    estado.counters["suelo_ms"] = s.ms;
    estado.counters["pss_MiB"] = p.pss_mib;
    estado.counters["suelo_pss_MiB"] = s.pss_mib;
    medidas["programa"].push_back(p);
    medidas["suelo"].push_back(s);
  }
}

BENCHMARK(BM_Arranque)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The gaps between animation frames while the grid scrolls 120 px a frame (400 frames) down the library: a
// function of the page that hands its figures, as JSON text, to `listo`. The program and the floor run the same.
// `largos` counts the gaps over a 60 Hz period; `perdidos` those of one and a half periods or more, where a
// display would have shown the same picture a whole period longer. Timestamps come in whole milliseconds and
// the engine's clock here is not tied to a display, so a frame started late and the next on time show as a
// long gap and a short one that add up to two periods.
// CSS_PRUEBA: a style sheet added before scrolling, to find out what a frame costs (for example
// "* { box-shadow: none !important }").
std::string script_desplazamiento() {
  const char* prueba = std::getenv("CSS_PRUEBA");
  return "window.CSS_PRUEBA = " + json::compacto(json::Valor(prueba ? prueba : "")) + ";" + prueba::buscar_js + R"~(
window.desplazarRejilla = (listo) => (async () => {
    const css = document.createElement('style'); css.textContent = window.CSS_PRUEBA; document.head.append(css);
    // The grid's scrolling box: the nearest ancestor that scrolls, or the document itself (the page's, or the
    // frame's the library is drawn in).
    const s = buscar('section[data-juegos]')[0];
    const d = s.ownerDocument;
    let caja = s.parentElement;
    while (caja && caja !== d.body && caja !== d.documentElement && !/auto|scroll/.test(d.defaultView.getComputedStyle(caja).overflowY))
      caja = caja.parentElement;
    if (!caja || caja === d.body || caja === d.documentElement) caja = d.scrollingElement;
    const inicio = performance.now();
    const quietos = [];
    await new Promise((fin) => {
      let antes = 0;
      const q = (t) => { if (antes) quietos.push(t - antes); antes = t; if (quietos.length < 60) requestAnimationFrame(q); else fin(); };
      requestAnimationFrame(q);
    });
    quietos.sort((a, b) => a - b);
    let js = 0;
    const huecos = [];
    let ultimo = 0;
    const paso = (t) => {
      if (ultimo) huecos.push(t - ultimo);
      ultimo = t;
      // At most 90 s, so that on a loaded machine the figures still arrive within the driver's two minutes.
      if (caja.scrollTop + caja.clientHeight >= caja.scrollHeight - 1 || huecos.length >= 400 || t - inicio > 90000) {
        huecos.sort((a, b) => a - b);
        listo(JSON.stringify({cuadros: huecos.length, peor: huecos.at(-1), p99: huecos[Math.floor(huecos.length * 0.99)],
                              mediana: huecos[huecos.length >> 1], largos: huecos.filter((h) => h > 16.7).length,
                              perdidos: huecos.filter((h) => h >= 25).length,
                              alto: caja.scrollHeight, bajado: caja.scrollTop, ancho: innerWidth, alto_ventana: innerHeight,
                              total: performance.now() - inicio,
                              quieto_mediana: quietos[30], quieto_peor: quietos.at(-1), js_peor: js, css: String(window.CSS_PRUEBA)}));
        return;
      }
      const antesJs = performance.now();
      caja.scrollTop += 120;
      caja.getBoundingClientRect();
      js = Math.max(js, performance.now() - antesJs);
      requestAnimationFrame(paso);
    };
    requestAnimationFrame(paso);
    })().catch((e) => listo(String(e)));
)~";
}

std::string medir_desplazamiento() {
  const auto p = medir_programa();
  const auto& c = p->c;
  if (!c || p->m.ms <= 0)
    return "";
  c->limite_scripts(120s);
  const auto r = c->ejecutar_async(script_desplazamiento() + "desplazarRejilla(arguments[arguments.length - 1]);");
  return r.is_string() ? r.get<std::string>() : json::compacto(r);
}

// The median gap between frames of one scroll's figures, 0 when they did not arrive.
double mediana_de(const std::string& figuras) {
  const auto v = json::parsear(figuras);
  return v && v->is_object() && v->contains("mediana") && (*v)["mediana"].is_number() ? (*v)["mediana"].get<double>()
                                                                                        : 0;
}

// The native window against the web window in the same run, rounds alternating the two so that a slow moment
// of the shared machine does not land on one side only (ZIDIVUR_RONDAS_POTATO, 3 by default). Goals: the
// native window at most 0.5× the web window's time to its painted games and 0.25× its memory.
void potato_contra_web() {
  const char* texto = std::getenv("ZIDIVUR_RONDAS_POTATO");
  const int rondas = texto ? std::max(1, std::atoi(texto)) : 3;
  std::vector<double> ms_p, ms_w, padre, hijo, total, pss_w;
  for (int i = 0; i < rondas; ++i) {
    for (const bool potato : {i % 2 == 0, i % 2 != 0}) {
      if (potato) {
        const auto m = medir_potato()->m;
        std::cout << "[perf] ventana nativa, ronda " << i + 1 << ": "
                  << (m.ms > 0 ? std::to_string(m.ms) + " ms, padre " + std::to_string(m.padre_mib) + " MiB, hijo " +
                                     std::to_string(m.hijo_mib) + " MiB, todos " + std::to_string(m.total_mib) + " MiB"
                               : std::string("no pintó sus juegos"))
                  << "\n";
        if (m.ms > 0) {
          ms_p.push_back(m.ms);
          padre.push_back(m.padre_mib);
          hijo.push_back(m.hijo_mib);
          total.push_back(m.total_mib);
        }
      } else {
        const auto m = medir_programa()->m;
        std::cout << "[perf] ventana web, ronda " << i + 1 << ": "
                  << (m.ms > 0 ? std::to_string(m.ms) + " ms, " + std::to_string(m.pss_mib) + " MiB"
                               : std::string("no pintó su biblioteca"))
                  << "\n";
        if (m.ms > 0) {
          ms_w.push_back(m.ms);
          pss_w.push_back(m.pss_mib);
        }
      }
    }
  }
  if (ms_p.empty() || ms_w.empty())
    return;
  const double tp = mediana(ms_p), tw = mediana(ms_w), mp = mediana(total), mw = mediana(pss_w);
  std::cout << "[perf] ventana nativa hasta su primer cuadro con juegos: " << tp << " ms, ventana web " << tw
            << " ms, proporción " << tp / std::max(tw, 1.0) << " (meta ≤ 0.5)\n";
  std::cout << "[perf] memoria (PSS) de la ventana nativa un segundo después: padre " << mediana(padre) << " MiB, hijo "
            << mediana(hijo) << " MiB, todos " << mp << " MiB; ventana web " << mw << " MiB, proporción "
            << mp / std::max(mw, 1.0) << " (meta ≤ 0.25)\n";
}

// The processor time of all the program's processes while it rests after its start, in both modes, over
// `segundos` from a second after the library showed (ZIDIVUR_REPOSO=60). The native window's child must use
// under 0.1 s in 60 s.
void reposo(int segundos) {
  {
    const auto w = medir_programa();
    if (w->m.ms > 0) {
      const auto [total, _] = cpu_en_reposo(w->hijo->pid, w->hijo->pid, segundos);
      std::cout << "[perf] reposo de la ventana web: " << total << " s de CPU en " << segundos
                << " s (todos sus procesos)\n";
    }
  }
  const auto p = medir_potato();
  if (p->m.ms <= 0)
    return;
  const auto [total, hijo] = cpu_en_reposo(p->hijo->pid, p->ventana, segundos);
  std::cout << "[perf] reposo de la ventana nativa: " << total << " s de CPU en " << segundos << " s (todos), su hijo "
            << hijo << " s (meta < " << 0.1 * segundos / 60 << " s)\n";
}

// The built page with a script of static answers in front of it: the floor needs no native side.
void preparar_suelo() {
  prueba::pagina_sin_programa(ZIDIVUR_UI_DIST, casa_->suelo, "const juegos = " + casa_->lista_juegos + ";", R"~({
  version_app: '26.11.0', vista_al_volver: null, idioma_cambiar: null, configuracion_interfaz: null,
  general_estado: {bandeja: false, con_windows: false, bienvenida: true, potato_al_iniciar: false, potato_plus: false,
                   discord: false, potato_al_jugar: false, cerrar_ventana_al_jugar: false, cerrar_chat_al_jugar: false},
  listar_juegos_guardados: juegos, listar_juegos: juegos, portadas_propias: {}, horas_jugadas: {},
  imagenes_precargar: null,
})~", R"~(
new PerformanceObserver((lista) => {
  for (const e of lista.getEntries())
    if (e.name === 'biblioteca-pintada') {
      console.log('pintada ' + (performance.timeOrigin + e.startTime) + ' ' + innerWidth + '×' + innerHeight);
      if (location.search.includes('desplazar'))
        setTimeout(() => desplazarRejilla((r) => console.log('desplazamiento ' + r)), 1000);
    }
}).observe({entryTypes: ['mark']});
)~" + script_desplazamiento());
}

}  // namespace
}  // namespace zidivur

int main(int argc, char** argv) {
  using namespace zidivur;
  benchmark::Initialize(&argc, argv);
  Casa casa;
  casa_ = &casa;
  // A first start writes the saved library and warms the caches for both sides.
  medir_programa();
  auto guardado = json::parsear(prueba::leer(casa.casa / "datos/com.corvalen.zidivur/biblioteca.json"));
  if (!guardado || !guardado->is_array() || guardado->size() != juegos) {
    std::cerr << "[perf] la primera ejecución no guardó la biblioteca\n";
    return 1;
  }
  json::Valor lista = json::Valor::array();
  for (const auto& g : *guardado)
    lista.push_back(g["juego"]);
  casa.lista_juegos = json::compacto(lista);
  // ZIDIVUR_SOLO_POTATO=1: only the native window against the web window, without the floor and the scroll.
  const bool solo_potato = std::getenv("ZIDIVUR_SOLO_POTATO") && std::string_view(std::getenv("ZIDIVUR_SOLO_POTATO")) == "1";
  httplib::Server servidor;
  std::thread hilo;
  if (!solo_potato) {
    preparar_suelo();
    servidor.set_mount_point("/", casa.suelo.string());
    puerto_suelo = servidor.bind_to_any_port("127.0.0.1");
    hilo = std::thread([&] { servidor.listen_after_bind(); });
    medir_suelo(puerto_suelo);  // warm
    zidivur::perf::ConFallos informe;
    benchmark::RunSpecifiedBenchmarks(&informe);
    if (const auto estado = zidivur::perf::sin_figuras(informe)) {
      servidor.stop();
      hilo.join();
      return *estado;
    }
  }
  medir_potato();  // warm: the child's fonts and the saved library
  potato_contra_web();
  if (const char* r = std::getenv("ZIDIVUR_REPOSO"))
    reposo(std::max(1, std::atoi(r)));
  if (solo_potato) {
    benchmark::Shutdown();
    return 0;
  }
  const auto med = [](const std::string& k, double Medida::*campo) {
    std::vector<double> v;
    for (const auto& m : medidas[k])
      v.push_back(m.*campo);
    return mediana(v);
  };
  const double tp = med("programa", &Medida::ms), ts = med("suelo", &Medida::ms);
  const double mp = med("programa", &Medida::pss_mib), ms = med("suelo", &Medida::pss_mib);
  // Both sides must have painted the same area, or the comparison says nothing.
  std::set<std::string> tamanos;
  for (const auto& [lado, de_lado] : medidas)
    for (const auto& m : de_lado)
      tamanos.insert(lado + " " + m.tam);
  std::cout << "[perf] tamaño de la página al pintar:";
  for (const auto& t : tamanos)
    std::cout << " " << t;
  std::cout << "\n";
  std::cout << "[perf] arranque hasta la biblioteca pintada: programa " << tp << " ms, suelo " << ts
            << " ms, proporción " << tp / std::max(ts, 1.0) << " (meta ≤ 1.2)\n";
  std::cout << "[perf] memoria (PSS) un segundo después: programa " << mp << " MiB, suelo " << ms << " MiB, proporción "
            << mp / std::max(ms, 1.0) << " (meta ≤ 1.15)\n";
  // The same scroll on the floor: what the engine itself costs for this page on this machine and display.
  // Rounds alternate the two sides, like the start-ups (ZIDIVUR_RONDAS_DESPLAZAMIENTO, 2 by default).
  const char* rondas_texto = std::getenv("ZIDIVUR_RONDAS_DESPLAZAMIENTO");
  const int rondas = rondas_texto ? std::max(0, std::atoi(rondas_texto)) : 2;
  std::vector<double> del_programa, del_suelo;
  for (int i = 0; i < rondas; ++i) {
    const auto uno = [&](bool programa) {
      std::string r;
      if (programa)
        r = medir_desplazamiento();
      else
        medir_suelo(puerto_suelo, &r);
      std::cout << "[perf] desplazamiento " << (programa ? "del programa" : "del suelo")
                << " (ms entre cuadros): " << (r.empty() ? "sin medida" : r) << "\n";
      if (const auto m = mediana_de(r); m > 0)
        (programa ? del_programa : del_suelo).push_back(m);
    };
    uno(i % 2 == 0);
    uno(i % 2 != 0);
  }
  if (!del_programa.empty() && !del_suelo.empty())
    std::cout << "[perf] desplazamiento, mediana entre cuadros: programa " << mediana(del_programa) << " ms, suelo "
              << mediana(del_suelo) << " ms, proporción " << mediana(del_programa) / mediana(del_suelo) << "\n";
  servidor.stop();
  if (hilo.joinable())
    hilo.join();
  benchmark::Shutdown();
  return 0;
}
