// The images of Steam games: the record's images on Steam's store-asset servers, else the files of Steam's
// library cache (served through our own scheme), else the same files on Steam's application servers.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/direcciones.h"
#include "tiendas/appinfo.h"
#include "tiendas/carpeta_steam.h"
#include "tiendas/steam.h"

namespace zidivur::tiendas {
namespace fs = std::filesystem;

UrlsArteSteam url_arte_steam(const fs::path& raiz, std::uint32_t app) {
  UrlsArteSteam r;
  const auto en_tienda = [&](const std::string& archivo) {
    return direcciones::direccion(direcciones::Servicio::activos_steam) + "/store_item_assets/steam/apps/" + std::to_string(app) + "/" +
           archivo;
  };
  consultar_appinfo(raiz, [&](const MapaAppinfo& apps) {
    const auto it = apps.find(app);
    if (it == apps.end())
      return;
    if (it->second.capsula)
      r.portada = en_tienda(*it->second.capsula);
    if (it->second.heroe)
      r.fondo = en_tienda(*it->second.heroe);
  });
  return r;
}

ArteSteam arte_local_steam(const fs::path& raiz, std::string_view app) {
  UrlsArteSteam remotas;
  if (const auto id = decimal_u32(app))
    remotas = url_arte_steam(raiz, *id);
  return {
      .portada = remotas.portada ? std::move(*remotas.portada) : url_portada_steam(raiz, app, "library_600x900.jpg"),
      .fondo = remotas.fondo ? std::move(*remotas.fondo) : url_portada_steam(raiz, app, "library_hero.jpg"),
  };
}

namespace {

bool es_regular(int dir, const std::string& ruta) {
  struct stat st{};
  return ::fstatat(dir, ruta.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
}

// Every name of an open folder but "." and "..", in directory order, with the type the listing gives.
// Straight through getdents64 into one buffer: no stream over the descriptor, whose opening costs two calls.
template <class F>
bool recorrer(int fd, std::vector<char>& buf, F&& f) {
  for (;;) {
    const auto n = ::getdents64(fd, buf.data(), buf.size());
    if (n < 0)
      return false;
    if (n == 0)
      return true;
    for (std::size_t pos = 0; pos < static_cast<std::size_t>(n);) {
      const auto* e = reinterpret_cast<const dirent64*>(buf.data() + pos);
      pos += e->d_reclen;
      const std::string_view nombre(e->d_name);
      if (nombre != "." && nombre != "..")
        f(nombre, e->d_type);
    }
  }
}

std::optional<IdentidadArchivo> carpeta_asentada(int dir, const std::string& ruta) {
  struct stat st{};
  if (::fstatat(dir, ruta.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
    return std::nullopt;
  auto id = identidad_de(st);
  if (!asentado(id))
    return std::nullopt;
  return id;
}

using RecordadosDeRaiz = std::unordered_map<std::string, std::unique_ptr<CacheBibliotecaSteam::Recordado>>;

// What the scans of this process found in each library cache, by its path.
struct Memoria {
  std::mutex m;
  std::unordered_map<std::string, RecordadosDeRaiz> por_raiz;
};
Memoria& memoria() {
  static Memoria m;
  return m;
}
std::atomic<std::uint64_t> listados{0};

}  // namespace

// An app's folder as a scan found it: its entries, the identities of its subfolders in directory order, and
// the answers given. Kept only when the folder and every subfolder are plain folders that had settled.
struct CacheBibliotecaSteam::Recordado {
  IdentidadArchivo carpeta;
  std::vector<std::pair<std::string, unsigned char>> entradas;
  std::vector<std::pair<std::string, IdentidadArchivo>> subcarpetas;
  std::vector<std::pair<std::string, bool>> respuestas;
};

void olvidar_librarycache() {
  auto& m = memoria();
  std::lock_guard l(m.m);
  m.por_raiz.clear();
}

std::uint64_t listados_librarycache() {
  return listados.load(std::memory_order_relaxed);
}

CacheBibliotecaSteam::CacheBibliotecaSteam(const fs::path& raiz)
    : raiz_((raiz / "appcache" / "librarycache").string()),
      fd_(::open(raiz_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      buf_(std::size_t{1} << 15) {
  if (fd_ < 0)
    return;
  listada_ = recorrer(fd_, buf_, [&](std::string_view nombre, unsigned char) { nombres_.emplace_back(nombre); });
  if (!listada_)
    nombres_.clear();
  apps_.insert(nombres_.begin(), nombres_.end());
  // Taken out while this scan runs: another scan of the same cache meanwhile starts from nothing.
  auto& m = memoria();
  std::lock_guard l(m.m);
  if (const auto it = m.por_raiz.find(raiz_); it != m.por_raiz.end()) {
    anteriores_ = std::move(it->second);
    m.por_raiz.erase(it);
  }
}

CacheBibliotecaSteam::~CacheBibliotecaSteam() {
  if (fd_ >= 0)
    ::close(fd_);
  if (para_despues_.empty())
    return;
  // What this scan checked or found replaces what was remembered of this cache; apps it did not look up are
  // forgotten.
  auto& m = memoria();
  std::lock_guard l(m.m);
  m.por_raiz.insert_or_assign(raiz_, std::move(para_despues_));
}

CacheBibliotecaSteam::Recordado* CacheBibliotecaSteam::recordado(const std::string& app) {
  if (const auto it = comprobados_.find(app); it != comprobados_.end())
    return it->second;
  Recordado* r = nullptr;
  if (const auto it = anteriores_.find(app); it != anteriores_.end()) {
    // The same folders, unchanged: one status call for the app's folder and one per subfolder.
    const auto igual = [&](const std::string& ruta, const IdentidadArchivo& antes) {
      const auto ahora = carpeta_asentada(fd_, ruta);
      return ahora && *ahora == antes;
    };
    auto& viejo = *it->second;
    bool sigue = igual(app, viejo.carpeta);
    for (std::size_t i = 0; sigue && i < viejo.subcarpetas.size(); ++i)
      sigue = igual(app + "/" + viejo.subcarpetas[i].first, viejo.subcarpetas[i].second);
    if (sigue) {
      r = it->second.get();
      para_despues_.insert_or_assign(app, std::move(it->second));
    }
    anteriores_.erase(it);
  }
  if (!r) {
    auto nuevo = std::make_unique<Recordado>();
    listados.fetch_add(1, std::memory_order_relaxed);
    const auto carpeta = carpeta_asentada(fd_, app);
    bool apto = carpeta.has_value();
    if (apto) {
      nuevo->carpeta = *carpeta;
      const int fd = ::openat(fd_, app.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
      apto = fd >= 0 && recorrer(fd, buf_, [&](std::string_view nombre, unsigned char tipo) {
               nuevo->entradas.emplace_back(nombre, tipo);
             });
      if (fd >= 0)
        ::close(fd);
    }
    // Links and entries of unknown type are looked up the long way, every time.
    for (std::size_t i = 0; apto && i < nuevo->entradas.size(); ++i) {
      const auto& [nombre, tipo] = nuevo->entradas[i];
      if (tipo == DT_REG)
        continue;
      const auto sub = tipo == DT_DIR ? carpeta_asentada(fd_, app + "/" + nombre) : std::nullopt;
      apto = sub.has_value();
      if (apto)
        nuevo->subcarpetas.emplace_back(nombre, *sub);
    }
    if (apto) {
      r = nuevo.get();
      para_despues_.insert_or_assign(app, std::move(nuevo));
    }
  }
  comprobados_.emplace(app, r);
  return r;
}

bool CacheBibliotecaSteam::hay(const std::string& app, std::string_view archivo) {
  // Most apps without images have no folder at all: the listing of the cache answers them.
  if (!apps_.contains(app))
    return false;
  auto* r = recordado(app);
  if (!r)
    return buscar(app, archivo);
  for (const auto& [a, si] : r->respuestas)
    if (a == archivo)
      return si;
  // As buscar: straight in the app's folder, else in the first subfolder that holds it as a file.
  std::optional<bool> respuesta;
  for (const auto& [nombre, tipo] : r->entradas)
    if (tipo == DT_REG && nombre == archivo)
      respuesta = true;
  for (std::size_t i = 0; !respuesta && i < r->subcarpetas.size(); ++i) {
    struct stat st{};
    const auto ruta = app + "/" + r->subcarpetas[i].first + "/" + std::string(archivo);
    if (::fstatat(fd_, ruta.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    if (S_ISLNK(st.st_mode)) {
      // A link may change where it leads without any folder changing: this app is not kept.
      comprobados_.insert_or_assign(app, nullptr);
      para_despues_.erase(app);
      return buscar(app, archivo);
    }
    if (S_ISREG(st.st_mode))
      respuesta = true;
  }
  r->respuestas.emplace_back(archivo, respuesta.value_or(false));
  return respuesta.value_or(false);
}

bool CacheBibliotecaSteam::buscar(const std::string& app, std::string_view archivo) {
  const auto en_app = app + "/";
  if (app != ultima_) {
    // The file straight in the app's folder, the common case: one stat, no listing.
    if (es_regular(fd_, en_app + std::string(archivo)))
      return true;
    listar_app(app);
  } else if (const auto* tipo = tipo_directo(archivo)) {
    // The folder is listed already: a plain file there is the answer; a link or an unknown type is looked at.
    if (*tipo == DT_REG || ((*tipo == DT_LNK || *tipo == DT_UNKNOWN) && es_regular(fd_, en_app + std::string(archivo))))
      return true;
  }
  for (const auto& sub : subcarpetas_)
    if (es_regular(fd_, en_app + sub + "/" + std::string(archivo)))
      return true;
  return false;
}

const unsigned char* CacheBibliotecaSteam::tipo_directo(std::string_view archivo) const {
  for (const auto& [nombre, tipo] : directos_)
    if (nombre == archivo)
      return &tipo;
  return nullptr;
}

void CacheBibliotecaSteam::listar_app(const std::string& app) {
  listados.fetch_add(1, std::memory_order_relaxed);
  ultima_ = app;
  subcarpetas_.clear();
  directos_.clear();
  const int fd = ::openat(fd_, app.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  // Regular files cannot hold the image; anything else may be a folder (a link to one, or a type the file
  // system does not tell) and is tried.
  recorrer(fd, buf_, [&](std::string_view nombre, unsigned char tipo) {
    directos_.emplace_back(nombre, tipo);
    if (tipo != DT_REG)
      subcarpetas_.emplace_back(nombre);
  });
  ::close(fd);
}

std::vector<ArteSteam> arte_local_steam(const fs::path& raiz, const std::vector<std::string>& apps,
                                        CacheBibliotecaSteam& locales) {
  std::vector<UrlsArteSteam> remotas(apps.size());
  const auto activos = direcciones::direccion(direcciones::Servicio::activos_steam);
  const auto aplicaciones = direcciones::direccion(direcciones::Servicio::aplicaciones_steam);
  // Each address built in one piece: thousands of them per scan.
  const auto unir = [](std::initializer_list<std::string_view> partes) {
    std::size_t n = 0;
    for (const auto p : partes)
      n += p.size();
    std::string r;
    r.reserve(n);
    for (const auto p : partes)
      r.append(p);
    return r;
  };
  const auto en_tienda = [&](const std::string& app, const std::string& archivo) {
    return unir({activos, "/store_item_assets/steam/apps/", app, "/", archivo});
  };
  consultar_appinfo(raiz, [&](const MapaAppinfo& mapa) {
    for (std::size_t i = 0; i < apps.size(); ++i) {
      const auto id = decimal_u32(apps[i]);
      const auto it = id ? mapa.find(*id) : mapa.end();
      if (it == mapa.end())
        continue;
      // The decimal text of the number, as std::to_string writes it: the id as given may carry a "+" or
      // leading zeros.
      const bool canonico = apps[i].size() > 0 && apps[i][0] != '+' && (apps[i][0] != '0' || apps[i].size() == 1);
      const auto n = canonico ? apps[i] : std::to_string(*id);
      if (it->second.capsula)
        remotas[i].portada = en_tienda(n, *it->second.capsula);
      if (it->second.heroe)
        remotas[i].fondo = en_tienda(n, *it->second.heroe);
    }
  });
  const auto local = [&](const std::string& app, std::string_view archivo) {
    if (locales.hay(app, archivo))
      return unir({"steamcache://localhost/", app, "/", archivo});
    return unir({aplicaciones, "/steam/apps/", app, "/", archivo});
  };
  std::vector<ArteSteam> r;
  r.reserve(apps.size());
  for (std::size_t i = 0; i < apps.size(); ++i)
    r.push_back({
        .portada = remotas[i].portada ? std::move(*remotas[i].portada) : local(apps[i], "library_600x900.jpg"),
        .fondo = remotas[i].fondo ? std::move(*remotas[i].fondo) : local(apps[i], "library_hero.jpg"),
    });
  return r;
}

std::vector<ArteSteam> arte_local_steam(const fs::path& raiz, const std::vector<std::string>& apps) {
  CacheBibliotecaSteam locales(raiz);
  return arte_local_steam(raiz, apps, locales);
}

std::string url_portada_steam(const fs::path& raiz, std::string_view app, std::string_view archivo) {
  // The scheme handler looks the file up again with carpeta_librarycache, so the address names only the app
  // and the file, never the subfolder where it was found.
  const auto sufijo = "/" + std::string(app) + "/" + std::string(archivo);
  if (carpeta_librarycache(raiz, app, archivo))
    return "steamcache://localhost" + sufijo;
  return direcciones::direccion(direcciones::Servicio::aplicaciones_steam) + "/steam/apps" + sufijo;
}

}  // namespace zidivur::tiendas
