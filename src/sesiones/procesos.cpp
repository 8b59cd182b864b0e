#include "sesiones/procesos.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "horas/wine.h"
#include "nucleo/raices.h"

namespace zidivur::sesiones::procesos {
namespace {

std::optional<pid_t> pid_de(const char* nombre) {
  pid_t pid = 0;
  const auto fin = nombre + std::char_traits<char>::length(nombre);
  const auto [p, ec] = std::from_chars(nombre, fin, pid);
  if (ec != std::errc() || p != fin || pid <= 0)
    return std::nullopt;
  return pid;
}

// Its executable's path, relative to the open /proc folder (no path built from the root).
std::optional<std::string> leer_exe(int proc, pid_t pid) {
  char enlace[64];
  char destino[4097];
  const auto n = std::to_chars(enlace, enlace + sizeof enlace - 5, pid).ptr;
  std::memcpy(n, "/exe", 5);
  const auto largo = ::readlinkat(proc, enlace, destino, sizeof destino);
  if (largo <= 0 || static_cast<std::size_t>(largo) >= sizeof destino)
    return std::nullopt;  // a kernel thread, another user's process, or one that ended meanwhile
  return std::string(destino, static_cast<std::size_t>(largo));
}

}  // namespace

std::vector<Proceso> Lector::leer() {
  std::vector<Proceso> r;
  const auto raiz = raices::proc();
  DIR* d = ::opendir(raiz.c_str());
  if (!d)
    return r;
  ++scan_;
  const int fd = ::dirfd(d);
  while (const dirent* e = ::readdir(d)) {
    const auto pid = pid_de(e->d_name);
    if (!pid)
      continue;
    auto [it, nuevo] = conocidos_.try_emplace(*pid);
    auto& c = it->second;
    if (!nuevo && c.inodo != e->d_ino)
      c = {};
    c.inodo = e->d_ino;
    // Read at every scan: a process can become the game by exec at any moment, and the scan after it
    // must see the game. Only the derived facts are remembered while the executable stays the same.
    const auto exe = leer_exe(fd, *pid);
    c.legible = exe.has_value();
    if (exe && *exe != c.exe) {
      c.exe = *exe;
      c.wine = horas::es_cargador_wine(c.exe);
      c.ruta = c.wine ? std::string() : c.exe;
    }
    c.ultima = scan_;
    if (!c.legible)
      continue;
    // The Wine loader's program is read anew each time: only Wine's own processes pay for it.
    r.push_back({*pid, c.wine ? horas::ruta_host_de_proceso(*pid, c.exe) : c.ruta});
  }
  ::closedir(d);
  std::erase_if(conocidos_, [this](const auto& par) { return par.second.ultima != scan_; });
  return r;
}

std::vector<Proceso> listar_procesos() {
  std::vector<Proceso> r;
  const auto raiz = raices::proc();
  DIR* d = ::opendir(raiz.c_str());
  if (!d)
    return r;
  const int fd = ::dirfd(d);
  while (const dirent* e = ::readdir(d)) {
    const auto pid = pid_de(e->d_name);
    if (!pid)
      continue;
    if (const auto exe = leer_exe(fd, *pid))
      r.push_back({*pid, horas::ruta_host_de_proceso(*pid, *exe)});
  }
  ::closedir(d);
  return r;
}

Espera esperar_fin(const std::vector<pid_t>& pids, std::chrono::milliseconds limite) {
  Espera r;
  std::vector<pollfd> fds;
  std::vector<pid_t> de;
  for (const auto pid : pids) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
      continue;
    fds.push_back({fd, POLLIN, 0});
    de.push_back(pid);
  }
  r.vigilados = !fds.empty();
  if (r.vigilados) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    for (;;) {
      const auto queda = std::chrono::ceil<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now());
      const int n = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<std::int64_t>(queda.count(), 0)));
      if (n < 0 && errno == EINTR)
        continue;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
        r.terminados.push_back(de[i]);
  }
  for (const auto& p : fds)
    ::close(p.fd);
  return r;
}

}  // namespace zidivur::sesiones::procesos
