/*
 * Starts a benchmark child with its output on a pipe and follows it until it delivers a final
 * message, fails, goes silent or is stopped. A detached thread cuts the output into lines and
 * queues them in a shared channel; the calling thread takes them out, parses them and runs the
 * callbacks. One loop, templated on the type of the final message, serves both the scene and the
 * compute child. The process handle kills and reaps whatever is still running when it is
 * destroyed, so no path leaves the child behind.
 */
#include "bench/lab/hijo_gpu.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>

extern char** environ;

namespace zidivur::bench {
namespace {

using Reloj = std::chrono::steady_clock;

// A partial line longer than this is a broken child: the reader stops as on a read error.
constexpr std::size_t pendiente_maximo = 1024 * 1024;

// A queue between the reader thread, which sends and closes, and the calling thread, which
// receives. The mutex guards both the lines and the closed flag.
class CanalLineas {
 public:
  // The wait ran out with no line and the channel still open.
  struct Nada {};
  // The channel is closed and its queue is empty.
  struct Cerrado {};
  using Recibido = std::variant<std::string, Nada, Cerrado>;

  void enviar(std::string linea) {
    {
      std::lock_guard l(m_);
      lineas_.push_back(std::move(linea));
    }
    cv_.notify_one();
  }
  void cerrar() {
    {
      std::lock_guard l(m_);
      cerrado_ = true;
    }
    cv_.notify_one();
  }
  Recibido recibir(std::chrono::milliseconds espera) {
    std::unique_lock l(m_);
    cv_.wait_for(l, espera, [&] { return !lineas_.empty() || cerrado_; });
    // Queued lines go out before the closure is reported, so a final message sent just before the
    // child exits is not lost.
    if (!lineas_.empty()) {
      auto r = std::move(lineas_.front());
      lineas_.pop_front();
      return r;
    }
    return cerrado_ ? Recibido{Cerrado{}} : Recibido{Nada{}};
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::string> lineas_;
  bool cerrado_ = false;
};

// The thread owns the read end: it closes it, and its end of the channel, at end of file or on the first
// error. It is not waited for; the channel outlives whichever side lets go last.
void leer_salida(int fd, std::shared_ptr<CanalLineas> canal) {
  // Holds the bytes after the last line end until a later read completes them.
  std::string pendiente;
  char buf[8192];
  bool bien = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR)
      continue;
    // Zero is end of file, negative a real error; only the former lets an unfinished last line
    // through.
    if (n <= 0) {
      bien = n == 0;
      break;
    }
    pendiente.append(buf, static_cast<std::size_t>(n));
    std::size_t desde = 0;
    // With "ab\ncd" pending, "ab" is sent and desde moves to 3, leaving "cd" for the next read.
    for (std::size_t nl; (nl = pendiente.find('\n', desde)) != std::string::npos; desde = nl + 1) {
      std::string_view linea(pendiente.data() + desde, nl - desde);
      if (!linea.empty() && linea.back() == '\r')
        linea.remove_suffix(1);
      // Checked on whole lines rather than raw reads, because a multibyte character may be split
      // between two reads.
      if (!utf8_valido(linea)) {
        bien = false;
        break;
      }
      canal->enviar(std::string(linea));
    }
    if (!bien)
      break;
    pendiente.erase(0, desde);
    // Measured after the finished lines are removed, so a large burst of complete lines does not
    // trip the limit.
    if (pendiente.size() > pendiente_maximo) {
      bien = false;
      break;
    }
  }
  // The last piece without a line end is a line too.
  if (bien && !pendiente.empty() && utf8_valido(pendiente))
    canal->enviar(std::move(pendiente));
  ::close(fd);
  // Reached on errors too; without it the receiver would only notice the end through the silence
  // limit.
  canal->cerrar();
}

// Sole owner of the child's process id. A positive pid_ means not yet reaped; -1 means there is
// nothing left to kill or wait for.
class Hijo {
 public:
  // The child in a process group of its own, standard input and error on the null device, standard output
  // on the pipe; our read end is close-on-exec, so no later child holds it.
  static std::variant<Hijo, std::string> lanzar(const OrdenHijoGpu& orden, std::shared_ptr<CanalLineas> canal) {
    int tubo[2];
    if (::pipe2(tubo, O_CLOEXEC) != 0)
      return std::string(std::strerror(errno));
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The duplicate made by dup2 does not inherit close-on-exec, so standard output survives the
    // exec while both original pipe ends close.
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&acciones, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t atributos;
    posix_spawnattr_init(&atributos);
    // Group 0 makes the child leader of a new group numbered like its pid, which is what lets
    // matar signal -pid_ and reach its descendants in that group.
    posix_spawnattr_setpgroup(&atributos, 0);
    // The child starts with the signals a program expects, whatever this thread blocks or ignores.
    sigset_t todas, ninguna;
    sigfillset(&todas);
    sigemptyset(&ninguna);
    posix_spawnattr_setsigdefault(&atributos, &todas);
    posix_spawnattr_setsigmask(&atributos, &ninguna);
    posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(orden.ejecutable.c_str()));
    for (const auto& a : orden.argumentos)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // This process's variables, less those the order sets, then the order's.
    std::vector<std::string> propias;
    for (char** v = environ; v && *v; ++v) {
      const std::string_view x(*v);
      // The "=" is part of the comparison, so an order that sets "AB" does not remove an inherited
      // "ABC=1".
      if (std::none_of(orden.entorno.begin(), orden.entorno.end(),
                       [&](const auto& p) { return x.starts_with(p.first + "="); }))
        propias.emplace_back(x);
    }
    for (const auto& [nombre, valor] : orden.entorno)
      propias.push_back(nombre + "=" + valor);
    // Pointers are gathered only once propias is complete, as a growing vector would move its
    // strings and leave them dangling.
    std::vector<char*> envp;
    for (auto& v : propias)
      envp.push_back(v.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int e = ::posix_spawn(&pid, orden.ejecutable.c_str(), &acciones, &atributos, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acciones);
    posix_spawnattr_destroy(&atributos);
    ::close(tubo[1]);
    // posix_spawn returns its error code instead of setting errno. No reader thread exists yet, so
    // the read end is closed here.
    if (e != 0) {
      ::close(tubo[0]);
      return std::string(std::strerror(e));
    }
    // This process's write end is already closed; were it open, the reader would never see end of
    // file. From here the thread owns the read end.
    std::thread(leer_salida, tubo[0], std::move(canal)).detach();
    return Hijo(pid);
  }

  // The source is left with -1, so its destructor does not kill the child that has just changed
  // hands.
  Hijo(Hijo&& o) noexcept : pid_(std::exchange(o.pid_, -1)) {}
  Hijo& operator=(Hijo&&) = delete;
  // A child still running when the phase lets go of it is killed and reaped.
  ~Hijo() {
    if (pid_ > 0) {
      matar();
      esperar();
    }
  }

  void matar() {
    // Only while it has not been reaped: its number (and its group's) cannot have been given to another.
    if (pid_ > 0)
      ::kill(-pid_, SIGKILL);
  }
  void esperar() {
    while (pid_ > 0) {
      int estado;
      // An interrupted wait is retried. Any other outcome clears pid_, including an error such as
      // the child having been reaped elsewhere, so the loop cannot spin.
      if (::waitpid(pid_, &estado, 0) == pid_ || errno != EINTR)
        pid_ = -1;
    }
  }
  // Looks every 50 ms whether it has ended, for at most `limite`; then kills it. Its status is not looked at.
  void esperar_fin(std::chrono::milliseconds limite) {
    const auto hasta = Reloj::now() + limite;
    while (pid_ > 0) {
      int estado;
      // With WNOHANG a child still running yields 0, which matches neither test below and leads to
      // another look.
      const pid_t r = ::waitpid(pid_, &estado, WNOHANG);
      if (r == pid_ || (r < 0 && errno != EINTR)) {
        pid_ = -1;
        return;
      }
      // The deadline is tested after looking, so even a zero limit notices a child that has
      // already ended.
      if (Reloj::now() >= hasta)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    matar();
    esperar();
  }

 private:
  explicit Hijo(pid_t pid) : pid_(pid) {}
  pid_t pid_;
};

// The unused pointer only selects the overload: correr passes a null pointer of its final type to
// get the matching parser.
std::optional<MensajeGpu> leer(std::string_view linea, const FinGpu*) {
  return leer_mensaje_gpu(linea);
}
std::optional<MensajeCalculo> leer(std::string_view linea, const CalculoGpu*) {
  return leer_mensaje_calculo(linea);
}
std::optional<FinGpu>& final_de(MensajeGpu& m) {
  return m.fin;
}
std::optional<CalculoGpu>& final_de(MensajeCalculo& m) {
  return m.calculo;
}
bool cancela(const MensajeGpu& m) {
  return m.cancelada.has_value();
}
// Compute messages carry no cancellation, so for that child it can only come from the flag.
bool cancela(const MensajeCalculo&) {
  return false;
}

// Every return after a successful start leaves the child ended and reaped. avance and entre run on
// this thread, so a slow callback delays both the cancel check and the reading of lines.
template <class Final>
SalidaHijoGpu<Final> correr(const OrdenHijoGpu& orden, const std::atomic<bool>& cancelar,
                            const std::function<void(float)>& avance, const LimitesHijoGpu& limites,
                            const std::function<bool(bool)>& entre = nullptr) {
  SalidaHijoGpu<Final> salida;
  auto canal = std::make_shared<CanalLineas>();
  auto lanzado = Hijo::lanzar(orden, canal);
  if (auto* e = std::get_if<std::string>(&lanzado)) {
    salida.fallo = std::move(*e);
    return salida;
  }
  Hijo hijo = std::move(std::get<Hijo>(lanzado));
  auto ultima = Reloj::now();
  for (;;) {
    // Looked at on each turn before waiting, so a cancel is normally noticed within one rebanada,
    // 250 ms by default.
    if (cancelar.load()) {
      hijo.matar();
      hijo.esperar();
      salida.cancelada = true;
      return salida;
    }
    auto recibido = canal->recibir(limites.rebanada);
    // Comes only after all queued lines were handled, so a closure here means that no final
    // message arrived.
    if (std::holds_alternative<CanalLineas::Cerrado>(recibido)) {
      hijo.esperar_fin(limites.espera_fin);
      salida.fallo = "cerrada";
      return salida;
    }
    if (std::holds_alternative<CanalLineas::Nada>(recibido)) {
      if (Reloj::now() - ultima >= limites.silencio) {
        hijo.matar();
        hijo.esperar();
        salida.fallo = "sin_respuesta";
        return salida;
      }
      if (entre && entre(salida.info.has_value())) {
        hijo.matar();
        hijo.esperar();
        salida.parada = true;
        return salida;
      }
      continue;
    }
    // Any line restarts the silence count, even one that cannot be parsed and is skipped below.
    ultima = Reloj::now();
    auto m = leer(std::get<std::string>(recibido), static_cast<const Final*>(nullptr));
    if (!m)
      continue;
    if (m->info)
      salida.info = std::move(m->info);
    if (m->avance && avance)
      avance(*m->avance);
    // Should one message carry several endings, the result wins over the error and the error over
    // the cancellation.
    if (auto& f = final_de(*m)) {
      salida.resultado = std::move(f);
    } else if (m->error) {
      salida.fallo = std::move(m->error);
    } else if (cancela(*m)) {
      salida.cancelada = true;
    } else {
      // Called here as well as on idle waits, since a child that writes steadily might never let a
      // wait run out.
      if (entre && entre(salida.info.has_value())) {
        hijo.matar();
        hijo.esperar();
        salida.parada = true;
        return salida;
      }
      continue;
    }
    // After its final message the child gets espera_fin to exit by itself before it is killed;
    // what was received stands either way.
    hijo.esperar_fin(limites.espera_fin);
    return salida;
  }
}

}  // namespace

std::string ejecutable_hijo_gpu() {
  const char* otro = std::getenv("ZIDIVUR_BENCH_HIJO_GPU");
  // A variable that is set but empty counts as unset.
  return otro && *otro ? std::string(otro) : std::string("/proc/self/exe");
}

OrdenHijoGpu orden_escena(std::uint32_t ancho, std::uint32_t alto, std::uint64_t pasadas) {
  return {.ejecutable = ejecutable_hijo_gpu(),
          .argumentos = {"--bench-gpu", "--res=" + std::to_string(ancho) + "x" + std::to_string(alto),
                         "--pasadas=" + std::to_string(pasadas), "--calentar=3"},
          .entorno = {{"DISABLE_CORVALEN_FPS", "1"}}};
}

OrdenHijoGpu orden_calculo() {
  // The project's own frame-time layer stays out of the measured children.
  return {.ejecutable = ejecutable_hijo_gpu(), .argumentos = {"--bench-gpu-calculo"}, .entorno = {{"DISABLE_CORVALEN_FPS", "1"}}};
}

SalidaHijoGpu<FinGpu> correr_hijo_escena(const OrdenHijoGpu& orden, const std::atomic<bool>& cancelar,
                                         const std::function<void(float)>& avance, const LimitesHijoGpu& limites,
                                         const std::function<bool(bool)>& entre) {
  return correr<FinGpu>(orden, cancelar, avance, limites, entre);
}

SalidaHijoGpu<CalculoGpu> correr_hijo_calculo(const OrdenHijoGpu& orden, const std::atomic<bool>& cancelar,
                                              const std::function<void(float)>& avance,
                                              const LimitesHijoGpu& limites) {
  return correr<CalculoGpu>(orden, cancelar, avance, limites);
}

bool utf8_valido(std::string_view b) {
  std::size_t i = 0;
  const auto n = b.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(b[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t largo;
    std::uint32_t cp;
    // Leads 0xC0 and 0xC1 could only start overlong forms, and anything above 0xF4 would pass
    // U+10FFFF; both end in the rejection below, as does a stray continuation byte.
    if (c >= 0xC2 && c <= 0xDF) {
      largo = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      largo = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      largo = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is invalid, and this test also keeps the loop
    // below within bounds.
    if (i + largo > n)
      return false;
    for (std::size_t k = 1; k < largo; ++k) {
      const auto s = static_cast<unsigned char>(b[i + k]);
      if ((s & 0xC0) != 0x80)
        return false;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      cp = (cp << 6) | (s & 0x3F);
    }
    // The lead byte alone does not settle these cases: E0 80 80 decodes to 0, below the three-byte
    // minimum of 0x800, and F4 BF BF BF to 0x13FFFF, above the last code point.
    if ((largo == 3 && cp < 0x800) || (largo == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += largo;
  }
  return true;
}

}  // namespace zidivur::bench
