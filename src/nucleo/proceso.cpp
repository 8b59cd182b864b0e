/*
 * Starts child processes with posix_spawn and talks to them over pipes. iniciar does the spawning
 * for ejecutar, which collects output until the child ends, for lanzar_separado, which leaves the
 * reaping to a thread, and for Hijo, which keeps the pipes open for a longer exchange. Each child
 * leads its own process group, so a kill on the negative pid also reaches descendants that stayed
 * in it. Two rules run through the code: unused pipe ends are closed so that end of input can be
 * seen, and a pid is signalled only before waitpid has reaped it.
 */
#include "nucleo/proceso.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "nucleo/descriptor.h"
#include "nucleo/hilos.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

extern char** environ;

namespace zidivur::proceso {
namespace {

// Owns both ends of a pipe. cerrar leaves -1 behind, so an end closed early, or swapped out to
// another owner, is not closed again by the destructor.
struct Tubo {
  int fd[2] = {-1, -1};
  bool abrir() { return ::pipe2(fd, O_CLOEXEC) == 0; }
  static void cerrar(int& f) {
    if (f >= 0)
      ::close(f);
    f = -1;
  }
  ~Tubo() {
    cerrar(fd[0]);
    cerrar(fd[1]);
  }
};

// Our variables minus the replaced ones, then the order's own. With LANG=es in ours and {LANG, C}
// in the order, the first is dropped and LANG=C is appended, so the child doesn't see two values.
std::vector<std::string> entorno_hijo(const Orden& o) {
  std::vector<std::string> r;
  for (char** e = environ; e && *e; ++e) {
    std::string_view v(*e);
    const auto nombre = v.substr(0, v.find('='));
    const bool reemplazada = std::any_of(o.entorno.begin(), o.entorno.end(),
                                         [&](const auto& par) { return par.first == nombre; });
    if (!reemplazada)
      r.emplace_back(v);
  }
  for (const auto& [n, v] : o.entorno)
    r.push_back(n + "=" + v);
  return r;
}

// The pointers lead into the strings of `v`, which must outlive them unchanged. The extra slot is
// the null that ends an argv or envp.
std::vector<char*> punteros(std::vector<std::string>& v) {
  std::vector<char*> p;
  p.reserve(v.size() + 1);
  for (auto& s : v)
    p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

Resultado<void> error_inicio(const Orden& o, int codigo) {
  return fallo(texto::rellenar_plantilla(
      tr("No se pudo iniciar {programa}: {detalle}"),
      {{"programa", o.argumentos.empty() ? std::string() : o.argumentos[0]}, {"detalle", std::strerror(codigo)}}));
}

// As a descriptor for iniciar: the child keeps ours.
constexpr int heredar = -2;

// posix_spawn with the given descriptors as 0, 1 and 2 (-1: /dev/null; heredar: ours), in a new process group.
Resultado<pid_t> iniciar(const Orden& o, int entrada, int salida, int error) {
  if (o.argumentos.empty())
    return std::unexpected(error_inicio(o, EINVAL).error());
  if (o.carpeta) {
    // Checked here so that a missing folder gets a clear message rather than a failed exec.
    std::error_code ec;
    if (!std::filesystem::is_directory(*o.carpeta, ec))
      return std::unexpected(error_inicio(o, ENOTDIR).error());
  }
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  // Three cases: a real descriptor is duplicated onto `destino`, -1 opens /dev/null there, and
  // heredar adds no action. The pipes are close-on-exec but the copies dup2 makes are not, so the
  // child keeps just 0, 1 and 2 of them.
  auto redirigir = [&](int fd, int destino, int banderas) {
    if (fd >= 0)
      posix_spawn_file_actions_adddup2(&acciones, fd, destino);
    else if (fd != heredar)
      posix_spawn_file_actions_addopen(&acciones, destino, "/dev/null", banderas, 0);
  };
  redirigir(entrada, 0, O_RDONLY);
  redirigir(salida, 1, O_WRONLY);
  redirigir(error, 2, O_WRONLY);
  if (o.carpeta)
    posix_spawn_file_actions_addchdir_np(&acciones, o.carpeta->c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Ignored signals and the signal mask survive exec. Without this reset, a child of a process
  // that ignores or blocks SIGPIPE would not end when its reader goes away.
  sigset_t por_defecto;
  sigemptyset(&por_defecto);
  sigaddset(&por_defecto, SIGPIPE);
  sigset_t vacia;
  sigemptyset(&vacia);
  posix_spawnattr_setsigdefault(&attr, &por_defecto);
  posix_spawnattr_setsigmask(&attr, &vacia);
  // Group 0 means the child's own pid becomes its group id, which is what makes kill(-pid) valid
  // later.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  auto args = o.argumentos;
  auto argv = punteros(args);
  auto entorno = entorno_hijo(o);
  auto envp = punteros(entorno);
  pid_t pid = -1;
  // posix_spawnp returns the error number itself, so `r`, not errno, goes into the message.
  const int r = ::posix_spawnp(&pid, argv[0], &acciones, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&acciones);
  posix_spawnattr_destroy(&attr);
  if (r != 0)
    return std::unexpected(error_inicio(o, r).error());
  return pid;
}

// A descriptor that becomes readable when the child ends, so the wait sleeps in poll instead of
// waking every few milliseconds; -1 on kernels without pidfd (before 5.3).
int abrir_pidfd(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// Waits for the child to end, until `fin`. True when it ended (and was reaped into `estado`).
bool esperar_hasta(pid_t pid, int pidfd, std::chrono::steady_clock::time_point fin, int& estado) {
  for (;;) {
    const auto r = ::waitpid(pid, &estado, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR))
      return true;
    // Rounded up: with 0.3 ms left this gives 1, so poll still sleeps; rounding down would give 0
    // and report the timeout early.
    const auto queda = std::chrono::ceil<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now());
    if (queda.count() <= 0)
      return false;
    if (pidfd >= 0) {
      // The cap keeps the value within poll's int. With 90 s left it sleeps up to 60 s, then the
      // loop works out the rest.
      pollfd p{pidfd, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(queda.count(), 60'000)));
    } else {
      ::usleep(10'000);
    }
  }
}

// Exit status 3 gives codigo 3 and senal 0; death by SIGKILL gives codigo -1 and senal 9.
void decodificar_estado(int estado, Salida& s) {
  if (WIFEXITED(estado)) {
    s.codigo = WEXITSTATUS(estado);
  } else if (WIFSIGNALED(estado)) {
    s.codigo = -1;
    s.senal = WTERMSIG(estado);
  }
}

}  // namespace

ssize_t escribir_sin_sigpipe(int fd, std::string_view bytes) {
  sigset_t tubo, antes, pendientes;
  sigemptyset(&tubo);
  sigaddset(&tubo, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &tubo, &antes);
  sigpending(&pendientes);
  // A SIGPIPE that was already pending was not raised by this write, so it must stay pending and
  // is not taken below.
  const bool ya_pendiente = sigismember(&pendientes, SIGPIPE) == 1;
  const auto escritos = ::write(fd, bytes.data(), bytes.size());
  const int error = errno;
  if (escritos < 0 && error == EPIPE && !ya_pendiente) {
    // A zero timeout takes the signal if it is there and returns at once if not. This has to
    // happen before the old mask returns, or the signal would be delivered then.
    const timespec cero{};
    while (::sigtimedwait(&tubo, nullptr, &cero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &antes, nullptr);
  errno = error;
  return escritos;
}

// One poll loop serves the three pipes together. Writing the whole input first could deadlock: the
// child blocks on a full output pipe while we block on its full input.
Resultado<Salida> ejecutar(const Orden& orden) {
  if (orden.heredar_flujos) {
    auto pid = iniciar(orden, heredar, heredar, heredar);
    if (!pid)
      return std::unexpected(pid.error());
    Salida s;
    int estado = 0;
    while (::waitpid(*pid, &estado, 0) < 0 && errno == EINTR) {
    }
    decodificar_estado(estado, s);
    return s;
  }
  Tubo ent, sal, err;
  if ((orden.entrada && !ent.abrir()) || !sal.abrir() || !err.abrir())
    return std::unexpected(error_inicio(orden, errno).error());
  auto pid = iniciar(orden, orden.entrada ? ent.fd[0] : -1, sal.fd[1], err.fd[1]);
  if (!pid)
    return std::unexpected(pid.error());
  // The child has its own copies. If we kept these write ends open, our reads of its output would
  // never reach the end.
  Tubo::cerrar(ent.fd[0]);
  Tubo::cerrar(sal.fd[1]);
  Tubo::cerrar(err.fd[1]);

  Salida s;
  std::string_view por_escribir = orden.entrada ? std::string_view(*orden.entrada) : std::string_view();
  // Non-blocking because POLLOUT promises room for some bytes, not for the whole rest; a blocking
  // write would stop the reading. Empty input is closed at once so the child sees its end.
  if (orden.entrada) {
    ::fcntl(ent.fd[1], F_SETFL, O_NONBLOCK);
    if (por_escribir.empty())
      Tubo::cerrar(ent.fd[1]);
  }
  const auto fin = std::chrono::steady_clock::now() + orden.limite;
  char buf[16384];
  while (sal.fd[0] >= 0 || err.fd[0] >= 0 || ent.fd[1] >= 0) {
    // poll skips negative descriptors and leaves their revents at 0, so closed pipes need no
    // special case.
    pollfd fds[3] = {{sal.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}, {ent.fd[1], POLLOUT, 0}};
    int espera = -1;
    if (orden.limite.count() > 0) {
      // Recomputed on each pass from the fixed `fin`, so a child that keeps trickling output can't
      // stretch its limit.
      const auto queda = std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now());
      if (queda.count() <= 0) {
        s.agotado = true;
        break;
      }
      espera = static_cast<int>(queda.count());
    }
    const int n = ::poll(fds, 3, espera);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      break;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP can arrive while data is still buffered; reading goes on until read returns 0, so
      // the last output is not lost.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      int& fd = i == 0 ? sal.fd[0] : err.fd[0];
      const auto leidos = ::read(fd, buf, sizeof buf);
      if (leidos > 0)
        (i == 0 ? s.salida : s.error).append(buf, static_cast<std::size_t>(leidos));
      else if (leidos == 0 || errno != EINTR)
        Tubo::cerrar(fd);
    }
    if (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) {
      const auto escritos = escribir_sin_sigpipe(ent.fd[1], por_escribir);
      if (escritos > 0)
        por_escribir.remove_prefix(static_cast<std::size_t>(escritos));
      // A full pipe (EAGAIN) just waits for the next pass. Of 100000 bytes with 65536 accepted,
      // 34464 remain; at none left, closing tells the child its input is over.
      if ((escritos < 0 && errno != EAGAIN && errno != EINTR) || por_escribir.empty())
        Tubo::cerrar(ent.fd[1]);
    }
  }
  int estado = 0;
  // The child may close its outputs and go on running: the time limit still holds until it exits.
  if (!s.agotado && orden.limite.count() > 0) {
    const int pidfd = abrir_pidfd(*pid);
    const bool termino = esperar_hasta(*pid, pidfd, fin, estado);
    if (pidfd >= 0)
      ::close(pidfd);
    if (termino) {
      decodificar_estado(estado, s);
      return s;
    }
    s.agotado = true;
  }
  // Must come before the blocking waitpid below, which would otherwise last as long as the child
  // does. Not yet reaped, the pid still names this child.
  if (s.agotado)
    ::kill(-*pid, SIGKILL);
  while (::waitpid(*pid, &estado, 0) < 0 && errno == EINTR) {
  }
  decodificar_estado(estado, s);
  // The child may have exited by itself with 0 just before the kill; a run over its limit must not
  // show that code.
  if (s.agotado)
    s.codigo = -1;
  return s;
}

Resultado<pid_t> lanzar_separado(const Orden& orden) {
  auto pid = iniciar(orden, -1, heredar, heredar);
  if (!pid)
    return pid;
  // Captured by value, since the thread can outlive this call.
  const pid_t hijo = *pid;
  if (!hilos::lanzar("esperar", [hijo] {
        int estado;
        while (::waitpid(hijo, &estado, 0) < 0 && errno == EINTR) {
        }
      })) {
    // Without a thread to reap it, wait here rather than leave a zombie.
    int estado;
    ::waitpid(hijo, &estado, 0);
  }
  return pid;
}

Resultado<Hijo> Hijo::lanzar(const Orden& orden) {
  Tubo ent, sal;
  if (!ent.abrir() || !sal.abrir())
    return std::unexpected(error_inicio(orden, errno).error());
  auto pid = iniciar(orden, ent.fd[0], sal.fd[1], orden.sin_error ? -1 : heredar);
  if (!pid)
    return std::unexpected(pid.error());
  Hijo h;
  h.pid_ = *pid;
  // Ours stay close-on-exec: a program started later (a game) holds neither end, so the child sees the
  // end of its input when we close it or die.
  std::swap(h.entrada_, ent.fd[1]);
  // The swap hands the descriptor over and leaves -1 in the Tubo. The child's ends stay in `ent`
  // and `sal`, whose destructors close our copies on return.
  std::swap(h.salida_, sal.fd[0]);
  return h;
}

// The source keeps no pid or descriptors, so its destructor has nothing to close or kill. Mutexes
// can't move: each object has its own, and no lock is taken here, so no other thread may be using
// either object.
Hijo::Hijo(Hijo&& otro) noexcept
    : pid_(std::exchange(otro.pid_, -1)),
      entrada_(std::exchange(otro.entrada_, -1)),
      salida_(std::exchange(otro.salida_, -1)),
      estado_(otro.estado_) {}

Hijo& Hijo::operator=(Hijo&& otro) noexcept {
  if (this != &otro) {
    terminar();
    pid_ = std::exchange(otro.pid_, -1);
    entrada_ = std::exchange(otro.entrada_, -1);
    salida_ = std::exchange(otro.salida_, -1);
    estado_ = otro.estado_;
  }
  return *this;
}

Hijo::~Hijo() {
  terminar();
}

// Killing comes before waiting, since a child that ignores the end of its input would keep esperar
// blocked. Resetting pid_ makes a second call harmless.
void Hijo::terminar() {
  cerrar_entrada();
  Tubo::cerrar(salida_);
  if (pid_ > 0 && !estado_) {
    matar();
    (void)esperar();
  }
  pid_ = -1;
}

bool Hijo::escribir(std::string_view bytes) {
  // Held for the whole message, so writes from two threads don't mix, and cerrar_entrada can't
  // close the descriptor in the middle of one.
  std::lock_guard l(m_escribir_);
  return detalle::escribir_todo(
      bytes, [this](const char* d, std::size_t n) { return escribir_sin_sigpipe(entrada_, std::string_view(d, n)); },
      [this] { return entrada_ >= 0; });
}

void Hijo::cerrar_entrada() {
  std::lock_guard l(m_escribir_);
  Tubo::cerrar(entrada_);
}

std::optional<std::string> Hijo::leer(std::chrono::milliseconds espera) {
  if (salida_ < 0)
    return std::nullopt;
  pollfd p{salida_, POLLIN, 0};
  int r;
  while ((r = ::poll(&p, 1, static_cast<int>(espera.count()))) < 0 && errno == EINTR) {
  }
  if (r == 0)
    return std::string();
  if (r < 0)
    return std::nullopt;
  // Takes up to 65536 bytes per call; anything beyond that stays in the pipe for the next one.
  char b[64 * 1024];
  ssize_t n;
  while ((n = ::read(salida_, b, sizeof b)) < 0 && errno == EINTR) {
  }
  if (n <= 0)
    return std::nullopt;
  return std::string(b, static_cast<std::size_t>(n));
}

ssize_t Hijo::leer_en(char* destino, std::size_t maximo) {
  if (salida_ < 0)
    return 0;
  ssize_t n;
  while ((n = ::read(salida_, destino, maximo)) < 0 && errno == EINTR) {
  }
  return n;
}

// waitpid hands out a status once, so it is kept in estado_ for later calls. A stored status also
// tells matar that the pid is no longer ours.
std::optional<int> Hijo::terminado() {
  std::lock_guard l(m_estado_);
  if (!estado_ && pid_ > 0) {
    int e = 0;
    if (::waitpid(pid_, &e, WNOHANG) == pid_)
      estado_ = e;
  }
  return estado_;
}

void Hijo::matar() {
  std::lock_guard l(m_estado_);
  // Its whole group: whatever it started itself ends with it. Not once it has been reaped: the pid could
  // belong to someone else by then.
  if (pid_ > 0 && !estado_)
    ::kill(-pid_, SIGKILL);
}

// The result is the raw wait status, not the exit code: on Linux, exit(3) gives 768, which
// WEXITSTATUS turns back into 3.
int Hijo::esperar() {
  std::lock_guard l(m_estado_);
  if (!estado_ && pid_ > 0) {
    int e = 0;
    while (::waitpid(pid_, &e, 0) < 0 && errno == EINTR) {
    }
    estado_ = e;
  }
  return estado_.value_or(0);
}

// Indices in `secretos` count the program as 0: {"p", "-k", "abc"} with {2} gives "p -k «oculto»".
// Nothing is quoted, so the text is for reading, not for running.
std::string describir(const std::vector<std::string>& argumentos, const std::vector<std::size_t>& secretos) {
  std::string r;
  for (std::size_t i = 0; i < argumentos.size(); ++i) {
    if (i)
      r += ' ';
    r += std::find(secretos.begin(), secretos.end(), i) != secretos.end() ? "«oculto»" : argumentos[i];
  }
  return r;
}

}  // namespace zidivur::proceso
