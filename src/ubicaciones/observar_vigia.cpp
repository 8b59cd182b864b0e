#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "ubicaciones/observar.h"

namespace zidivur::ubicaciones {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t mascara = IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM |
                                  IN_DONT_FOLLOW | IN_ONLYDIR;
constexpr std::uint32_t modificado = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM;

// Whether a directory entry is a folder, without following a link.
bool es_carpeta(int dir, const dirent& e) {
  if (e.d_type != DT_UNKNOWN)
    return e.d_type == DT_DIR;
  struct stat st{};
  return ::fstatat(dir, e.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

void entregar(const Vigia::Manejador& m, EventoArchivos::Tipo tipo, std::vector<fs::path>& rutas) {
  if (rutas.empty())
    return;
  EventoArchivos ev{tipo, std::move(rutas)};
  m(ev);
  rutas.clear();
}

}  // namespace

std::unique_ptr<Vigia> Vigia::crear(Manejador manejador) {
  const int ino = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (ino < 0)
    return nullptr;
  const int ev = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (ev < 0) {
    ::close(ino);
    return nullptr;
  }
  std::unique_ptr<Vigia> v(new Vigia(ino, ev, std::move(manejador)));
  if (!v->hilo_.iniciar("vigia", [p = v.get()] { p->leer(); })) {
    v->detenido_ = true;
    ::close(ino);
    ::close(ev);
    return nullptr;
  }
  return v;
}

Vigia::Vigia(int inotify, int despertar, Manejador manejador)
    : inotify_(inotify), despertar_(despertar), manejador_(std::move(manejador)) {}

Vigia::~Vigia() {
  detener();
}

void Vigia::detener() {
  {
    std::lock_guard l(m_);
    if (detenido_)
      return;
    detenido_ = true;
  }
  const std::uint64_t uno = 1;
  while (::write(despertar_, &uno, sizeof uno) < 0 && errno == EINTR) {
  }
  hilo_.unir();
  ::close(inotify_);
  ::close(despertar_);
  std::lock_guard l(m_);
  por_vigilancia_.clear();
}

std::size_t Vigia::carpetas() const {
  std::lock_guard l(m_);
  return por_vigilancia_.size();
}

bool Vigia::vigilar(const fs::path& raiz) {
  {
    std::lock_guard l(m_);
    if (detenido_)
      return false;
    // The root's own link is followed (a prefix's "Documents" often is one); links below it never are.
    const int wd = ::inotify_add_watch(inotify_, raiz.c_str(), mascara & ~IN_DONT_FOLLOW);
    if (wd < 0)
      return false;
    por_vigilancia_[wd] = raiz;
  }
  arbol(raiz, false, nullptr, true);
  return true;
}

// The folder is watched already; every folder below it is watched before it is listed. With `listar`, every
// entry found is reported as created.
void Vigia::arbol(const fs::path& raiz, bool listar, std::vector<fs::path>* creados, bool seguir_raiz) {
  std::vector<fs::path> pendientes{raiz};
  while (!pendientes.empty()) {
    const fs::path carpeta = std::move(pendientes.back());
    pendientes.pop_back();
    const bool seguir = seguir_raiz && carpeta == raiz;
    const int fd = ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | (seguir ? 0 : O_NOFOLLOW) | O_CLOEXEC);
    if (fd < 0)
      continue;
    DIR* d = ::fdopendir(fd);
    if (!d) {
      ::close(fd);
      continue;
    }
    while (const dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
        continue;
      fs::path ruta = carpeta / e->d_name;
      if (es_carpeta(fd, *e)) {
        std::lock_guard l(m_);
        const int wd = ::inotify_add_watch(inotify_, ruta.c_str(), mascara);
        // A folder that cannot be watched (watch limit, permission) is left out with what lies below it.
        if (wd >= 0) {
          por_vigilancia_[wd] = ruta;
          pendientes.push_back(ruta);
        }
      }
      if (listar && creados)
        creados->push_back(std::move(ruta));
    }
    ::closedir(d);
  }
}

void Vigia::dejar_de_vigilar(const fs::path& carpeta) {
  const auto texto = carpeta.native();
  std::lock_guard l(m_);
  for (auto it = por_vigilancia_.begin(); it != por_vigilancia_.end();) {
    const auto& r = it->second.native();
    if (r == texto || (r.size() > texto.size() && r.starts_with(texto) && r[texto.size()] == '/')) {
      ::inotify_rm_watch(inotify_, it->first);
      it = por_vigilancia_.erase(it);
    } else {
      ++it;
    }
  }
}

void Vigia::leer() {
  alignas(inotify_event) char buf[64 * 1024];
  pollfd fds[2] = {{inotify_, POLLIN, 0}, {despertar_, POLLIN, 0}};
  std::vector<fs::path> creados, modificados;
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    if (fds[1].revents)
      return;
    if (!(fds[0].revents & POLLIN))
      continue;
    const ssize_t n = ::read(inotify_, buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && (errno == EAGAIN || errno == EINTR))
        continue;
      return;
    }
    for (ssize_t i = 0; i + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + i);
      i += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      // Lost events cannot be told apart; the folders already watched go on reporting.
      if (ev->mask & IN_Q_OVERFLOW)
        continue;
      if (ev->mask & IN_IGNORED) {
        std::lock_guard l(m_);
        por_vigilancia_.erase(ev->wd);
        continue;
      }
      // A change of a watched folder itself also reaches its parent's watch with its name.
      if (ev->len == 0 || ev->name[0] == '\0')
        continue;
      fs::path ruta;
      {
        std::lock_guard l(m_);
        const auto it = por_vigilancia_.find(ev->wd);
        if (it == por_vigilancia_.end())
          continue;
        ruta = it->second / ev->name;
      }
      // A folder moved away keeps its watches, which would go on reporting its files under the old path
      // wherever it now is: they are dropped, and a move within the tree watches it again at its new name.
      if ((ev->mask & IN_ISDIR) && (ev->mask & IN_MOVED_FROM))
        dejar_de_vigilar(ruta);
      const bool nueva_carpeta = (ev->mask & IN_ISDIR) && (ev->mask & (IN_CREATE | IN_MOVED_TO));
      if (ev->mask & IN_CREATE)
        creados.push_back(ruta);
      else if (ev->mask & modificado)
        modificados.push_back(ruta);
      if (nueva_carpeta) {
        bool vigilada = false;
        {
          std::lock_guard l(m_);
          const int wd = ::inotify_add_watch(inotify_, ruta.c_str(), mascara);
          if (wd >= 0) {
            por_vigilancia_[wd] = ruta;
            vigilada = true;
          }
        }
        if (vigilada)
          arbol(ruta, true, &creados);
      }
    }
    entregar(manejador_, EventoArchivos::Tipo::crear, creados);
    entregar(manejador_, EventoArchivos::Tipo::modificar, modificados);
  }
}

}  // namespace zidivur::ubicaciones
