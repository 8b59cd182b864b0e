// Epic Games: the Epic launcher's manifests (installed games) and the Epic catalogue (owned titles and
// their art), from Heroic's Epic library cache or the launcher's catcache.bin, parsed once per change.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "nucleo/json.h"
#include "tiendas/heroic.h"
#include "tiendas/juego.h"

namespace zidivur::tiendas {

// One title of the Epic catalogue.
struct EntradaEpic {
  std::string namespace_;   // may be empty
  std::string id_catalogo;  // always empty from Heroic's cache
  std::string app_name;     // not empty, unique within one catalogue
  std::string titulo;       // normalised, not empty
  std::optional<std::string> portada;
  std::optional<std::string> fondo;
  std::optional<std::string> carpeta_nube;
  bool operator==(const EntradaEpic&) const = default;
};

// A parsed catalogue, never changed once made; an index by app name answers the art lookups.
struct CatalogoEpic {
  std::vector<EntradaEpic> entradas;
  std::unordered_map<std::string, std::size_t> indice;  // app name -> its entry (names are unique)
  std::optional<Arte> arte(std::string_view app) const;
};

// Any thread. The catalogue of the chosen file through the process cache (parsed again only when the file's
// modification time changed); an empty one when there is none. A reader takes it once for all its titles.
std::shared_ptr<const CatalogoEpic> catalogo_epic();

// $ProgramData joined with the one component "Epic\EpicGamesLauncher\Data\Manifests", when a folder.
std::optional<std::filesystem::path> carpeta_manifiestos_epic();
// The installed games of the manifests; a manifest that is still the same file as at an earlier call (same
// inode, size and times, last changed over two seconds before) is not read again.
std::vector<Juego> leer_manifiestos_epic();
// Manifests read (not taken from earlier calls) by this process so far.
std::uint64_t lecturas_manifiestos_epic();
void olvidar_manifiestos_epic();
// One manifest's game, or nothing when its filters leave it out.
std::optional<Juego> juego_de_manifiesto(const json::Valor& manifiesto);
std::optional<Juego> juego_de_manifiesto(const json::Valor& manifiesto, const CatalogoEpic& catalogo);

// The newest Heroic legendary_library.json (the later folder on equal times), else catcache.bin under
// $ProgramData (whether it exists or not).
std::optional<std::filesystem::path> ruta_catalogo_epic();

// Catalogue parsers; bytes of other programs, bounded by the JSON reader's depth limit.
std::vector<EntradaEpic> leer_biblioteca_heroic(std::string_view bytes);
std::vector<EntradaEpic> leer_catalogo_epic(std::string_view bytes);

// The art of an app name from the cached catalogue (one file check per call: readers of many titles take
// catalogo_epic() once instead).
std::optional<Arte> arte_epic(std::string_view app);
// The catalogue's titles as games, not installed.
std::vector<Juego> juegos_epic();

// "?" removed, white space runs made one space, trimmed.
std::string normalizar_titulo_epic(std::string_view titulo);
// A CDN image URL with its size as query parameters; any other URL unchanged.
std::string url_imagen_epic(std::string_view url, int ancho, int alto);
std::optional<std::string> imagen_clave_epic(const json::Valor& item, std::string_view tipo);

// Catalogue files parsed by this process so far.
std::uint64_t analisis_catalogo_epic();

}  // namespace zidivur::tiendas
