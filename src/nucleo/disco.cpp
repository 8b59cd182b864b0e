/*
 * Wraps the file system calls so that a test can count them, watch them, make a chosen one fail or
 * write short, or end the process just before a chosen change. Each wrapper asks decidir before it
 * touches the disk; those that get only a descriptor first look up the path noted when it was
 * opened. The state is shared by the whole process under one mutex, and without a decorator a
 * single flag skips it. The larger operations below are built from these wrappers, so their steps
 * are counted and can fail as well.
 */
#include "nucleo/disco.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <map>
#include <optional>

namespace zidivur::disco {
namespace fs = std::filesystem;

namespace {

// Everything here is read and written under `m`. `cuentas` is indexed by Llamada, and
// `cuentas_averias` runs parallel to the decorator's `averias`.
struct Estado {
  std::mutex m;
  std::optional<Decorador> decorador;
  std::array<std::uint64_t, numero_de_llamadas> cuentas{};
  std::vector<std::uint64_t> cuentas_averias;
  std::map<int, std::string> rutas;  // descriptor -> the path it was opened with
  std::uint64_t mutaciones = 0;
};

// Read on every call: only a test ever sets it, so the real path costs one relaxed load.
std::atomic<bool> activo{false};

Estado& estado() {
  static Estado e;
  return e;
}

// Only these kinds advance `mutaciones`. Opening is not among them, even when its flags create the
// file.
bool muta(Llamada l) {
  return l == Llamada::escribir || l == Llamada::sincronizar || l == Llamada::renombrar || l == Llamada::borrar ||
         l == Llamada::crear_carpeta || l == Llamada::cambiar_modo;
}

// What the decorator says of this call: nothing (run it), an errno to fail with, or a short write.
struct Decision {
  int error = -1;  // -1: run as asked
  bool corta = false;
};

Decision decidir(Llamada llamada, const std::string& ruta) {
  if (!activo.load(std::memory_order_relaxed))
    return {};
  // Copied under the lock and called after it is released: the mutex is not recursive, so an
  // observer that used this module would otherwise block itself.
  std::function<void(Llamada, const std::string&)> observar;
  Decision d;
  {
    auto& e = estado();
    std::lock_guard bloqueo(e.m);
    if (!e.decorador)
      return {};
    // Counts start at 1, so `enesima` 1 means the first call.
    const auto n = ++e.cuentas[static_cast<std::size_t>(llamada)];
    if (muta(llamada)) {
      ++e.mutaciones;
      // With 3, two changes reach the disk and the process ends before the third. _exit runs no
      // destructors and flushes no stdio buffers, much like a sudden death. Zero turns this off.
      if (e.decorador->morir_antes_de_mutacion != 0 && e.mutaciones == e.decorador->morir_antes_de_mutacion)
        ::_exit(e.decorador->muerte_codigo);
    }
    for (std::size_t i = 0; i < e.decorador->averias.size(); ++i) {
      const auto& a = e.decorador->averias[i];
      if (a.llamada != llamada || !ruta.ends_with(a.ruta))
        continue;
      // A fault without a path goes by the count of all calls of its kind; one with a path counts
      // only its own matches. With "a.json" and `enesima` 2, the second such call on a path ending
      // in "a.json" is hit, whatever happened to other files between.
      const auto propia = a.ruta.empty() ? n : ++e.cuentas_averias[i];
      if (propia != a.enesima)
        continue;
      // An error of zero asks for a short write; only escribir and escribir_en look at it, the
      // other calls run as usual.
      if (a.error == 0)
        d.corta = true;
      else
        d.error = a.error;
    }
    observar = e.decorador->observar;
  }
  if (observar)
    observar(llamada, ruta);
  return d;
}

// A descriptor opened while no decorator was installed has no path here, so only faults without a
// path can match it.
std::string ruta_de(int fd) {
  if (!activo.load(std::memory_order_relaxed))
    return {};
  auto& e = estado();
  std::lock_guard bloqueo(e.m);
  const auto it = e.rutas.find(fd);
  return it == e.rutas.end() ? std::string() : it->second;
}

// Closing does not remove the entry; when the system hands out the same number again, the new path
// overwrites the old one.
int recordar(int fd, const std::string& ruta) {
  if (fd >= 0 && activo.load(std::memory_order_relaxed)) {
    auto& e = estado();
    std::lock_guard bloqueo(e.m);
    e.rutas[fd] = ruta;
  }
  return fd;
}

// On a chosen error `f` is not run at all: the caller sees -1 and errno, as from a real failure,
// and the disk is untouched.
template <class F>
auto con_decision(Llamada llamada, const std::string& ruta, F&& f) -> decltype(f()) {
  const auto d = decidir(llamada, ruta);
  if (d.error >= 0) {
    errno = d.error;
    return -1;
  }
  return f();
}

}  // namespace

int abrir(const fs::path& ruta, int flags, mode_t modo) {
  return con_decision(Llamada::abrir, ruta.native(),
                      [&] { return recordar(::open(ruta.c_str(), flags | O_CLOEXEC, modo), ruta.native()); });
}

int abrir_en(int carpeta, const char* nombre, int flags, mode_t modo) {
  // Only the name relative to the folder is noted, so a fault's path must be an ending of that
  // name.
  return con_decision(Llamada::abrir, nombre,
                      [&] { return recordar(::openat(carpeta, nombre, flags | O_CLOEXEC, modo), nombre); });
}

ssize_t leer(int fd, void* datos, std::size_t n) {
  return con_decision(Llamada::leer, ruta_de(fd), [&] { return ::read(fd, datos, n); });
}

ssize_t leer_en(int fd, void* datos, std::size_t n, off_t posicion) {
  return con_decision(Llamada::leer, ruta_de(fd), [&] { return ::pread(fd, datos, n, posicion); });
}

ssize_t escribir(int fd, const void* datos, std::size_t n) {
  const auto d = decidir(Llamada::escribir, ruta_de(fd));
  if (d.error >= 0) {
    errno = d.error;
    return -1;
  }
  // Half of 10 bytes is 5. A single byte is written whole, since half of it would be a write of
  // nothing.
  return ::write(fd, datos, d.corta && n > 1 ? n / 2 : n);
}

ssize_t escribir_en(int fd, const void* datos, std::size_t n, off_t posicion) {
  const auto d = decidir(Llamada::escribir, ruta_de(fd));
  if (d.error >= 0) {
    errno = d.error;
    return -1;
  }
  return ::pwrite(fd, datos, d.corta && n > 1 ? n / 2 : n, posicion);
}

int sincronizar(int fd) {
  return con_decision(Llamada::sincronizar, ruta_de(fd), [&] { return ::fsync(fd); });
}

int sincronizar_sistema(int fd) {
  return con_decision(Llamada::sincronizar, ruta_de(fd), [&] { return ::syncfs(fd); });
}

int renombrar(const fs::path& desde, const fs::path& hacia) {
  return con_decision(Llamada::renombrar, desde.native(), [&] { return ::rename(desde.c_str(), hacia.c_str()); });
}

int renombrar_sin_reemplazar(const fs::path& desde, const fs::path& hacia) {
  return con_decision(Llamada::renombrar, desde.native(), [&] {
    const int r = ::renameat2(AT_FDCWD, desde.c_str(), AT_FDCWD, hacia.c_str(), RENAME_NOREPLACE);
    // Only EINVAL leads to the second way; any other error, EEXIST among them, goes back to the
    // caller.
    if (r == 0 || errno != EINVAL)
      return r;
    // A file system without the flag: look first. The window between the look and the rename is what such a
    // file system leaves us.
    struct stat st{};
    if (::lstat(hacia.c_str(), &st) == 0) {
      errno = EEXIST;
      return -1;
    }
    return ::rename(desde.c_str(), hacia.c_str());
  });
}

int enlazar(const fs::path& desde, const fs::path& hacia) {
  // Counted as a rename, but under the new name, whereas the renames go by the old one.
  return con_decision(Llamada::renombrar, hacia.native(), [&] { return ::link(desde.c_str(), hacia.c_str()); });
}

bool crear_carpetas(const fs::path& carpeta) {
  struct stat st{};
  if (::stat(carpeta.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode))
      return true;
    errno = ENOTDIR;
    return false;
  }
  // The recursion ends at an existing folder, at an empty parent (a relative path's first part) or
  // at the root, which is its own parent.
  const auto padre = carpeta.parent_path();
  if (!padre.empty() && padre != carpeta && !crear_carpetas(padre))
    return false;
  // EEXIST is accepted because another thread or process may make the folder between the stat and
  // this call.
  return crear_carpeta(carpeta, 0777) == 0 || errno == EEXIST;
}

int borrar(const fs::path& ruta) {
  return con_decision(Llamada::borrar, ruta.native(), [&] { return ::unlink(ruta.c_str()); });
}

int cambiar_modo(int fd, mode_t modo) {
  return con_decision(Llamada::cambiar_modo, ruta_de(fd), [&] { return ::fchmod(fd, modo); });
}

int crear_carpeta(const fs::path& ruta, mode_t modo) {
  return con_decision(Llamada::crear_carpeta, ruta.native(), [&] { return ::mkdir(ruta.c_str(), modo); });
}

int listar(const fs::path& carpeta, std::vector<Entrada>& entradas) {
  return con_decision(Llamada::listar, carpeta.native(), [&] {
    entradas.clear();
    DIR* d = ::opendir(carpeta.c_str());
    if (!d)
      return -1;
    // readdir returns null both at the end and on an error; only errno tells them apart, so it
    // must be zero beforehand.
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
        continue;
      entradas.push_back({e->d_name, e->d_type});
    }
    // Kept before closedir, which may change errno.
    const int error = errno;
    ::closedir(d);
    if (error != 0) {
      errno = error;
      return -1;
    }
    return 0;
  });
}

bool escribir_todo(int fd, const void* datos, std::size_t n) {
  const auto* p = static_cast<const char*>(datos);
  while (n > 0) {
    // Each pass is a separate call for the counts and faults. After a short write of 5 out of 10,
    // the next pass asks for the other 5.
    const auto escrito = escribir(fd, p, n);
    if (escrito < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    // Without this a write that makes no progress would repeat for ever; errno is set because
    // write reported no error.
    if (escrito == 0) {
      errno = EIO;
      return false;
    }
    p += escrito;
    n -= static_cast<std::size_t>(escrito);
  }
  return true;
}

bool escribir_todo_en(int fd, const void* datos, std::size_t n, off_t posicion) {
  const auto* p = static_cast<const char*>(datos);
  while (n > 0) {
    const auto escrito = escribir_en(fd, p, n, posicion);
    if (escrito < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (escrito == 0) {
      errno = EIO;
      return false;
    }
    p += escrito;
    // Moves together with `p`, or the rest would overwrite what was just written.
    posicion += escrito;
    n -= static_cast<std::size_t>(escrito);
  }
  return true;
}

// Makes new, renamed or removed entries of the folder last through a power cut. An empty path, as
// parent_path gives for a bare file name, means the current folder.
int sincronizar_carpeta(const fs::path& carpeta) {
  const int fd = abrir(carpeta.empty() ? fs::path(".") : carpeta, O_RDONLY | O_DIRECTORY);
  if (fd < 0)
    return -1;
  const int r = sincronizar(fd);
  // Closing may change errno, and the caller needs the one from the sync.
  const int error = errno;
  ::close(fd);
  errno = error;
  return r;
}

void instalar_decorador(Decorador decorador) {
  auto& e = estado();
  std::lock_guard bloqueo(e.m);
  // The size is taken before the decorator is moved from on the next line.
  e.cuentas_averias.assign(decorador.averias.size(), 0);
  e.decorador = std::move(decorador);
  e.rutas.clear();
  e.cuentas = {};
  e.mutaciones = 0;
  // Set last, once the counts and paths start afresh.
  activo.store(true);
}

// The counts stay, so `cuenta` can still be asked afterwards; the next installation clears them.
void quitar_decorador() {
  auto& e = estado();
  std::lock_guard bloqueo(e.m);
  activo.store(false);
  e.decorador.reset();
}

std::uint64_t cuenta(Llamada llamada) {
  auto& e = estado();
  std::lock_guard bloqueo(e.m);
  return e.cuentas[static_cast<std::size_t>(llamada)];
}

}  // namespace zidivur::disco
