#include "programa.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "lectura.h"
#include "nucleo/descriptor.h"

extern char** environ;

namespace zidivur::servicio_sensores {
namespace {

using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;

// Both the request and the reply must pass within this, whatever the client does.
constexpr auto limite_conexion = 2s;
constexpr std::size_t tamano_peticion = 64;
constexpr std::string_view blancos = " \t\n\f\r";

bool existe(const std::filesystem::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

bool como_root(const Sistema& s) {
  struct stat st;
  return ::stat(s.proc_propio.c_str(), &st) == 0 && st.st_uid == 0;
}

bool driver_presente(const Sistema& s) {
  return existe(s.carpeta_driver / "smn");
}

std::string_view recortar(std::string_view t) {
  const auto desde = t.find_first_not_of(blancos);
  if (desde == std::string_view::npos)
    return {};
  return t.substr(desde, t.find_last_not_of(blancos) - desde + 1);
}

// Create or truncate; every byte written and the file closed, or false.
bool escribir_archivo(const std::filesystem::path& p, std::string_view texto) {
  Descriptor f(::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  const bool escrito = f.valido() && escribir_todo(f.fd(), texto);
  return f.cerrar() && escrito;
}

std::string leer_archivo(const std::filesystem::path& p) {
  const Descriptor f(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  return f.valido() ? leer_hasta_el_final(f.fd(), 4096).value_or("") : "";
}

// --- Service mode -----------------------------------------------------------------------------------

// Whole seconds from the start to the last accepted connection; read by the watchdog.
std::atomic<std::uint64_t> ultima_conexion{0};

std::uint64_t segundos_desde(Reloj::time_point inicio) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(Reloj::now() - inicio).count());
}

[[noreturn]] void vigilar(Reloj::time_point inicio, std::chrono::seconds cada, std::chrono::seconds limite) {
  for (;;) {
    // sleep_for goes on after a signal with the time that remains.
    std::this_thread::sleep_for(cada);
    const auto ahora = segundos_desde(inicio);
    const auto ultima = ultima_conexion.load();
    const auto quieto = ahora > ultima ? ahora - ultima : 0;
    if (quieto >= static_cast<std::uint64_t>(limite.count()))
      std::_Exit(salida_bien);
  }
}

// Connections are served side by side by the one accepting thread (poll over all of them), so an idle or slow
// client delays nobody else: the socket is open to every local user, and with one connection at a time three
// idle ones from another account made every reading of the application time out. Each connection has 2 s for
// its whole request and its whole reply, and half a second for the request's first byte; one user holds at most
// `por_usuario` connections (one more is closed at once), and all users together `maximo_conexiones` (more wait
// in the socket's backlog).
constexpr auto limite_primer_byte = 500ms;
constexpr std::size_t por_usuario = 4;
constexpr std::size_t maximo_conexiones = 128;

struct Conexion {
  int fd = -1;
  uid_t uid = 0;
  Reloj::time_point fin;          // the whole exchange
  Reloj::time_point primer_byte;  // the request's first byte
  std::string peticion;
  std::string respuesta;
  std::size_t enviado = 0;
  bool respondiendo = false;
};

// The peer's user; nothing when its credentials cannot be read.
std::optional<uid_t> usuario_de(int c) {
  ucred cred{};
  socklen_t largo = sizeof cred;
  if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &largo) != 0 || largo != sizeof cred)
    return std::nullopt;
  return cred.uid;
}

class Servidor {
 public:
  Servidor(int escucha, Respondedor& respondedor, Reloj::time_point inicio)
      : escucha_(escucha), respondedor_(respondedor), inicio_(inicio) {}

  [[noreturn]] void servir() {
    std::vector<pollfd> esperas;
    for (;;) {
      const auto ahora = Reloj::now();
      esperas.clear();
      const bool aceptar = conexiones_.size() < maximo_conexiones && ahora >= pausa_hasta_;
      esperas.push_back({escucha_, static_cast<short>(aceptar ? POLLIN : 0), 0});
      // While every place is taken the listener is not asked at all: a place frees only by a connection's end.
      auto proximo = ahora < pausa_hasta_ ? pausa_hasta_ : Reloj::time_point::max();
      for (const auto& c : conexiones_) {
        esperas.push_back({c.fd, static_cast<short>(c.respondiendo ? POLLOUT : POLLIN), 0});
        proximo = std::min(proximo, limite_de(c));
      }
      const int ms = proximo == Reloj::time_point::max() ? -1 : milisegundos_hasta(proximo);
      const int r = ::poll(esperas.data(), esperas.size(), ms);
      if (r < 0 && errno != EINTR)
        std::this_thread::sleep_for(10ms);
      // Each connection by its own descriptor: the list changes while it is walked.
      for (std::size_t i = 1; r > 0 && i < esperas.size(); ++i)
        if (esperas[i].revents != 0)
          atender(esperas[i].fd);
      cerrar_vencidas(Reloj::now());
      if (r > 0 && (esperas[0].revents & POLLIN))
        aceptar_una();
    }
  }

 private:
  static Reloj::time_point limite_de(const Conexion& c) {
    return c.peticion.empty() && !c.respondiendo ? std::min(c.fin, c.primer_byte) : c.fin;
  }

  static int milisegundos_hasta(Reloj::time_point fin) {
    const auto queda = std::chrono::ceil<std::chrono::milliseconds>(fin - Reloj::now()).count();
    return queda > 0 ? static_cast<int>(std::min<long long>(queda, 60'000)) : 0;
  }

  void aceptar_una() {
    sockaddr_storage direccion{};
    socklen_t largo = sizeof direccion;
    const int c = ::accept4(escucha_, reinterpret_cast<sockaddr*>(&direccion), &largo, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) {
      // A lasting failure (no descriptors left, a descriptor that is no socket) must not spin a core until the
      // watchdog ends the process; the connections already open go on meanwhile.
      if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN)
        pausa_hasta_ = Reloj::now() + 100ms;
      return;
    }
    if (direccion.ss_family != AF_UNIX) {
      ::close(c);
      return;
    }
    ultima_conexion.store(segundos_desde(inicio_));
    const auto uid = usuario_de(c);
    if (!uid || std::count_if(conexiones_.begin(), conexiones_.end(), [&](const Conexion& o) { return o.uid == *uid; }) >=
                    static_cast<std::ptrdiff_t>(por_usuario)) {
      ::close(c);
      return;
    }
    const auto ahora = Reloj::now();
    Conexion nueva;
    nueva.fd = c;
    nueva.uid = *uid;
    nueva.fin = ahora + limite_conexion;
    nueva.primer_byte = ahora + limite_primer_byte;
    conexiones_.push_back(std::move(nueva));
  }

  void cerrar(std::size_t i) {
    ::close(conexiones_[i].fd);
    conexiones_.erase(conexiones_.begin() + static_cast<std::ptrdiff_t>(i));
  }

  void cerrar_vencidas(Reloj::time_point ahora) {
    for (std::size_t i = conexiones_.size(); i-- > 0;)
      if (ahora >= limite_de(conexiones_[i]))
        cerrar(i);
  }

  void atender(int fd) {
    const auto it = std::find_if(conexiones_.begin(), conexiones_.end(), [&](const Conexion& c) { return c.fd == fd; });
    if (it == conexiones_.end())
      return;
    const auto i = static_cast<std::size_t>(it - conexiones_.begin());
    if (!(it->respondiendo ? escribir(*it) : leer(*it)))
      cerrar(i);
  }

  // What has arrived of the request; false when the connection is done with (an error, an unknown word, a
  // reply written whole).
  bool leer(Conexion& c) {
    char b[tamano_peticion];
    const auto n = ::recv(c.fd, b, tamano_peticion - c.peticion.size(), 0);
    if (n < 0)
      return errno == EINTR || errno == EAGAIN;
    c.peticion.append(b, static_cast<std::size_t>(n));
    // The end of the stream, or 64 bytes without waiting for it, ends the request.
    if (n > 0 && c.peticion.size() < tamano_peticion)
      return true;
    const auto palabra = recortar(c.peticion);
    if (palabra != "leer" && !(palabra == "diagnostico" && c.uid == 0))
      return false;
    c.respuesta = respondedor_.responder(palabra);
    c.respondiendo = true;
    return escribir(c);
  }

  // A client that went away or stopped reading only loses its reply.
  bool escribir(Conexion& c) {
    while (c.enviado < c.respuesta.size()) {
      const auto n = ::send(c.fd, c.respuesta.data() + c.enviado, c.respuesta.size() - c.enviado, MSG_NOSIGNAL);
      if (n < 0)
        return errno == EINTR || errno == EAGAIN;
      c.enviado += static_cast<std::size_t>(n);
    }
    return false;
  }

  int escucha_;
  Respondedor& respondedor_;
  Reloj::time_point inicio_;
  std::vector<Conexion> conexiones_;
  Reloj::time_point pausa_hasta_{};
};

}  // namespace

bool ejecutar_programa(const std::vector<std::string>& argumentos) {
  if (argumentos.empty())
    return false;
  std::vector<char*> argv;
  for (const auto& a : argumentos)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    return false;
  int estado = 0;
  while (::waitpid(pid, &estado, 0) < 0) {
    if (errno != EINTR)
      return false;
  }
  return WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
}

std::string texto_unidad_socket(const Sistema& s) {
  return "[Unit]\n"
         "Description=Sensores de Corvalen ZidiVur (enchufe)\n"
         "\n"
         "[Socket]\n"
         "ListenStream=" + s.socket.string() + "\n"
         "SocketMode=0666\n"
         "\n"
         "[Install]\n"
         "WantedBy=sockets.target\n";
}

std::string texto_unidad_servicio(const Sistema& s) {
  return "[Unit]\n"
         "Description=Sensores de Corvalen ZidiVur (solo lee la RAM y el procesador)\n"
         "Requires=" + s.unidad_socket.filename().string() + "\n"
         "\n"
         "[Service]\n"
         "ExecStart=" + s.programa.string() + " --servicio\n"
         "PrivateNetwork=yes\n"
         "RestrictAddressFamilies=AF_UNIX\n"
         "ProtectHome=yes\n"
         "ProtectSystem=strict\n"
         "PrivateTmp=yes\n"
         "NoNewPrivileges=yes\n"
         "ProtectControlGroups=yes\n"
         "ProtectKernelLogs=yes\n"
         "ProtectKernelModules=yes\n"
         "ProtectClock=yes\n"
         "ProtectHostname=yes\n"
         "RestrictNamespaces=yes\n"
         "RestrictRealtime=yes\n"
         "LockPersonality=yes\n"
         "MemoryDenyWriteExecute=yes\n"
         "SystemCallArchitectures=native\n"
         "CapabilityBoundingSet=\n";
}

int instalar(const Sistema& s) {
  if (!como_root(s) || !existe(s.programa))
    return salida_sistema;
  if (procesador_medido(s.procesador())) {
    if (!driver_presente(s)) {
      // Fedora's way: the driver's akmod package, built for the running kernel, then loaded.
      if (!existe(s.dnf) || !s.ejecutar({s.dnf.string(), "install", "-y", "akmod-ryzen_smu"}))
        return salida_driver;
      const auto version = leer_archivo(s.version_kernel);
      (void)s.ejecutar({s.akmods.string(), "--kernels", std::string(recortar(version))});
      if (!s.ejecutar({s.modprobe.string(), "ryzen_smu"}) || !driver_presente(s))
        return salida_driver;
    }
    // Without it the driver is gone after the next boot; the service still works until then.
    (void)escribir_archivo(s.archivo_modulos, texto_modulos);
  }
  if (!escribir_archivo(s.unidad_socket, texto_unidad_socket(s)) ||
      !escribir_archivo(s.unidad_servicio, texto_unidad_servicio(s)))
    return salida_sistema;
  const auto systemctl = s.systemctl.string();
  (void)s.ejecutar({systemctl, "daemon-reload"});
  // A service of an older program still running would answer until it idles out.
  (void)s.ejecutar({systemctl, "stop", s.unidad_servicio.filename().string()});
  if (!s.ejecutar({systemctl, "enable", "--now", s.unidad_socket.filename().string()}))
    return salida_sistema;
  return salida_bien;
}

int desinstalar(const Sistema& s) {
  if (!como_root(s))
    return salida_sistema;
  const auto systemctl = s.systemctl.string();
  (void)s.ejecutar({systemctl, "disable", "--now", s.unidad_socket.filename().string()});
  (void)s.ejecutar({systemctl, "stop", s.unidad_servicio.filename().string()});
  std::error_code ec;
  std::filesystem::remove(s.unidad_socket, ec);
  std::filesystem::remove(s.unidad_servicio, ec);
  // The driver's package stays: other programs may use it.
  std::filesystem::remove(s.archivo_modulos, ec);
  (void)s.ejecutar({systemctl, "daemon-reload"});
  // remove_all takes a symbolic link away as a link, without following it.
  std::filesystem::remove_all(s.carpeta_programa, ec);
  return salida_bien;
}

int servir(const Sistema& s, int escucha) {
  const auto inicio = Reloj::now();
  try {
    std::thread(vigilar, inicio, s.vigilancia, s.inactividad).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "corvalen-sensores: no se pudo vigilar la inactividad: %s\n", e.what());
    return 1;
  }
  FuenteDriver fuente(s.carpeta_driver, s.procesador);
  Respondedor respondedor(fuente, s.reuso);
  Servidor(escucha, respondedor, inicio).servir();
}

int diagnosticar(const Sistema& s, std::FILE* salida) {
  FuenteDriver fuente(s.carpeta_driver, s.procesador);
  Deteccion deteccion;
  const auto texto = responder("diagnostico", deteccion, fuente) + "\n";
  const bool escrito = std::fwrite(texto.data(), 1, texto.size(), salida) == texto.size();
  // A reading that did not reach its reader is a failure, whatever was printed of it.
  return std::fflush(salida) == 0 && escrito ? salida_bien : 1;
}

int principal(int argc, char** argv, const Sistema& s) {
  // Writing to a client that has gone must fail the write, not end the service.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string_view modo = argc > 1 ? argv[1] : "";
  if (modo == "--servicio") {
    const char* fds = std::getenv("LISTEN_FDS");
    if (!fds || std::string_view(fds) != "1") {
      std::fputs(mensaje_sin_systemd.data(), stderr);
      return salida_sin_systemd;
    }
    // systemd hands the listening socket over as descriptor 3.
    return servir(s, 3);
  }
  if (modo == "--instalar")
    return instalar(s);
  if (modo == "--desinstalar")
    return desinstalar(s);
  return diagnosticar(s, stdout);
}

}  // namespace zidivur::servicio_sensores
