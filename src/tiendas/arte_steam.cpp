// The images of Steam games: the record's images on Steam's store-asset servers, else the files of Steam's
// library cache (served through our own scheme), else the same files on Steam's application servers.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "nucleo/direcciones.h"
#include "tiendas/appinfo.h"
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

// The library cache as one listing needs it: which app folders exist, and for an app, which images lie in
// its folder or in one of its subfolders. Answers what carpeta_librarycache answers, without a failing
// lookup for every app that has no folder or no such file, and by names relative to open folders rather
// than by whole paths.
class ImagenesLocales {
 public:
  explicit ImagenesLocales(const fs::path& raiz) : carpeta_(raiz / "appcache" / "librarycache") {}
  ~ImagenesLocales() {
    cerrar(app_);
    cerrar(cache_);
  }
  ImagenesLocales(const ImagenesLocales&) = delete;
  ImagenesLocales& operator=(const ImagenesLocales&) = delete;

  bool hay(const std::string& app, std::string_view archivo) {
    if (!apps_)
      listar_cache();
    if (!apps_->contains(app))
      return false;
    if (app != ultima_)
      listar_app(app);
    if (!app_)
      return false;
    for (const auto& directo : directos_)
      if (directo == archivo)
        return true;
    for (const auto& sub : subcarpetas_) {
      struct stat st{};
      if (::fstatat(::dirfd(app_), (sub + "/" + std::string(archivo)).c_str(), &st, 0) == 0 && S_ISREG(st.st_mode))
        return true;
    }
    return false;
  }

 private:
  static void cerrar(DIR*& d) {
    if (d)
      ::closedir(d);
    d = nullptr;
  }

  // Every name of the open folder, with its type as the listing gives it (links and unknown types looked
  // up). The folder stays open: fd keeps serving lookups relative to it.
  template <class F>
  static void recorrer(DIR* d, F&& f) {
    const int fd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
      const std::string_view nombre(e->d_name);
      if (nombre == "." || nombre == "..")
        continue;
      auto tipo = e->d_type;
      if (tipo == DT_LNK || tipo == DT_UNKNOWN) {
        struct stat st{};
        tipo = ::fstatat(fd, e->d_name, &st, 0) != 0 ? DT_UNKNOWN : S_ISREG(st.st_mode) ? DT_REG
                                                                  : S_ISDIR(st.st_mode) ? DT_DIR
                                                                                        : DT_UNKNOWN;
      }
      f(nombre, tipo);
    }
  }

  static DIR* abrir(int fd) {
    if (fd < 0)
      return nullptr;
    DIR* d = ::fdopendir(fd);
    if (!d)
      ::close(fd);
    return d;
  }

  void listar_cache() {
    apps_.emplace();
    cache_ = abrir(::open(carpeta_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (cache_)
      recorrer(cache_, [&](std::string_view nombre, unsigned char) { apps_->emplace(nombre); });
  }

  void listar_app(const std::string& app) {
    ultima_ = app;
    directos_.clear();
    subcarpetas_.clear();
    cerrar(app_);
    app_ = abrir(::openat(::dirfd(cache_), app.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!app_)
      return;
    recorrer(app_, [&](std::string_view nombre, unsigned char tipo) {
      if (tipo == DT_REG)
        directos_.emplace_back(nombre);
      else if (tipo == DT_DIR)
        subcarpetas_.emplace_back(nombre);
    });
  }

  fs::path carpeta_;
  DIR* cache_ = nullptr;
  DIR* app_ = nullptr;
  std::optional<std::unordered_set<std::string>> apps_;
  std::string ultima_;
  std::vector<std::string> directos_;     // regular files (links followed) straight in the app's folder
  std::vector<std::string> subcarpetas_;  // its folders, in directory order
};

}  // namespace

std::vector<ArteSteam> arte_local_steam(const fs::path& raiz, const std::vector<std::string>& apps) {
  std::vector<UrlsArteSteam> remotas(apps.size());
  const auto activos = direcciones::direccion(direcciones::Servicio::activos_steam);
  const auto aplicaciones = direcciones::direccion(direcciones::Servicio::aplicaciones_steam);
  const auto en_tienda = [&](std::uint32_t app, const std::string& archivo) {
    return activos + "/store_item_assets/steam/apps/" + std::to_string(app) + "/" + archivo;
  };
  consultar_appinfo(raiz, [&](const MapaAppinfo& mapa) {
    for (std::size_t i = 0; i < apps.size(); ++i) {
      const auto id = decimal_u32(apps[i]);
      const auto it = id ? mapa.find(*id) : mapa.end();
      if (it == mapa.end())
        continue;
      if (it->second.capsula)
        remotas[i].portada = en_tienda(*id, *it->second.capsula);
      if (it->second.heroe)
        remotas[i].fondo = en_tienda(*id, *it->second.heroe);
    }
  });
  ImagenesLocales locales(raiz);
  const auto local = [&](const std::string& app, std::string_view archivo) {
    const auto sufijo = "/" + app + "/" + std::string(archivo);
    if (locales.hay(app, archivo))
      return "steamcache://localhost" + sufijo;
    return aplicaciones + "/steam/apps" + sufijo;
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

std::string url_portada_steam(const fs::path& raiz, std::string_view app, std::string_view archivo) {
  // The scheme handler looks the file up again with carpeta_librarycache, so the address names only the app
  // and the file, never the subfolder where it was found.
  const auto sufijo = "/" + std::string(app) + "/" + std::string(archivo);
  if (carpeta_librarycache(raiz, app, archivo))
    return "steamcache://localhost" + sufijo;
  return direcciones::direccion(direcciones::Servicio::aplicaciones_steam) + "/steam/apps" + sufijo;
}

}  // namespace zidivur::tiendas
