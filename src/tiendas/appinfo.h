// Steam's binary app-info file (appcache/appinfo.vdf), the process-wide cache of what we keep of it, and the
// cover and background images of Steam games. Reads only; nothing here writes a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zidivur::tiendas {

// One cloud-save rule of an app, as the save-location code needs it.
struct ReglaNubeSteam {
  std::string raiz;      // Steam's name for the base folder ("WinMyDocuments", "gameinstall", …)
  std::string ruta;      // below that base; empty when the rule gives none
  bool windows = false;  // the rule names no platform, or names Windows or all of them

  bool operator==(const ReglaNubeSteam&) const = default;
};

// What we keep of one app of appinfo.vdf; everything else in its data is skipped unread.
struct DatosApp {
  std::optional<std::uint64_t> fecha{};   // release date (Unix seconds); the original one first
  std::string tipo{};                     // "game", "tool", … as Steam writes it; empty when absent
  std::string nombre{};                   // as written, not trimmed
  std::string carpeta{};                  // the install folder's name under steamapps/common
  std::optional<std::string> capsula{};   // file name of the library cover on the store-asset servers
  std::optional<std::string> heroe{};     // file name of the library background there
  std::vector<std::string> exes{};        // launch executables: lower-case file names ending in ".exe"
  std::vector<ReglaNubeSteam> reglas{};   // cloud-save rules in file order; only those with a base folder

  bool operator==(const DatosApp&) const = default;
};

using MapaAppinfo = std::unordered_map<std::uint32_t, DatosApp>;

// The whole file's bytes, in any of its three layouts. Nothing when the file as a whole is unusable: too
// short for its header, a string table out of bounds or unterminated, or no closing app id 0 (a file cut
// short by a crash or a copy in progress). One app whose data cannot be walked is left out alone.
std::optional<MapaAppinfo> datos_de_appinfo(std::string_view bytes);

// Any thread; blocks while another caller holds the cache, and reads and parses the file when its
// modification time (or the root) changed since the last lookup. Runs `f` on the cache under its lock, so
// `f` must copy out what it needs and must not call back into this file. False, without running `f`, when
// <raiz>/appcache/appinfo.vdf has no modification time (missing or unreadable); the cache is then untouched.
bool consultar_appinfo(const std::filesystem::path& raiz, const std::function<void(const MapaAppinfo&)>& f);

// Any thread; blocks as consultar_appinfo. A copy of one app's record, when the file has one.
std::optional<DatosApp> datos_app_steam(const std::filesystem::path& raiz, std::uint32_t app);

// Any thread; blocks as consultar_appinfo. The app's release date, when the file knows one.
std::optional<std::uint64_t> fecha_salida_steam(const std::filesystem::path& raiz, std::uint32_t app);

// Steam's library cache (<raiz>/appcache/librarycache) as one scan sees it: listed once when made, so the
// apps without a folder there cost nothing more, and an app's folder listed only when its image is not
// straight in it. Blocks while it lists. One scan, one thread; not kept between scans.
class CacheBibliotecaSteam {
 public:
  explicit CacheBibliotecaSteam(const std::filesystem::path& raiz);
  ~CacheBibliotecaSteam();
  CacheBibliotecaSteam(const CacheBibliotecaSteam&) = delete;
  CacheBibliotecaSteam& operator=(const CacheBibliotecaSteam&) = delete;

  // Whether the folder could be listed, and its names in directory order.
  bool listada() const { return listada_; }
  const std::vector<std::string>& nombres() const { return nombres_; }

  // Whether carpeta_librarycache finds this file for this app. What an earlier scan found is taken again
  // while the app's folder and the subfolders it looked into are the same folders, unchanged for over two
  // seconds and without links: then one status call per folder answers both images of an app.
  bool hay(const std::string& app, std::string_view archivo);

  struct Recordado;

 private:
  bool buscar(const std::string& app, std::string_view archivo);
  void listar_app(const std::string& app);
  const unsigned char* tipo_directo(std::string_view archivo) const;
  Recordado* recordado(const std::string& app);

  std::string raiz_;  // the library cache's path: the key of what this process remembers of it
  int fd_;
  bool listada_ = false;
  std::vector<char> buf_;
  std::vector<std::string> nombres_;
  std::unordered_set<std::string> apps_;
  std::string ultima_;                    // the app whose folder was listed last
  std::vector<std::pair<std::string, unsigned char>> directos_;  // its entries and their types
  std::vector<std::string> subcarpetas_;  // its entries that may be folders, in directory order
  // What this scan checked of what earlier scans found, by app (nullptr: nothing fit to keep), and what it
  // leaves for the next scan.
  std::unordered_map<std::string, Recordado*> comprobados_;
  std::unordered_map<std::string, std::unique_ptr<Recordado>> anteriores_, para_despues_;
};

// Folders of the library cache looked into by this process (not taken from earlier scans) so far.
std::uint64_t listados_librarycache();
// Forgets what earlier scans found in every library cache.
void olvidar_librarycache();

// Any thread; blocks. The games Steam knows from its library cache: every numbered entry of
// <raiz>/appcache/librarycache, in directory order, whose record has the type "game" (any letter case) and a
// name that is not blank. Each comes with its name trimmed. Empty when either the folder or the file is missing.
std::vector<std::pair<std::uint32_t, std::string>> leer_appinfo_vdf(const std::filesystem::path& raiz);
std::vector<std::pair<std::uint32_t, std::string>> leer_appinfo_vdf(const std::filesystem::path& raiz,
                                                                    const CacheBibliotecaSteam& cache);

// Image addresses; each absent when there is none.
struct UrlsArteSteam {
  std::optional<std::string> portada;
  std::optional<std::string> fondo;
};

// Any thread; blocks. The library cover and background that the app's record names, on Steam's
// store-asset servers.
UrlsArteSteam url_arte_steam(const std::filesystem::path& raiz, std::uint32_t app);

// Both images of a library entry, always present.
struct ArteSteam {
  std::string portada;
  std::string fondo;

  bool operator==(const ArteSteam&) const = default;
};

// Any thread; blocks. The record's images when it names them, else the library cache's files
// ("library_600x900.jpg" and "library_hero.jpg") through url_portada_steam.
ArteSteam arte_local_steam(const std::filesystem::path& raiz, std::string_view app);

// Any thread; blocks. arte_local_steam for every app of a list, in its order, with one lookup of the cache,
// one listing of the library cache and one of each app's folder there, instead of lookups that fail for
// every app without local images.
std::vector<ArteSteam> arte_local_steam(const std::filesystem::path& raiz, const std::vector<std::string>& apps);
std::vector<ArteSteam> arte_local_steam(const std::filesystem::path& raiz, const std::vector<std::string>& apps,
                                        CacheBibliotecaSteam& cache);

// Any thread; blocks (one folder listing). "steamcache://localhost/<app>/<archivo>" when carpeta_librarycache
// finds the file, so the page gets it from disk through our own scheme; else the same file on Steam's
// application servers.
std::string url_portada_steam(const std::filesystem::path& raiz, std::string_view app, std::string_view archivo);

}  // namespace zidivur::tiendas
