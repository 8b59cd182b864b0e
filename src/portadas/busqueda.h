// A Steam appid from a game's title: the store search with its rewrites of the title and its strict
// choice among the results, remembered per title in "portadas.json".
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::portadas {

struct Entrada {
  std::optional<std::uint64_t> appid{};
  std::uint64_t fecha = 0;  // Unix seconds of the last search
  std::optional<std::pair<std::string, std::string>> imagenes{};  // cover, background (either may be empty)

  bool operator==(const Entrada&) const = default;
};

struct CachePortadas {
  std::filesystem::path ruta;
  std::map<std::string, Entrada> entradas;
  // The keys this user set since the read: a save writes only these over what the file holds by then.
  std::set<std::string> cambiadas;
};

// A missing file is empty; one that stays unreadable or does not parse is moved aside and gives empty.
CachePortadas leer_cache_portadas(const std::filesystem::path& datos);
// Re-reads the file under one process-wide lock and writes it with this user's changed entries on top,
// so two searches at once both keep theirs. Failures are ignored (the cache in memory stays).
void guardar_cache_portadas(CachePortadas& cache);

// The file's text, compact; and its strict reading (a repeated member or an entry without "fecha" fails).
std::string cache_a_texto(const std::map<std::string, Entrada>& entradas);
Resultado<std::map<std::string, Entrada>> cache_de_texto(std::string_view texto);

std::string clave_titulo(std::string_view texto);
std::string clave_busqueda(std::string_view texto);
std::string quitar_parentesis(std::string_view texto);
std::string normalizar_titulo(std::string_view texto);

// Blocks (network, 8 s a request). Not found also when a request failed; then the cache is left alone.
std::optional<std::uint64_t> buscar_appid_steam(CachePortadas& cache, std::string_view titulo);
// One store search: the appid chosen from the reply, none, or why the request failed.
Resultado<std::optional<std::uint64_t>> buscar_en_tienda_steam(std::string_view busqueda, std::string_view clave,
                                                               std::string_view titulo);
// The choice among a reply's items (the passes), apart from the request.
std::optional<std::uint64_t> elegir_resultado(const json::Valor& respuesta, std::string_view clave,
                                              std::string_view titulo);

}  // namespace zidivur::portadas
