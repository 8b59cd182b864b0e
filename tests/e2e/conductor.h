// The test's side of the end-to-end tests: the program as a child, WebKit's WebDriver and the session bus.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../nucleo/temporal.h"
#include "nucleo/http.h"
#include "nucleo/json.h"
#include "nucleo/proceso.h"
#include "../comun/puente_js.h"

extern char** environ;

namespace zidivur::prueba {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Waits until a name is held (or not held) on the session bus.
inline bool esperar_nombre(const std::string& nombre, bool presente = true, std::chrono::seconds limite = 30s) {
  // Asked at least once, so a limit of 0 asks how things are now.
  const auto fin = std::chrono::steady_clock::now() + limite;
  for (;;) {
    auto r = proceso::ejecutar({.argumentos = {"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                               "--object-path", "/org/freedesktop/DBus", "--method",
                                               "org.freedesktop.DBus.NameHasOwner", nombre},
                                .limite = 10s});
    if (r && r->salida.starts_with(presente ? "(true,)" : "(false,)"))
      return true;
    if (std::chrono::steady_clock::now() >= fin)
      return false;
    std::this_thread::sleep_for(100ms);
  }
}

// Waits until an instance holds (or no instance holds) the application's name on the session bus.
inline bool esperar_instancia(bool presente = true, std::chrono::seconds limite = 30s) {
  return esperar_nombre("com.corvalen.zidivur", presente, limite);
}

// A call into the running program's main loop over the bus (its exported actions): it answers only while
// the program runs and its loop turns.
inline bool responde_en_el_bus() {
  auto r = proceso::ejecutar({.argumentos = {"gdbus", "call", "--session", "--dest", "com.corvalen.zidivur",
                                             "--object-path", "/com/corvalen/zidivur", "--method",
                                             "org.gtk.Actions.List"},
                              .limite = 10s});
  return r && r->codigo == 0;
}

// A port for a server the program opens a moment later (its inspector). Ports the system hands out to
// outgoing connections are avoided: with many tests running, one of those can become some connection's
// source port between this check and the program's bind, and the program then runs without its server.
inline int puerto_libre() {
  int bajo = 32768;  // the start of the range outgoing connections take their ports from
  if (std::ifstream rango("/proc/sys/net/ipv4/ip_local_port_range"); rango)
    rango >> bajo;
  const int desde = 10000, hasta = std::max(desde + 1000, bajo);
  std::random_device azar;
  for (int intento = 0; intento < 200; ++intento) {
    const int puerto = desde + static_cast<int>(azar() % static_cast<unsigned>(hasta - desde));
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(puerto));
    const bool libre = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    if (libre)
      return puerto;
  }
  return 0;
}

// Waits until something listens on the port (the program's inspector server).
inline bool esperar_puerto(int puerto, std::chrono::seconds limite = 30s) {
  const auto fin = std::chrono::steady_clock::now() + limite;
  while (std::chrono::steady_clock::now() < fin) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(puerto));
    const bool listo = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    if (listo)
      return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// A child of this process, so that its exit status can be read.
struct Hijo {
  pid_t pid = -1;
  explicit Hijo(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0) << args[0];
  }
  // Whether it still runs, asked once without waiting.
  bool sigue() {
    int estado = 0;
    if (pid <= 0)
      return false;
    if (::waitpid(pid, &estado, WNOHANG) != pid)
      return true;
    pid = -1;
    return false;
  }
  // The exit status, or nullopt when it is still running after `limite`.
  std::optional<int> esperar(std::chrono::milliseconds limite) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fin) {
      int estado = 0;
      if (::waitpid(pid, &estado, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
      }
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }
  ~Hijo() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

class Conductor {
 public:
  Conductor() : puerto_(puerto_libre()), proceso_({"WebKitWebDriver", "--port=" + std::to_string(puerto_)}) {
    for (int i = 0; i < 200; ++i) {
      auto r = http::get(base() + "/status");
      if (r && r->exito())
        return;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "WebKitWebDriver no responde";
  }
  ~Conductor() {
    if (!sesion_.empty())
      pedir("DELETE", "/session/" + sesion_, json::Valor());
  }
  // Ends the session and waits until the program it drove has gone, so the next start is a first start.
  void terminar() {
    if (!sesion_.empty())
      pedir("DELETE", "/session/" + sesion_, json::Valor());
    sesion_.clear();
    EXPECT_TRUE(esperar_instancia(false));
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(puerto_); }

  json::Valor pedir(const std::string& metodo, const std::string& ruta, const json::Valor& cuerpo) {
    http::Peticion p;
    p.metodo = metodo;
    p.url = base() + ruta;
    p.total = 120s;
    if (!cuerpo.is_null()) {
      p.cabeceras = {{"Content-Type", "application/json"}};
      p.cuerpo = json::compacto(cuerpo);
    }
    auto r = http::enviar(p);
    if (!r)
      return json::Valor{{"error", r.error()}};
    auto v = json::parsear(r->cuerpo);
    return v && v->contains("value") ? (*v)["value"] : json::Valor{{"error", r->cuerpo}};
  }

  bool abrir_sesion(const json::Valor& opciones) {
    json::Valor caps{{"capabilities", {{"alwaysMatch", {{"webkitgtk:browserOptions", opciones}}}}}};
    auto v = pedir("POST", "/session", caps);
    if (!v.contains("sessionId")) {
      ADD_FAILURE() << json::compacto(v);
      return false;
    }
    sesion_ = v["sessionId"].get<std::string>();
    return true;
  }

  json::Valor ejecutar(const std::string& script) {
    return pedir("POST", "/session/" + sesion_ + "/execute/sync", {{"script", script}, {"args", json::Valor::array()}});
  }

  // How long an asynchronous script may run before the driver gives up on it (30 s unless told).
  void limite_scripts(std::chrono::milliseconds limite) {
    pedir("POST", "/session/" + sesion_ + "/timeouts", {{"script", limite.count()}});
  }

  // The script ends by calling its last argument with the result.
  json::Valor ejecutar_async(const std::string& script) {
    return pedir("POST", "/session/" + sesion_ + "/execute/async",
                 {{"script", script}, {"args", json::Valor::array()}});
  }

  // The driver's own click on the first element the selector finds: a click the page takes as the user's
  // (what the clipboard and other guarded calls want), unlike a click() from a script. False when none is there.
  bool clic(const std::string& css) {
    auto e = pedir("POST", "/session/" + sesion_ + "/element", {{"using", "css selector"}, {"value", css}});
    if (!e.is_object() || e.contains("error") || e.empty())
      return false;
    const std::string id = e.begin()->get<std::string>();
    auto r = pedir("POST", "/session/" + sesion_ + "/element/" + id + "/click", json::Valor::object());
    return !(r.is_object() && r.contains("error"));
  }

  // One command through the page's bridge; the answer's envelope as the page receives it.
  json::Valor invocar(const std::string& nombre, const json::Valor& args) {
    const auto mensaje = json::compacto(json::Valor{{"c", nombre}, {"a", args}});
    auto v = ejecutar_async(std::string(abrir_respuesta_js) + "const listo = arguments[arguments.length - 1];"
                            "window.webkit.messageHandlers.zidivur.postMessage(" +
                            json::compacto(json::Valor(mensaje)) + ").then(abrirRespuesta).then(listo, (e) => listo(String(e)));");
    if (!v.is_string())
      return v;
    return json::parsear(v.get<std::string>()).value_or(v);
  }

  // One command sent through the page's bridge without waiting for it: its answer is kept in the page under
  // `marca` for `respuesta_de`, so the test can act while the command runs.
  void invocar_sin_esperar(const std::string& nombre, const json::Valor& args, const std::string& marca) {
    const auto mensaje = json::compacto(json::Valor{{"c", nombre}, {"a", args}});
    const auto clave = json::compacto(json::Valor(marca));
    ejecutar(std::string(abrir_respuesta_js) + "const g = (window.__respuestasPrueba ?\?= {}); const k = " + clave +
             "; delete g[k];"
             "window.webkit.messageHandlers.zidivur.postMessage(" + json::compacto(json::Valor(mensaje)) +
             ").then(abrirRespuesta).then((r) => { g[k] = r; }, (e) => { g[k] = String(e); }); return '';");
  }

  // The envelope of the answer kept under `marca` once it has come; null when none came within the limit.
  json::Valor respuesta_de(const std::string& marca, std::chrono::milliseconds limite) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    for (;;) {
      auto v = ejecutar("return window.__respuestasPrueba?.[" + json::compacto(json::Valor(marca)) + "] ?? '';");
      if (v.is_string() && !v.get<std::string>().empty())
        return json::parsear(v.get<std::string>()).value_or(v);
      if (std::chrono::steady_clock::now() >= fin)
        return json::Valor();
      std::this_thread::sleep_for(20ms);
    }
  }

  // Polls a script until it returns a non-empty text.
  std::string esperar_texto(const std::string& script, std::chrono::seconds limite = 30s) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fin) {
      auto v = ejecutar(script);
      if (v.is_string() && !v.get<std::string>().empty())
        return v.get<std::string>();
      std::this_thread::sleep_for(100ms);
    }
    return {};
  }

  // A picture of the window as it is now; pages wait for a still page first (see pagina.h).
  bool captura(const fs::path& destino) {
    auto v = pedir("GET", "/session/" + sesion_ + "/screenshot", json::Valor());
    if (!v.is_string())
      return false;
    const auto b64 = v.get<std::string>();
    static const std::string tabla = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    int acumulado = 0, bits = -8;
    for (const char c : b64) {
      const auto pos = tabla.find(c);
      if (pos == std::string::npos)
        continue;
      acumulado = (acumulado << 6) + static_cast<int>(pos);
      bits += 6;
      if (bits >= 0) {
        bytes += static_cast<char>((acumulado >> bits) & 0xff);
        bits -= 8;
      }
    }
    fs::create_directories(destino.parent_path());
    std::ofstream(destino, std::ios::binary) << bytes;
    return bytes.starts_with("\x89PNG");
  }

  // Loads an address in the session's browser (a floor's MiniBrowser); the driver answers once it has loaded.
  void abrir_direccion(const std::string& url) { pedir("POST", "/session/" + sesion_ + "/url", {{"url", url}}); }

  // Gives the browser's window this outer size.
  void tamano_ventana(int ancho, int alto) {
    pedir("POST", "/session/" + sesion_ + "/window/rect", {{"width", ancho}, {"height", alto}});
  }

  void cerrar_ventana() { pedir("DELETE", "/session/" + sesion_ + "/window", json::Valor()); }

  // Input actions (a list of input sources) performed as a user's: clicks that count as the user's gesture.
  json::Valor acciones(const json::Valor& fuentes) {
    auto r = pedir("POST", "/session/" + sesion_ + "/actions", {{"actions", fuentes}});
    pedir("DELETE", "/session/" + sesion_ + "/actions", json::Valor());
    return r;
  }

 private:
  int puerto_;
  Hijo proceso_;
  std::string sesion_;
};

// The program started by the test, with WebKit's inspector on a free port for the driver to attach to.
struct ProgramaPropio {
  int puerto = puerto_libre();
  Variable inspector{"WEBKIT_INSPECTOR_SERVER", "127.0.0.1:" + std::to_string(puerto)};
  Hijo hijo;
  explicit ProgramaPropio(std::vector<std::string> args) : hijo(std::move(args)) {}
  bool escucha() const { return esperar_puerto(puerto); }
  json::Valor destino() const { return {{"targetAddress", "127.0.0.1:" + std::to_string(puerto)}}; }
};

}  // namespace zidivur::prueba
