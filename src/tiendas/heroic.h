// Heroic: its configuration folders (Flatpak and native), the installed lists of Legendary, GOG, Nile and
// the side-loaded apps, and its store caches (titles, art, owned titles not installed). Only reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "nucleo/json.h"
#include "tiendas/juego.h"

namespace zidivur::tiendas {

// The Heroic folders that hold a config.json: the Flatpak one first, then $XDG_CONFIG_HOME/heroic (or
// ~/.config/heroic). Empty without HOME.
std::vector<std::filesystem::path> carpeta_config_heroic();

// The file's JSON value (keys in file order), or nothing on any failure. Bounded by the size limit of
// files of others and the JSON reader's depth limit.
std::optional<json::Valor> leer_json_archivo(const std::filesystem::path& ruta);

// Every byte outside A–Z a–z 0–9 - . _ ~ as %XX (upper-case hex).
std::string codificar_uri(std::string_view texto);

// "heroic://launch?appName=<app>&runner=<runner>", both values percent-encoded: an "&", "#" or "?" in an
// app name would otherwise change the link's parameters.
std::string uri_heroic(std::string_view app, std::string_view runner);

// One installed Heroic game: id "<tag>:<app>", launched through Heroic.
Juego juego_heroic(Tienda tienda, std::string_view runner, std::string_view app, std::string nombre,
                   std::optional<std::string> carpeta, std::optional<std::uint64_t> tamano);

// One element of a store-cache file that names a title (not a DLC, not "gog-redist").
struct ArteHeroic {
  std::string app_name;
  std::string titulo;  // trimmed, not empty
  std::optional<std::string> portada;
  std::optional<std::string> fondo;
  bool instalado = false;
  bool operator==(const ArteHeroic&) const = default;
};

struct Arte {
  std::optional<std::string> portada;
  std::optional<std::string> fondo;
  bool operator==(const Arte&) const = default;
};

using MapaTitulos = std::unordered_map<std::string, std::string>;

// What one store-cache file gives, from its parsed value.
MapaTitulos titulos_de_cache(const json::Valor& cache);
std::vector<ArteHeroic> arte_de_cache(const json::Valor& cache);

// A store-cache file's text parsed (counted by analisis_store_cache).
std::optional<json::Valor> analizar_store_cache(std::string_view texto);

// <h>/store_cache/<archivo> parsed (counted by analisis_store_cache).
std::optional<json::Valor> leer_store_cache(const std::filesystem::path& h, std::string_view archivo);

// The same, read from <h>/store_cache/<archivo>.
MapaTitulos titulos_store_cache(const std::filesystem::path& h, std::string_view archivo);
std::vector<ArteHeroic> leer_arte_store_cache(const std::filesystem::path& h, std::string_view archivo);
std::optional<Arte> arte_store_cache(const std::filesystem::path& h, std::string_view archivo, std::string_view app);

// A recorded path whose letter case may differ from the disk's, resolved component by component; the
// path as given when it cannot be.
std::filesystem::path resolver_ruta_sin_mayusculas(std::string_view ruta);

// The path's last component, or nothing (no path, root, "..").
std::optional<std::string> nombre_de_carpeta(const std::optional<std::string>& ruta);

// What one store-cache file gives both Heroic readers.
struct StoreCacheHeroic {
  MapaTitulos titulos;
  std::vector<ArteHeroic> arte;
  std::unordered_map<std::string, std::size_t> primero;  // app name -> its first entry of arte
};

// Both Heroic readers as one scan runs them: each store-cache file is read once for both, and parsed only
// when its bytes are not those the last scan parsed.
// One object per scan; not shared between threads.
class LecturaHeroic {
 public:
  std::vector<Juego> instalados();     // what leer_juegos_heroic answers
  std::vector<Juego> no_instalados();  // what juegos_no_instalados_heroic answers

 private:
  const StoreCacheHeroic& cache(const std::filesystem::path& h, std::string_view archivo);
  const std::vector<std::filesystem::path>& carpetas();

  std::optional<std::vector<std::filesystem::path>> carpetas_;
  std::map<std::filesystem::path, std::shared_ptr<const StoreCacheHeroic>> caches_;
};

// The file's JSON value as leer_json_archivo gives it, read every time but parsed again only when its bytes
// changed since the last call for that path; null on any failure.
std::shared_ptr<const json::Valor> json_archivo_recordado(const std::filesystem::path& ruta);

std::vector<Juego> leer_juegos_heroic();
std::vector<Juego> juegos_no_instalados_heroic();

// Whether Heroic starts this game: a heroic:// link, or an id that Heroic lists now (only the installed
// list of the id's store is read).
bool es_juego_heroic(const Juego& juego);

// Store-cache files parsed by this process so far (each parse counts once).
std::uint64_t analisis_store_cache();

}  // namespace zidivur::tiendas
