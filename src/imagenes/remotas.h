// The image scheme's remote half: which addresses it fetches, the cache files it keeps in the data folder,
// the download with its fallback and the set of addresses known to be missing.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zidivur::imagenes {

// The nine image hosts fetched from: Steam's two configured art hosts and their two other CDN names, two of
// Epic's, two of GOG's and Amazon's. Compared byte for byte with no port.
std::array<std::string, 9> anfitriones_permitidos();

// "https://host/rest[?query]" for a scheme path "/host/rest" on an allowed host; none for another host, an
// empty rest, or ".." or "\" in it.
std::optional<std::string> url_remota(std::string_view ruta, std::optional<std::string_view> consulta);

// 24 hex digits of the URL's SHA-256; the mini adds "m".
std::string nombre_cache(std::string_view url);
std::string nombre_cache_mini(std::string_view url);

struct ImagenLeida {
  std::string bytes;
  std::string tipo;
};
// A cached file that is not a recognisable image is deleted, so the next request fetches it anew.
std::optional<ImagenLeida> leer_imagen_cache(const std::filesystem::path& archivo);

bool url_ausente(const std::string& url);

enum class FalloDescarga { transitorio, definitivo };
// Any thread; blocks (20 s a try). The image reduced to 1920 × 900, or why not. A Steam "_2x" cover is
// tried at single size first. A definitive failure remembers the URL as missing for the process.
struct Descarga {
  std::optional<std::string> bytes{};
  FalloDescarga fallo = FalloDescarga::transitorio;
};
Descarga descargar_imagen_remota(const std::string& url);

inline constexpr std::uint64_t max_descarga = 8u << 20;

struct RespuestaImagenes {
  int estado = 404;
  std::vector<std::pair<std::string, std::string>> cabeceras{{"Cache-Control", "no-store"}};
  std::string cuerpo;
};
// Blocks (files, network): the blocking pool only. Every failure is an empty 404.
RespuestaImagenes servir_imagenes(std::string_view ruta, std::optional<std::string_view> consulta,
                                  const std::optional<std::filesystem::path>& datos);

}  // namespace zidivur::imagenes
