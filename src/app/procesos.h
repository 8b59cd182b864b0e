// The running processes as the session watcher sees them, and the wait for watched ones to end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace zidivur::procesos {

struct Proceso {
  pid_t pid = 0;
  std::string ruta;  // the program it runs, through the Wine loader when there is one
};

// Any thread; blocks on /proc. Every process under the /proc root whose executable can be read (kernel
// threads and other users' processes cannot); a process that ends or cannot be read mid-scan is left out.
std::vector<Proceso> listar_procesos();

// What a wait on some processes found.
struct Espera {
  bool vigilados = false;   // at least one descriptor could be opened (else nothing was waited on)
  std::vector<pid_t> terminados;
};

// Blocks up to `limite` or until one of the processes ends (a process descriptor becomes readable). Ids
// whose descriptor cannot be opened are left out; when none can be, returns at once with vigilados false.
Espera esperar_fin(const std::vector<pid_t>& pids, std::chrono::milliseconds limite);

}  // namespace zidivur::procesos
