// Steam: where its installation is and what it keeps in its own caches.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "nucleo/hilos.h"
#include "tiendas/appinfo.h"
#include "tiendas/juego.h"

namespace zidivur::tiendas {

// Steam's root under $HOME: native, the older link, then the Flatpak edition; the first that holds
// "steamapps". Nothing without HOME or without any.
std::optional<std::filesystem::path> ruta_steam();

// An image of Steam's library cache for an app: <root>/appcache/librarycache/<app>/<file>, directly or in
// one of its subfolders.
std::optional<std::filesystem::path> carpeta_librarycache(const std::filesystem::path& raiz, std::string_view app,
                                                          std::string_view archivo);

// Strict unsigned decimal: an optional "+", then digits only, no overflow.
std::optional<std::uint64_t> decimal_u64(std::string_view texto);
std::optional<std::uint32_t> decimal_u32(std::string_view texto);

// The root first, then the library folders of libraryfolders.vdf in order, without duplicates (compared
// with slashes unified, trailing slashes removed and Unicode lower case).
std::vector<std::filesystem::path> leer_bibliotecas_steam(const std::filesystem::path& raiz);

// Blocks on the disk. The full paths of the sub-folders of Steam's "userdata" (links followed), in the order
// the folder lists them; entries that cannot be read or are not folders are left out, and a folder that
// cannot be listed gives none.
std::vector<std::filesystem::path> listar_usuarios_steam(const std::filesystem::path& userdata);

// The account whose config/localconfig.vdf was written last (the larger id on equal times).
std::optional<std::uint32_t> usuarios_steam(const std::filesystem::path& raiz);

// Minutes played per app id, from the account's localconfig.vdf; empty on any failure.
std::unordered_map<std::string, std::uint64_t> leer_localconfig_steam(const std::filesystem::path& raiz, std::uint32_t cuenta);

// Whether an app name is one of Steam's own tools (Proton, runtimes, servers, …) rather than a game.
bool es_herramienta_steam(std::string_view nombre);
bool es_app_herramienta(std::string_view appid);

// Whether a folder name from Steam's files ("installdir") can be joined under steamapps/common: not empty,
// not absolute, not "." and without a ".." part (either separator).
bool carpeta_steam_valida(std::string_view carpeta);

// Both Steam readers as one library scan runs them: the root, the account's minutes and the artwork of an
// app are found once for both. One object per scan; not shared between threads.
class LecturaSteam {
 public:
  // For a reading that will also ask no_instalados(): instalados() then starts parsing app info on a thread
  // of its own, so that reading its megabytes overlaps reading the manifests.
  void adelantar_appinfo() { adelantar_ = true; }
  std::vector<Juego> instalados();     // what leer_appmanifests_steam answers
  // What juegos_steam answers, without the apps that instalados() of this reading listed: the scan's merge
  // keeps the installed entry of an id and drops every later one, so building those entries is wasted.
  std::vector<Juego> no_instalados();

 private:
  bool preparar();
  void completar(std::vector<Juego>& juegos);

  bool preparada_ = false;
  bool adelantar_ = false;
  hilos::Unible precarga_;  // app info being parsed meanwhile; joined before no_instalados() uses it
  std::optional<std::filesystem::path> raiz_;
  std::optional<CacheBibliotecaSteam> cache_;  // listed once for both readers
  std::shared_ptr<const std::unordered_map<std::string, std::uint64_t>> minutos_;
  std::vector<std::uint32_t> instaladas_;  // the apps instalados() listed, sorted
};

// Every installed Steam game, library by library; empty without Steam. A manifest that is still the same
// file as at an earlier call (same inode, size and times, last changed over two seconds before that call)
// is not read again.
std::vector<Juego> leer_appmanifests_steam();
// Manifests read (not taken from the earlier calls) by this process so far.
std::uint64_t lecturas_manifiestos_steam();
void olvidar_manifiestos_steam();

// Every Steam game the library cache and app info know, as not installed; empty without Steam.
std::vector<Juego> juegos_steam();

// <steamapps>/compatdata/<app>/pfx when it holds drive_c.
std::optional<std::filesystem::path> ruta_drive_c_proton(const std::filesystem::path& steamapps, std::string_view app);
std::optional<std::filesystem::path> buscar_prefijo_proton(const std::optional<std::filesystem::path>& primera,
                                                           std::string_view app);

}  // namespace zidivur::tiendas
