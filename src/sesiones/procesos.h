// The running processes as the session watcher sees them, and the wait for watched ones to end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace zidivur::sesiones::procesos {

struct Proceso {
  pid_t pid = 0;
  std::string ruta;  // the program it runs, through the Wine loader when there is one
};

// Any thread; blocks on /proc. Every process under the /proc root whose executable can be read (kernel
// threads and other users' processes cannot); a process that ends or cannot be read mid-scan is left out.
std::vector<Proceso> listar_procesos();

// The same list, for a reader that comes back every few seconds. Every process's executable is read at
// each scan (a process may become the game by exec at any time); what is derived from it (whether it is
// Wine's loader) is kept while it stays the same. A pid whose /proc entry changed (a new process with a
// reused pid) is read as new.
class Lector {
 public:
  std::vector<Proceso> leer();

 private:
  struct Conocido {
    std::uint64_t inodo = 0;   // of its /proc entry
    std::uint64_t ultima = 0;  // scan at which it was last listed
    bool legible = false;
    bool wine = false;
    std::string exe;
    std::string ruta;  // the program, when it is not Wine's
  };
  std::unordered_map<pid_t, Conocido> conocidos_;
  std::uint64_t scan_ = 0;
};

// What a wait on some processes found.
struct Espera {
  bool vigilados = false;   // at least one descriptor could be opened (else nothing was waited on)
  std::vector<pid_t> terminados;
};

// Blocks up to `limite` or until one of the processes ends (a process descriptor becomes readable). Ids
// whose descriptor cannot be opened are left out; when none can be, returns at once with vigilados false.
Espera esperar_fin(const std::vector<pid_t>& pids, std::chrono::milliseconds limite);

}  // namespace zidivur::sesiones::procesos
