// Covers for library games that have none: a Steam appid (from the title search or a launcher-less
// game's own files) and Steam's art for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::portadas {

struct ArteJuego {
  std::string portada;
  std::string fondo;
  bool operator==(const ArteJuego&) const = default;
};

struct Candidato {
  std::string id;
  std::string nombre;
  std::optional<std::filesystem::path> carpeta;  // launcher-less games only
};

// Blocks (network, 8 s a request). The cover and background Steam's store lists for the app, either empty.
Resultado<std::pair<std::string, std::string>> leer_assets_steam(std::uint64_t appid);
// Steam's own app cache first, then the store's pair, then the CDN's fixed names.
ArteJuego url_imagen_juego(std::uint64_t appid, const std::optional<std::pair<std::string, std::string>>& tienda);
// "steam_appid.txt" (or under "steam_settings") and "steam*.ini" in the folder, then in its parent.
std::optional<std::uint64_t> appid_de_carpeta(const std::filesystem::path& carpeta);
// Strict decimal, an optional "+", non-zero.
std::optional<std::uint64_t> appid_de_texto(std::string_view texto);

// Blocks: one request after another, no lock held.
std::vector<std::pair<std::string, ArteJuego>> buscar_portadas(const std::filesystem::path& datos,
                                                               const std::vector<Candidato>& candidatos);

}  // namespace zidivur::portadas
