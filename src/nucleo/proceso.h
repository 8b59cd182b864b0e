// Child processes from an argument vector (never a shell line): captured output, a time limit, no zombies.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nucleo/resultado.h"

namespace zidivur::proceso {

struct Orden {
  std::vector<std::string> argumentos;  // [0] is the program, looked up in PATH when it has no slash
  std::optional<std::string> entrada{}; // written to standard input, then closed; none: /dev/null
  std::chrono::milliseconds limite{0};  // 0: no time limit
  std::vector<std::pair<std::string, std::string>> entorno{};// added to (or replacing in) ours
  std::optional<std::filesystem::path> carpeta{};            // working folder
  bool sin_error = false;  // Hijo only: its standard error goes to /dev/null instead of ours
  // ejecutar: the child gets our standard input, output and error and nothing is captured (`entrada` is not
  // used, nor `limite`); for a program that may talk to the user, such as polkit's password prompt.
  bool heredar_flujos = false;
};

struct Salida {
  int codigo = -1;  // exit status, or -1 when ended by a signal
  int senal = 0;    // the ending signal, or 0
  bool agotado = false;  // the time limit ended it
  std::string salida;
  std::string error;
  bool exito() const { return !agotado && senal == 0 && codigo == 0; }
};

// Blocks until the child ends. The child runs in its own process group; at the time limit the whole
// group is killed and reaped. Fails only when the program cannot be started.
Resultado<Salida> ejecutar(const Orden& orden);

// Starts the child and returns at once; a background thread reaps it. Standard input is /dev/null;
// standard output and error are inherited.
Resultado<pid_t> lanzar_separado(const Orden& orden);

// A child whose standard input and output are pipes to us (its standard error is ours, or /dev/null with
// `sin_error`), in a process group of its own. Our ends are close-on-exec: a program started later holds
// neither. Destroying it closes both ends, kills what is still running and reaps it.
class Hijo {
 public:
  static Resultado<Hijo> lanzar(const Orden& orden);  // orden.entrada is not used
  Hijo(Hijo&& otro) noexcept;
  Hijo& operator=(Hijo&& otro) noexcept;
  Hijo(const Hijo&) = delete;
  Hijo& operator=(const Hijo&) = delete;
  ~Hijo();

  pid_t pid() const { return pid_; }
  // Any thread (one writer at a time). All the bytes, or false once its input is closed or it has gone.
  bool escribir(std::string_view bytes);
  // Any thread. Its input ends: it sees the end at its next read.
  void cerrar_entrada();
  // One reading thread. Waits at most `espera` for output: the bytes that came, empty when none came in time,
  // nothing once its output has ended (it closed it, or ended).
  std::optional<std::string> leer(std::chrono::milliseconds espera);
  // One reading thread. Like read(2) on its output: blocks for at least one byte; 0 once the output has
  // ended, negative on an error. For readers that keep their own buffer.
  ssize_t leer_en(char* destino, std::size_t maximo);
  // Any thread. Its wait status once it has ended (waitpid's), without blocking.
  std::optional<int> terminado();
  // Any thread. SIGKILL to its group while it has not been reaped.
  void matar();
  // Blocks until it ends; its wait status.
  int esperar();

 private:
  Hijo() = default;
  void terminar();
  pid_t pid_ = -1;
  int entrada_ = -1, salida_ = -1;
  std::optional<int> estado_;
  std::mutex m_escribir_, m_estado_;
};

// Any thread. write(2) with SIGPIPE blocked in this thread for the call, and one the write raised taken
// before the mask goes back: a reader that closed its end (a child that ended, a parent that went away)
// makes the write fail with EPIPE instead of ending the whole program. Returns what write returned; errno
// is write's.
ssize_t escribir_sin_sigpipe(int fd, std::string_view bytes);

// How to show an argument vector in a diagnostic; arguments marked secret print as «oculto».
std::string describir(const std::vector<std::string>& argumentos, const std::vector<std::size_t>& secretos = {});

}  // namespace zidivur::proceso
