#include "nucleo/listados.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "nucleo/identidad_archivo.h"
#include "nucleo/rutas.h"

namespace zidivur::listados {
namespace fs = std::filesystem;

namespace {

using Identidad = IdentidadArchivo;

std::optional<Identidad> identidad_carpeta(const fs::path& carpeta) {
  struct stat st{};
  if (::stat(carpeta.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return std::nullopt;
  return identidad_de(st);
}

// The kernel stamps file times with the real clock, so they are compared with it (not with the program's
// clock, which tests stop or move).
bool asentada(const Identidad& id) { return asentado_a(id, std::chrono::system_clock::now()); }

Tipo tipo_de(unsigned char d_type) {
  switch (d_type) {
    case DT_DIR:
      return Tipo::carpeta;
    case DT_REG:
      return Tipo::archivo;
    case DT_LNK:
    case DT_UNKNOWN:
      return Tipo::mirar;
    default:
      return Tipo::otro;
  }
}

// The listing itself, and the identity the folder had when it began (taken first: a change made while the
// entries are read then shows as a changed identity next time).
std::shared_ptr<Listado> leer(const fs::path& carpeta, std::optional<Identidad>& identidad) {
  DIR* d = ::opendir(carpeta.c_str());
  if (!d)
    return nullptr;
  struct stat st{};
  identidad.reset();
  if (::fstat(::dirfd(d), &st) == 0)
    identidad = identidad_de(st);
  auto r = std::make_shared<Listado>();
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d);
    if (!e) {
      r->completo = errno == 0;
      break;
    }
    const std::string_view nombre(e->d_name);
    if (nombre == "." || nombre == "..")
      continue;
    r->entradas.push_back({std::string(nombre), tipo_de(e->d_type)});
    r->rutas.push_back(rutas::unir(carpeta, nombre));
  }
  ::closedir(d);
  r->por_nombre.resize(r->entradas.size());
  for (std::uint32_t i = 0; i < r->por_nombre.size(); ++i)
    r->por_nombre[i] = i;
  std::ranges::sort(r->por_nombre, {}, [&](std::uint32_t i) -> const std::string& { return r->entradas[i].nombre; });
  return r;
}

// Bounds of what is kept: the folders a library's searches look at, not a whole disk's.
constexpr std::size_t maximo_carpetas = 8192;
constexpr std::size_t maximo_entradas = 1u << 18;
constexpr std::size_t maximo_entradas_carpeta = 1u << 14;

// The listings kept between calls, each with the identity its folder had when it was listed. The lock is
// held only to look up and to store, never while a folder is read.
class Guardados {
 public:
  struct Guardado {
    Identidad identidad;
    std::shared_ptr<const Listado> listado;
  };

  std::optional<Guardado> buscar(const std::string& carpeta) {
    std::lock_guard l(m_);
    const auto it = por_carpeta_.find(carpeta);
    return it == por_carpeta_.end() ? std::nullopt : std::optional(it->second);
  }

  // Keeps the listing in place of what was kept for the folder; a null listing only drops that.
  void poner(const std::string& carpeta, const Identidad& identidad, std::shared_ptr<const Listado> listado) {
    std::lock_guard l(m_);
    if (const auto it = por_carpeta_.find(carpeta); it != por_carpeta_.end()) {
      entradas_ -= it->second.listado->entradas.size();
      por_carpeta_.erase(it);
    }
    if (!listado)
      return;
    if (por_carpeta_.size() >= maximo_carpetas || entradas_ + listado->entradas.size() > maximo_entradas) {
      por_carpeta_.clear();
      entradas_ = 0;
    }
    entradas_ += listado->entradas.size();
    por_carpeta_.emplace(carpeta, Guardado{identidad, std::move(listado)});
  }

  void olvidar() {
    std::lock_guard l(m_);
    por_carpeta_.clear();
    entradas_ = 0;
  }

 private:
  std::mutex m_;
  std::unordered_map<std::string, Guardado> por_carpeta_;
  std::size_t entradas_ = 0;  // of every kept listing
};

Guardados& guardados() {
  static Guardados g;
  return g;
}

}  // namespace

const Entrada* Listado::buscar(std::string_view nombre) const {
  const auto it = std::ranges::lower_bound(por_nombre, nombre, {},
                                           [&](std::uint32_t i) -> std::string_view { return entradas[i].nombre; });
  if (it == por_nombre.end() || entradas[*it].nombre != nombre)
    return nullptr;
  return &entradas[*it];
}

bool Listado::se_puede_buscar(const char* carpeta) const {
  auto v = buscable.load(std::memory_order_relaxed);
  if (v < 0) {
    v = ::faccessat(AT_FDCWD, carpeta, X_OK, AT_EACCESS) == 0 ? 1 : 0;
    buscable.store(v, std::memory_order_relaxed);
  }
  return v == 1;
}

bool es_carpeta(const fs::path& carpeta, const Entrada& entrada) {
  if (entrada.tipo != Tipo::mirar)
    return entrada.tipo == Tipo::carpeta;
  std::error_code ec;
  return fs::is_directory(rutas::unir(carpeta, entrada.nombre), ec);
}

struct UnaMirada::Vistas {
  std::unordered_map<std::string, std::shared_ptr<const Listado>> por_carpeta;
};

namespace {

thread_local UnaMirada::Vistas* vistas_del_hilo = nullptr;

// The listing kept between calls while the folder stays the same, else a new one (kept when it may be).
std::shared_ptr<const Listado> listar_o_recordar(const fs::path& carpeta) {
  const std::string& clave = carpeta.native();
  const auto guardado = guardados().buscar(clave);
  if (guardado)
    if (const auto ahora = identidad_carpeta(carpeta); ahora && *ahora == guardado->identidad)
      return guardado->listado;
  std::optional<Identidad> identidad;
  auto nuevo = leer(carpeta, identidad);
  const bool guardar = nuevo && nuevo->completo && identidad && asentada(*identidad) &&
                       nuevo->entradas.size() <= maximo_entradas_carpeta;
  if (guardar)
    guardados().poner(clave, *identidad, nuevo);
  else if (guardado)
    guardados().poner(clave, {}, nullptr);
  return nuevo;
}

}  // namespace

UnaMirada::UnaMirada() : propias_(vistas_del_hilo ? nullptr : new Vistas) {
  if (propias_)
    vistas_del_hilo = propias_;
}

UnaMirada::~UnaMirada() {
  if (!propias_)
    return;
  vistas_del_hilo = nullptr;
  delete propias_;
}

std::optional<std::shared_ptr<const Listado>> vista(const std::string& carpeta) {
  if (!vistas_del_hilo)
    return std::nullopt;
  const auto it = vistas_del_hilo->por_carpeta.find(carpeta);
  if (it == vistas_del_hilo->por_carpeta.end())
    return std::nullopt;
  return it->second;
}

std::shared_ptr<const Listado> listar(const fs::path& carpeta) {
  if (!vistas_del_hilo)
    return listar_o_recordar(carpeta);
  auto& vistas = vistas_del_hilo->por_carpeta;
  auto it = vistas.find(carpeta.native());
  if (it == vistas.end())
    it = vistas.emplace(carpeta.native(), listar_o_recordar(carpeta)).first;
  return it->second;
}

void olvidar() { guardados().olvidar(); }

}  // namespace zidivur::listados
